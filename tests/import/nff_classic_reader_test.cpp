// The classic NFF reader on scenes written in the tests, opened as the window opens them: each
// entity against hand-worked values, the tessellation rule, the dialect choice, and damaged or
// hostile input (an error, or the entity left out with a warning).
#include "import/nff_classic_reader.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "doc/scenora_doc.h"
#include "import/import_material.h"
#include "import/import_result.h"
#include "import/nff_dialect.h"
#include "import/nff_shapes.h"
#include "model/camera.h"
#include "model/light.h"
#include "runtime/record_ptr.h"
#include "support/allocation_failures.h"
#include "text_import_support.h"

namespace {

using namespace textimport;

// A scene opened through the document, with what its layers hold and the warnings it gave.
struct Opened {
  std::unique_ptr<CScenoraDoc> doc = std::make_unique<CScenoraDoc>();
  int32_t result = -1;
  std::string name;  // the scene file's name without folder and extension
  std::vector<const MESH3*> meshes;
  std::vector<const CAMERA*> cameras;
  std::vector<const LIGHT*> lights;
  std::string warnings;
};

template <class T>
std::vector<const T*> childrenOf(MODEL* model, const char* layerName, ClassRecord* cls) {
  std::vector<const T*> out;
  auto* layer = static_cast<LAYER*>(findByName(model, layerName, &LAYER_class));
  if (layer == nullptr) return out;
  for (DLIST* d : ListRange(layer->children)) {
    DBOBJ* o = static_cast<DBOBJ*>(d);
    if (isA(o, cls)) out.push_back(static_cast<const T*>(static_cast<void*>(o)));
  }
  return out;
}

Opened open(const std::string& text) {
  Opened o;
  TempFile file(text, ".nff");
  o.name = std::filesystem::path(file.path()).stem().string();
  std::FILE* warnings = std::tmpfile();
  SetImportWarningOutput(warnings);
  o.result = o.doc->Open(file.path()) ? 0 : o.doc->lastResult();
  SetImportWarningOutput(nullptr);
  std::rewind(warnings);
  char line[512];
  while (std::fgets(line, sizeof line, warnings) != nullptr) o.warnings += line;
  std::fclose(warnings);
  if (o.doc->model() != nullptr) {
    o.meshes = childrenOf<MESH3>(o.doc->model(), "default", &MESH3_class);
    o.cameras = childrenOf<CAMERA>(o.doc->model(), "Cameras", &CAMERA_class);
    o.lights = childrenOf<LIGHT>(o.doc->model(), "Lights", &LIGHT_class);
  }
  return o;
}

void expectNear(const Vec3f& v, float x, float y, float z, float tolerance = 1e-5f) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

Vec3f minus(const Vec3f& a, const Vec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float lengthOf(const Vec3f& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

// The triangles of a mesh's only part as corner positions.
std::vector<std::array<Vec3f, 3>> trianglesOf(const MESH3* mesh) {
  std::vector<std::array<Vec3f, 3>> out;
  const MeshPart* p = mesh->parts;
  for (uint32_t f = 0; f < p->faceCount; ++f) {
    uint32_t c[3];
    FaceCorners(*p, p->faces[f], c);
    out.push_back(
        {p->vertices[c[0]].position, p->vertices[c[1]].position, p->vertices[c[2]].position});
  }
  return out;
}

class NffClassicReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitialiseCore(), 0);
    unsetenv("SCENORA_TESSELLATION");
  }
};

