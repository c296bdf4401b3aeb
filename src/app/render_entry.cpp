// Headless rendering comes with the renderer; until then --render fails.
#include <cstdio>

#include "app/app_entries.h"
#include "app/cli.h"

int runRender(const CommandLine&) {
  std::fprintf(stderr, "scenora: rendering is not built in this version\n");
  return 1;
}
