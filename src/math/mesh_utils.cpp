/*
 * Builds and reads the topology of a mesh part, in which a face names three edges and an edge
 * names two vertices. Faces added one at a time share edges through a search, whereas a grid's
 * edges and faces are numbered by arithmetic and replace the part's arrays in one go. Both ways
 * store a face so that its first two edges meet at the middle corner, which the corner lookup
 * relies on.
 */
#include "math/mesh_utils.h"

#include "runtime/memory.h"

void FaceCorners(const MeshPart& part, const MeshFace& face, uint32_t corners[3]) {
  const MeshEdge& e0 = part.edges[face.edges[0]];
  const MeshEdge& e1 = part.edges[face.edges[1]];
  const uint32_t a0 = e0.first;
  const uint32_t b0 = e0.second;
  const uint32_t a1 = e1.first;
  const uint32_t b1 = e1.second;
  // A reused edge may run against the face, so the shared vertex is found by comparing ends. Edges
  // 5-2 and 5-9 share 5 and give the corners 2, 5, 9.
  if (a1 == a0 || b1 == a0) {
    corners[0] = b0;
    corners[1] = a0;
  } else {
    // Also the fallback for first edges that share no vertex.
    corners[0] = a0;
    corners[1] = b0;
  }
  corners[2] = a1 != corners[1] ? a1 : b1;
}

namespace {

bool joins(const MeshEdge& e, uint32_t p, uint32_t q) {
  return (e.first == p && e.second == q) || (e.first == q && e.second == p);
}

uint32_t findOrAddEdge(MeshPart* part, uint32_t p, uint32_t q, uint32_t* links, uint32_t* heads,
                       uint32_t bucketCount) {
  uint32_t* head = nullptr;
  if (heads != nullptr && bucketCount != 0) {
    uint64_t lo = p < q ? p : q;
    uint64_t hi = p < q ? q : p;
    // Neighbouring vertices land in neighbouring buckets, which keeps the search in cache; a
    // power-of-two count takes a mask instead of a division per lookup.
    const uint64_t key = hi + 4 * lo;
    // Sorting the ends makes 3-7 and 7-3 meet: 7 + 4 * 3 = 19, which is bucket 3 of 16.
    const uint64_t bucket =
        (bucketCount & (bucketCount - 1)) == 0 ? key & (bucketCount - 1) : key % bucketCount;
    head = &heads[bucket];
    for (uint32_t k = *head; k != 0; k = links[k - 1]) {
      if (joins(part->edges[k - 1], p, q)) return k - 1;
    }
  } else {
    for (uint32_t k = 0; k < part->edgeCount; ++k) {
      if (joins(part->edges[k], p, q)) return k;
    }
  }
  uint32_t n = part->edgeCount++;
  part->edges[n] = MeshEdge{p, q, 0};
  if (head != nullptr) {
    links[n] = *head;
    *head = n + 1;
  }
  return n;
}

}  // namespace

void addFace(MeshPart* part, uint32_t a, uint32_t b, uint32_t c, uint32_t* chainLinks,
             uint32_t* bucketHeads, uint32_t bucketCount) {
  MeshFace face{};
  face.edges[0] = findOrAddEdge(part, a, b, chainLinks, bucketHeads, bucketCount);
  face.edges[1] = findOrAddEdge(part, b, c, chainLinks, bucketHeads, bucketCount);
  face.edges[2] = findOrAddEdge(part, c, a, chainLinks, bucketHeads, bucketCount);
  part->faces[part->faceCount++] = face;
}

int GenerateGrid(MeshPart* part, uint32_t ringLength, uint32_t ringCount) {
  const uint64_t L = ringLength;
  const uint64_t R = ringCount;
  const uint64_t S = part->rows;
  const uint64_t C = part->columns;
  if (L == 0 || R == 0 || S > L || C > R || L * R > part->vertexCount) return kGridInvalid;
  // S = 2 and C = 1 give 2 + 7 = 9 edges and 4 faces. Closing a ring or the tube repeats the
  // seam's edges instead of sharing them, so one formula serves open and closed grids.
  const uint64_t edgeCount = S + C * (3 * S + 1);
  const uint64_t faceCount = 2 * S * C;
  if (edgeCount > UINT32_MAX || faceCount > UINT32_MAX) return kGridInvalid;

  auto* edges = static_cast<MeshEdge*>(rtAllocArray(edgeCount, sizeof(MeshEdge)));
  auto* faces = static_cast<MeshFace*>(rtAllocArray(faceCount, sizeof(MeshFace)));
  if (edges == nullptr || faces == nullptr) {
    rtFree(edges);
    rtFree(faces);
    return kGridOutOfMemory;
  }
  auto vertex = [&](uint64_t ring, uint64_t k) { return uint32_t((ring % R) * L + k % L); };

  uint32_t e = 0;
  for (uint64_t k = 0; k < S; ++k) edges[e++] = MeshEdge{vertex(0, k), vertex(0, k + 1), 0};
  uint64_t f = 0;
  uint32_t lowerSegments = 0;  // the segments of ring c: ring 0's for column 0
  for (uint64_t c = 0; c < C; ++c) {
    const uint32_t column = e;  // rung, segment, diagonal per k, then the closing rung
    for (uint64_t k = 0; k < S; ++k) {
      edges[e++] = MeshEdge{vertex(c + 1, k), vertex(c, k), 0};
      edges[e++] = MeshEdge{vertex(c + 1, k), vertex(c + 1, k + 1), 0};
      edges[e++] = MeshEdge{vertex(c + 1, k + 1), vertex(c, k), kEdgeInvisible};
    }
    edges[e++] = MeshEdge{vertex(c + 1, S), vertex(c, S), 0};
    for (uint64_t k = 0; k < S; ++k) {
      const uint32_t rung = uint32_t(column + 3 * k);
      const uint32_t nextRung = uint32_t(k + 1 < S ? column + 3 * (k + 1) : column + 3 * S);
      // With S = 2, column 0 begins at edge 2 and makes ring 1's segments edges 3 and 6, which
      // column 1 finds as 2 + 3k + 1. Ring 0's segments stand first with nothing between them,
      // hence plain k.
      const uint32_t lower = uint32_t(c == 0 ? lowerSegments + k : lowerSegments + 3 * k + 1);
      faces[f++] = MeshFace{{rung, rung + 1, rung + 2}, 0};
      faces[f++] = MeshFace{{rung + 2, nextRung, lower}, 0};
    }
    lowerSegments = column;
  }
  // The old arrays go only once both new ones are filled, so a failed call leaves the part as it
  // was.
  rtFree(part->edges);
  rtFree(part->faces);
  part->edges = edges;
  part->edgeCount = static_cast<uint32_t>(edgeCount);
  part->faces = faces;
  part->faceCount = static_cast<uint32_t>(faceCount);
  return kGridOk;
}
