// Topology utilities on mesh parts (math/mesh_part.h) and the natural cubic spline.
//
// - FaceCorners: the three corners of a face, derived from its first two edges.
// - addFace: appends a triangle, finding or adding its edges through an optional bucket hash.
// - GenerateGrid: the edges and faces of a part whose vertices form a regular grid of rings.
// - GenerateNormals: vertex normals for shading, flat, averaged, by smoothing groups or by an
//   angle threshold. The renderer calls it once per part.
// - ChordLengths, SplineSetup, SplineValue: a natural cubic spline through a point sequence.
//
// Memory comes from rtAlloc (runtime/memory.h); results name what the caller then owns. Parts
// handed in are trusted to be well formed (edge and face indices inside their arrays); counts
// that describe a grid are checked against the vertex array before anything is generated.
#pragma once
#include <cstdint>

#include "math/mesh_part.h"
#include "math/vector.h"
#include "runtime/result_table.h"

// ---- Faces and edges ----

// The corners of a face of `part` in corner order, as vertex indices: c[1] is the vertex the
// first two edges share, c[0] the other end of edge 0, c[2] the other end of edge 1. The third
// edge is not consulted. Two first edges that share no vertex (only a damaged explicit-edge part
// has them) give the ends of edge 0 and an end of edge 1, so the result is always a vertex of
// the part.
void FaceCorners(const MeshPart& part, const MeshFace& face, uint32_t corners[3]);

// Finds or adds the edges a-b, b-c and c-a (in this order) and appends the face (edge a-b,
// edge b-c, edge c-a, face value 0). A found edge is reused whatever its direction; a new edge
// runs in the face's direction with flags 0. With bucket heads (bucketCount entries, edge
// number + 1, 0 ends a chain) and chain links (one per edge of the part's edge array) the
// search is through the bucket of max(i, j) + 4 * min(i, j) modulo bucketCount (a mask when
// it is a power of two); without them (null) every edge is searched in order. The edges found
// and added are the same whichever buckets are used. The part's arrays must have room for 3 more
// edges and 1 more face, and a, b, c must be below the vertex count: nothing grows and nothing is
// checked here.
void addFace(MeshPart* part, uint32_t a, uint32_t b, uint32_t c, uint32_t* chainLinks,
             uint32_t* bucketHeads, uint32_t bucketCount);

// ---- Grids ----

enum GridResult : int {
  kGridOk = 0,
  kGridOutOfMemory = 1,  // readers turn this into their 8
  kGridInvalid = 13,     // the grid does not fit the part's vertices
};

// Makes the edges and faces of a grid of ringCount rings of ringLength vertices each (ring r
// begins at vertex r * ringLength). The part's rows give the segments per ring (S) and its
// columns the number of ring-to-ring columns (C): segment k joins vertex k to vertex
// (k + 1) mod ringLength, column c joins ring c to ring (c + 1) mod ringCount, so S equal to
// ringLength closes the rings and C equal to ringCount closes the tube. Edge count
// S + C * (3S + 1), face count 2 * S * C; diagonals get the invisible flag.
// Fails with kGridInvalid, changing nothing, unless ringLength and ringCount are at least 1,
// S <= ringLength, C <= ringCount and ringLength * ringCount <= the vertex count. Any edges and
// faces the part had are replaced.
[[nodiscard]] int GenerateGrid(MeshPart* part, uint32_t ringLength, uint32_t ringCount);

// ---- Normals ----

// One normal: x, y, z and a fourth word (0).
struct MeshNormal {
  float x, y, z;
  uint32_t w;
};

// Shading flags of a surface record that choose the normal mode.
enum ShadingFlag : uint32_t {
  kShadeSpecularNearDiffuse = 1,
  kShadeSmooth = 2,
  kShadeBySmoothingGroups = 8,
  kShadeByAngle = 16,
  // Not a normals choice: the material shows both sides of its faces (a 3D Studio two-sided
  // material), which the scene look draws back faces first when the material is transparent.
  kShadeTwoSided = 32,
};

