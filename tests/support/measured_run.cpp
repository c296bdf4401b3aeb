/*
 * Starts a program in a child process, waits for it and collects its exit, wall time, peak memory
 * and output. The child's streams go to temporary files, which are read back and deleted after it
 * ends, so a large output cannot block it on a full pipe.
 */
#include "support/measured_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {
std::string takeFile(const char* path) {
  std::ifstream in(path);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::remove(path);
  return text;
}
}  // namespace

MeasuredRun runMeasured(const std::vector<std::string>& argv,
                        const std::vector<std::string>& environment, rlim_t addressSpace,
                        bool keepOutput) {
  MeasuredRun run;
  char errPath[] = "/tmp/scenora_measured_XXXXXX";
  char outPath[] = "/tmp/scenora_measured_XXXXXX";
  const int errFile = mkstemp(errPath);
  if (errFile < 0 || argv.empty()) return run;
  // Just the name is needed: the child reopens the file by path.
  close(errFile);
  const int outFile = keepOutput ? mkstemp(outPath) : -1;
  if (outFile >= 0) close(outFile);
  const char* outTarget = outFile >= 0 ? outPath : "/dev/null";
  // What this process has buffered must not be written again by the child.
  std::fflush(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (std::freopen(outTarget, "w", stdout) == nullptr ||
        std::freopen(errPath, "w", stderr) == nullptr) {
      // _exit leaves without running the exit handlers and stdio flushing inherited from the
      // parent.
      _exit(126);
    }
    // putenv keeps the pointer itself; the strings live until execv replaces the process. The
    // parent's environment is untouched.
    for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
    if (addressSpace != 0) {
      // Set after the fork, so it binds the child alone, and it stays in force across execv.
      rlimit limit{addressSpace, addressSpace};
      setrlimit(RLIMIT_AS, &limit);
    }
    std::vector<char*> words;
    for (const std::string& a : argv) words.push_back(const_cast<char*>(a.c_str()));
    words.push_back(nullptr);
    execv(words[0], words.data());
    // Reached only when execv fails; the caller then sees status 127.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child, so earlier runs do not raise the peak. The time
  // includes fork and program start.
  if (child > 0 && wait4(child, &status, 0, &usage) == child) {
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKilobytes = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  run.err = takeFile(errPath);
  if (outFile >= 0) run.out = takeFile(outPath);
  return run;
}
