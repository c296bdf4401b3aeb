/*
 * Builds a shell command line, reads the program's standard output through a pipe and its standard
 * error from a temporary file, which is removed at the end.
 */
#include "support/program.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {
std::string readAll(std::FILE* f) {
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  return text;
}
}  // namespace

ProgramOutcome runProgram(const std::string& program, const std::string& arguments,
                          const std::string& environment) {
  ProgramOutcome outcome;
  // Standard error goes to a file of its own, so that both streams come back whole.
  char errPath[] = "/tmp/scenora_stderr_XXXXXX";
  const int errFile = mkstemp(errPath);
  if (errFile < 0) return outcome;
  close(errFile);
  // With GREETING=hi the command starts with "env GREETING=hi", so the variable reaches the
  // program but not this process.
  const std::string command = (environment.empty() ? "" : "env " + environment + " ") + program +
                              " " + arguments + " 2>" + errPath;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    // Reading to the end before pclose keeps a program with much output from blocking on a full
    // pipe.
    outcome.out = readAll(pipe);
    const int status = pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  if (std::FILE* e = std::fopen(errPath, "rb")) {
    outcome.err = readAll(e);
    std::fclose(e);
  }
  std::remove(errPath);
  return outcome;
}
