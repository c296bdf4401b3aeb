// Writes the synthetic Sense8 scene of the NFF import benchmark (see nff_grid_writer.h):
//   make_nff_grid OUT.nff
#include <cstdio>

#include "fixtures/nff_grid_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_nff_grid OUT.nff\n");
    return 2;
  }
  if (!writeNffGrid(argv[1])) {
    std::fprintf(stderr, "make_nff_grid: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
