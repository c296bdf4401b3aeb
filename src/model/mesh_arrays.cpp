/*
 * Collects a mesh's triangles part by part into one growing vertex array and index array.
 * appendMeshTriangles obtains a part's normals, brings them to unit length and passes them to
 * appendPartTriangles, which emits a vertex only for a new pairing of vertex and normal index. The
 * normals live for one part's turn and are released whether or not the append throws.
 */
#include "model/mesh_arrays.h"

#include "math/vector.h"

namespace {
constexpr uint32_t kNoSlot = UINT32_MAX;
}  // namespace

void normaliseNormals(MeshNormals* normals) {
  for (uint32_t i = 0; i < normals->normalCount; ++i) {
    MeshNormal& n = normals->normals[i];
    Vec3f v = {n.x, n.y, n.z};
    Normalize(v, v);
    n.x = v.x;
    n.y = v.y;
    n.z = v.z;
  }
}

void appendPartTriangles(const MeshPart& part, const MeshNormals& normals, MeshArrays* arrays) {
  const std::size_t stride = arrays->stride();
  // Slots count from 0 within the part, so base must be read before anything is appended: with 10
  // vertices already stored, slot 2 is written as index 12.
  const uint32_t base = uint32_t(arrays->vertexCount());
  // Per vertex, the chain of the slots made for it so far, one per distinct normal.
  std::vector<uint32_t> head(part.vertexCount, kNoSlot);
  std::vector<uint32_t> slotNormal, slotNext;
  slotNormal.reserve(part.vertexCount);
  slotNext.reserve(part.vertexCount);
  arrays->vertices.reserve(arrays->vertices.size() + stride * std::size_t(part.vertexCount));
  arrays->indices.reserve(arrays->indices.size() + 3 * std::size_t(part.faceCount));
  for (uint32_t f = 0; f < part.faceCount; ++f) {
    uint32_t corners[3];
    FaceCorners(part, part.faces[f], corners);
    for (int k = 0; k < 3; ++k) {
      const uint32_t v = corners[k];
      // Normals are matched by index, not by value, so equal normals stored at two indices give
      // two vertices.
      const uint32_t n = normals.corners[3 * f + k];
      uint32_t slot = head[v];
      while (slot != kNoSlot && slotNormal[slot] != n) slot = slotNext[slot];
      if (slot == kNoSlot) {
        // Each new slot appends exactly one vertex, which keeps slot numbers in step with vertex
        // positions.
        slot = uint32_t(slotNormal.size());
        slotNormal.push_back(n);
        slotNext.push_back(head[v]);
        head[v] = slot;
        const Vec3f& q = part.vertices[v].position;
        const MeshNormal& w = normals.normals[n];
        arrays->vertices.insert(arrays->vertices.end(), {q.x, q.y, q.z, w.x, w.y, w.z});
        if (arrays->textured) {
          const MeshTexCoord uv = part.texCoords ? part.texCoords[v] : MeshTexCoord{0, 0};
          arrays->vertices.insert(arrays->vertices.end(), {uv.u, uv.v});
        }
      }
      arrays->indices.push_back(base + slot);
    }
  }
}

bool appendMeshTriangles(const MESH3& mesh, MeshArrays* arrays) {
  for (MeshPart* part = mesh.parts; part != nullptr; part = part->next) {
    if (part->faceCount == 0) continue;
    MeshNormals normals{};
    if (GenerateNormals(part, mesh.surface, &normals, nullptr, nullptr, nullptr, 0, 0) != 0) {
      return false;
    }
    normaliseNormals(&normals);
    try {
      appendPartTriangles(*part, normals, arrays);
    } catch (...) {
      FreeNormals(&normals);
      throw;
    }
    FreeNormals(&normals);
  }
  return true;
}
