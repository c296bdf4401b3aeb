#include "support/scene_fixtures.h"

#include <cstdlib>

#include "gl/egl_binding.h"
#include "gl/gl_function_table.h"
#include "runtime/memory.h"

namespace {

MESH3* newMesh(CONTAINER* parent, const Look& look) {
  MESH3* mesh = newObjectAs<MESH3>(&MESH3_class);
  if (mesh == nullptr) std::abort();
  SurfaceRecord* s = mesh->surface;
  s->colour[0] = look.red;
  s->colour[1] = look.green;
  s->colour[2] = look.blue;
  s->ambient = look.ambient;
  s->transparency = look.transparency;
  s->specular = look.specular;
  s->shininess = look.shininess;
  addChild(parent, mesh);
  return mesh;
}

MeshPart* newPart(uint32_t vertices, uint32_t faces) {
  MeshPart* part = newMeshPart();
  if (part == nullptr) std::abort();
  part->vertices = static_cast<MeshVertex*>(rtAllocArray(vertices, sizeof(MeshVertex)));
  part->edges = static_cast<MeshEdge*>(rtAllocArray(size_t{faces} * 3, sizeof(MeshEdge)));
  part->faces = static_cast<MeshFace*>(rtAllocArray(faces, sizeof(MeshFace)));
  if (part->vertices == nullptr || part->edges == nullptr || part->faces == nullptr) std::abort();
  part->vertexCount = vertices;
  return part;
}

void finish(MESH3* mesh, MeshPart* part) {
  appendMeshPart(mesh, part);
  callUpdateExtents(mesh);
}

}  // namespace

ModelPtr NewTestModel() {
  MODEL* m = newObjectAs<MODEL>(&MODEL_class);
  if (m == nullptr) std::abort();
  return ModelPtr(m);
}

MESH3* AddBox(CONTAINER* parent, Vec3f lo, Vec3f hi, const Look& look) {
  MESH3* mesh = newMesh(parent, look);
  MeshPart* part = newPart(8, 12);
  for (int i = 0; i < 8; ++i) {
    part->vertices[i].position = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y,
                                  (i & 4) ? hi.z : lo.z};
  }
  // Vertex i has x from bit 0, y from bit 1, z from bit 2.
  const uint32_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : quads) {
    addFace(part, q[0], q[1], q[2], nullptr, nullptr, 0);
    addFace(part, q[0], q[2], q[3], nullptr, nullptr, 0);
  }
  finish(mesh, part);
  return mesh;
}

MESH3* AddQuad(CONTAINER* parent, Vec3f a, Vec3f b, Vec3f c, Vec3f d, const Look& look) {
  MESH3* mesh = newMesh(parent, look);
  MeshPart* part = newPart(4, 2);
  part->vertices[0].position = a;
  part->vertices[1].position = b;
  part->vertices[2].position = c;
  part->vertices[3].position = d;
  addFace(part, 0, 1, 2, nullptr, nullptr, 0);
  addFace(part, 0, 2, 3, nullptr, nullptr, 0);
  finish(mesh, part);
  return mesh;
}

MESH3* AddGrid(CONTAINER* parent, int n, float z, const Look& look) {
  MESH3* mesh = newMesh(parent, look);
  const uint32_t side = static_cast<uint32_t>(n) + 1;
  MeshPart* part = newPart(side * side, 2u * n * n);
  for (uint32_t y = 0; y < side; ++y) {
    for (uint32_t x = 0; x < side; ++x) {
      part->vertices[y * side + x].position = {static_cast<float>(x) / n, static_cast<float>(y) / n,
                                               z};
    }
  }
  // Edges found by scanning would make this quadratic; a bucket hash keeps it linear.
  const uint32_t buckets = 4u * side * side;
  auto* heads = static_cast<uint32_t*>(rtAllocArray(buckets, sizeof(uint32_t)));
  auto* links = static_cast<uint32_t*>(rtAllocArray(size_t{6} * n * n, sizeof(uint32_t)));
  for (uint32_t y = 0; y < static_cast<uint32_t>(n); ++y) {
    for (uint32_t x = 0; x < static_cast<uint32_t>(n); ++x) {
      const uint32_t v = y * side + x;
      addFace(part, v, v + 1, v + side + 1, links, heads, buckets);
      addFace(part, v, v + side + 1, v + side, links, heads, buckets);
    }
  }
  rtFree(heads);
  rtFree(links);
  finish(mesh, part);
  return mesh;
}

CAMERA* AddCamera(CONTAINER* parent, const char* name, Vec3f eye, Vec3f target, Vec3f right,
                  double lensRatio, Vec3f background) {
  CAMERA* camera = newObjectAs<CAMERA>(&CAMERA_class);
  if (camera == nullptr) std::abort();
  camera->eye = eye;
  camera->target = target;
  camera->right = right;
  Vec3f d;
  Sub(d, eye, target);
  Cross(camera->up, d, right);
  Normalize(camera->up, camera->up);
  camera->lensRatio = lensRatio;
  camera->background->colour[0] = background.x;
  camera->background->colour[1] = background.y;
  camera->background->colour[2] = background.z;
  callSetString(camera, 0, name);
  addChild(parent, camera);
  return camera;
}

std::string HeadlessRenderingUnavailable() {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  EglBinding& egl = EglBinding::Instance();
  std::string why;
  if (!egl.Open(&why)) return why;
  const CGLFunctionTable table(&egl.roles(), egl.openGLLibraryName(), egl.utilityLibraryName());
  if (table.failed != 0) {
    return std::string("no ") + egl.openGLLibraryName() + " and " + egl.utilityLibraryName() +
           " with every OpenGL 1.0 entry";
  }
  return "";
}
