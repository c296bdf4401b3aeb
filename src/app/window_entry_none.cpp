// Builds without the Qt window (SCENORA_GUI off): `scenora [FILE]` prints what the window would
// show, the outline of the model loaded from FILE (or of the new, empty drawing).
#include <cstdio>

#include "app/app_entries.h"
#include "app/cli.h"

int RunWindow(int, char**, const CommandLine& command) {
  CommandLine info = command;
  info.action = CommandLine::kInfo;
  info.json = false;
  int status = RunInfo(info, stdout, stderr);
  std::fprintf(stderr, "scenora: the window is not built in this version\n");
  return status;
}
