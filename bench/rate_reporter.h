// The console report of Google Benchmark that also keeps each run's bytes per second, in MB/s
// by function name, for the lines a benchmark prints after the table (ours next to a peer's).
#pragma once
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      auto it = r.counters.find("bytes_per_second");
      if (it != r.counters.end()) rates[r.run_name.function_name] = it->second.value / 1e6;
    }
  }
  std::map<std::string, double> rates;
};
