// The triangles of a mesh as a vertex array and an index array, as they are drawn and exported:
// every distinct pair of a part's vertex and corner normal once in the vertex array, in the order
// the faces' corners first use it, and three indices per face, in face order and corner order.
// The renderer uploads these arrays into its buffers; the scene exporter writes them to its file.
//
// Parts come from the model, whose readers guarantee that every face's edges and every edge's
// vertices lie inside the part's arrays. The arrays grow through std::vector: running out of
// memory throws std::bad_alloc, which the caller turns into leaving the mesh out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "math/mesh_utils.h"
#include "model/mesh3.h"

struct MeshArrays {
  // With texture coordinates: 8 floats a vertex (position, normal, u, v), else 6.
  bool textured = false;
  std::vector<float> vertices;
  std::vector<uint32_t> indices;  // three per triangle
  std::size_t stride() const { return textured ? 8 : 6; }
  std::size_t vertexCount() const { return vertices.size() / stride(); }
};

// Makes every normal of a GenerateNormals result unit length (a zero normal stays zero).
void normaliseNormals(MeshNormals* normals);
// Appends the part's triangles with their corner normals (normalised, from GenerateNormals on
// this part). Texture coordinates, when the arrays take them, are the part's own, or 0, 0 in a
// part without any.
void appendPartTriangles(const MeshPart& part, const MeshNormals& normals, MeshArrays* arrays);
// Appends the triangles of every part of the mesh with the normals the renderer shades it with
// (GenerateNormals with the mesh's surface, made unit length). False when a part's normals
// cannot be had (out of memory): the arrays then hold the parts before it.
[[nodiscard]] bool appendMeshTriangles(const MESH3& mesh, MeshArrays* arrays);
