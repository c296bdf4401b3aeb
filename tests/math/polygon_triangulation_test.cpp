// Ear clipping of single polygons, convex and concave, in any plane.
#include "math/polygon_triangulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

Vec3d sub(const Vec3d& a, const Vec3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3d cross(const Vec3d& a, const Vec3d& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(const Vec3d& a, const Vec3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The polygon's area about n (twice Newell's sum, halved).
double ringArea(const std::vector<Vec3d>& p, const Vec3d& n) {
  Vec3d s{0, 0, 0};
  for (size_t i = 0; i < p.size(); ++i) {
    const Vec3d c = cross(p[i], p[(i + 1) % p.size()]);
    s = {s.x + c.x, s.y + c.y, s.z + c.z};
  }
  return dot(s, n) / 2;
}

// The points of (x, y) pairs placed in the plane spanned by u and v.
std::vector<Vec3d> inPlane(const std::vector<std::pair<double, double>>& xy, const Vec3d& u,
                           const Vec3d& v) {
  std::vector<Vec3d> p;
  for (auto [x, y] : xy) p.push_back({x * u.x + y * v.x, x * u.y + y * v.y, x * u.z + y * v.z});
  return p;
}

// A polygon of n corners gives n - 2 triangles that all turn like the ring and together cover
// exactly its area: no triangle reaches outside a concave corner or overlaps another.
TEST(ClipEars, SimplePolygonsGiveCoveringTrianglesThatTurnLikeTheRing) {
  const double s = std::sqrt(0.5);
  const Vec3d tiltedU{s, 0, s}, tiltedV{0, 1, 0};
  const Vec3d tiltedN = cross(tiltedU, tiltedV);
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> xy;
  } cases[] = {
      {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
      {"L", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}},
      {"U", {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}},
      {"star", {{0, -3}, {1, -1}, {3, 0}, {1, 1}, {0, 3}, {-1, 1}, {-3, 0}, {-1, -1}}},
      {"collinear run", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {0, 1}}},
  };
  for (const Case& c : cases) {
    for (bool tilted : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (tilted ? " tilted" : ""));
      const Vec3d n = tilted ? tiltedN : Vec3d{0, 0, 1};
      const std::vector<Vec3d> p =
          tilted ? inPlane(c.xy, tiltedU, tiltedV) : inPlane(c.xy, {1, 0, 0}, {0, 1, 0});
      std::vector<uint32_t> t(3 * (p.size() - 2));
      uint32_t made = 0;
      ASSERT_EQ(ClipEars(p.data(), uint32_t(p.size()), n, nullptr, nullptr, t.data(), &made),
                kEarClipOk);
      ASSERT_EQ(made, p.size() - 2);
      double area = 0;
      for (uint32_t k = 0; k < made; ++k) {
        const Vec3d& a = p[t[3 * k]];
        const double twice = dot(cross(sub(p[t[3 * k + 1]], a), sub(p[t[3 * k + 2]], a)), n);
        EXPECT_GE(twice, 0) << "triangle " << k;
        area += twice / 2;
      }
      EXPECT_NEAR(area, ringArea(p, n), 1e-9);
    }
  }
}

// The check sees each ear before it is cut and can stop the cutting; fewer than three points
// give nothing.
TEST(ClipEars, TheCheckCanStopAndShortRingsGiveNothing) {
  const std::vector<Vec3d> p = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
  struct Seen {
    int cuts = 0;
  } seen;
  auto secondRefused = [](void* argument, uint32_t, uint32_t, uint32_t, double diagonal2) {
    EXPECT_GT(diagonal2, 0);
    return ++static_cast<Seen*>(argument)->cuts < 2;
  };
  std::vector<uint32_t> t(12);
  uint32_t made = 9;
  EXPECT_EQ(ClipEars(p.data(), 6, {0, 0, 1}, secondRefused, &seen, t.data(), &made),
            kEarClipStopped);
  EXPECT_EQ(made, 1u);
  EXPECT_EQ(ClipEars(p.data(), 2, {0, 0, 1}, nullptr, nullptr, t.data(), &made), kEarClipOk);
  EXPECT_EQ(made, 0u);
  // Seen from the other side the ring runs clockwise: no corner is convex, so no ear.
  EXPECT_EQ(ClipEars(p.data(), 6, {0, 0, -1}, nullptr, nullptr, t.data(), &made), kEarClipNoEar);
}

}  // namespace
