// Runs a program of the build and measures it: exit status, wall time and peak resident memory,
// optionally under an address-space limit; standard error comes back, standard output only when
// asked (else it is thrown away). For tests of time and memory bounds and for the benchmarks
// that print them; no test framework.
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
  std::string out;  // standard output, when kept
};

// `argv[0]` is the program's path. `environment` entries ("NAME=value") are added to the
// program's environment; `addressSpace` (bytes, 0 none) limits its virtual memory; `keepOutput`
// keeps its standard output in `out`.
MeasuredRun runMeasured(const std::vector<std::string>& argv,
                        const std::vector<std::string>& environment = {}, rlim_t addressSpace = 0,
                        bool keepOutput = false);
