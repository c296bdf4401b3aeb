// Building MESH3 records from an import mesh: pieces, material groups and one mesh per group.
#include <algorithm>

#include "import/import_mesh.h"
#include "import/import_result.h"
#include "import/import_scene.h"
#include "math/mesh_utils.h"
#include "model/mesh3.h"
#include "runtime/memory.h"

namespace {

// An rtAlloc'd, zeroed array that is released when it goes out of scope.
template <class T>
class Scratch {
 public:
  // Asking for zero elements allocates one, so a null pointer always means that memory ran out and
  // ok() needs no special case for empty input.
  explicit Scratch(size_t n) : p_(static_cast<T*>(rtAllocArray(n > 0 ? n : 1, sizeof(T)))) {}
  ~Scratch() { rtFree(p_); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  T* get() const { return p_; }
  T& operator[](size_t i) const { return p_[i]; }
  bool ok() const { return p_ != nullptr; }

 private:
  T* p_;
};

// The slot field serves twice: first as the group's place in the key table, then, once the table
// has been emptied, as the write cursor into the faces sorted by group.
struct GroupInfo {
  MaterialRef* material;
  uint32_t colour;
  uint32_t faceCount;
  uint32_t start;
  uint32_t slot;  // its entry in the key table
};

// The mask must be a power of two less one. The upper half of the product is taken: number 0 and
// colour 1 give 0x9E3779B9, which is slot 1 under mask 7.
uint32_t keySlot(uint32_t number, uint32_t colour, uint32_t mask) {
  const uint64_t key = uint64_t(number) << 32 | colour;
  return uint32_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

// Resets just the entries that were used, so a piece cut into many small groups does not pay for
// the whole vertex table each time.
void clearMarks(uint32_t* marks, const int32_t* vertices, uint32_t n) {
  for (uint32_t k = 0; k < n; ++k) marks[vertices[k]] = 0;
}

}  // namespace

// The marks must be all zero on entry and are zero again on every return, as all groups share
// them. An empty group gives 0 and a null mesh; on failure the mesh is deleted here and the output
// stays null.
int BuildMeshPart(ImportMesh* record, const ImportPiece& piece, const ImportGroup& group,
                  MeshBuildScratch& scratch, MESH3** out) {
  *out = nullptr;
  if (group.faceCount == 0) return 0;
  uint32_t* marks = scratch.marks;
  const ImportFace* faces = record->faces;

  // The group's vertices, in the piece's vertex order.
  const int32_t* vertices = piece.vertices;
  uint32_t n = piece.vertexCount;
  // A piece with a single group uses the piece's own vertex list. Otherwise the group's vertices
  // are gathered through the marks, each once; a vertex used by two groups goes into both meshes.
  if (group.groupsInPiece > 1) {
    n = 0;
    for (uint32_t i = 0; i < group.faceCount; ++i) {
      const ImportFace& f = faces[group.faces[i]];
      for (int32_t v : {f.a, f.b, f.c}) {
        if (marks[v] != 0) continue;
        marks[v] = 1;
        scratch.groupVertices[n++] = v;
      }
    }
    const int32_t* position = scratch.position;
    std::sort(scratch.groupVertices, scratch.groupVertices + n,
              [position](int32_t p, int32_t q) { return position[p] < position[q]; });
    vertices = scratch.groupVertices;
  }

  const uint32_t faceCount = group.faceCount;
  // Room for three edges per face, the count when no edge is shared; computed in 64 bits so that
  // the product cannot wrap.
  const uint64_t edgeRoom = 3 * uint64_t(faceCount);
  MESH3* mesh = newObjectAs<MESH3>(&MESH3_class);
  MeshPart* part = mesh != nullptr ? newMeshPart() : nullptr;
  if (part != nullptr) {
    appendMeshPart(mesh, part);
    part->vertices = static_cast<MeshVertex*>(rtAllocArray(n, sizeof(MeshVertex)));
    part->edges = static_cast<MeshEdge*>(rtAllocArray(edgeRoom, sizeof(MeshEdge)));
    part->faces = static_cast<MeshFace*>(rtAllocArray(faceCount, sizeof(MeshFace)));
    if (record->texVertices != nullptr) {
      part->texCoords = static_cast<MeshTexCoord*>(rtAllocArray(n, sizeof(MeshTexCoord)));
    }
    if (record->vertexNormals != nullptr) {
      part->normals = static_cast<Vec3f*>(rtAllocArray(n, sizeof(Vec3f)));
    }
  }
  // The name is set last, and only when every array exists. Marks left from gathering the vertices
  // must be cleared here too, or the next group would take those vertices as already listed.
  if (part == nullptr || part->vertices == nullptr || part->edges == nullptr ||
      part->faces == nullptr || (record->texVertices != nullptr && part->texCoords == nullptr) ||
      (record->vertexNormals != nullptr && part->normals == nullptr) ||
      callSetString(mesh, 2, record->name) != 0) {
    clearMarks(marks, vertices, n);
    deleteRecord(mesh);
    return kImportReaderMemory;
  }

  // Vertices, turned from the file's z-up axes to the model's y-up axes.
  part->vertexCount = n;
  for (uint32_t k = 0; k < n; ++k) {
    const int32_t v = vertices[k];
    // From here a mark holds the vertex's index in the part plus one, which the face loop below
    // turns back into an index.
    marks[v] = k + 1;
    const Vec3f& p = record->vertices[v];
    // A quarter turn about x, not a mirror, so the winding of the faces is kept: (1, 2, 3) becomes
    // (1, 3, -2).
    part->vertices[k].position = Vec3f{p.x, p.z, -p.y};
    if (part->texCoords != nullptr) {
      part->texCoords[k] = MeshTexCoord{record->texVertices[v].u, -record->texVertices[v].v};
    }
    if (part->normals != nullptr) {
      const Vec3f& d = record->vertexNormals[v];
      part->normals[k] = Vec3f{d.x, d.z, -d.y};
    }
  }

  // Faces and their edges; an edge is visible when any face that has it marks it so.
  const uint32_t buckets = uint32_t(edgeRoom);
  std::fill(scratch.edgeHeads, scratch.edgeHeads + buckets, 0u);
  for (uint32_t i = 0; i < faceCount; ++i) {
    const int32_t fi = group.faces[i];
    const ImportFace& f = faces[fi];
    addFace(part, marks[f.a] - 1, marks[f.b] - 1, marks[f.c] - 1, scratch.edgeLinks,
            scratch.edgeHeads, buckets);
    MeshFace& face = part->faces[part->faceCount - 1];
    // With a colour per face the face words hold colours, not smoothing groups, so the face gets
    // the plain value 1.
    face.value = record->colourPerFace != 0 ? 1 : record->faceWords[fi];
    // Until the loop ends the flag means the opposite of its name: set when some face shows the
    // edge. An edge shown by one face and hidden by another ends up set, and the flip below makes
    // it visible.
    if ((f.edgeFlags & kEdgeABVisible) != 0) part->edges[face.edges[0]].flags |= kEdgeInvisible;
    if ((f.edgeFlags & kEdgeBCVisible) != 0) part->edges[face.edges[1]].flags |= kEdgeInvisible;
    if ((f.edgeFlags & kEdgeCAVisible) != 0) part->edges[face.edges[2]].flags |= kEdgeInvisible;
  }
  for (uint32_t e = 0; e < part->edgeCount; ++e) part->edges[e].flags ^= kEdgeInvisible;
  (void)ShrinkEdges(part, edgeRoom);  // without memory for the smaller copy the larger one stays
  // Not earlier, since the face loop finds its corners through the marks.
  clearMarks(marks, vertices, n);

  if (record->colourPerFace == 0) mesh->surface->shadingFlags |= kShadeBySmoothingGroups;
  mesh->colour = record->colourPerFace != 0 ? group.colour : 0;
  if (record->colourPerFace != 0) {
    // The faces' colour is what the mesh shows: the surface takes it too, not only the index
    // the driver later makes of it.
    for (int k = 0; k < 3; ++k) {
      // The lowest byte is the first component: 0x000080FF gives 1.0, about 0.502 and 0.
      mesh->surface->colour[k] = float((group.colour >> (8 * k)) & 0xFF) / 255.0f;
    }
    mesh->surface->colour[3] = 0;
  }
  mesh->identifier = 0xFFFFFFFFu;
  int r = SetupMapping(mesh->surface, part, record);
  if (r != 0) {
    deleteRecord(mesh);
    return r;
  }
  *out = mesh;
  return 0;
}

// Splits the record into pieces, each piece into groups, and hands one mesh per group to the sink.
// The first nonzero result stops the work; meshes already handed over stay with the sink, and the
// record stays the caller's.
int BuildMeshObjects(ImportMesh* record, ImportSink* sink, int /*keyframes*/) {
  if (record->labelCount < 1) return 0;
  FinishPieceLabels(record);
  const uint32_t pieces = uint32_t(record->labelCount);
  const uint32_t V = uint32_t(record->vertexCount);
  const uint32_t F = uint32_t(record->faceCount);
  const ImportFace* faces = record->faces;
  const int32_t* labels = record->labels;

  // A power of two at least twice the face count, 16 for 5 faces. A piece has no more groups than
  // faces, so the table is at most half full and a probe always meets an empty slot.
  uint32_t tableSize = 2;
  while (tableSize < 2 * uint64_t(F)) tableSize *= 2;
  Scratch<uint32_t> faceStart(pieces + 1), vertexStart(pieces + 1), cursor(pieces);
  Scratch<int32_t> faceOrder(F), vertexOrder(V), position(V), groupVertices(V);
  Scratch<uint32_t> marks(V), edgeTable(6 * uint64_t(F)), keyTable(tableSize);
  Scratch<int32_t> groupOf(F), groupFaces(F);
  Scratch<GroupInfo> groups(F);
  if (!faceStart.ok() || !vertexStart.ok() || !cursor.ok() || !faceOrder.ok() ||
      !vertexOrder.ok() || !position.ok() || !groupVertices.ok() || !marks.ok() ||
      !edgeTable.ok() || !keyTable.ok() || !groupOf.ok() || !groupFaces.ok() || !groups.ok()) {
    return kImportReaderMemory;
  }

  // Each piece's faces in face order (a face belongs to the piece of its corner a)...
  for (uint32_t f = 0; f < F; ++f) {
    // Counted one place ahead, so that the running sum yields starts: pieces of 2 and 3 faces give
    // 0, 2, 3 and then 0, 2, 5. Faces with a negative corner a are left out throughout.
    if (faces[f].a >= 0) ++faceStart[uint32_t(labels[faces[f].a]) + 1];
  }
  for (uint32_t p = 0; p < pieces; ++p) faceStart[p + 1] += faceStart[p];
  for (uint32_t p = 0; p < pieces; ++p) cursor[p] = faceStart[p];
  for (uint32_t f = 0; f < F; ++f) {
    if (faces[f].a >= 0) faceOrder[cursor[uint32_t(labels[faces[f].a])]++] = int32_t(f);
  }
  // ... and its vertices in order of first appearance among those faces.
  for (uint32_t f = 0; f < F; ++f) {
    if (faces[f].a < 0) continue;
    for (int32_t v : {faces[f].a, faces[f].b, faces[f].c}) {
      if (marks[v] != 0) continue;
      marks[v] = 1;
      ++vertexStart[uint32_t(labels[v]) + 1];
    }
  }
  for (uint32_t p = 0; p < pieces; ++p) vertexStart[p + 1] += vertexStart[p];
  for (uint32_t p = 0; p < pieces; ++p) cursor[p] = vertexStart[p];
  for (uint32_t i = 0; i < faceStart[pieces]; ++i) {
    const ImportFace& f = faces[faceOrder[i]];
    for (int32_t v : {f.a, f.b, f.c}) {
      if (marks[v] == 0) continue;
      // The first pass set the marks and this one clears them as it places each vertex, which
      // leaves them all zero for BuildMeshPart.
      marks[v] = 0;
      const uint32_t at = cursor[uint32_t(labels[v])]++;
      vertexOrder[at] = v;
      position[v] = int32_t(at);
    }
  }

  // One allocation serves both edge tables: the links take the first 3 * F entries, the heads the
  // rest.
  MeshBuildScratch scratch{marks.get(), position.get(), edgeTable.get(),
                           edgeTable.get() + 3 * uint64_t(F), groupVertices.get()};
  const uint32_t mask = tableSize - 1;
  int result = 0;
  for (uint32_t p = 0; p < pieces && result == 0; ++p) {
    ImportPiece piece{faceOrder.get() + faceStart[p], faceStart[p + 1] - faceStart[p],
                      vertexOrder.get() + vertexStart[p], vertexStart[p + 1] - vertexStart[p]};
    // The groups of the piece in order of first appearance: one per material (and colour).
    uint32_t groupCount = 0;
    for (uint32_t i = 0; i < piece.faceCount; ++i) {
      const int32_t f = piece.faces[i];
      MaterialRef* m = record->faceMaterials[f];
      const uint32_t colour = record->colourPerFace != 0 ? record->faceWords[f] : 0;
      const uint32_t number = m != nullptr ? m->number : 0;
      uint32_t slot = keySlot(number, colour, mask);
      uint32_t g = 0;
      for (;; slot = (slot + 1) & mask) {
        const uint32_t entry = keyTable[slot];
        if (entry == 0) {
          g = groupCount++;
          groups[g] = GroupInfo{m, colour, 0, 0, slot};
          // Stored plus one, because 0 marks an empty slot.
          keyTable[slot] = g + 1;
          break;
        }
        // The number only picks where probing starts; the pointer and colour decide whether it is
        // the same group.
        if (groups[entry - 1].material == m && groups[entry - 1].colour == colour) {
          g = entry - 1;
          break;
        }
      }
      groupOf[i] = int32_t(g);
      ++groups[g].faceCount;
    }
    uint32_t start = 0;
    for (uint32_t g = 0; g < groupCount; ++g) {
      // All entries of the piece go before the next lookup, so no probe chain is cut midway and
      // the next piece finds an empty table.
      keyTable[groups[g].slot] = 0;
      groups[g].start = start;
      start += groups[g].faceCount;
    }
    // The piece's faces sorted by group, each group keeping the piece's face order.
    for (uint32_t g = 0; g < groupCount; ++g) groups[g].slot = groups[g].start;
    for (uint32_t i = 0; i < piece.faceCount; ++i) {
      // Groups 0, 1, 0 start at 0 and 2, so the three faces land at 0, 2 and 1.
      groupFaces[groups[groupOf[i]].slot++] = piece.faces[i];
    }
    for (uint32_t g = 0; g < groupCount && result == 0; ++g) {
      const GroupInfo& info = groups[g];
      ImportGroup group{info.material, info.colour, groupFaces.get() + info.start, info.faceCount,
                        groupCount};
      MESH3* mesh = nullptr;
      result = BuildMeshPart(record, piece, group, scratch, &mesh);
      if (result == 0 && mesh != nullptr) {
        result = sink->callback(mesh, sink->context, record->name, info.material);
      }
    }
  }
  return result;
}
