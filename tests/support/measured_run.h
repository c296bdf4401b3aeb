// Runs a program of the build with its output thrown away and measures it: exit status, wall
// time and peak resident memory, optionally under an address-space limit. For tests of time and
// memory bounds and for the benchmarks that print them; no test framework.
#pragma once
#include <sys/resource.h>

#include <string>
#include <vector>

struct MeasuredRun {
  int status = -1;  // the exit status; -1 when a signal ended the program (or it did not start)
  int signal = 0;   // the signal that ended it, else 0
  double seconds = 0;
  long peakKilobytes = 0;
  std::string err;  // standard error
};

// `argv[0]` is the program's path. `environment` entries ("NAME=value") are added to the
// program's environment; `addressSpace` (bytes, 0 none) limits its virtual memory.
MeasuredRun runMeasured(const std::vector<std::string>& argv,
                        const std::vector<std::string>& environment = {}, rlim_t addressSpace = 0);
