// Scenora: the program's entry point. The command line decides between the headless commands
// (--info, --render, --help, --version) and the window (app_entries.h).
#include "app/cli.h"

int main(int argc, char** argv) { return runCommandLine(argc, argv); }
