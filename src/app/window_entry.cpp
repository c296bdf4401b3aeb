// `scenora [FILE]`: the main window on FILE, or on a new, empty document.
#include "app/app_entries.h"
#include "app/cli.h"
#include "app/scenora_app.h"

int RunWindow(int argc, char** argv, const CommandLine& command) {
  return RunScenoraWindow(argc, argv, command.file.empty() ? nullptr : command.file.c_str());
}
