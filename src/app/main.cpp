// Scenora: the program's entry point. The command line decides between the headless commands
// (--info, --render, --export, --help, --version) and the window (app_entries.h).
#include <cstdio>
#include <new>

#include "app/app_entries.h"
#include "app/cli.h"
#include "doc/scenora_doc.h"
#include "image/texture_lookup.h"

int RunCommandLine(int argc, char** argv) {
  CommandLine command = ParseCommandLine(argc, argv);
  setTextureSearchFolders(command.texturePaths);
  switch (command.action) {
    case CommandLine::kError:
      std::fprintf(stderr, "scenora: %s (see scenora --help)\n", command.error.c_str());
      return 2;
    case CommandLine::kHelp:
      std::fputs(UsageText().c_str(), stdout);
      return 0;
    case CommandLine::kVersion:
      std::fputs(kVersionText, stdout);
      return 0;
    case CommandLine::kInfo:
    case CommandLine::kRender:
    case CommandLine::kExport:
      break;
    default:
      // The window makes the core when it starts (and so says once what it thinks of the
      // memory limit); the launcher of the headless program only hands over to it.
      return RunWindow(argc, argv, command);
  }
  if (InitialiseCore() != 0) {
    std::fprintf(stderr, "scenora: the record stream coders cannot be made (out of memory)\n");
    return 1;
  }
  switch (command.action) {
    case CommandLine::kInfo:
      return RunInfo(command, stdout, stderr);
    case CommandLine::kExport:
      return RunExport(command);
    default:
      return RunRender(command);
  }
}

int main(int argc, char** argv) {
  // The readers turn exhausted memory into their result 8; what is left (a container of the
  // command line, the renderer or the window) ends here with the same words, never in abort.
  try {
    return RunCommandLine(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "scenora: out of memory (8)\n");
    return 1;
  }
}
