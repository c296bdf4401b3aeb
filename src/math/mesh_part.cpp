#include "math/mesh_part.h"

#include <cstring>

#include "runtime/memory.h"

int ShrinkEdges(MeshPart* part, uint64_t capacity) {
  if (part->edges == nullptr || part->edgeCount >= capacity) return 0;
  auto* edges = static_cast<MeshEdge*>(rtAllocArray(part->edgeCount, sizeof(MeshEdge)));
  if (edges == nullptr) return 1;
  std::memcpy(edges, part->edges, sizeof(MeshEdge) * part->edgeCount);
  for (uint32_t i = 0; i < part->faceCount; ++i) {
    for (MeshEdge*& e : part->faces[i].edges) e = edges + (e - part->edges);
  }
  rtFree(part->edges);
  part->edges = edges;
  return 0;
}
