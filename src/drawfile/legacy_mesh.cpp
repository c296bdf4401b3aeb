// The mesh of the sequential format: parts of vertices, edges and either a grid (rows and
// columns, whose edges and faces are generated) or faces of three or four edges, a four-edge
// face split in two along a hidden diagonal; and the surface data in a mesh's head.
#include <algorithm>
#include <cstring>

#include "drawfile/legacy_fields.h"
#include "math/mesh_utils.h"
#include "model/mesh3.h"
#include "model/patterns.h"
#include "model/surface.h"
#include "runtime/memory.h"

namespace {

template <class T>
T* allocArray(LegacyFields& in, uint64_t count) {
  void* p = rtAllocArray(count, sizeof(T));
  if (count != 0 && p == nullptr) in.fail(kStreamOutOfMemory);
  return static_cast<T*>(p);
}

// Reads `count` entries of `words` words each through a buffer, handing each to take().
template <class Take>
void readWordRows(LegacyFields& in, uint32_t count, uint32_t words, Take&& take) {
  constexpr uint32_t kRows = 1024;
  uint32_t buffer[kRows * 3];
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = std::min(kRows, count - done);
    getBytes(in.stream, buffer, n * words * kLegacyWordBytes);
    for (uint32_t i = 0; i < n; ++i) take(done + i, &buffer[i * words]);
    done += n;
  }
}

void readVertices(LegacyFields& in, MeshPart* part) {
  const uint32_t n = in.count(kLegacyPointBytes);
  part->vertices = allocArray<MeshVertex>(in, n);
  readWordRows(in, n, 3, [&](uint32_t i, const uint32_t* w) {
    std::memcpy(&part->vertices[i].position, w, sizeof(Vec3f));
  });
  part->vertexCount = n;
}

void readEdges(LegacyFields& in, MeshPart* part) {
  const uint32_t words = in.from(kLegacyEdgeFlags) ? 3 : 2;
  const uint32_t n = in.count(words * kLegacyWordBytes);
  part->edges = allocArray<MeshEdge>(in, n);
  readWordRows(in, n, words, [&](uint32_t i, const uint32_t* w) {
    if (w[0] >= part->vertexCount || w[1] >= part->vertexCount) in.fail(kLoadBadData);
    part->edges[i] = MeshEdge{w[0], w[1], words == 3 ? (w[2] & 0xFFFFu) : 0u};
    part->edgeCount = i + 1;
  });
}

// The grid of a part with rows and columns: its vertex count tells whether the rings and the
// tube close (as the grid record's closure does); the stored edges only decide the one case the
// count leaves open, then the grid's own edges and faces replace them.
void makeGrid(LegacyFields& in, MeshPart* part) {
  const uint64_t rows = part->rows, columns = part->columns, v = part->vertexCount;
  uint64_t ringLength = rows, ringCount = columns;
  if (v == (rows + 1) * (columns + 1)) {
    ringLength = rows + 1;
    ringCount = columns + 1;
  } else if (v != rows * columns) {
    const bool closedRings =
        part->edgeCount >= rows && part->edges[rows - 1].second == part->edges[0].first;
    if (closedRings) {
      ringCount = columns + 1;
    } else {
      ringLength = rows + 1;
    }
  }
  if (ringLength > UINT32_MAX || ringCount > UINT32_MAX) in.fail(kLoadBadData);
  const int r = GenerateGrid(part, uint32_t(ringLength), uint32_t(ringCount));
  if (r == kGridOutOfMemory) in.fail(kStreamOutOfMemory);
  if (r != kGridOk) in.fail(kLoadBadData);
}

void skipFaceList(LegacyFields& in) {
  const uint32_t n = in.count(kLegacyWordBytes);
  for (uint32_t i = 0; i < n; ++i) in.skip(uint64_t(in.count(kLegacyWordBytes)) * 4);
}

// Room for the split of four-edge faces: one more edge per stored face, two faces per face.
void makeRoomForSplits(LegacyFields& in, MeshPart* part, uint32_t storedFaces, uint64_t* edgeRoom) {
  const uint64_t room = uint64_t(part->edgeCount) + storedFaces;
  if (MoveEdges(part, room) != 0) in.fail(kStreamOutOfMemory);
  *edgeRoom = room;
  auto* faces = allocArray<MeshFace>(in, 2 * uint64_t(storedFaces));
  if (part->faceCount != 0) std::memcpy(faces, part->faces, sizeof(MeshFace) * part->faceCount);
  rtFree(part->faces);
  part->faces = faces;
}

// The diagonal of a four-edge face: from the end of e0 that e1 does not share to the end of e1
// that e0 does not share; 13 when they share no vertex.
MeshEdge diagonal(LegacyFields& in, const MeshEdge& e0, const MeshEdge& e1) {
  uint32_t from, shared;
  if (e1.first == e0.first || e1.second == e0.first) {
    shared = e0.first;
    from = e0.second;
  } else if (e1.first == e0.second || e1.second == e0.second) {
    shared = e0.second;
    from = e0.first;
  } else {
    in.fail(kLoadBadData);
  }
  const uint32_t to = e1.first != shared ? e1.first : e1.second;
  return MeshEdge{from, to, kEdgeInvisible};
}