enum NormalMode : int {
  kNormalsFlat,      // one normal per face
  kNormalsAveraged,  // one summed normal per vertex
  kNormalsGroups,    // one per vertex and smoothing group; faces with mask 0 stay flat
  kNormalsAngle,     // split where neighbouring faces meet at more than the threshold
};

// Flat when asked for or when neither smoothing bit (2, 16) is set; otherwise angle threshold
// when bit 16 is set or angle smoothing is asked for; otherwise groups when bit 8 is set;
// otherwise averaged.
NormalMode SelectNormalMode(uint32_t shadingFlags, int flatOnly, int angleFlag);

enum NormalsResult : int {
  kNormalsOk = 0,
  kNormalsOutOfMemory = 8,
  kNormalsStopped = -1,  // the progress callback asked to stop
};

// The codes of the grid, normal and spline calls (SplineSetup's 8 is kNormalsOutOfMemory's).
inline constexpr ResultEntry kMathResultEntries[] = {
    SCENORA_RESULT_ENTRY(kGridOk, "success"),
    SCENORA_RESULT_ENTRY(kGridOutOfMemory, "out of memory for the grid"),
    SCENORA_RESULT_ENTRY(kNormalsOutOfMemory, "out of memory"),
    SCENORA_RESULT_ENTRY(kGridInvalid, "the grid does not fit the part's vertices"),
    SCENORA_RESULT_ENTRY(kNormalsStopped, "stopped by the progress callback"),
};
inline constexpr ResultTable kMathResults{"mesh utilities", kMathResultEntries};

// Called before every 512th face with the argument and the running face counter plus the
// face's index, and once at the end; a nonzero answer stops the generation.
using NormalProgressFn = int (*)(void* argument, int32_t facesDone);

// Output of GenerateNormals. `normals` holds `normalCount` entries; `corners` holds three
// indices into `normals` per face, in face order and corner order (FaceCorners). Both arrays
// come from rtAlloc and belong to the caller (FreeNormals releases them). The normals of the
// smooth modes are sums of unnormalised face normals (twice the triangle areas); callers
// normalise before use. Flat normals are unit length, or zero for a degenerate face.
struct MeshNormals {
  MeshNormal* normals;
  uint32_t normalCount;
  uint32_t* corners;
};
void FreeNormals(MeshNormals* out);

// Generates the normals of a part in the mode SelectNormalMode gives for the shading flags; a
// part that carries normals of its own (MeshPart::normals) gets those in every mode but flat,
// one per vertex. smoothingAngle (radians) is the angle-threshold mode's threshold. `counter`
// (may be null) is the running face counter passed to the callback; the part's face count is
// added to it on success.
// Results: kNormalsOk with *out filled; kNormalsOutOfMemory or kNormalsStopped with *out
// zeroed and nothing left allocated.
[[nodiscard]] int GenerateNormals(MeshPart* part, uint32_t shadingFlags, float smoothingAngle,
                                  MeshNormals* out, NormalProgressFn progress, void* argument,
                                  int32_t* counter, int flatOnly, int angleFlag);

// ---- Splines ----

// t[0] := 0, t[i] := t[i - 1] + |P[i] - P[i - 1]|, for count points.
void ChordLengths(const Vec3f* points, int count, double* t);
// Second derivatives m[0..count-1] of the natural cubic spline through (t[i], y[i]), with
// m[0] = m[count-1] = 0. Knots must not decrease. An interval shorter than 0.001, anywhere,
// enters with a slope of 0. Returns 0, or 8 when the working arrays cannot be allocated (m is
// then left unset).
[[nodiscard]] int SplineSetup(const double* t, const double* y, int count, double* m);
// The spline's value at x; beyond the ends it continues along the end tangents.
double SplineValue(const double* t, const double* y, const double* m, int count, double x);
// The same for the three coordinates of a point sequence: each coordinate is a spline over t.
int SplineSetup3(const double* t, const Vec3f* points, int count, Vec3d* m);
Vec3d SplineValue3(const double* t, const Vec3f* points, const Vec3d* m, int count, double x);
