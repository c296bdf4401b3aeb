// The command line of scenora:
//   scenora [FILE]                       the window (on FILE)
//   scenora --info [--json] [FILE]       prints the model loaded from FILE (without FILE: the
//                                        new, empty drawing the window starts with)
//   scenora --render OUT.png [--view NAME] [--frame N] [--size WxH] FILE
//   scenora --help | --version
// Errors go to standard error with a nonzero exit status; --info --json prints the dump with
// the reader's result even when loading fails.
#pragma once
#include <cstdio>
#include <string>

struct CommandLine {
  enum Action { kWindow, kInfo, kRender, kHelp, kVersion, kError };
  Action action = kWindow;
  bool json = false;
  std::string file;  // empty: none given
  std::string out;   // --render
  std::string view;  // --view
  int frame = -1;    // --frame; -1 none
  int width = 0;     // --size
  int height = 0;
  std::string error;  // kError: what was wrong
};

CommandLine parseCommandLine(int argc, char** argv);
// Runs the whole program for a parsed command line; returns the exit status.
int runCommandLine(int argc, char** argv);
// --info: loads through the document and prints the dump to `out`, messages to `err`.
int runInfo(const CommandLine& command, std::FILE* out, std::FILE* err);
extern const char* const kUsageText;
