#include "import/vertex_weld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "runtime/memory.h"

namespace {

struct Welded {
  std::vector<int32_t> remap;
  std::vector<Vec3f> stored;
};

// Every vertex compared with all stored ones, in order: the definition the hash must meet.
Welded literalWeld(const std::vector<Vec3f>& points) {
  Welded w;
  for (const Vec3f& p : points) {
    int32_t found = -1;
    for (std::size_t s = 0; s < w.stored.size() && found < 0; ++s) {
      if (WithinWeldTolerance(w.stored[s], p)) found = int32_t(s);
    }
    if (found < 0) {
      found = int32_t(w.stored.size());
      w.stored.push_back(p);
    }
    w.remap.push_back(found);
  }
  return w;
}

// One welder serves every object of a file: each reserve starts it afresh.
Welded hashWeld(const std::vector<Vec3f>& points) {
  static VertexWelder welder;
  EXPECT_TRUE(welder.reserve(int32_t(points.size())));
  std::vector<Vec3f> stored(points.size());
  int32_t count = 0;
  Welded w;
  for (const Vec3f& p : points) w.remap.push_back(welder.weld(p, stored.data(), count));
  stored.resize(std::size_t(count));
  w.stored = stored;
  return w;
}

bool sameVertices(const std::vector<Vec3f>& a, const std::vector<Vec3f>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) return false;
  }
  return true;
}

// A coordinate near a cell border or middle (2^-17 apart) or near another coordinate by about the
// tolerance, at several magnitudes and signs, so that ties, chains of near vertices and
// vertices on both sides of a border all occur.
float nearTie(std::mt19937& rng) {
  const double cell = 1.0 / 131072.0;
  const double scales[] = {1e-6, 1.0, 3.0, 100.0, 1e7};
  // Cells are centred on multiples of 2^-17: their borders lie half a cell off them.
  const double base =
      (std::floor(double(int(rng() % 200) - 100) * scales[rng() % 5] / cell) + 0.5 * (rng() % 2)) *
      cell;
  const double jitter[] = {0.0, 0.5e-6, -0.5e-6, 0.999e-6, -0.999e-6, 1e-6, 1.001e-6, 2e-6, 1e-8};
  return float(base + jitter[rng() % 9] + jitter[rng() % 9]);
}

TEST(VertexWeldTest, HashGivesExactlyTheLiteralSearchOnCloudsWithNearTies) {
  std::mt19937 rng(357604);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    std::vector<Vec3f> points;
    const int n = 1 + int(rng() % 3000);
    for (int i = 0; i < n; ++i) {
      if (!points.empty() && rng() % 4 == 0) {
        // Near an earlier vertex, by less or more than the tolerance; often a recent one.
        const size_t back =
            rng() % 2 ? rng() % std::min<size_t>(10, points.size()) : rng() % points.size();
        Vec3f p = points[points.size() - 1 - back];
        const float d[] = {0.0f, 4e-7f, -9e-7f, 1.2e-6f};
        p.x += d[rng() % 4];
        p.z -= d[rng() % 4];
        points.push_back(p);
      } else {
        points.push_back({nearTie(rng), nearTie(rng), nearTie(rng)});
      }
    }
    Welded literal = literalWeld(points);
    Welded hashed = hashWeld(points);
    ASSERT_EQ(hashed.remap, literal.remap);
    ASSERT_TRUE(sameVertices(hashed.stored, literal.stored));
  }
}

TEST(VertexWeldTest, FirstStoredVertexWinsAndExtremeCoordinatesWeldOnlyWhenEqual) {
  const float big = 3.4028235e38f;
  std::vector<Vec3f> points = {{0, 0, 0},          {5e-7f, 0, 0},  {-5e-7f, 0, 0},
                               {1.1e-6f, 0, 0},    {-0.0f, 0, 0},  {big, -big, 1e30f},
                               {big, -big, 1e30f}, {-big, big, 0}, {7.62939453e-06f, 0, 0}};
  Welded hashed = hashWeld(points);
  EXPECT_EQ(hashed.remap, (std::vector<int32_t>{0, 0, 0, 1, 0, 2, 2, 3, 4}));
  EXPECT_EQ(hashed.remap, literalWeld(points).remap);
}

TEST(VertexWeldTest, ReserveStartsAfreshAndFailsWhenOutOfMemory) {
  VertexWelder welder;
  Vec3f stored[4];
  int32_t count = 0;
  ASSERT_TRUE(welder.reserve(4));
  EXPECT_EQ(welder.weld({1, 2, 3}, stored, count), 0);
  EXPECT_EQ(welder.weld({4, 5, 6}, stored, count), 1);
  // The next object's vertices know nothing of the last one's.
  ASSERT_TRUE(welder.reserve(4));
  count = 0;
  EXPECT_EQ(welder.weld({4, 5, 6}, stored, count), 0);
  EXPECT_EQ(welder.weld({1, 2, 3}, stored, count), 1);
  EXPECT_EQ(count, 2);
  rtFailAllocation(1);
  EXPECT_FALSE(welder.reserve(1000));
  rtFailAllocation(0);
  EXPECT_TRUE(welder.reserve(1000));
}

}  // namespace
