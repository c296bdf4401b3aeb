#include "math/mesh_part.h"

#include <cstdint>
#include <cstring>

#include "runtime/memory.h"

int MoveEdges(MeshPart* part, uint64_t capacity) {
  if (capacity < part->edgeCount) return 1;
  auto* edges = static_cast<MeshEdge*>(rtAllocArray(capacity, sizeof(MeshEdge)));
  if (edges == nullptr) return 1;
  if (part->edgeCount != 0) std::memcpy(edges, part->edges, sizeof(MeshEdge) * part->edgeCount);
  rtFree(part->edges);
  part->edges = edges;
  return 0;
}

int ShrinkEdges(MeshPart* part, uint64_t capacity) {
  if (part->edges == nullptr || part->edgeCount >= capacity) return 0;
  // Shrunk in place where the heap can: no copy, and the untouched tail is given back.
  auto* edges = static_cast<MeshEdge*>(rtShrink(part->edges, sizeof(MeshEdge) * part->edgeCount));
  if (edges == nullptr) return 1;
  part->edges = edges;
  return 0;
}
