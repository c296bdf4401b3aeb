// Writes the sample drawings with the project's own writers:
//   make_samples SAMPLES_DIR [FUZZ_CORPUS_DIR]
// SAMPLES_DIR/house.kdf (plain) and SAMPLES_DIR/house_compressed.kdf (LZW) hold the same small
// interior: a room with walls, a window pane, furniture of boxes and cylinders, three cameras
// (one walking round the room on motion tracks with a camera path), a light and a spot light.
// With FUZZ_CORPUS_DIR, a small animated drawing is also written as a seed of the drawing and
// animation fuzzers.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "doc/scenora_doc.h"
#include "drawfile/camera_records.h"
#include "drawfile/drawing_writer.h"
#include "fixtures/record_builders.h"
#include "math/motion.h"
#include "model/animation.h"
#include "model/camera.h"
#include "model/light.h"
#include "model/mesh3.h"
#include "model/motion_track.h"
#include "model/tree.h"
#include "model/vport.h"
#include "runtime/memory.h"

namespace {

// ---- Meshes ----

struct Colour {
  float r, g, b;
};

// Triangles collected in code, then turned into one mesh part.
struct MeshBuilder {
  std::vector<Vec3f> points;
  struct Tri {
    uint32_t a, b, c, group;
  };
  std::vector<Tri> tris;

  uint32_t point(float x, float y, float z) {
    points.push_back({x, y, z});
    return static_cast<uint32_t>(points.size() - 1);
  }
  // Counter-clockwise seen from outside.
  void tri(uint32_t a, uint32_t b, uint32_t c, uint32_t group) { tris.push_back({a, b, c, group}); }
  void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t group) {
    tri(a, b, c, group);
    tri(a, c, d, group);
  }

  // An axis-aligned box from (x0, y0, z0) to (x1, y1, z1); each side its own smoothing group.
  void box(float x0, float y0, float z0, float x1, float y1, float z1) {
    uint32_t v[8];
    for (int i = 0; i < 8; ++i) {
      v[i] = point(i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : z0);
    }
    quad(v[0], v[2], v[3], v[1], 1);   // back (-z)
    quad(v[4], v[5], v[7], v[6], 2);   // front (+z)
    quad(v[0], v[4], v[6], v[2], 4);   // left (-x)
    quad(v[1], v[3], v[7], v[5], 8);   // right (+x)
    quad(v[0], v[1], v[5], v[4], 16);  // bottom (-y)
    quad(v[2], v[6], v[7], v[3], 32);  // top (+y)
  }

  // A surface of revolution about the vertical axis through (cx, cz): the profile gives
  // (radius, height) pairs from the bottom up; the sides share smoothing group 1, the caps
  // (where the profile's radius is not 0 at an end) have groups 2 and 4.
  void lathe(float cx, float cz, const std::vector<std::pair<float, float>>& profile, int segments,
             bool bottomCap, bool topCap) {
    const uint32_t first = static_cast<uint32_t>(points.size());
    for (const auto& [radius, height] : profile) {
      for (int k = 0; k < segments; ++k) {
        const double a = 2 * kPi * k / segments;
        point(cx + radius * float(std::cos(a)), height, cz - radius * float(std::sin(a)));
      }
    }
    auto at = [&](size_t ring, int k) {
      return first + static_cast<uint32_t>(ring * segments + (k % segments));
    };
    for (size_t ring = 0; ring + 1 < profile.size(); ++ring) {
      for (int k = 0; k < segments; ++k)
        quad(at(ring, k), at(ring, k + 1), at(ring + 1, k + 1), at(ring + 1, k), 1);
    }
    if (bottomCap) {
      const uint32_t centre = point(cx, profile.front().second, cz);
      for (int k = 0; k < segments; ++k) tri(centre, at(0, k + 1), at(0, k), 2);
    }
    if (topCap) {
      const size_t last = profile.size() - 1;
      const uint32_t centre = point(cx, profile.back().second, cz);
      for (int k = 0; k < segments; ++k) tri(centre, at(last, k), at(last, k + 1), 4);
    }
  }