void readFaces(LegacyFields& in, MeshPart* part) {
  // A face holds its edge count and three edges at least.
  const uint32_t n = in.count(4 * kLegacyWordBytes);
  const uint32_t storedEdges = part->edgeCount;
  uint64_t edgeRoom = storedEdges;
  bool split = false;
  part->faces = allocArray<MeshFace>(in, n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t k = in.word();
    if (k > 4) in.fail(kLoadBadData);
    uint32_t index[4];
    const uint32_t edges = k == 4 ? 4 : 3;
    getU32Array(in.stream, index, edges);
    for (uint32_t e = 0; e < edges; ++e) {
      if (index[e] >= storedEdges) in.fail(kLoadBadData);
    }
    if (edges == 4 && !split) {
      makeRoomForSplits(in, part, n, &edgeRoom);
      split = true;
    }
    if (edges == 3) {
      part->faces[part->faceCount++] = MeshFace{{index[0], index[1], index[2]}, 0};
      continue;
    }
    const uint32_t d = part->edgeCount;
    part->edges[d] = diagonal(in, part->edges[index[0]], part->edges[index[1]]);
    ++part->edgeCount;
    part->faces[part->faceCount++] = MeshFace{{index[0], index[1], d}, 0};
    part->faces[part->faceCount++] = MeshFace{{index[2], index[3], d}, 0};
  }
  // Without memory for the smaller copy the larger array is kept.
  (void)ShrinkEdges(part, edgeRoom);
}

void readPart(LegacyFields& in, MeshPart* part) {
  if (in.from(kLegacyMeshParts)) {
    part->rows = in.word();
    part->columns = in.word();
  }
  readVertices(in, part);
  readEdges(in, part);
  if (part->rows != 0 && part->columns != 0) {
    makeGrid(in, part);
    skipFaceList(in);
  } else {
    readFaces(in, part);
  }
}

float hundredths(uint32_t stored) { return float(static_cast<int32_t>(stored) * 0.01); }
float integer(uint32_t stored) { return float(static_cast<int32_t>(stored)); }

}  // namespace

void readLegacyMesh(LegacyFields& in, MESH3* mesh) {
  // A part holds its vertex, edge and face counts at least.
  const uint32_t parts = in.from(kLegacyMeshParts) ? in.count(5 * kLegacyWordBytes) : 1;
  for (uint32_t i = 0; i < parts; ++i) {
    MeshPart* part = newMeshPart();
    if (part == nullptr) in.fail(kStreamOutOfMemory);
    appendMeshPart(mesh, part);  // owned by the mesh from here, also when reading fails
    readPart(in, part);
  }
}

void readLegacySurface(LegacyFields& in, MESH3* mesh) {
  if (in.word() == 0) return;
  SurfaceRecord* s = mesh->surface;
  MapSlot& slot = s->slots[kSlotTexture];
  ImageApplication& image = slot.image;
  slot.amount = 1.0f;
  image.uTiling = integer(in.word());
  image.vTiling = integer(in.word());
  const uint32_t bits = in.word();
  s->shininess = integer(in.word());
  s->transparency = hundredths(in.word());
  if (in.from(kLegacyShading)) {
    s->ambient = hundredths(in.word());
    s->diffuse = hundredths(in.word());
    s->f4 = hundredths(in.word());
    s->specular = hundredths(in.word());
    s->f9 = hundredths(in.word());
  }
  MATRPATT* texture = nullptr;
  if (in.word() != 0) {
    char* name = in.string();
    texture = static_cast<MATRPATT*>(in.patterns->find(name, &MATRPATT_class));
    streamRelease(in.stream, name);
  }
  // Rotation and mirrors into the application word (the mirrors trade places), the shading
  // bits into the shading flags.
  uint32_t w2 = bits & kLegacyRotation;
  if (bits & kLegacyMirrorV) w2 |= kLegacyW2MirrorV;
  if (bits & kLegacyMirrorU) w2 |= kLegacyW2MirrorU;
  if (bits & kLegacyApplication20) w2 |= kLegacyW2Bit20;
  uint32_t shading = 0;
  if (bits & kLegacySmooth) shading |= kLegacyShadingSmooth;
  if (bits & kLegacyShading4) shading |= kLegacyShadingFour;
  if (bits & kLegacyNearDiffuse) shading |= kLegacyShadingNear;
  s->shadingFlags = shading;
  if (!in.from(kLegacyOldShininess)) {
    s->transparency = 0;
    s->shininess *= 50;
    if (s->shininess == 0) s->shininess = 25.0f;
  }
  if (texture == nullptr) {
    image.flags = uint8_t(w2);
    slot.source = kMapNone;
    image.texture = nullptr;
    return;
  }
  slot.source = kMapImage;
  slot.coordKind = kCoordStored;
  image.texture = texture;
  image.angle = -float((w2 & kLegacyRotation) * 90);
  image.flags = uint8_t(w2 & kLegacyRotation);
  buildTextureMatrix(image.textureMatrix, image.uTiling, image.vTiling, image.angle, 0, 0,
                     image.uOffset, image.vOffset);
}
