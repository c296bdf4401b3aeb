/*
 * Builds meshes, cameras and a line drawing directly as model records, and finds out whether
 * headless OpenGL can be used. A mesh record with its surface is added to the parent first; then a
 * part is allocated, given its vertices and faces, and attached. The line drawing fills in its
 * records before it regenerates them. Failing to create a model, mesh, part or camera aborts, so
 * callers need no null checks.
 */
#include "support/scene_fixtures.h"

#include <cstdlib>
#include <initializer_list>
#include <iterator>

#include "gl/egl_binding.h"
#include "gl/gl_function_table.h"
#include "model/patterns.h"
#include "model/regenerate.h"
#include "model/wire.h"
#include "runtime/memory.h"
#include "runtime/point_list.h"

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

// Reserves three edges a face, the most there can be if no two faces share one: 12 faces get room
// for 36. Only the vertex count is set here, as the faces are still to be added with addFace.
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

// The part is attached first so that the extents take in its vertices.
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
    // Vertex 5 is binary 101 and so lies at hi.x, lo.y, hi.z.
    part->vertices[i].position = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y,
                                  (i & 4) ? hi.z : lo.z};
  }
  // Vertex i has x from bit 0, y from bit 1, z from bit 2.
  const uint32_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  // Each quad is cut from its first to its third corner, which keeps the winding: {0, 2, 3, 1}
  // becomes 0, 2, 3 and 0, 3, 1.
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

// Needs n of at least 1, as the coordinates are divided by it. With n = 2 there are 9 vertices and
// 8 triangles.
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
  // One link for each edge that could be added, three for each of the 2 * n * n triangles: n = 2
  // gives 24 links, with 36 buckets.
  auto* links = static_cast<uint32_t*>(rtAllocArray(size_t{6} * n * n, sizeof(uint32_t)));
  for (uint32_t y = 0; y < static_cast<uint32_t>(n); ++y) {
    for (uint32_t x = 0; x < static_cast<uint32_t>(n); ++x) {
      const uint32_t v = y * side + x;
      // Both triangles of a cell start at its corner v, lowest in x and y. For n = 2, x = 1, y = 0
      // they are 1, 2, 5 and 1, 5, 4.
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
  // The result is perpendicular to the viewing line and to right, so those two must not be
  // parallel. Eye (0, 0, 10), target (0, 0, 0) and right (1, 0, 0) give up (0, 1, 0).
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

namespace {
PointNode* pointList(std::initializer_list<Vec3f> points) {
  PointNode* head = nullptr;
  // Each push goes to the front of the list, so walking backwards leaves the points in the order
  // given.
  for (auto it = std::rbegin(points); it != std::rend(points); ++it) {
    const float p[3] = {it->x, it->y, it->z};
    if (pushPoint(&head, p) != 0) std::abort();
  }
  return head;
}

template <class T>
T* addWire(MODEL* model, ClassRecord* cls, uint32_t colour) {
  T* record = newObjectAs<T>(cls);
  if (record == nullptr) std::abort();
  record->colour = colour;
  addChild(model, record);
  return record;
}
}  // namespace

void AddLineDrawing(MODEL* model) {
  auto* spline = addWire<XPLINE>(model, &XPLINE_class, 4);
  spline->kind = kXplineSpline;
  spline->curveStep = 0.25;
  spline->controlPoints = pointList({{0.5f, 9, 0}, {3, 6, 0}, {5, 9.5f, 0}, {9.5f, 7, 0}});
  auto* circle = addWire<ELARC>(model, &ELARC_class, 2);
  circle->flags = kArcFull | kArcCircular;
  circle->curveStep = 0.1;
  circle->a = {7, 3.5f, 0};
  circle->b = {9.5f, 3.5f, 0};
  circle->c = {7, 6, 0};
  auto* hatch = addWire<HATCH>(model, &HATCH_class, 14);
  pushPolyline(&hatch->l1,
               pointList({{0.5f, 0.5f, 0}, {4.5f, 0.5f, 0}, {4.5f, 4.5f, 0}, {0.5f, 4.5f, 0}}));
  auto* pattern = static_cast<HATCHPATT*>(newNamedRecord("stripes", &HATCHPATT_class));
  pattern->lines = static_cast<HatchLine*>(rtAllocArray(1, sizeof(HatchLine)));
  pattern->lines[0].offsetAcross = 0.5;
  pattern->lineCount = 1;
  addPattern(model, pattern);
  hatch->hatchPattern = pattern;
  hatch->h1 = 1;
  auto* text = addWire<TEXT2>(model, &TEXT2_class, 0);
  // Releases the string the new record may hold before its pointer is replaced; rtStrdup supplies
  // the new one from the same runtime memory functions.
  rtFree(text->text);
  text->text = rtStrdup("Scenora");
  text->font = static_cast<FONTPATT*>(findPattern(model, "DEFAULT", &FONTPATT_class));
  text->insert = {0.5f, 5.5f, 0};
  text->reference = {0, 0, 1};
  text->t[0] = 1.2;
  text->t[1] = 1.6;
  // Comes last because the polylines are derived from the fields set above.
  for (DBOBJ* record : {static_cast<DBOBJ*>(spline), static_cast<DBOBJ*>(circle),
                        static_cast<DBOBJ*>(hatch), static_cast<DBOBJ*>(text)})
    if (regenerate(record) != 0) std::abort();
}

std::string HeadlessRenderingUnavailable() {
  // Has to precede Open so that the driver sees it when it loads; the final 1 replaces a value
  // already in the environment.
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  EglBinding& egl = EglBinding::Instance();
  std::string why;
  if (!egl.Open(&why)) return why;
  // Built only to learn whether the entries can be found, and dropped on return.
  const CGLFunctionTable table(&egl.roles(), egl.openGLLibraryName(), egl.utilityLibraryName());
  if (table.failed != 0) {
    return std::string("no ") + egl.openGLLibraryName() + " and " + egl.utilityLibraryName() +
           " with every OpenGL 1.0 entry";
  }
  return "";
}