  void cylinder(float cx, float cz, float radius, float y0, float y1, int segments) {
    lathe(cx, cz, {{radius, y0}, {radius, y1}}, segments, true, true);
  }

  MeshPart* build() const {
    MeshPart* part = newMeshPart();
    if (part == nullptr) return nullptr;
    part->vertices = static_cast<MeshVertex*>(rtAllocArray(points.size(), sizeof(MeshVertex)));
    part->edges = static_cast<MeshEdge*>(rtAllocArray(tris.size() * 3, sizeof(MeshEdge)));
    part->faces = static_cast<MeshFace*>(rtAllocArray(tris.size(), sizeof(MeshFace)));
    if (part->vertices == nullptr || part->edges == nullptr || part->faces == nullptr) {
      freeMeshPart(part);
      return nullptr;
    }
    part->vertexCount = static_cast<uint32_t>(points.size());
    for (size_t i = 0; i < points.size(); ++i) part->vertices[i].position = points[i];
    for (const Tri& t : tris) {
      addFace(part, t.a, t.b, t.c, nullptr, nullptr, 0);
      part->faces[part->faceCount - 1].value = t.group;
    }
    return part;
  }
};

enum class Shading { kFlat, kGroups, kSmooth };

struct Scene {
  MODEL* model = nullptr;
  uint32_t nextId = 1;
  LAYER* layer(const char* name) {
    DBOBJ* found = findByName(model, name, &LAYER_class);
    if (found != nullptr) return static_cast<LAYER*>(found);
    LAYER* l = newObjectAs<LAYER>(&LAYER_class);
    modelHooks.addLayer(model, l, name);
    l->identifier = nextId++;
    return l;
  }
  template <class T>
  T* add(const char* layerName, ClassRecord* cls, const char* name) {
    T* r = newObjectAs<T>(cls);
    must(assignUniqueName(model, r, name));
    r->identifier = nextId++;
    addChild(layer(layerName), r);
    return r;
  }
  MESH3* mesh(const char* layerName, const char* name, const MeshBuilder& b, Colour c,
              Shading shading, float transparency = 0, float specular = 0.2f,
              float shininess = 20) {
    MESH3* m = add<MESH3>(layerName, &MESH3_class, name);
    appendMeshPart(m, b.build());
    SurfaceRecord* s = m->surface;
    s->colour[0] = c.r;
    s->colour[1] = c.g;
    s->colour[2] = c.b;
    s->transparency = transparency;
    s->specular = specular;
    s->shininess = shininess;
    s->ambient = 0.1f;
    switch (shading) {
      case Shading::kFlat:
        s->shadingFlags = 0;
        break;
      case Shading::kGroups:
        s->shadingFlags = kShadeSmooth | kShadeBySmoothingGroups;
        break;
      case Shading::kSmooth:
        s->shadingFlags = kShadeSmooth;
        break;
    }
    updateExtentsUpward(m);
    return m;
  }
};

// ---- Cameras ----

// Eye, target, lens (mm) and a background; right and up follow from the eye and target.
CAMERA* camera(Scene& scene, const char* name, Vec3f eye, Vec3f target, double lens) {
  CAMERA* c = scene.add<CAMERA>("Cameras", &CAMERA_class, name);
  c->eye = eye;
  c->target = target;
  c->lens = lens;
  c->lensRatio = 0.5 / std::tan(DegToRad(1200.0 / lens));
  c->z2 = kDefaultCameraZ2;
  c->z3 = kDefaultCameraZ3;
  c->background->colour[0] = 0.62f;
  c->background->colour[1] = 0.74f;
  c->background->colour[2] = 0.86f;
  EvaluateCamera(c, c, 0.0, lens, -1);
  updateExtentsUpward(c);
  return c;
}

void positionKeys(MotionTrack* t, const std::vector<std::pair<uint32_t, Vec3f>>& keys) {
  AllocateKeyList(t->positions, static_cast<int32_t>(keys.size()));
  for (size_t i = 0; i < keys.size(); ++i) {
    t->positions.keys[i].key.frame = keys[i].first;
    t->positions.keys[i].point = keys[i].second;
  }
}

