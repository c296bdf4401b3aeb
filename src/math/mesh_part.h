// The mesh part: one piece of a polygon mesh with its own vertex, edge and face arrays. Parts are
// chained into a MESH3 (model/mesh3.h), built by the drawing-file and import readers, and read by
// the topology utilities (math/mesh_utils.h) and the renderer.
//
// Ownership: a part owns its arrays (vertices, texture coordinates, edges, faces, normals), all
// from rtAlloc. Edges hold indices into the same part's vertex array, faces indices into its edge
// array; every builder of a part keeps these indices below the counts, so users need no range
// checks. Indices rather than pointers keep the records small (12 and 16 bytes): a large mesh
// is mostly edges and faces, and loading it is bound by first touching their pages.
// Builders that size the edge array for the worst case (three new edges per face) trim it
// afterwards with ShrinkEdges.
#pragma once
#include <cstdint>

#include "math/vector.h"

// A vertex: its position. (Utilities keep the scratch they need for a vertex in arrays of their
// own, so a large mesh's vertices take 12 bytes each.)
struct MeshVertex {
  Vec3f position;
};

// Bit 1 of an edge's flag word: the edge is invisible and is not handed over as a line. The
// other bits are kept and written back unchanged.
constexpr uint32_t kEdgeInvisible = 2;

// An edge between two vertices of its part (indices into the vertex array).
struct MeshEdge {
  uint32_t first;
  uint32_t second;
  uint32_t flags;  // 16 bits used
};

// A triangle given by three edges (indices into its part's edge array). Its corners follow from
// the first two edges (FaceCorners). The face value holds smoothing-group bits, or a packed
// colour for colour-per-face meshes.
struct MeshFace {
  uint32_t edges[3];
  uint32_t value;
};

struct MeshTexCoord {
  float u, v;
};

// The counts stand together ahead of the arrays, so that no padding lies between them (a scene
// of many small objects holds one part per object).
struct MeshPart {
  MeshPart* next;
  uint32_t columns;  // grid columns of a part stored as a grid, else 0
  uint32_t rows;     // grid rows (segments per ring), else 0
  uint32_t vertexCount;
  uint32_t edgeCount;
  uint32_t faceCount;
  MeshVertex* vertices;
  MeshTexCoord* texCoords;  // vertexCount entries, or null
  MeshEdge* edges;
  MeshFace* faces;
  // Vertex normals the scene file gives (vertexCount entries, unit length), or null. When
  // present the smooth shading modes use them instead of normals made from the faces.
  Vec3f* normals;
};

// Moves the part's edges into a new array of `capacity` entries (at least edgeCount; the entries
// beyond edgeCount are zeroed), for a builder that needs room for more. Returns 0, or 1 when the
// new array cannot be allocated: the part is then unchanged.
[[nodiscard]] int MoveEdges(MeshPart* part, uint64_t capacity);
// Trims the part's edge array to exactly edgeCount entries (in place where the heap can, else
// moved). Nothing to do when the edge array is already that size (`capacity`, the number of
// entries it was made with, equals edgeCount).
// Returns 0, or 1 when the trimmed array cannot be had: the larger array is then kept, which
// leaves the part valid.
[[nodiscard]] int ShrinkEdges(MeshPart* part, uint64_t capacity);
