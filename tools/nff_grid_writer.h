// The synthetic Sense8 scene of the NFF import benchmark, shared by tools/make_nff_grid and the
// benchmark: an object "grid" of 300 x 300 grid points written as 299 x 299 independent
// quadrilaterals (357,604 file vertices that weld to 90,000) in four colour bands, and an object
// "boxes" of 50 separate boxes (400 vertices, 300 quadrilaterals: 50 pieces).
#pragma once
#include <cmath>
#include <cstdio>

constexpr int kNffGridPoints = 300;
constexpr int kNffBoxes = 50;

// Writes the scene to `path`; false when the file cannot be written.
inline bool writeNffGrid(const char* path) {
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  const int n = kNffGridPoints;
  const int quads = (n - 1) * (n - 1);
  std::fprintf(f, "nff\nversion 2.0\nviewpos 150 -150 200\nviewdir 0 1 -1\n");
  std::fprintf(f, "grid\n%d\n", 4 * quads);
  auto height = [](int i, int j) { return 4.0 * std::sin(i / 17.0) * std::cos(j / 23.0); };
  for (int j = 0; j + 1 < n; ++j) {
    for (int i = 0; i + 1 < n; ++i) {
      const int corners[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
      for (const auto& c : corners) {
        std::fprintf(f, "%d.5 %d.25 %.6f\n", c[0], c[1], height(c[0], c[1]));
      }
    }
  }
  std::fprintf(f, "%d\n", quads);
  const char* bands[4] = {"0x2a6", "0x6a2", "0x8c4", "0xdd8"};
  for (int q = 0; q < quads; ++q) {
    std::fprintf(f, "4 %d %d %d %d %s both\n", 4 * q, 4 * q + 1, 4 * q + 2, 4 * q + 3,
                 bands[(q / (n - 1)) * 4 / (n - 1)]);
  }
  std::fprintf(f, "boxes\n%d\n", 8 * kNffBoxes);
  for (int b = 0; b < kNffBoxes; ++b) {
    const double x = 20.0 + (b % 10) * 28.0, y = 20.0 + (b / 10) * 55.0, s = 3.0 + b % 7;
    for (int k = 0; k < 8; ++k) {
      std::fprintf(f, "%.3f %.3f %.3f\n", x + (k & 1 ? s : 0), y + (k & 2 ? s : 0),
                   10.0 + (k & 4 ? 2 * s : 0));
    }
  }
  std::fprintf(f, "%d\n", 6 * kNffBoxes);
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (int b = 0; b < kNffBoxes; ++b) {
    for (const auto& q : faces) {
      std::fprintf(f, "4 %d %d %d %d 0xc33\n", 8 * b + q[0], 8 * b + q[1], 8 * b + q[2],
                   8 * b + q[3]);
    }
  }
  return std::fclose(f) == 0;
}
