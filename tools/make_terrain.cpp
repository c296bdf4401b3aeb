// Writes the benchmark terrain (terrain_writer.h) of about TRIANGLES triangles three ways:
//   make_terrain TRIANGLES BASE
// BASE.kdf (plain drawing), BASE_lzw.kdf (LZW-compressed drawing), both with the project's own
// writer, BASE.3ds (a 3D Studio scene of one object per tile) for the peers, and BASE.nff (a
// Sense8 scene of one object per tile, in the drawing's own axes) for both.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "doc/scenora_doc.h"
#include "drawfile/drawing_writer.h"
#include "fixtures/chunk_writer_3ds.h"
#include "fixtures/terrain_writer.h"
#include "math/mesh_utils.h"
#include "model/mesh3.h"
#include "model/surface.h"
#include "model/tree.h"
#include "runtime/memory.h"

namespace {

// Builds a square height field tile by tile and hands each tile to two consumers in one pass: a
// mesh added to the model's layer and an object chunk appended to the 3D Studio bytes. As both
// take the same tile, they share vertex and triangle order. The model is then written twice and
// the chunk bytes once. Errors end the process through one exit helper, so the steps before them
// release nothing.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "make_terrain: %s\n", what);
  std::exit(1);
}

MESH3* tileMesh(const TerrainTile& tile) {
  MESH3* mesh = newObjectAs<MESH3>(&MESH3_class);
  MeshPart* part = newMeshPart();
  if (mesh == nullptr || part == nullptr) fail("out of memory");
  const size_t vertices = tile.points.size() / 3, faces = tile.triangles.size() / 3;
  part->vertices = static_cast<MeshVertex*>(rtAllocArray(vertices, sizeof(MeshVertex)));
  // Three edges per face is the upper bound, reached if no edge is shared. A full tile of 128 x
  // 128 squares has 32,768 faces and so 98,304 slots, of which its 49,408 distinct edges need
  // about half.
  part->edges = static_cast<MeshEdge*>(rtAllocArray(3 * faces, sizeof(MeshEdge)));
  part->faces = static_cast<MeshFace*>(rtAllocArray(faces, sizeof(MeshFace)));
  // Shared edges are found through a bucket hash, so a tile costs linear time.
  const uint32_t buckets = static_cast<uint32_t>(4 * vertices);
  auto* heads = static_cast<uint32_t*>(rtAllocArray(buckets, sizeof(uint32_t)));
  auto* links = static_cast<uint32_t*>(rtAllocArray(3 * faces, sizeof(uint32_t)));
  if (!part->vertices || !part->edges || !part->faces || !heads || !links) fail("out of memory");
  part->vertexCount = static_cast<uint32_t>(vertices);
  for (size_t v = 0; v < vertices; ++v) {
    part->vertices[v].position = {tile.points[3 * v], tile.points[3 * v + 1],
                                  tile.points[3 * v + 2]};
  }
  for (size_t f = 0; f < faces; ++f) {
    addFace(part, tile.triangles[3 * f], tile.triangles[3 * f + 1], tile.triangles[3 * f + 2],
            links, heads, buckets);
    // addFace has just raised faceCount, so the new face is the last one.
    part->faces[part->faceCount - 1].value = 1;  // one smoothing group
  }
  rtFree(heads);
  rtFree(links);
  mesh->surface->colour[0] = 0.55f;
  mesh->surface->colour[1] = 0.65f;
  mesh->surface->colour[2] = 0.35f;
  appendMeshPart(mesh, part);
  // The extents come after the part is attached, so that they take in its vertices.
  callUpdateExtents(mesh);
  return mesh;
}