void valueKeys(KeyList<ValueKey>& list, const std::vector<std::pair<uint32_t, float>>& keys) {
  AllocateKeyList(list, static_cast<int32_t>(keys.size()));
  for (size_t i = 0; i < keys.size(); ++i) {
    list.keys[i].key.frame = keys[i].first;
    list.keys[i].value = keys[i].second;
  }
}

// A walk round the room: 8 seconds at the default 15 frames a second. The eye track's keys
// run on a smooth spline, easing out of the first key; a "target" track moves the point it
// looks at; the path banks the camera a little and widens the view in the middle.
void walkingCamera(Scene& scene) {
  constexpr uint32_t kFrames = 121;
  CAMERA* c = camera(scene, "Walkthrough", {0, 1.6f, 6.5f}, {0, 1.0f, 0}, 40);
  MotionTrack* target = newTrack("target", c);
  target->number = 2;
  target->length = kFrames;
  positionKeys(target, {{0, {0, 1.0f, 0}},
                        {30, {-2.0f, 0.9f, -1.5f}},
                        {60, {0.5f, 0.8f, -2.5f}},
                        {90, {2.5f, 1.0f, -0.5f}},
                        {120, {0, 1.0f, 0}}});
  pushTrack(c, target);
  MotionTrack* eye = newTrack("eye", c);
  eye->number = 1;
  eye->length = kFrames;
  positionKeys(eye, {{0, {0, 1.6f, 6.5f}},
                     {30, {2.8f, 1.7f, 2.0f}},
                     {60, {1.5f, 1.5f, -0.5f}},
                     {90, {-2.5f, 1.8f, 1.5f}},
                     {120, {0, 1.6f, 6.5f}}});
  eye->positions.keys[0].key.easeFrom = 0.5f;
  eye->positions.keys[2].key.tension = 0.25f;
  pushTrack(c, eye);
  c->path = newCameraPath();
  c->path->keyCount = kFrames;
  valueKeys(c->path->rollKeys, {{0, 0.0f}, {45, 0.06f}, {75, -0.06f}, {120, 0.0f}});
  valueKeys(c->path->lensKeys, {{0, 55.0f}, {60, 70.0f}, {120, 55.0f}});
}

// ---- The room ----

