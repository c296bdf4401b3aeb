/*
 * Forks, sends the child's output to /dev/null and its errors to a temporary file, then replaces
 * the child with the program and waits for it. The errors are read back once the child has ended.
 * A run that cannot be forked or waited for keeps the default status and measurements.
 */
#include "support/measured_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

MeasuredRun runMeasured(const std::vector<std::string>& argv,
                        const std::vector<std::string>& environment, rlim_t addressSpace) {
  MeasuredRun run;
  char errPath[] = "/tmp/scenora_measured_XXXXXX";
  const int errFile = mkstemp(errPath);
  if (errFile < 0 || argv.empty()) return run;
  close(errFile);
  // What this process has buffered must not be written again by the child.
  std::fflush(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr ||
        std::freopen(errPath, "w", stderr) == nullptr) {
      _exit(126);
    }
    for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
    // Set in the child alone, so the limit never binds the calling test; it stays in force across
    // execv.
    if (addressSpace != 0) {
      rlimit limit{addressSpace, addressSpace};
      setrlimit(RLIMIT_AS, &limit);
    }
    std::vector<char*> words;
    for (const std::string& a : argv) words.push_back(const_cast<char*>(a.c_str()));
    words.push_back(nullptr);
    execv(words[0], words.data());
    // Reached only when execv fails, so a program that cannot be started shows as status 127.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 gives the resource usage of this one child, not a total over earlier runs.
  if (child > 0 && wait4(child, &status, 0, &usage) == child) {
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKilobytes = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  std::ifstream in(errPath);
  run.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::remove(errPath);
  return run;
}
