// Writes the vertex and index arrays the renderer uploads for a scene's meshes, with each mesh's
// material of the scene look, the scene's top standard view and its light kit, to a file that
// bench/gl_floor.c draws with plain OpenGL calls: the same buffers on the same driver, without
// the renderer, to see what the renderer's frame costs beyond the driver's own. The view is the
// one bench/window_bench.py drags: the front view fitted to the scene in a 1280 x 720 view, then
// turned by half the view's height of drag to look from above.
//
//   draw_buffers_dump SCENE OUT.buffers
//
// The arrays are made as the renderer makes them (GenerateNormals, normaliseNormals,
// appendPartTriangles per part); meshes that move or carry textures are written where they
// stand in the file, untextured. File layout (native byte order, 4-byte words):
//   "SCNBUF01", u32 mesh count, f64 modelview[16] of the view, f64 target distance,
//   f64 field of view (degrees, for a 1280 x 720 view);
//   per mesh: f32 diffuse[4], ambient[4], specular[4], emission[4], shininess, u32 vertex count,
//   u32 index count, f32 vertices[6 * count] (position, normal), u32 indices[count].
#include <cstdio>
#include <cstring>
#include <vector>

#include "doc/scenora_doc.h"
#include "gl/camera_moves.h"
#include "gl/scene_renderer.h"
#include "math/matrix.h"
#include "model/camera.h"
#include "model/mesh3.h"
#include "model/mesh_arrays.h"
#include "model/mesh_look.h"
#include "model/tree.h"

namespace {

bool writeAll(std::FILE* out, const void* data, size_t bytes) {
  return bytes == 0 || std::fwrite(data, 1, bytes, out) == bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: draw_buffers_dump SCENE OUT.buffers\n");
    return 2;
  }
  if (InitialiseCore() != 0) return 1;
  CScenoraDoc file;
  if (!file.Open(argv[1])) {
    std::fprintf(stderr, "draw_buffers_dump: cannot read %s\n", argv[1]);
    return 1;
  }
  MODEL* model = file.model();
  std::vector<MESH3*> meshes;
  CSceneRenderer renderer(nullptr);  // never created: for its walker and standard views
  OGLITER it;
  if (constructObject(&it, &OGLITER_class) != 0) return 1;
  it.meshes = &meshes;
  it.boundsMin = renderer.boundsMin;
  it.boundsMax = renderer.boundsMax;
  it.firstCamera = nullptr;
  it.frame = model->currentFrame;
  callTraverse(model, &it);
  destroyChain(&it);

  constexpr double kAspect = 1280.0 / 720.0;
  CAMERA* camera = renderer.MakeStandardCamera(0);
  if (camera == nullptr) return 1;
  const float* lo = renderer.boundsMin;
  const float* hi = renderer.boundsMax;
  FitCameraToBox(camera, Vec3f{lo[0], lo[1], lo[2]}, Vec3f{hi[0], hi[1], hi[2]}, kAspect);
  OrbitCamera(camera, camera->target, 0, -kPi / 2);  // as the view's drag of half its height
  TransformPair view;
  viewTransform(*camera, &view);
  double head[18];
  MatrixToGL(head, view.forward);
  head[16] = Distance3(camera->eye, camera->target);
  head[17] = fieldOfViewDegrees(camera->lensRatio, camera->frameHeight, kAspect);
  deleteRecord(camera);

  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  const auto count = uint32_t(meshes.size());
  bool ok =
      writeAll(out, "SCNBUF01", 8) && writeAll(out, &count, 4) && writeAll(out, head, sizeof head);
  size_t triangles = 0;
  for (MESH3* mesh : meshes) {
    MeshArrays arrays;
    if (!appendMeshTriangles(*mesh, &arrays)) continue;  // out of memory: left out
    const MeshMaterial m = sceneLookMaterialOf(*mesh->surface);
    const auto vertices = uint32_t(arrays.vertexCount());
    const auto indices = uint32_t(arrays.indices.size());
    triangles += indices / 3;
    ok = ok && writeAll(out, m.diffuse, 16) && writeAll(out, m.ambient, 16) &&
         writeAll(out, m.specular, 16) && writeAll(out, m.emission, 16) &&
         writeAll(out, &m.shininess, 4) && writeAll(out, &vertices, 4) &&
         writeAll(out, &indices, 4) &&
         writeAll(out, arrays.vertices.data(), arrays.vertices.size() * sizeof(float)) &&
         writeAll(out, arrays.indices.data(), arrays.indices.size() * sizeof(uint32_t));
  }
  ok = std::fclose(out) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "draw_buffers_dump: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%u meshes, %zu triangles\n", count, triangles);
  return 0;
}
