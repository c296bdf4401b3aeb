// The curved shapes of classic NFF scenes as triangles: spheres, cones and cylinders, cut as
// finely as the picture they are seen in needs, with the true surface normals at their
// vertices; and the regular solids some writers add to the format.
//
// Fineness: a circle of radius r is cut into n segments, n the smallest even number from 6 up
// for which the polygon strays at most half a pixel from the circle, r (1 - cos(pi / n)) <=
// pixel / 2, and at most 128. A sphere has n segments around and n / 2 rings (n^2 - 2n
// triangles), a cone or cylinder n segments around its axis (2n triangles, n when one of its
// radii is 0). The reader chooses the pixel (nff_classic_reader.h).
//
// Axes are the file's; the meshes built from them turn them like every import. Inputs are
// checked by the reader: finite centres, nonzero radii, distinct cone ends.
#pragma once
#include <cstdint>

#include "math/vector.h"

struct ImportMesh;

constexpr int32_t kFewestSegments = 6;
constexpr int32_t kMostSegments = 128;

// The segments around a circle of `radius` (its absolute value) for a pixel of size `pixel`
// (world units) at the circle: kFewestSegments .. kMostSegments, even.
int32_t CircleSegments(double radius, double pixel);

uint32_t SphereVertices(int32_t segments);
uint32_t SphereTriangles(int32_t segments);
uint32_t ConeVertices(int32_t segments);
uint32_t ConeTriangles(int32_t segments, double baseRadius, double apexRadius);

// Writes a sphere's vertices and normals at record->vertices[*vertex ..] and its faces, with
// the face word `colour`, at faces *face ..; both counters move on. A negative radius shows the
// inside: the faces turn the other way and the normals point in.
void EmitSphere(ImportMesh* record, const Vec3d& centre, double radius, int32_t segments,
                uint32_t colour, int32_t* vertex, int32_t* face);
// The same for the side of a cone or cylinder from `base` to `apex` (no end caps). Both radii
// 0 or below show the inside.
void EmitCone(ImportMesh* record, const Vec3d& base, double baseRadius, const Vec3d& apex,
              double apexRadius, int32_t segments, uint32_t colour, int32_t* vertex, int32_t* face);

// The regular solids: tetrahedron, octahedron, cube and dodecahedron of circumradius 1 about
// the origin (the tetrahedron's first corner on +z, the others on the axes or the cube's
// diagonals), each face's corners counter-clockwise seen from outside.
enum RegularSolid : int { kTetrahedron, kOctahedron, kCube, kDodecahedron, kSolidCount };
struct SolidShape {
  const Vec3d* corners;
  uint32_t cornerCount;
  const uint8_t* faces;  // faceCount x cornersPerFace corner indices
  uint32_t faceCount;
  uint32_t cornersPerFace;
};
const SolidShape& SolidOf(RegularSolid solid);
