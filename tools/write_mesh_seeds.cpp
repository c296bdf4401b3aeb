// Writes small drawings with meshes and surface records as seeds of the drawing fuzz target,
// with the project's own writers:
//   write_mesh_seeds FUZZ_CORPUS_DIR   (adds FUZZ_CORPUS_DIR/drawing_fuzzer/mesh_*.kdf)
// The seeds hold free meshes, grids of every closure, an explicit-edge part (hand-built, the
// writer never writes one) and surfaces with image and procedural slots, matrices and ramps.
#include <cstdio>
#include <string>

#include "doc/scenora_doc.h"
#include "drawfile/drawing_writer.h"
#include "drawfile/memory_stream.h"
#include "drawfile/mesh_records.h"
#include "drawfile/record_formats.h"
#include "fixtures/record_builders.h"
#include "model/mesh3.h"
#include "model/patterns.h"
#include "model/tree.h"
#include "runtime/memory.h"

namespace {

bool save(const std::string& path, const ByteVector& bytes) {
  return writeFileBytes(path.c_str(), bytes) == 0;
}

// Lays the vertices out in rows of three with alternating z: vertex 4 is at (1, 1, 0). Edges and
// faces are left to the caller.
MeshPart* partWithVertices(uint32_t n) {
  MeshPart* p = newMeshPart();
  p->vertexCount = n;
  p->vertices = static_cast<MeshVertex*>(rtAllocArray(n, sizeof(MeshVertex)));
  for (uint32_t i = 0; i < n; ++i)
    p->vertices[i].position = {float(i % 3), float(i / 3), float(i % 2)};
  return p;
}

MeshPart* freePart() {
  MeshPart* p = partWithVertices(5);
  // Room for three edges per triangle with none shared, the upper bound for three faces; the strip
  // itself has seven distinct edges. The arrays must exist before addFace fills them.
  p->edges = static_cast<MeshEdge*>(rtAllocArray(9, sizeof(MeshEdge)));
  p->faces = static_cast<MeshFace*>(rtAllocArray(3, sizeof(MeshFace)));
  addFace(p, 0, 1, 2, nullptr, nullptr, 0);
  addFace(p, 2, 1, 3, nullptr, nullptr, 0);
  addFace(p, 3, 4, 2, nullptr, nullptr, 0);
  p->faces[1].value = 1;
  p->faces[2].value = 6;
  p->edges[1].flags = kEdgeInvisible;
  // One texture coordinate per vertex, so this size must follow the vertex count above.
  p->texCoords = static_cast<MeshTexCoord*>(rtAllocArray(5, sizeof(MeshTexCoord)));
  return p;
}

MeshPart* gridPart(uint32_t closure) {
  const uint32_t rows = 2, columns = 3;
  // Bit 1 of `closure` closes the rows and bit 2 the columns. A closed direction needs no extra
  // line of vertices, as its last line joins the first. Closures 0 to 3 thus give 3 * 4 = 12, 2 *
  // 4 = 8, 3 * 3 = 9 and 2 * 3 = 6 vertices.
  uint32_t L = rows + ((closure & 1) ? 0 : 1), R = columns + ((closure & 2) ? 0 : 1);
  MeshPart* p = partWithVertices(L * R);
  p->rows = rows;
  p->columns = columns;
  // Closure is not passed on as such: it shows in L or R being equal to the part's rows or
  // columns, which are therefore set first.
  must(GenerateGrid(p, L, R));
  return p;
}

MESH3* addMesh(MODEL* model, const char* name, uint32_t id) {
  MESH3* mesh = static_cast<MESH3*>(newNamedRecord(name, &MESH3_class));
  mesh->identifier = id;
  // The mesh goes into the object that model->children yields, taken as a container, and not
  // directly into the model. A new MODEL must therefore already have such a child.
  addChild(static_cast<CONTAINER*>(model->children), mesh);
  return mesh;
}

MODEL* meshModel() {
  MODEL* model = newObjectAs<MODEL>(&MODEL_class);
  MATRPATT* wood = newObjectAs<MATRPATT>(&MATRPATT_class);
  must(dbobjSetString(wood, 0, "wood"));
  // The model gets the material before a texture slot points to it, so the slot refers to a
  // pattern of the same drawing.
  addPattern(model, wood);

  MESH3* a = addMesh(model, "free", 1);
  appendMeshPart(a, freePart());
  SurfaceRecord* s = a->surface;
  s->colour[0] = 0.5f;
  s->shadingFlags = 2 | 16;
  MapSlot& t = s->slots[kSlotTexture];
  t.source = kMapImage;
  t.coordKind = kCoordStored;
  // The reset comes before the flags and the texture are set, so that it cannot undo them.
  resetImageApplication(&t);
  t.image.flags = 0x5;
  t.image.texture = wood;
  t.mapping = NewTransformPair();
  must(newRamp(&t.ramp, 2));
  applyPreset(s, kPresetsBump, 1);
  applyPreset(s, kPresetsReflection, 0);

  MESH3* b = addMesh(model, "grids", 2);
  for (uint32_t closure = 0; closure < 4; ++closure) appendMeshPart(b, gridPart(closure));
  b->surface->shadingFlags = 2 | 8;
  // A mesh without any part, for the empty case.
  addMesh(model, "empty", 3);
  return model;
}

// A version-112 body with one mesh of explicit edges (rec 61) and faces by edge.
ByteVector edgeMeshBody() {
  // Built record by record and independent of meshModel: one triangle whose face refers to edges,
  // and the edges to vertices.
  return writeRecordBytes([](IOstream* s) {
    putRecord(s, kTagModel, [&] {
      putClassNameRecord(s, "MODEL");
      putRecord(s, kCodeMesh, [&] {
        putClassNameRecord(s, "MESH3");
        putStringRecord(s, kTagName, "edges");
        putRecord(s, kTagMeshParts, [&] {
          putRecord(s, kTagEdgeMesh, [&] {
            putVarUInt(s, 0);
            putVarUInt(s, 0);
            putRecord(s, kTagVertices, [&] {
              putVarUInt(s, 3);
              const float p[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
              putU32Array(s, p, 9);
            });
            putRecord(s, kTagEdges, [&] {
              // A count of three, then three numbers per edge, the first two being its end
              // vertices: 0-1, 1-2 and 2-0.
              for (uint32_t v : {3u, 0u, 1u, 0u, 1u, 2u, 2u, 2u, 0u, 0u}) putVarUInt(s, v);
            });
            putRecord(s, kTagFacesByEdge, [&] {
              // One face, made of edges 0, 1 and 2 in the order they were put above.
              for (uint32_t v : {1u, 0u, 1u, 2u}) putVarUInt(s, v);
            });
          });
        });
      });
    });
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_mesh_seeds FUZZ_CORPUS_DIR\n");
    return 2;
  }
  if (InitialiseCore() != 0) return 1;
  const std::string dir = std::string(argv[1]) + "/drawing_fuzzer/";
  MODEL* model = meshModel();
  int32_t plainCode = 0, packedCode = 0;
  ByteVector plain = writeDrawingBytes(model, false, &plainCode);
  ByteVector packed = writeDrawingBytes(model, true, &packedCode);
  // Both forms are already in memory, and the hand-built body does not use the model, so it can go
  // before anything is saved.
  deleteRecord(model);
  // The writer's codes are tested first, so no file is saved unless both forms were written
  // without error.
  bool ok = plainCode == 0 && packedCode == 0 && save(dir + "mesh_plain.kdf", plain) &&
            save(dir + "mesh_compressed.kdf", packed) &&
            save(dir + "mesh_edges.kdf", drawingFileBytes(edgeMeshBody(), false));
  if (!ok) {
    std::fprintf(stderr, "write_mesh_seeds: cannot write the seeds into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
