// Scenora: the command line entry point.
#include <cstdio>
#include <cstring>

#include "model/class_registration.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("Scenora %s\n", SCENORA_VERSION);
    return 0;
  }
  registerRecordClasses();
  std::fprintf(stderr, "usage: scenora --version\n");
  return 2;
}
