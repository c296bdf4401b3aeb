// The synthetic terrain of the load and render benchmark, shared by tools/make_terrain and the
// benchmark script: a height field of n x n grid squares (two triangles each) in rolling hills,
// cut into tiles of at most 128 x 128 squares so that every tile fits the 65,535 vertices and
// faces a 3D Studio object may hold. Each tile is one mesh (one part, smooth shading); the
// drawing and the 3D Studio file hold the same vertices and triangles in the same order.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

constexpr int kTerrainTile = 128;

struct TerrainTile {
  std::vector<float> points;  // x, y, z per vertex, in the model's axes (+Y up)
  std::vector<uint32_t>
      triangles;  // three vertex indices per triangle, counter-clockwise from above
};

// Squares per side for about `triangles` triangles.
inline int terrainSide(long triangles) {
  return static_cast<int>(std::lround(std::sqrt(static_cast<double>(triangles) / 2.0)));
}

inline float terrainHeight(int i, int j) {
  return static_cast<float>(6.0 * std::sin(i / 37.0) * std::cos(j / 29.0) +
                            1.5 * std::sin((i + 2 * j) / 11.0));
}

// Calls `take(tile)` for each tile of an n x n terrain, row by row.
template <class Take>
void forEachTerrainTile(int n, Take take) {
  for (int tj = 0; tj < n; tj += kTerrainTile) {
    for (int ti = 0; ti < n; ti += kTerrainTile) {
      const int w = std::min(kTerrainTile, n - ti), h = std::min(kTerrainTile, n - tj);
      TerrainTile tile;
      for (int j = 0; j <= h; ++j) {
        for (int i = 0; i <= w; ++i) {
          tile.points.insert(tile.points.end(),
                             {static_cast<float>(ti + i), terrainHeight(ti + i, tj + j),
                              -static_cast<float>(tj + j)});
        }
      }
      for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
          const uint32_t v = static_cast<uint32_t>(j * (w + 1) + i), up = v + w + 1;
          tile.triangles.insert(tile.triangles.end(), {v, v + 1, up + 1, v, up + 1, up});
        }
      }
      take(tile);
    }
  }
}