void buildRoom(Scene& s) {
  const Colour plaster = {0.92f, 0.9f, 0.84f}, oak = {0.62f, 0.45f, 0.28f},
               walnut = {0.4f, 0.27f, 0.16f}, fabric = {0.25f, 0.4f, 0.55f},
               cushion = {0.75f, 0.35f, 0.25f}, metal = {0.7f, 0.72f, 0.75f},
               glass = {0.7f, 0.85f, 0.95f}, rug = {0.6f, 0.2f, 0.22f},
               shade = {0.95f, 0.88f, 0.6f}, ceramic = {0.2f, 0.5f, 0.45f},
               book = {0.55f, 0.15f, 0.1f};
  auto boxMesh = [&](const char* layer, const char* name, float x0, float y0, float z0, float x1,
                     float y1, float z1, Colour c, Shading sh = Shading::kGroups) {
    MeshBuilder b;
    b.box(x0, y0, z0, x1, y1, z1);
    return s.mesh(layer, name, b, c, sh);
  };
  // Floor, walls and a window in the right wall.
  boxMesh("Room", "Floor", -4, -0.1f, -3, 4, 0, 3, oak, Shading::kFlat);
  boxMesh("Room", "Back wall", -4, 0, -3.1f, 4, 3, -3, plaster);
  boxMesh("Room", "Left wall", -4.1f, 0, -3, -4, 3, 3, plaster);
  boxMesh("Room", "Right wall low", 4, 0, -3, 4.1f, 0.9f, 3, plaster);
  boxMesh("Room", "Right wall high", 4, 2.2f, -3, 4.1f, 3, 3, plaster);
  boxMesh("Room", "Right wall post", 4, 0.9f, -3, 4.1f, 2.2f, -1, plaster);
  boxMesh("Room", "Right wall post", 4, 0.9f, 1, 4.1f, 2.2f, 3, plaster);
  {
    MeshBuilder b;
    b.box(4.03f, 0.9f, -1, 4.07f, 2.2f, 1);
    s.mesh("Room", "Window pane", b, glass, Shading::kFlat, 0.6f, 0.9f, 80);
  }
  boxMesh("Room", "Door", -1.2f, 0, -3.0f, -0.2f, 2.1f, -2.95f, walnut);
  boxMesh("Room", "Skirting", -4, 0, -3, 4, 0.1f, -2.97f, walnut, Shading::kFlat);
  boxMesh("Room", "Rug", -1.8f, 0, -1.2f, 1.8f, 0.02f, 1.2f, rug, Shading::kFlat);

  // A round table with four legs.
  {
    MeshBuilder top;
    top.cylinder(0, 0, 0.8f, 0.72f, 0.76f, 32);
    s.mesh("Furniture", "Table top", top, oak, Shading::kGroups, 0, 0.5f, 40);
    for (int i = 0; i < 4; ++i) {
      MeshBuilder leg;
      const double a = kPi / 4 + i * kPi / 2;
      leg.cylinder(0.5f * float(std::cos(a)), 0.5f * float(std::sin(a)), 0.04f, 0, 0.72f, 12);
      s.mesh("Furniture", "Table leg", leg, walnut, Shading::kGroups);
    }
  }
  // Two chairs facing the table.
  for (int side = -1; side <= 1; side += 2) {
    const float cx = 1.3f * side;
    boxMesh("Furniture", "Chair seat", cx - 0.25f, 0.42f, -0.25f, cx + 0.25f, 0.47f, 0.25f, oak);
    const float bx = cx + 0.22f * side;
    boxMesh("Furniture", "Chair back", bx - 0.03f, 0.47f, -0.25f, bx + 0.03f, 1.0f, 0.25f, oak);
    for (int k = 0; k < 4; ++k) {
      MeshBuilder leg;
      leg.cylinder(cx + (k & 1 ? 0.21f : -0.21f), k & 2 ? 0.21f : -0.21f, 0.025f, 0, 0.42f, 10);
      s.mesh("Furniture", "Chair leg", leg, walnut, Shading::kGroups);
    }
  }
  // A sofa against the left wall: smoothing groups keep its sides sharp.
  boxMesh("Furniture", "Sofa base", -3.9f, 0.1f, -1.2f, -3.0f, 0.45f, 1.2f, fabric);
  boxMesh("Furniture", "Sofa back", -3.9f, 0.45f, -1.2f, -3.65f, 0.95f, 1.2f, fabric);
  boxMesh("Furniture", "Sofa arm", -3.9f, 0.45f, -1.3f, -3.0f, 0.65f, -1.1f, fabric);
  boxMesh("Furniture", "Sofa arm", -3.9f, 0.45f, 1.1f, -3.0f, 0.65f, 1.3f, fabric);
  {
    MeshBuilder c;
    c.lathe(-3.4f, 0,
            {{0.0f, 0.45f}, {0.18f, 0.47f}, {0.22f, 0.55f}, {0.18f, 0.63f}, {0.0f, 0.65f}}, 16,
            false, false);
    s.mesh("Furniture", "Cushion", c, cushion, Shading::kSmooth, 0, 0.1f, 10);
  }
  // A bookshelf by the back wall, with books.
  boxMesh("Furniture", "Shelf side", 1.6f, 0, -2.95f, 1.65f, 2.0f, -2.6f, walnut);
  boxMesh("Furniture", "Shelf side", 3.15f, 0, -2.95f, 3.2f, 2.0f, -2.6f, walnut);
  for (int k = 0; k < 4; ++k) {
    const float y = 0.05f + k * 0.63f;
    boxMesh("Furniture", "Shelf board", 1.65f, y, -2.95f, 3.15f, y + 0.03f, -2.6f, walnut,
            Shading::kFlat);
  }
  for (int k = 0; k < 6; ++k) {
    const float x = 1.75f + k * 0.22f, h = 0.22f + 0.03f * (k % 3);
    boxMesh("Furniture", "Book", x, 0.71f, -2.9f, x + 0.16f, 0.71f + h, -2.65f,
            {book.r + 0.07f * k, book.g + 0.05f * (k % 2), book.b + 0.06f * (5 - k)},
            Shading::kFlat);
  }
  // A standing lamp beside the sofa and a vase on the table.
  {
    MeshBuilder stand;
    stand.cylinder(-3.3f, -2.2f, 0.2f, 0, 0.03f, 24);
    stand.cylinder(-3.3f, -2.2f, 0.02f, 0.03f, 1.55f, 8);
    s.mesh("Furniture", "Lamp stand", stand, metal, Shading::kGroups, 0, 0.9f, 90);
    MeshBuilder cone;
    cone.lathe(-3.3f, -2.2f, {{0.3f, 1.45f}, {0.15f, 1.8f}}, 24, false, false);
    s.mesh("Furniture", "Lamp shade", cone, shade, Shading::kSmooth, 0.2f, 0.1f, 5);
  }
  {
    MeshBuilder vase;
    vase.lathe(0.2f, 0.1f,
               {{0.07f, 0.76f}, {0.11f, 0.82f}, {0.09f, 0.95f}, {0.04f, 1.05f}, {0.06f, 1.1f}}, 20,
               true, false);
    s.mesh("Furniture", "Vase", vase, ceramic, Shading::kSmooth, 0, 0.7f, 60);
  }
}

