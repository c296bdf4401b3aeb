// `scenora [FILE]` in the command-line program: the window is a program of its own,
// scenora-window, so that --info, --render, --help and --version never load the GUI libraries.
// The command-line program replaces itself with the window program, with the same arguments;
// it is found beside this program (the build tree) or in the installed tree's libexec folder
// (SCENORA_WINDOW_FOLDER, relative to the installed scenora). When it is missing or cannot be
// started, one line on standard error, exit status 1.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/app_entries.h"
#include "app/cli.h"

namespace {

// The folder of the running program, or "" when the system does not say.
std::string programFolder() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  std::string self(path, size_t(n));
  const size_t slash = self.rfind('/');
  return slash == std::string::npos ? "" : self.substr(0, slash);
}

}  // namespace

int RunWindow(int, char** argv, const CommandLine&) {
  const std::string folder = programFolder();
  if (folder.empty()) {
    std::fprintf(stderr, "scenora: the window program cannot be found (no /proc/self/exe)\n");
    return 1;
  }
  const std::string candidates[] = {folder + "/scenora-window",
                                    folder + "/" SCENORA_WINDOW_FOLDER "/scenora-window"};
  for (const std::string& path : candidates) {
    if (access(path.c_str(), X_OK) != 0) continue;
    execv(path.c_str(), argv);
    std::fprintf(stderr, "scenora: %s cannot be started: %s\n", path.c_str(), std::strerror(errno));
    return 1;
  }
  std::fprintf(stderr, "scenora: the window program scenora-window is not installed next to %s\n",
               folder.c_str());
  return 1;
}