// Each entity of the format written once, against values worked out by hand. The file's z-up
// axes turn to the model's y-up ones: (x, y, z) -> (x, z, -y).
TEST_F(NffClassicReaderTest, EveryEntityGivesItsHandWorkedModel) {
  struct Case {
    const char* entity;
    std::string text;
    std::function<void(const Opened&)> check;
  } cases[] = {
      {"the view's camera",
       "v\nfrom 1 2 3\nat 1 12 3\nup 0 0 1\nangle 60\nhither 0.1\nresolution 640 480\n",
       [](const Opened& o) {
         ASSERT_EQ(o.cameras.size(), 1u);
         const CAMERA* c = o.cameras[0];
         EXPECT_EQ(std::string(c->name), o.name);  // named after the file
         expectNear(c->eye, 1, 3, -2);
         expectNear(c->target, 1, 3, -12);
         EXPECT_NEAR(c->lensRatio, 0.5 / std::tan(30 * kPi / 180), 1e-9);  // 60 degrees
         EXPECT_EQ(c->frameHeight, 1);  // ... from the top row to the bottom one
         expectNear(c->up, 0, 1, 0);
         expectNear(c->right, 1, 0, 0);
       }},
      {"a view taller than wide, its up vector leaning",
       "v\nfrom 0 0 0\nat 0 1 0\nup 1 0 1\nangle 45\nresolution 100 200\n",
       [](const Opened& o) {
         ASSERT_EQ(o.cameras.size(), 1u);
         const CAMERA* c = o.cameras[0];
         EXPECT_EQ(c->frameHeight, 0);  // the angle spans the narrower side: the width
         // Up is the file's (1, 0, 1) across the view direction: (x, z, -y) = (1, 1, 0) / sqrt 2.
         expectNear(c->up, std::sqrt(0.5f), std::sqrt(0.5f), 0);
       }},
      {"the background",
       "b 0.25 0.5 1\nv\nfrom 0 -5 0\nat 0 0 0\nup 0 0 1\nangle 45\nresolution 64 64\n",
       [](const Opened& o) {
         ASSERT_EQ(o.cameras.size(), 1u);
         const float* bg = o.cameras[0]->background->colour;
         EXPECT_FLOAT_EQ(bg[0], 0.25f);
         EXPECT_FLOAT_EQ(bg[1], 0.5f);
         EXPECT_FLOAT_EQ(bg[2], 1.0f);
       }},
      {"lights, white of 1 / sqrt(n) without a colour", "l 1 2 3\nl -1 0 4 0.5 0.25 1\n",
       [](const Opened& o) {
         ASSERT_EQ(o.lights.size(), 2u);
         expectNear(o.lights[0]->position, 1, 3, -2);
         const float white = float(1 / std::sqrt(2.0));
         EXPECT_EQ(std::vector<float>(o.lights[0]->rgba, o.lights[0]->rgba + 3),
                   (std::vector<float>{white, white, white}));
         expectNear(o.lights[1]->position, -1, 4, 0);
         EXPECT_EQ(std::vector<float>(o.lights[1]->rgba, o.lights[1]->rgba + 3),
                   (std::vector<float>{0.5f, 0.25f, 1}));
       }},
      {"a fill", "f 0.8 0.6 0.4 0.7 0.3 25 0.5 1.5\np 3\n0 0 0\n1 0 0\n0 1 0\n",
       [](const Opened& o) {
         ASSERT_EQ(o.meshes.size(), 1u);
         const SurfaceRecord* s = o.meshes[0]->surface;
         EXPECT_EQ(std::vector<float>(s->colour, s->colour + 3),
                   (std::vector<float>{0.8f, 0.6f, 0.4f}));
         EXPECT_FLOAT_EQ(s->diffuse, 0.7f);
         EXPECT_FLOAT_EQ(s->specular, 0.3f);
         EXPECT_FLOAT_EQ(s->shininess, 25);
         EXPECT_FLOAT_EQ(s->transparency, 0.5f);
         // (204, 153, 102) as its palette index.
         EXPECT_EQ(
             o.meshes[0]->colour,
             uint32_t(16 + NearestPaletteIndex(kImportPalette, 240, packColour(204, 153, 102))));
       }},
      {"a polygon", "p 4\n0 0 0\n2 0 0\n2 1 0\n0 1 0\n",
       [](const Opened& o) {
         ASSERT_EQ(o.meshes.size(), 1u);
         MeshSummary m = summarize(o.meshes[0]);
         EXPECT_EQ(m.faces, 2u);
         EXPECT_EQ(m.vertices, 4u);
         EXPECT_EQ(m.edges, 5u);
         EXPECT_EQ(m.hidden, 1u);  // the fan's diagonal
         const MeshPart* p = o.meshes[0]->parts;
         ASSERT_NE(p->normals, nullptr);
         for (uint32_t v = 0; v < p->vertexCount; ++v) expectNear(p->normals[v], 0, 1, 0);
       }},
      {"a patch: a normal at every vertex", "pp 3\n0 0 0 0 0 2\n1 0 0 1 0 0\n0 1 0 0 1 0\n",
       [](const Opened& o) {
         ASSERT_EQ(o.meshes.size(), 1u);
         const MeshPart* p = o.meshes[0]->parts;
         ASSERT_EQ(p->vertexCount, 3u);
         ASSERT_NE(p->normals, nullptr);
         expectNear(p->normals[0], 0, 1, 0);  // (0, 0, 2), made unit
         expectNear(p->normals[1], 1, 0, 0);
         expectNear(p->normals[2], 0, 0, -1);
       }},
      {"a concave polygon", "p 6\n0 0 0\n2 0 0\n2 1 0\n1 1 0\n1 2 0\n0 2 0\n",
       [](const Opened& o) {
         ASSERT_EQ(o.meshes.size(), 1u);
         MeshSummary m = summarize(o.meshes[0]);
         EXPECT_EQ(m.faces, 4u);
         EXPECT_EQ(m.hidden, 3u);  // 6 sides and 3 inner edges
         EXPECT_EQ(m.edges, 9u);
         // The L covers 3 square units and no triangle reaches into its notch (x > 1, y > 1,
         // which is model z < -1).
         double area = 0;
         for (const auto& t : trianglesOf(o.meshes[0])) {
           const Vec3f u = minus(t[1], t[0]), w = minus(t[2], t[0]);
           area += 0.5 * std::fabs(double(u.x) * w.z - double(u.z) * w.x);
           const float cx = (t[0].x + t[1].x + t[2].x) / 3, cz = (t[0].z + t[1].z + t[2].z) / 3;
           EXPECT_FALSE(cx > 1 && cz < -1);
         }
         EXPECT_NEAR(area, 3, 1e-6);
       }},
      {"a sphere",
       // Alone in the scene: its bounds' diagonal is sqrt 3, a pixel sqrt 3 / 1280, and 62
       // segments are the fewest whose polygon strays at most half a pixel from a circle of
       // radius 0.5: 0.5 (1 - cos(pi / 62)) = 0.000641 <= 0.000677.
       "s 1 2 3 0.5\n",
       [](const Opened& o) {
         ASSERT_EQ(o.meshes.size(), 1u);
         const MeshPart* p = o.meshes[0]->parts;
         EXPECT_EQ(p->faceCount, 62u * 60u);
         EXPECT_EQ(p->vertexCount, 2u + 62u * 30u);
         for (uint32_t v = 0; v < p->vertexCount; ++v) {
           const Vec3f d = minus(p->vertices[v].position, Vec3f{1, 3, -2});
           EXPECT_NEAR(lengthOf(d), 0.5f, 1e-5f);
           expectNear(p->normals[v], d.x / 0.5f, d.y / 0.5f, d.z / 0.5f, 1e-4f);
         }
       }},
      {"a sphere seen from inside", "s 0 0 0 -1\n",
       [](const Opened& o) {
         ASSERT_EQ(o.meshes.size(), 1u);
         const MeshPart* p = o.meshes[0]->parts;
         for (uint32_t v = 0; v < p->vertexCount; ++v) {
           const Vec3f& q = p->vertices[v].position;
           expectNear(p->normals[v], -q.x, -q.y, -q.z, 1e-4f);
         }
       }},
      {"a cone with two radii",
       // Bounds x, y -2 .. 2 and z -2 .. 4: a diagonal of sqrt 68, and 56 segments for the
       // base's radius 2. The side leans by 1 in 3: normals (3 r + z) / sqrt 10.
       "c 0 0 0 2 0 0 3 1\n",
       [](const Opened& o) {
         ASSERT_EQ(o.meshes.size(), 1u);
         const MeshPart* p = o.meshes[0]->parts;
         EXPECT_EQ(p->faceCount, 2u * 56u);
         ASSERT_EQ(p->vertexCount, 2u * 56u);
         for (uint32_t v = 0; v < p->vertexCount; ++v) {
           const Vec3f& q = p->vertices[v].position;
           const float across = std::sqrt(q.x * q.x + q.z * q.z);
           EXPECT_NEAR(across, q.y == 0 ? 2.0f : 1.0f, 1e-5f);
           EXPECT_TRUE(q.y == 0 || std::fabs(q.y - 3) < 1e-6f);
           EXPECT_NEAR(p->normals[v].y, 1 / std::sqrt(10.0f), 1e-5f);
           EXPECT_NEAR(p->normals[v].x, 3 / std::sqrt(10.0f) * q.x / across, 1e-5f);
         }
       }},
      {"a cone to a point", "c 0 0 0 1 0 0 2 0\n",
       [](const Opened& o) {
         ASSERT_EQ(o.meshes.size(), 1u);
         const MeshPart* p = o.meshes[0]->parts;
         EXPECT_EQ(p->faceCount * 2, p->vertexCount);  // n triangles, n + n vertices
       }},
      {"comments, and numbers that begin with their point",
       "# a scene\ns 0 0 0 .5 # one half\n# the end",
       [](const Opened& o) {
         ASSERT_EQ(o.meshes.size(), 1u);
         EXPECT_NEAR(lengthOf(o.meshes[0]->parts->vertices[0].position), 0.5f, 1e-6f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entity);
    const Opened o = open(c.text);
    ASSERT_EQ(o.result, 0) << o.warnings;
    EXPECT_EQ(o.warnings, "");
    c.check(o);
  }
}

// Fills make meshes: one per distinct fill, in the order fills are first used, each in its
// colour, whatever lies between them; shapes before any fill are grey.
TEST_F(NffClassicReaderTest, OneMeshPerDistinctFill) {
  const Opened o = open(
      "s 0 0 0 1\n"
      "f 1 0 0 1 0 0 0 1\np 3\n0 0 0\n1 0 0\n0 1 0\n"
      "f 0 0 1 1 0 0 0 1\ns 5 0 0 1\n"
      "f 1 0 0 1 0 0 0 1\nc 0 5 0 1 0 5 1 1\n");
  ASSERT_EQ(o.result, 0);
  ASSERT_EQ(o.meshes.size(), 3u);
  std::map<std::string, const MESH3*> byName;
  for (const MESH3* m : o.meshes) byName[m->third] = m;
  ASSERT_EQ(byName.size(), 3u);
  const std::pair<const char*, std::array<float, 3>> expected[] = {
      {"material 1", {0.5f, 0.5f, 0.5f}}, {"material 2", {1, 0, 0}}, {"material 3", {0, 0, 1}}};
  for (const auto& [name, colour] : expected) {
    ASSERT_EQ(byName.count(name), 1u) << name;
    EXPECT_EQ(summarize(byName[name]).surfaceColour, colour) << name;
  }
  // The red mesh holds the triangle and the cone's side (2n triangles for n segments).
  const uint32_t red = byName["material 2"]->parts->faceCount;
  EXPECT_EQ((red - 1) % 2, 0u);
  EXPECT_GE(red - 1, 2u * kFewestSegments);
}

// The fineness rule: the fewest even segments, from 6 to 128, whose polygon strays at most half
// a pixel from the circle.
TEST(NffShapes, SegmentsKeepTheOutlineWithinHalfAPixel) {
  struct Case {
    double radius, pixel;
    int32_t segments;
  } cases[] = {
      {1, 2.0 / 1280, 80},  // 1 - cos(pi / 80) = 0.000771 <= 1 / 1280 = 0.000781; 78 is not
      {-1, 2.0 / 1280, 80},
      {1, 1, kFewestSegments},      // the fewest already stray less than half a pixel
      {0.001, 1, kFewestSegments},  // smaller than a pixel
      {1, 0, kMostSegments},        // seen from no distance at all
      {1e6, 1e-3, kMostSegments},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    SCOPED_TRACE(c.pixel);
    EXPECT_EQ(CircleSegments(c.radius, c.pixel), c.segments);
  }
  EXPECT_EQ(SphereTriangles(80), 80u * 78u);
  EXPECT_EQ(ConeTriangles(80, 1, 0.5), 160u);
  EXPECT_EQ(ConeTriangles(80, 0, 0.5), 80u);
}

// The picture the rule cuts for follows SCENORA_TESSELLATION; a close view cuts finer than the
// scene's bounds would; too many triangles halve the picture with a warning.
TEST_F(NffClassicReaderTest, TessellationFollowsThePictureItIsSeenIn) {
  auto triangles = [](const Opened& o) {
    uint32_t n = 0;
    for (const MESH3* m : o.meshes) n += m->parts->faceCount;
    return n;
  };
  const std::string sphere = "s 0 0 0 1\n";
  EXPECT_EQ(triangles(open(sphere)), SphereTriangles(CircleSegments(1, 2 * std::sqrt(3) / 1280)));
  setenv("SCENORA_TESSELLATION", "100", 1);
  EXPECT_EQ(NffTessellationPixels(), 100);
  EXPECT_EQ(triangles(open(sphere)), SphereTriangles(CircleSegments(1, 2 * std::sqrt(3) / 100)));
  for (const char* unusable : {"15", "16385", "lots", "100x", ""}) {
    setenv("SCENORA_TESSELLATION", unusable, 1);
    EXPECT_EQ(NffTessellationPixels(), kDefaultTessellationPixels) << unusable;
  }
  unsetenv("SCENORA_TESSELLATION");
  // The eye 2 from the sphere's surface with a 45-degree view: a pixel of 2 x 2 tan(22.5) /
  // 1280, finer than the bounds' one.
  const Opened close = open("v\nfrom 0 -3 0\nat 0 0 0\nup 0 0 1\nangle 45\n" + sphere);
  EXPECT_EQ(triangles(close),
            SphereTriangles(CircleSegments(1, 2 * 2 * std::tan(22.5 * kPi / 180) / 1280)));
  // 80 spheres about an eye that nearly touches them (seen from a tenth of their radius): at 128
  // segments each they would take 80 x 16128 triangles, more than the 2^20 allowed; the picture
  // halves until they fit: at 80 pixels, 98 segments (80 x 98 x 96 triangles).
  std::string many = "v\nfrom 0 0 0\nat 0 1 0\nup 0 0 1\nangle 45\n";
  for (int k = 0; k < 80; ++k) {
    const double a = 2 * kPi * k / 80;
    many += "s " + std::to_string(1.05 * std::cos(a)) + " " + std::to_string(1.05 * std::sin(a)) +
            " 0 1\n";
  }
  const Opened crowded = open(many);
  ASSERT_EQ(crowded.result, 0);
  EXPECT_EQ(triangles(crowded), 80u * SphereTriangles(98));
  EXPECT_NE(crowded.warnings.find("spheres and cones cut for a picture 80 pixels high"),
            std::string::npos)
      << crowded.warnings;
}

// What a damaged or hostile file gives: an error (22) where the file cannot be read as the
// format, the entity left out with a warning where only it is unusable; never a crash, a hang
// or an allocation the file cannot back.
TEST_F(NffClassicReaderTest, DamagedFilesGiveAnErrorOrLeaveTheEntityOut) {
  struct Case {
    const char* what;
    std::string text;
    int32_t result;
    size_t meshes;
    const char* warning;  // a part of the warnings, "" for none
  } cases[] = {
      {"a number that does not parse", "s 0 0 x 1\n", kImportBadFormat, 0, ""},
      {"a number out of place", "s 0 0 0 1\n1 2 3\n", kImportBadFormat, 0, ""},
      {"an unexpected character", "s 0 0 0 1\n!\n", kImportBadFormat, 0, ""},
      {"the input ends inside an entity", "p 4\n0 0 0\n1 0 0\n1 1 0\n", kImportBadFormat, 0, ""},
      {"a billion-vertex polygon", "p 1000000000\n0 0 0\n1 0 0\n1 1 0\n", kImportBadFormat, 0, ""},
      {"a negative count", "p -3\n0 0 0\n", kImportBadFormat, 0, ""},
      {"no line end at the end", "p 3\n0 0 0\n1 0 0\n0 1 0", 0, 1, ""},
      {"a polygon of two vertices", "p 2\n0 0 0\n1 0 0\ns 0 0 0 1\n", 0, 1,
       "1 polygons of fewer than 3 vertices left out"},
      {"a sphere of radius 0", "s 0 0 0 0\n", 0, 0, "1 spheres of radius 0"},
      {"a sphere beyond the float range", "s 1e39 0 0 1\n", 0, 0, "1 spheres of radius 0"},
      {"a cone whose ends meet", "c 1 1 1 1 1 1 1 2\n", 0, 0, "1 cones whose ends meet"},
      {"a cone without radii", "c 0 0 0 0 0 0 1 0\n", 0, 0, "1 cones whose ends meet"},
      {"a cone of radii of both signs", "c 0 0 0 1 0 0 1 -1\n", 0, 0, "1 cones whose ends meet"},
      {"a solid of size 0", "hex 0 0 0 1 0 1\n", 0, 0, "1 solids of size 0"},
      {"a view whose eye is its target", "v\nfrom 1 1 1\nat 1 1 1\n", 0, 0,
       "1 views whose eye is their target left out"},
      {"numbers past the entity's", "s 0 0 0 1 2 2\n", 0, 1, "1 lines held more than"},
      {"an unknown entity", "s 0 0 0 1\nfrobnicate 1 2 3\nfrobnicate\n", 0, 1,
       "2 lines of unknown entities (the first: 'frobnicate') skipped"},
      {"texture names and tessellation lines of other writers",
       "f 1 0 0 0.5 0.5 45 0 1 earth.jpg\ntess 4\ns 0 0 0 1\n", 0, 1,
       "1 fill lines name a texture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Opened o = open(c.text);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.meshes.size(), c.meshes);
    if (*c.warning != 0) {
      EXPECT_NE(o.warnings.find(c.warning), std::string::npos) << o.warnings;
      EXPECT_EQ(o.warnings.rfind(o.name + ".nff: ", 0), 0u) << o.warnings;
    } else if (c.result == 0) {
      EXPECT_EQ(o.warnings, "");
    }
  }
}

// Out of memory at every allocation of a scene with every kind of entity: the driver's 8 or the
// reader's 12 (or the whole scene, where building can do without the memory), and no object of
// the import left in the model. Leaks show under the sanitizer build.
TEST_F(NffClassicReaderTest, OutOfMemoryAnywhereGivesItsCodeAndLeavesNoObjects) {
  TempFile file(
      "b 0 0 1\nv\nfrom 0 -5 0\nat 0 0 0\nup 0 0 1\nangle 45\nl 1 2 3\n"
      "f 1 0 0 1 0 0 0 1\np 6\n0 0 0\n2 0 0\n2 1 0\n1 1 0\n1 2 0\n0 2 0\n"
      "pp 3\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\ns 3 0 0 0.2\nc 0 3 0 0.2 0 3 1 0.1\n"
      "tet 0 0 3 1\n",
      ".nff");
  const long runs = forEachAllocationFailure(
      [&] {
        RecordPtr<MODEL> model = makeRecord<MODEL>(&MODEL_class);
        armAllocationFailure();
        const int32_t result =
            ImportScene(kImportNff, file.path(), model.get(), nullptr, kImportWeldVertices, 0);
        disarmAllocationFailure();
        if (result != 0) {
          for (const char* layer : {"default", "Lights", "Cameras"}) {
            DBOBJ* l = findByName(model.get(), layer, &LAYER_class);
            EXPECT_TRUE(l == nullptr || static_cast<CONTAINER*>(l)->children == nullptr) << layer;
          }
        }
        return result;
      },
      {kImportOutOfMemory, kImportReaderMemory}, kImportResults, FailedAllocation::kMayRecover);
  EXPECT_GT(runs, 30);
}

// Every prefix of a scene, and the scene with a byte more, reads or is refused with 22.
TEST_F(NffClassicReaderTest, EveryPrefixReadsOrIsRefused) {
  const std::string text =
      "b 0 0 1\nv\nfrom 0 -5 0\nat 0 0 0\nup 0 0 1\nangle 45\nresolution 64 64\n"
      "l 1 2 3 1 1 1\nf 1 0 0 1 0 0 0 1\np 4\n0 0 0\n2 0 0\n2 1 0\n0 1 0\n"
      "pp 3\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\ns 3 0 0 .2\nc 0 3 0 0.2 0 3 1 0.1\n"
      "hex 0 0 3 1 2 3\n";
  size_t accepted = 0;
  for (size_t size = 0; size <= text.size() + 1; ++size) {
    SCOPED_TRACE(size);
    std::string bytes = text.substr(0, size);
    if (size > text.size()) bytes += '\x7f';
    // Read from memory: a read past the end would fault under the sanitizer build.
    std::vector<char> data(bytes.begin(), bytes.end());
    std::FILE* file = data.empty() ? std::tmpfile() : fmemopen(data.data(), data.size(), "rb");
    RecordPtr<MODEL> model = makeRecord<MODEL>(&MODEL_class);
    const int32_t r = ImportSceneFile(kImportNff, file, "/nonexistent/broken.nff", model.get(),
                                      nullptr, kImportWeldVertices);
    std::fclose(file);
    EXPECT_TRUE(r == 0 || r == kImportBadFormat) << r;
    accepted += r == 0;
  }
  EXPECT_GT(accepted, 20u);
}

// The first word decides the dialect, whatever comments and blanks come before it; the
// extension alone decides nothing, and a file of neither dialect is refused as before.
TEST_F(NffClassicReaderTest, TheFirstWordChoosesTheDialect) {
  struct Case {
    std::string text;
    NffDialect dialect;
  } cases[] = {
      {"nff\nversion 2.0\n", kNffSense8},
      {"s8 box\n", kNffSense8},
      {"// a note\nnff\n", kNffSense8},
      {"v\nfrom 0 0 0\n", kNffClassic},
      {"# a note\n\n\t  s 0 0 0 1\n", kNffClassic},
      {"pp 3\n", kNffClassic},
      {"tess 4\n", kNffClassic},
      {"", kNffSense8},
      {"hello world\n", kNffSense8},
      {"12 0 0\n", kNffSense8},
      {"\x01\x02", kNffSense8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TokenMemory memory{c.text.data(), c.text.size(), 0};
    EXPECT_EQ(NffDialectOf(ReadTokenMemory, &memory), c.dialect);
  }
  for (const char* neither : {"", "hello world\n", "12 0 0\n"}) {
    EXPECT_EQ(open(neither).result, kImportBadFormat) << neither;
  }
}

}  // namespace
