// Runs a program of the build (scenora, a tool) as a user would from a shell, for end-to-end
// tests of the command line.
#pragma once
#include <string>

struct ProgramOutcome {
  int status = -1;  // the exit status; -1 when the program did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs `program arguments` through the shell (arguments are shell words: quote what needs
// it), with `environment` ("NAME=value ...") put before it.
ProgramOutcome runProgram(const std::string& program, const std::string& arguments,
                          const std::string& environment = "");