void buildLights(Scene& s) {
  LIGHT* lamp = s.add<LIGHT>("Lights", &LIGHT_class, "Ceiling light");
  lamp->position = {0, 2.9f, 0};
  lamp->rgba[0] = 1.0f;
  lamp->rgba[1] = 0.95f;
  lamp->rgba[2] = 0.85f;
  updateExtentsUpward(lamp);
  SPOTLITE* spot = s.add<SPOTLITE>("Lights", &SPOTLITE_class, "Reading spot");
  spot->position = {-3.3f, 1.7f, -2.2f};
  spot->target = {-3.4f, 0.5f, 0};
  spot->rgba[0] = spot->rgba[1] = spot->rgba[2] = 1.0f;
  spot->s2 = float(std::cos(DegToRad(20)));
  spot->s3 = float(std::cos(DegToRad(32)));
  updateExtentsUpward(spot);
}

MODEL* house() {
  Scene s;
  s.model = newObjectAs<MODEL>(&MODEL_class);
  must(callSetString(s.model, 0, "House"));
  buildRoom(s);
  camera(s, "Entrance", {0.5f, 1.6f, 7.0f}, {0, 0.9f, 0}, 35);
  camera(s, "Corner", {3.6f, 2.6f, 2.7f}, {-1.0f, 0.6f, -1.5f}, 28);
  walkingCamera(s);
  buildLights(s);
  VPORT* view = s.add<VPORT>("Cameras", &VPORT_class, "Viewpoint01");
  const double values[6] = {0, 0, 1, 1, 0.5, 0.5};
  for (int i = 0; i < 6; ++i) view->v[i] = values[i];
  numberMotionTracks(s.model);
  s.model->animationLength = 121;
  return s.model;
}

// A small seed for the drawing fuzzer: one camera with two tracks and a path, one spot light.
MODEL* seed() {
  Scene s;
  s.model = newObjectAs<MODEL>(&MODEL_class);
  walkingCamera(s);
  buildLights(s);
  return s.model;
}

bool write(const std::string& path, MODEL* model, bool compressed) {
  int32_t code = writeDrawingFile(path.c_str(), model, compressed);
  if (code != 0) std::fprintf(stderr, "make_samples: %s: error %d\n", path.c_str(), code);
  return code == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_samples SAMPLES_DIR [FUZZ_CORPUS_DIR]\n");
    return 2;
  }
  if (InitialiseCore() != 0) return 1;
  const std::string dir = argv[1];
  MODEL* model = house();
  bool ok =
      write(dir + "/house.kdf", model, false) && write(dir + "/house_compressed.kdf", model, true);
  deleteRecord(model);
  if (ok && argc == 3) {
    MODEL* small = seed();
    for (const char* target : {"drawing_fuzzer", "animation_fuzzer"}) {
      ok = ok && write(std::string(argv[2]) + "/" + target + "/animated_camera.kdf", small, false);
    }
    deleteRecord(small);
  }
  return ok ? 0 : 1;
}