// One 3D Studio object per tile, in the file's z-up axes: (x, y, z) -> (x, -z, y).
void addTile3ds(Chunks3ds& c, const TerrainTile& tile, int index) {
  const size_t vertices = tile.points.size() / 3, faces = tile.triangles.size() / 3;
  c.chunk(0x4000, [&] {
    c.str("tile" + std::to_string(index));
    c.chunk(0x4100, [&] {
      c.chunk(0x4110, [&] {
        // The counts are 16-bit: a full tile has 129 x 129 = 16,641 vertices and 32,768 faces.
        // Tiles of 182 squares a side would have 66,248 faces and wrap.
        c.u16(uint16_t(vertices));
        for (size_t v = 0; v < vertices; ++v) {
          // The axis change is a rotation, not a mirror, so the triangles keep their winding: (3,
          // 2, -5) becomes (3, 5, 2).
          c.floats({tile.points[3 * v], -tile.points[3 * v + 2], tile.points[3 * v + 1]});
        }
      });
      c.chunk(0x4120, [&] {  // faces, all edges visible, one smoothing group
        c.u16(uint16_t(faces));
        for (size_t f = 0; f < faces; ++f) {
          for (int k = 0; k < 3; ++k) c.u16(uint16_t(tile.triangles[3 * f + k]));
          c.u16(7);
        }
        c.chunk(0x4150, [&] {
          for (size_t f = 0; f < faces; ++f) c.u32(1);
        });
      });
    });
  });
}

// One Sense8 object per tile: its vertices, then its triangles in the terrain's colour.
void addTileNff(std::FILE* out, const TerrainTile& tile, int index) {
  const size_t vertices = tile.points.size() / 3, faces = tile.triangles.size() / 3;
  std::fprintf(out, "tile%d\n%zu\n", index, vertices);
  for (size_t v = 0; v < vertices; ++v) {
    std::fprintf(out, "%.7g %.7g %.7g\n", double(tile.points[3 * v]),
                 double(tile.points[3 * v + 1]), double(tile.points[3 * v + 2]));
  }
  std::fprintf(out, "%zu\n", faces);
  for (size_t f = 0; f < faces; ++f) {
    std::fprintf(out, "3 %u %u %u 0x8CA659\n", tile.triangles[3 * f], tile.triangles[3 * f + 1],
                 tile.triangles[3 * f + 2]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_terrain TRIANGLES BASE\n");
    return 2;
  }
  const long triangles = std::atol(argv[1]);
  if (triangles < 2) fail("TRIANGLES must be 2 or more");
  const std::string base = argv[2];
  if (InitialiseCore() != 0) fail("out of memory");
  const int n = terrainSide(triangles);

  MODEL* model = newObjectAs<MODEL>(&MODEL_class);
  if (model == nullptr) fail("out of memory");
  auto* layer =
      static_cast<CONTAINER*>(static_cast<DBOBJ*>(findByName(model, "default", &LAYER_class)));
  if (layer == nullptr) fail("the new model has no layer \"default\"");
  Chunks3ds c;
  std::FILE* nff = std::fopen((base + ".nff").c_str(), "w");
  if (nff == nullptr) fail("a file cannot be written");
  std::fputs("nff\nversion 2.0\n", nff);
  int index = 0;
  c.chunk(0x4D4D, [&] {
    c.chunk(0x0002, [&] { c.u32(3); });
    c.chunk(0x3D3D, [&] {
      forEachTerrainTile(n, [&](const TerrainTile& tile) {
        addChild(layer, tileMesh(tile));
        addTileNff(nff, tile, index);
        addTile3ds(c, tile, index++);
      });
    });
  });

  if (std::fclose(nff) != 0 || writeDrawingFile((base + ".kdf").c_str(), model, false) != 0 ||
      writeDrawingFile((base + "_lzw.kdf").c_str(), model, true) != 0 ||
      writeFileBytes((base + ".3ds").c_str(), c.bytes) != 0) {
    fail("a file cannot be written");
  }
  std::printf("%s: %d x %d squares, %ld triangles in %d tiles\n", base.c_str(), n, n, 2L * n * n,
              index);
  deleteRecord(model);
  return 0;
}
