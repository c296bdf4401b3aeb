/*
 * Turns spheres and cone sides into vertices, normals and triangles of an import mesh, and builds
 * the regular solids' corner and face tables. A caller picks a segment count, sizes the mesh with
 * the vertex and triangle counts, then emits; the emitters do no bounds checks, so those counts
 * must match what they write. The emitters append at two counters owned by the caller, so several
 * shapes can share a mesh. Both pass their faces through one helper that handles shapes seen from
 * inside. The solids are computed once, on first request, from corner positions and face
 * directions.
 */
#include "import/nff_shapes.h"

#include <algorithm>
#include <cmath>

#include "import/import_mesh.h"

namespace {

constexpr uint32_t kAllEdges = kEdgeABVisible | kEdgeBCVisible | kEdgeCAVisible;
// The two triangles of a quadrilateral a, b, c, d: the diagonal a-c stays hidden.
constexpr uint32_t kQuadFirst = kEdgeABVisible | kEdgeBCVisible;
// The second triangle is a, c, d, so its a-b edge is the diagonal and is the one left out.
constexpr uint32_t kQuadSecond = kEdgeBCVisible | kEdgeCAVisible;

Vec3d add(const Vec3d& a, const Vec3d& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3d sub(const Vec3d& a, const Vec3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3d scaled(const Vec3d& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(const Vec3d& a, const Vec3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3d cross(const Vec3d& a, const Vec3d& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A zero vector comes back unchanged instead of being divided by zero.
Vec3d unit(const Vec3d& a) {
  const double l = std::sqrt(dot(a, a));
  return l > 0 ? scaled(a, 1 / l) : a;
}
Vec3f toFloat(const Vec3d& a) { return {float(a.x), float(a.y), float(a.z)}; }

// Two unit vectors u, v across the unit direction w with u x v = w.
void acrossOf(const Vec3d& w, Vec3d* u, Vec3d* v) {
  // The helper must not be nearly parallel to w, or the cross product would shrink towards zero; y
  // replaces x once w is within about 26 degrees of the x axis.
  const Vec3d helper = std::fabs(w.x) < 0.9 ? Vec3d{1, 0, 0} : Vec3d{0, 1, 0};
  *u = unit(cross(helper, w));
  *v = cross(w, *u);
}

// Adds the triangle a, b, c, or a, c, b when `inside` (the edge flags follow the edges).
void triangle(ImportMesh* r, int32_t* face, int32_t a, int32_t b, int32_t c, uint32_t flags,
              bool inside, uint32_t colour) {
  if (inside) {
    // Swapping b and c makes the old c-a edge the new a-b and the reverse, while b-c stays itself.
    // For kQuadFirst (a-b, b-c) the result is b-c and c-a, so the diagonal is still the hidden
    // edge.
    const uint32_t ab = flags & kEdgeABVisible, ca = flags & kEdgeCAVisible;
    flags = (flags & kEdgeBCVisible) | (ab != 0 ? kEdgeCAVisible : 0u) |
            (ca != 0 ? kEdgeABVisible : 0u);
    std::swap(b, c);
  }
  AddFace(r, *face, a, b, c, flags, 0);
  r->faceWords[*face] = colour;
  ++*face;
}

void vertex(ImportMesh* r, int32_t* at, const Vec3d& p, const Vec3d& n) {
  r->vertices[*at] = toFloat(p);
  r->vertexNormals[*at] = toFloat(n);
  ++*at;
}

// ---- Regular solids ----

struct Solids {
  // Sized for the dodecahedron, the largest: 20 corners and 12 faces of 5. The shapes point into
  // these arrays, so a copied object would still refer to the original's.
  Vec3d corners[kSolidCount][20];
  uint8_t faces[kSolidCount][12 * 5];
  SolidShape shapes[kSolidCount];

  // The faces of a convex solid: for each outward direction, the corners farthest along it,
  // ordered counter-clockwise about it.
  void facesOf(int s, const Vec3d* directions, uint32_t faceCount, uint32_t perFace,
               uint32_t cornerCount) {
    uint8_t* out = faces[s];
    for (uint32_t f = 0; f < faceCount; ++f) {
      const Vec3d d = unit(directions[f]);
      // Below any possible dot product of two unit vectors, which is at least -1.
      double best = -2;
      for (uint32_t c = 0; c < cornerCount; ++c) best = std::max(best, dot(corners[s][c], d));
      Vec3d u, v;
      acrossOf(d, &u, &v);
      uint8_t chosen[5];
      uint32_t n = 0;
      for (uint32_t c = 0; c < cornerCount && n < perFace; ++c) {
        // The margin lets in corners of the same face whose distances differ by rounding alone.
        // Exactly perFace corners must tie for each direction, since that many are copied out
        // below.
        if (dot(corners[s][c], d) > best - 1e-9) chosen[n++] = uint8_t(c);
      }
      // By their angle about the direction (an insertion sort of at most five).
      const Vec3d* p = corners[s];
      // Because u x v = d, a growing angle runs counter-clockwise as seen from outside.
      double angle[5];
      for (uint32_t k = 0; k < n; ++k)
        angle[k] = std::atan2(dot(p[chosen[k]], v), dot(p[chosen[k]], u));
      for (uint32_t k = 1; k < n; ++k) {
        for (uint32_t j = k; j > 0 && angle[j] < angle[j - 1]; --j) {
          std::swap(angle[j], angle[j - 1]);
          std::swap(chosen[j], chosen[j - 1]);
        }
      }
      std::copy(chosen, chosen + perFace, out + f * perFace);
    }
    shapes[s] = SolidShape{corners[s], cornerCount, faces[s], faceCount, perFace};
  }

  Solids() {
    const double third = 1.0 / 3.0, a = std::sqrt(8.0) / 3, b = std::sqrt(2.0) / 3,
                 c = std::sqrt(6.0) / 3;
    // All four have length 1, for example 8/9 + 1/9 for the second. The face opposite a corner
    // looks directly away from it, hence the negated directions.
    const Vec3d tetra[4] = {{0, 0, 1}, {a, 0, -third}, {-b, c, -third}, {-b, -c, -third}};
    Vec3d away[4];
    for (int i = 0; i < 4; ++i) {
      corners[kTetrahedron][i] = tetra[i];
      away[i] = scaled(tetra[i], -1);
    }
    facesOf(kTetrahedron, away, 4, 3, 4);

    const Vec3d axes[6] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    Vec3d diagonals[8];
    for (int i = 0; i < 8; ++i) {
      // The bits of i choose the signs: 5 gives (1, -1, 1). These serve as octahedron face
      // directions, cube corners and dodecahedron corners.
      diagonals[i] = {i & 1 ? 1.0 : -1.0, i & 2 ? 1.0 : -1.0, i & 4 ? 1.0 : -1.0};
    }
    for (int i = 0; i < 6; ++i) corners[kOctahedron][i] = axes[i];
    facesOf(kOctahedron, diagonals, 8, 3, 6);
    for (int i = 0; i < 8; ++i) corners[kCube][i] = unit(diagonals[i]);
    facesOf(kCube, axes, 6, 4, 8);

    // The dodecahedron's corners: the cube's and three golden rectangles; its faces lie across
    // the corners of the icosahedron.
    const double phi = (1 + std::sqrt(5.0)) / 2, iphi = 1 / phi, r = 1 / std::sqrt(3.0);
    // Before scaling, every corner has length sqrt(3): 1 + 1 + 1, or iphi^2 + phi^2 = 0.382 +
    // 2.618. So r brings them all to the unit sphere, and k ends at 8 + 4 * 3 = 20.
    int k = 0;
    for (const Vec3d& d : diagonals) corners[kDodecahedron][k++] = scaled(d, r);
    Vec3d icosahedron[12];
    int m = 0;
    for (double s1 : {-1.0, 1.0}) {
      for (double s2 : {-1.0, 1.0}) {
        corners[kDodecahedron][k++] = scaled({0, s1 * iphi, s2 * phi}, r);
        corners[kDodecahedron][k++] = scaled({s1 * iphi, s2 * phi, 0}, r);
        corners[kDodecahedron][k++] = scaled({s1 * phi, 0, s2 * iphi}, r);
        icosahedron[m++] = {0, s1 * phi, s2};
        icosahedron[m++] = {s1 * phi, s2, 0};
        icosahedron[m++] = {s2, 0, s1 * phi};
      }
    }
    facesOf(kDodecahedron, icosahedron, 12, 5, 20);
  }
};

}  // namespace

const SolidShape& SolidOf(RegularSolid solid) {
  static const Solids solids;
  return solids.shapes[solid];
}

int32_t CircleSegments(double radius, double pixel) {
  const double r = std::fabs(radius);
  const double tolerance = pixel / 2;
  // Written as a negation so that NaN also ends here, as does a radius of 0.
  if (!(tolerance < r)) return kFewestSegments;
  const double step = std::acos(1 - tolerance / r);  // the largest angle a segment may span
  // A tolerance tiny beside the radius rounds the cosine to 1 and the step to 0, which would
  // divide by zero below.
  if (!(step > 0)) return kMostSegments;
  const double n = std::ceil(3.141592653589793 / step);
  // Tested before the conversion, so that a huge value never reaches int32_t. Then radius 50 with
  // pixel 1 gives acos(0.99) = 0.1415, 22.2 rounded up to 23, and 24 once made even.
  if (!(n < kMostSegments)) return kMostSegments;
  const int32_t even = (int32_t(n) + 1) & ~1;
  return std::max(even, kFewestSegments);
}

// Two poles and the rings between them: 6 segments give 2 + 6 * 2 = 14 vertices and 6 * 4 = 24
// triangles. Both formulas need an even count.
uint32_t SphereVertices(int32_t segments) {
  return 2 + uint32_t(segments) * uint32_t(segments / 2 - 1);
}
uint32_t SphereTriangles(int32_t segments) { return uint32_t(segments) * uint32_t(segments - 2); }
// Both end rings are stored in full, even one shrunk to a point, because its copies carry
// different normals.
uint32_t ConeVertices(int32_t segments) { return 2 * uint32_t(segments); }
uint32_t ConeTriangles(int32_t segments, double baseRadius, double apexRadius) {
  return baseRadius == 0 || apexRadius == 0 ? uint32_t(segments) : 2 * uint32_t(segments);
}

void EmitSphere(ImportMesh* r, const Vec3d& centre, double radius, int32_t segments,
                uint32_t colour, int32_t* vertexAt, int32_t* face) {
  const bool inside = radius < 0;
  const double size = std::fabs(radius);
  const double out = inside ? -1 : 1;
  const int32_t rings = segments / 2;
  const int32_t first = *vertexAt;
  auto point = [&](const Vec3d& d) {
    vertex(r, vertexAt, add(centre, scaled(d, size)), scaled(d, out));
  };
  point({0, 0, 1});
  for (int32_t k = 1; k < rings; ++k) {
    const double theta = 3.141592653589793 * k / rings;
    for (int32_t j = 0; j < segments; ++j) {
      const double phi = 2 * 3.141592653589793 * j / segments;
      point({std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)});
    }
  }
  point({0, 0, -1});
  // The modulo closes the ring without a duplicate seam vertex: with 6 segments, ring(2, 6) is
  // ring(2, 0), or first + 7.
  auto ring = [&](int32_t k, int32_t j) { return first + 1 + (k - 1) * segments + (j % segments); };
  const int32_t south = first + 1 + (rings - 1) * segments;
  for (int32_t j = 0; j < segments; ++j) {
    triangle(r, face, first, ring(1, j), ring(1, j + 1), kAllEdges, inside, colour);
  }
  for (int32_t k = 1; k + 1 < rings; ++k) {
    for (int32_t j = 0; j < segments; ++j) {
      triangle(r, face, ring(k, j), ring(k + 1, j), ring(k + 1, j + 1), kQuadFirst, inside, colour);
      triangle(r, face, ring(k, j), ring(k + 1, j + 1), ring(k, j + 1), kQuadSecond, inside,
               colour);
    }
  }
  for (int32_t j = 0; j < segments; ++j) {
    // j + 1 comes before j, the reverse of the north cap, to keep the face turned outward at the
    // lower pole.
    triangle(r, face, south, ring(rings - 1, j + 1), ring(rings - 1, j), kAllEdges, inside, colour);
  }
}

void EmitCone(ImportMesh* r, const Vec3d& base, double baseRadius, const Vec3d& apex,
              double apexRadius, int32_t segments, uint32_t colour, int32_t* vertexAt,
              int32_t* face) {
  // Radii of opposite signs count as seen from outside, with their absolute values.
  const bool inside = baseRadius <= 0 && apexRadius <= 0;
  const double rb = std::fabs(baseRadius), ra = std::fabs(apexRadius);
  const Vec3d axis = sub(apex, base);
  const double height = std::sqrt(dot(axis, axis));
  // The two ends must differ, or this divides by zero.
  const Vec3d w = scaled(axis, 1 / height);
  Vec3d u, v;
  acrossOf(w, &u, &v);
  const double out = inside ? -1 : 1;
  // The side's normal at angle phi: outward across the axis, tilted by the slope.
  auto normalAt = [&](double phi) {
    const Vec3d radial = add(scaled(u, std::cos(phi)), scaled(v, std::sin(phi)));
    // With rb = 1, ra = 0 and height 1 the normal leans 45 degrees towards the apex; for a
    // cylinder the axial part vanishes.
    return scaled(unit(add(scaled(radial, height), scaled(w, rb - ra))), out);
  };
  const double step = 2 * 3.141592653589793 / segments;
  const int32_t first = *vertexAt;
  for (int end = 0; end < 2; ++end) {
    const Vec3d& centre = end == 0 ? base : apex;
    const double radius = end == 0 ? rb : ra;
    for (int32_t j = 0; j < segments; ++j) {
      // A ring shrunk to a point takes, at each of its copies, the normal of the segment it
      // closes.
      const double phi = radius == 0 ? (j + 0.5) * step : j * step;
      const Vec3d radial = add(scaled(u, std::cos(phi)), scaled(v, std::sin(phi)));
      vertex(r, vertexAt, add(centre, scaled(radial, radius)), normalAt(phi));
    }
  }
  auto b = [&](int32_t j) { return first + j % segments; };
  auto a = [&](int32_t j) { return first + segments + j % segments; };
  for (int32_t j = 0; j < segments; ++j) {
    if (ra == 0) {
      // Uses a(j), not a(j + 1), because copy j of the apex has the normal of the middle of
      // segment j.
      triangle(r, face, b(j), b(j + 1), a(j), kAllEdges, inside, colour);
    } else if (rb == 0) {
      // Likewise, b(j) is the base point's copy for segment j.
      triangle(r, face, b(j), a(j + 1), a(j), kAllEdges, inside, colour);
    } else {
      triangle(r, face, b(j), b(j + 1), a(j + 1), kQuadFirst, inside, colour);
      triangle(r, face, b(j), a(j + 1), a(j), kQuadSecond, inside, colour);
    }
  }
}
