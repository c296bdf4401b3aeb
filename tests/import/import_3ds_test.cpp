// The 3D Studio binary reader through the import driver, on files written in the tests: what
// each chunk becomes, the assembly into layers, materials and colours, and damaged files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "fixtures/chunk_writer_3ds.h"
#include "import/import_material.h"
#include "import/import_mesh.h"
#include "import/import_names.h"
#include "import/import_result.h"
#include "import/import_scene.h"
#include "import/reader_3ds.h"
#include "model/camera.h"
#include "model/class_registration.h"
#include "model/light.h"
#include "model/mesh3.h"
#include "model/patterns.h"
#include "model/surface.h"
#include "model/tree.h"
#include "runtime/memory.h"
#include "support/allocation_failures.h"
#include "support/breakage.h"
#include "support/records.h"

namespace fs = std::filesystem;

namespace {

// The digits matter, not just the size: this is 3.1415926535 / 180, pi cut to ten decimals. For a
// falloff of 180 the spot light test expects the cosine of 90 degrees, about 4.5e-11 with this
// constant but about 6e-17 with full pi. EXPECT_FLOAT_EQ compares in units of the last place, so
// near zero a more exact constant would fail.
constexpr double kDegree = 0.017453292519444445;

using Face = Chunks3ds::Face;
// Positions are flat runs of x, y, z in the file's own axes, so nine floats are three vertices.
// The reader turns the axes, so these numbers are not what a mesh holds afterwards.
const std::vector<float> kTriangle = {0, 0, 0, 1, 0, 0, 0, 1, 0};
const std::vector<float> kQuad = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
// The quad is split along its diagonal from vertex 0 to vertex 2, which gives the tests two faces
// that can take different materials or smoothing groups. The fourth number of a face is its flags
// word.
const std::vector<Face> kQuadFaces = {{0, 1, 2, 7}, {0, 2, 3, 7}};

// A scene file: the main chunk and its editor section, written by `body`.
template <class Body>
std::vector<uint8_t> scene(Body&& body) {
  Chunks3ds w;
  w.chunk(kChunkMain, [&] {
    w.chunk(0x0002, [&] { w.u32(3); });
    w.chunk(0x3D3D, [&] { body(w); });
  });
  return w.bytes;
}

// Owns the model of one import and deletes it with its records. Copying is deleted because two
// copies would delete the same model twice.
struct Imported {
  MODEL* model = nullptr;
  // Starts at a value that is not success, so if import() gives up before it calls the driver, the
  // test's own check of the result still fails.
  int result = -1;
  Imported() = default;
  Imported(const Imported&) = delete;
  ~Imported() { deleteRecord(model); }

  // Gives the layer's records in list order. A layer that does not exist and one without children
  // both give an empty vector; use hasLayer() where the difference matters.
  std::vector<DBOBJ*> layer(const char* name) const {
    std::vector<DBOBJ*> out;
    DBOBJ* l = findByName(model, name, &LAYER_class);
    if (l == nullptr) return out;
    for (DLIST* c : ListRange(static_cast<CONTAINER*>(l)->children)) {
      out.push_back(static_cast<DBOBJ*>(c));
    }
    return out;
  }
  bool hasLayer(const char* name) const { return findByName(model, name, &LAYER_class); }
  // at() throws when the layer holds too few meshes, which fails the test instead of reading past
  // the end. The cast itself is unchecked: it relies on the default layer holding meshes.
  MESH3* mesh(size_t i) const { return static_cast<MESH3*>(layer("default").at(i)); }
};

class Import3dsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerRecordClasses(); }
  // Also runs after a failed ASSERT has left the test early, so the allocation hook is reset and
  // the folder removed in that case too. folder_ stays empty in a test that wrote nothing, and
  // then there is nothing to remove.
  void TearDown() override {
    rtFailAllocation(0);
    if (!folder_.empty()) fs::remove_all(folder_);
  }
  fs::path folder_;

  // Each test has a folder of its own: CTest runs the tests of this program side by side.
  std::string write(const std::vector<uint8_t>& bytes, const char* name = "scene.3ds") {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    fs::path dir = fs::path(testing::TempDir()) /
                   ("import_3ds_" + std::to_string(::getpid()) + "_" + test->name());
    // Succeeds when the folder is already there, so a test that imports several cases in a loop
    // rewrites the same file in the same folder.
    fs::create_directories(dir);
    folder_ = dir;
    fs::path path = dir / name;
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete before the path goes to the importer.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
  }
  // Returns nothing because ASSERT_NE needs a void function; the outcome goes into `out`. A failed
  // assertion here leaves only this function, not the test that called it. `out` must be new,
  // since its model pointer is overwritten without deleting the old one.
  void import(Imported& out, const std::vector<uint8_t>& bytes, int32_t mode = kImportBinary3ds) {
    out.model = newObjectAs<MODEL>(&MODEL_class);
    ASSERT_NE(out.model, nullptr);
    out.result = ImportScene(mode, write(bytes).c_str(), out.model, nullptr, 0, 0);
  }
};

// Four damaged or foreign inputs and an unknown mode share one result code, while a path that
// cannot be opened has a code of its own.
TEST_F(Import3dsTest, FilesThatAreNotSceneFilesAreRefused) {
  // An editor section with a good mesh in it, but at the top level of the file: the reader must
  // not accept it without the main chunk around it.
  Chunks3ds editorFirst;
  editorFirst.chunk(0x3D3D, [&] { editorFirst.meshObject("Box", kTriangle, {{0, 1, 2, 7}}); });
  Chunks3ds shortMain;
  // A chunk header takes six bytes, two for the id and four for the length, and the length counts
  // the header. A length of 3 is therefore impossible, whatever bytes follow.
  shortMain.rawHeader(kChunkMain, 3).u32(0);
  const std::string text = "invalid 3ds file";
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t mode;
  } cases[] = {
      {"an empty file", {}, kImportBinary3ds},
      {"text", std::vector<uint8_t>(text.begin(), text.end()), kImportBinary3ds},
      {"no main chunk", editorFirst.bytes, kImportBinary3ds},
      {"a main chunk shorter than its header", shortMain.bytes, kImportBinary3ds},
      {"an unknown mode", scene([](Chunks3ds&) {}), 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Imported s;
    import(s, c.bytes, c.mode);
    EXPECT_EQ(s.result, kImportBadFormat);
    // Holds whether the driver stopped before it made the layer or after, because layer() gives an
    // empty vector for both.
    EXPECT_TRUE(s.layer("default").empty());
  }
  Imported missing;
  missing.model = newObjectAs<MODEL>(&MODEL_class);
  EXPECT_EQ(ImportScene(kImportBinary3ds, "/nonexistent/scene.3ds", missing.model, nullptr, 0, 0),
            kImportCannotOpen);
}

// The file has z upwards and the model y upwards: a file point (x, y, z) becomes (x, z, -y). The
// vertex and the lamp at (1, 2, 3) must therefore both arrive at (1, 3, -2).
TEST_F(Import3dsTest, ObjectsGoToTheirLayersWithTheirNamesAndTheModelsAxes) {
  Imported s;
  import(s, scene([](Chunks3ds& w) {
    w.meshObject("Box", {1, 2, 3, 0, 0, 0, 0, 0, 1}, {{0, 1, 2, 7}});
  w.light("Lamp", 1, 2, 3, 1, 1, 1);
  w.camera("Cam", {0, -10, 0}, {0, 0, 0}, 0, 50);
  w.camera("Cam", {0, -20, 0}, {0, 0, 0}, 0, 50);  // a second camera of that name
}));
ASSERT_EQ(s.result, 0);
ASSERT_EQ(s.layer("default").size(), 1u);
const MESH3* mesh = s.mesh(0);
// For a mesh the object's name from the file is looked for in `third`; the light further down must
// have it in both `name` and `third`.
EXPECT_STREQ(mesh->third, "Box");
const Vec3f& v = mesh->parts->vertices[0].position;
EXPECT_EQ((std::vector<float>{v.x, v.y, v.z}), (std::vector<float>{1, 3, -2}));

ASSERT_EQ(s.layer("Lights").size(), 1u);
const LIGHT* lamp = static_cast<LIGHT*>(s.layer("Lights")[0]);
EXPECT_STREQ(lamp->name, "Lamp");
EXPECT_STREQ(lamp->third, "Lamp");
EXPECT_EQ((std::vector<float>{lamp->position.x, lamp->position.y, lamp->position.z}),
          (std::vector<float>{1, 3, -2}));

const auto cameras = s.layer("Cameras");
ASSERT_EQ(cameras.size(), 2u);
const CAMERA* first = static_cast<CAMERA*>(cameras[0]);
EXPECT_STREQ(first->name, "Cam");
// Names are made unique by a numbered ending, so the second "Cam" becomes "Cam01" and neither
// camera is dropped. The first in the file keeps its plain name and comes first in the layer.
EXPECT_STREQ(cameras[1]->name, "Cam01");
// The file's (0, -10, 0) turned by the same rule: x stays 0, z gives y = 0, and -y gives z = 10.
EXPECT_EQ((std::vector<float>{first->eye.x, first->eye.y, first->eye.z}),
          (std::vector<float>{0, 0, 10}));
// This scene has no background chunks, so the camera's colour index stays 0. A solid background
// colour would change it.
EXPECT_EQ(first->colour, 0u);
// Up and right are set up from eye and target.
EXPECT_NEAR(first->up.y, 1, 1e-6);
// The camera looks from (0, 0, 10) to the origin, along (0, 0, -1), with up at (0, 1, 0) for a
// roll of 0. The cross product of view and up is (1, 0, 0).
EXPECT_NEAR(first->right.x, 1, 1e-6);
}  // namespace

// The import names its lights and cameras through an index; the names must be the model's
// own rule's, whatever the mix of classes and proposals.
TEST_F(Import3dsTest, ImportNamesGiveTheModelsUniqueNames) {
  // The seed is fixed, and the generator's output is laid down by the C++ standard. Taking
  // remainders instead of using a distribution keeps the sequence the same with every standard
  // library, so a reported trial and record can be repeated.
  std::mt19937 random(11);
  ClassRecord* classes[] = {&LIGHT_class, &SPOTLITE_class, &CAMERA_class};
  // Eleven proposals and three classes make 33 pairs, so 60 records must repeat some. The list
  // mixes plain names with names that already end in a number, such as "L" and "L01", where a
  // generated name can meet a proposed one.
  const char* proposals[] = {"",   "L",     "L01",     "L1",       "Cam",       "Cam02",
                             "X9", "Light", "Light01", "Camera01", "<Viewport>"};
  for (int trial = 0; trial < 20; ++trial) {
    // The two models grow in step, with the same classes and proposals in the same order. One is
    // named by the model's own rule and the other through the index, so their states are
    // comparable at each step.
    RecordPtr<MODEL> literal = makeRecord<MODEL>(&MODEL_class);
    RecordPtr<MODEL> indexed = makeRecord<MODEL>(&MODEL_class);
    ImportNames names;
    for (int i = 0; i < 60; ++i) {
      ClassRecord* cls = classes[random() % 3];
      const char* proposed = proposals[random() % std::size(proposals)];
      DBOBJ* a = static_cast<DBOBJ*>(newObject(cls));
      DBOBJ* b = static_cast<DBOBJ*>(newObject(cls));
      ASSERT_EQ(assignUniqueName(literal.get(), a, proposed), 0);
      ASSERT_EQ(names.assign(indexed.get(), b, proposed), 0);
      // Compared after each record and not once at the end: one different name changes what later
      // records can be called, so the first difference is the useful one.
      ASSERT_STREQ(b->name, a->name) << "trial " << trial << ", record " << i << ", " << proposed;
      // Added only after naming, so the record does not take part in the search for its own name.
      // Both models must receive their record before the next round, or the next names would be
      // chosen against different contents.
      addChild(static_cast<CONTAINER*>(static_cast<DBOBJ*>(literal->children)), a);
      addChild(static_cast<CONTAINER*>(static_cast<DBOBJ*>(indexed->children)), b);
    }
  }
}

// The index must be that of the nearest palette entry even without an exact match: a red of
// 240/255 gives 224, the same index as full red.
TEST_F(Import3dsTest, LightsTakeTheNearestPaletteColour) {
  struct Case {
    float r, g, b;
    uint32_t index;
  } cases[] = {{1, 1, 1, 255},
               {0, 0, 0, 16},
               {128 / 255.f, 128 / 255.f, 128 / 255.f, 24},
               {1, 0, 0, 224},
               {240 / 255.f, 0, 0, 224}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b);
    Imported s;
    import(s, scene([&](Chunks3ds& w) { w.light("L", 0, 0, 0, c.r, c.g, c.b);
  }));
  ASSERT_EQ(s.result, 0);
  EXPECT_EQ(static_cast<object*>(s.layer("Lights").at(0))->colour, c.index);
}
}

// A falloff of 0 becomes 180 degrees, and a hotspot that is zero or negative becomes 0.7 of the
// falloff. So {0, 0} gives 126 and 180, {-5, 60} gives 42 and 60, and {20, 40} is kept as it
// stands.
TEST_F(Import3dsTest, SpotLightsGetTheirConeAndItsDefaults) {
  struct Case {
    float hotspot, falloff, wantHotspot, wantFalloff;
  } cases[] = {{0, 0, 126, 180}, {20, 40, 20, 40}, {-5, 60, 42, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hotspot << " " << c.falloff);
    Imported s;
    import(s, scene([&](Chunks3ds& w) {
      w.spotLight("Spot", {0, 0, 5}, {1, 2, 3}, c.hotspot, c.falloff);
  }));
  ASSERT_EQ(s.result, 0);
  auto* spot = static_cast<SPOTLITE*>(s.layer("Lights").at(0));
  // The cast above is unchecked, so the class is asserted before the fields that belong to a spot
  // light are read.
  ASSERT_TRUE(isA(spot, &SPOTLITE_class));
  // The light stores cosines of half the cone angles: a hotspot of 20 degrees is kept as the
  // cosine of 10.
  EXPECT_FLOAT_EQ(spot->s2, float(std::cos(c.wantHotspot / 2 * kDegree)));
  EXPECT_FLOAT_EQ(spot->s3, float(std::cos(c.wantFalloff / 2 * kDegree)));
  EXPECT_EQ((std::vector<float>{spot->target.x, spot->target.y, spot->target.z}),
            (std::vector<float>{1, 3, -2}));
}
}

// What a scene says of its lighting besides the lights' colours: a light switched off, a
// multiplier (a short or not finite one leaves 1), and the scene's ambient light.
TEST_F(Import3dsTest, LightsKeepTheirSwitchAndMultiplierAndTheSceneItsAmbient) {
  const std::vector<uint8_t> bytes = scene([](Chunks3ds& w) {
    w.chunk(0x2100, [&] { w.colourF(0.1f, 0.2f, 0.3f); });
    w.light("Plain", 0, 0, 0, 1, 1, 1);
    w.chunk(0x4000, [&] {
      w.str("Dimmed");
      w.chunk(0x4600, [&] {
        w.floats({0, 0, 0});
        w.colourF(1, 1, 1);
        // An empty chunk whose presence alone switches the light off; "Plain" has none and must
        // stay on.
        w.chunk(0x4620);
        w.chunk(0x465B, [&] { w.f32(0.5f); });
      });
    });
    for (const char* name : {"Short", "Infinite"}) {
      w.chunk(0x4000, [&] {
        w.str(name);
        w.chunk(0x4600, [&] {
          w.floats({0, 0, 0});
          w.colourF(1, 1, 1);
          // "Short" gets this chunk with no data at all and "Infinite" gets one with an infinite
          // value. Neither refuses the file: both lights keep a multiplier of 1.
          w.chunk(0x465B, [&] {
            if (name[0] == 'I') w.f32(INFINITY);
          });
        });
      });
    }
  });
  Imported s;
  import(s, bytes);
  ASSERT_EQ(s.result, 0);
  const auto lights = s.layer("Lights");
  ASSERT_EQ(lights.size(), 4u);
  const struct {
    int off;
    float multiplier;
  } want[] = {{0, 1}, {1, 0.5f}, {0, 1}, {0, 1}};
  for (size_t i = 0; i < 4; ++i) {
    const auto* l = static_cast<const LIGHT*>(lights[i]);
    SCOPED_TRACE(l->name);
    EXPECT_EQ(l->off, want[i].off);
    EXPECT_EQ(l->multiplier, want[i].multiplier);
  }
  // The flag separates a scene that gives an ambient light from one that does not. The values
  // alone could not tell the second case from an ambient light of black.
  ASSERT_EQ(s.model->hasAmbientLight, 1);
  EXPECT_EQ((std::vector<float>(s.model->ambientLight, s.model->ambientLight + 3)),
            (std::vector<float>{0.1f, 0.2f, 0.3f}));
  const std::vector<uint8_t> unlit = scene([](Chunks3ds& w) { w.light("L", 0, 0, 0, 1, 1, 1); });
  Imported none;
  import(none, unlit);
  EXPECT_EQ(none.model->hasAmbientLight, 0);
}

// The angle is 1200 / lens degrees, so a lens of 50 gives 24. It is held at 89.5 at most, because
// the tangent has no finite value at 90 and is negative just beyond it. The lens itself is held
// between 0.1 and 100000, and a lens that is not a number counts as 0.1. A lens of 10 is stored
// unchanged although its angle of 120 is cut to 89.5.
TEST_F(Import3dsTest, LensRatioStaysPositiveForEveryLens) {
  struct Case {
    float lens;
    double lensKept;
    double ratio;
  } cases[] = {
      {50, 50, 0.5 / std::tan(24 * kPi / 180)},
      {0, 0.1, 0.5 / std::tan(89.5 * kPi / 180)},
      {std::nanf(""), 0.1, 0.5 / std::tan(89.5 * kPi / 180)},
      // 1200 / 10 = 120 degrees: the literal formula turns the picture inside out.
      {10, 10, 0.5 / std::tan(89.5 * kPi / 180)},
      {13.3333333f, 13.3333333, 0.5 / std::tan(89.5 * kPi / 180)},
      {2e6f, 100000, 0.5 / std::tan(0.012 * kPi / 180)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lens);
    Imported s;
    import(s, scene([&](Chunks3ds& w) { w.camera("C", {0, -10, 0}, {0, 0, 0}, 0, c.lens);
  }));
  ASSERT_EQ(s.result, 0);
  auto* camera = static_cast<CAMERA*>(s.layer("Cameras").at(0));
  EXPECT_NEAR(camera->lens, c.lensKept, 1e-5);
  // The tolerance is relative because the ratios run from about 0.004 at 89.5 degrees to about
  // 2400 at 0.012 degrees. One fixed tolerance would be too loose for the first or too tight for
  // the last.
  EXPECT_NEAR(camera->lensRatio, c.ratio, 1e-6 * c.ratio);
  EXPECT_GT(camera->lensRatio, 0);
}
}

// An object becomes one mesh for each material its faces use, with unnamed faces under "Default".
// In the third case face 1 is named "Blue" and face 0 is not, so one quad gives two meshes,
// Default's red (224) first and then blue (56).
TEST_F(Import3dsTest, FacesTakeTheirMaterialOrDefault) {
  using FM = Chunks3ds::FaceMaterial;
  struct Case {
    const char* what;
    std::vector<FM> faceMaterials;
    std::vector<const char*> defined;  // red, then blue, then green definitions, in file order
    std::vector<uint32_t> colours;     // colour index of each mesh
  } cases[] = {
      {"no lists: Default, defined", {}, {"Default"}, {224}},
      {"no lists: Default, undefined: grey", {}, {"Other"}, {16}},
      {"one face named, the other Default", {{"Blue", {1}}}, {"Default", "Blue"}, {224, 56}},
      {"an index beyond the faces is ignored", {{"Blue", {7, 0, 1}}}, {"Default", "Blue"}, {56}},
      {"the later definition wins", {{"Twice", {0, 1}}}, {"Twice", "Twice"}, {56}},
  };
  // Colours go by position in the file, not by name: the first definition is red whatever it is
  // called. That is how the two definitions of "Twice" can be told apart. The table has three
  // rows, so a case may define at most three materials.
  const float colours[3][3] = {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Imported s;
    import(s, scene([&](Chunks3ds& w) {
      for (size_t i = 0;
    i < c.defined.size(); ++i) {
        w.material(c.defined[i], colours[i][0], colours[i][1], colours[i][2]);
      }
    w.meshObject("Quad", kQuad, kQuadFaces, c.faceMaterials);
  }));
  ASSERT_EQ(s.result, 0);
  const auto meshes = s.layer("default");
  ASSERT_EQ(meshes.size(), c.colours.size());
  // The layer holds the meshes in the order they were made.
  for (size_t i = 0; i < meshes.size(); ++i) {
    const MESH3* mesh = static_cast<MESH3*>(meshes[i]);
    EXPECT_EQ(mesh->colour, c.colours[i]) << "mesh " << i;
    // In this table 16 marks the undefined material, so these checks look at the surface made up
    // for it: half grey, with no texture.
    if (c.colours[i] == 16) {
      EXPECT_EQ((std::vector<float>(mesh->surface->colour, mesh->surface->colour + 4)),
                (std::vector<float>{0.5f, 0.5f, 0.5f, 0}));
      EXPECT_EQ(mesh->surface->slots[kSlotTexture].source, kMapNone);
    }
  }
}
}
// An ASCII export defines no materials: faces that name one are grey with colour index 16, faces
// that name none keep index 0 and are grey too (a new surface's black would be unseen on the
// scene's black background).
TEST_F(Import3dsTest, AsciiMeshesWithAndWithoutMaterialNamesAreGrey) {
  // The two objects are alike except for the last line, which names a material for the face of the
  // second. The text is saved under the same file name as the binary scenes; it is the mode passed
  // to the driver that selects the reader.
  const std::string text =
      "Named object: \"plain\"\r\nTri-mesh, Vertices: 3     Faces: 1\r\nVertex list:\r\n"
      "Vertex 0: X: 0 Y: 0 Z: 0\r\nVertex 1: X: 1 Y: 0 Z: 0\r\nVertex 2: X: 0 Y: 1 Z: 0\r\n"
      "Face list:\r\nFace 0: A:0 B:1 C:2\r\n"
      "Named object: \"named\"\r\nTri-mesh, Vertices: 3     Faces: 1\r\nVertex list:\r\n"
      "Vertex 0: X: 0 Y: 0 Z: 0\r\nVertex 1: X: 1 Y: 0 Z: 0\r\nVertex 2: X: 0 Y: 1 Z: 0\r\n"
      "Face list:\r\nFace 0: A:0 B:1 C:2\r\nMaterial:\"RED\"\r\n";
  Imported s;
  import(s, std::vector<uint8_t>(text.begin(), text.end()), kImportAscii3ds);
  ASSERT_EQ(s.result, 0);
  const auto meshes = s.layer("default");
  ASSERT_EQ(meshes.size(), 2u);
  const uint32_t indices[] = {0, 16};
  for (size_t i = 0; i < meshes.size(); ++i) {
    const MESH3* mesh = static_cast<MESH3*>(meshes[i]);
    SCOPED_TRACE(mesh->third);
    EXPECT_EQ(mesh->colour, indices[i]);
    EXPECT_EQ((std::vector<float>(mesh->surface->colour, mesh->surface->colour + 4)),
              (std::vector<float>{0.5f, 0.5f, 0.5f, 0}));
  }
}

TEST_F(Import3dsTest, ASecondTriangleMeshReplacesTheFirst) {
  Imported s;
  import(s, scene([](Chunks3ds& w) {
    w.chunk(0x4000, [&] {
      w.str("Twice");
  // Both mesh chunks sit in one named object. The second has four vertices and the first three, so
  // the vertex count shows which one was kept.
  w.chunk(0x4100, [&] { w.meshBody(kTriangle, {{0, 1, 2, 7}}); });
  w.chunk(0x4100, [&] { w.meshBody(kQuad, kQuadFaces); });
});
}));
ASSERT_EQ(s.result, 0);
ASSERT_EQ(s.layer("default").size(), 1u);
EXPECT_EQ(s.mesh(0)->parts->vertexCount, 4u);
}

// A chunk with an impossible length ends the walk of its level without making the file an error,
// provided something was read before it. With nothing read, the same damage refuses the file.
TEST_F(Import3dsTest, ABrokenChunkEndsItsLevelAndKeepsWhatCameBefore) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int result;
    size_t meshes;
  };
  auto lengthBeyondParent = scene([](Chunks3ds& w) {
    w.meshObject("Kept", kTriangle, {{0, 1, 2, 7}});
    // The header is written with the length given and not with the true one. 1000 bytes reach far
    // beyond the editor section, and the name after it only supplies some data.
    w.rawHeader(0x4000, 1000).str("Lost");
  });
  auto shortLength = scene([](Chunks3ds& w) {
    w.meshObject("Kept", kTriangle, {{0, 1, 2, 7}});
    // The other impossible length: 3 is less than the six bytes of the header itself, so stepping
    // on by it would land inside the same chunk.
    w.rawHeader(0x4000, 3).str("Lost");
  });
  auto nothingBefore = scene([](Chunks3ds& w) { w.rawHeader(0x4000, 1000).str("Lost"); });
  auto cutInside = scene([](Chunks3ds& w) {
    w.meshObject("First", kTriangle, {{0, 1, 2, 7}});
    w.meshObject("Cut", kQuad, kQuadFaces);
  });
  // Only bytes at the end are dropped; the length fields keep their old values. The main chunk and
  // the editor section, not just the last object, now claim more than the file holds, so "First"
  // is lost as well.
  cutInside.resize(cutInside.size() - 5);
  // The walk of the named object ends at a chunk too long for it: its mesh still counts.
  Chunks3ds inner;
  inner.chunk(kChunkMain, [&] {
    inner.chunk(0x3D3D, [&] {
      inner.chunk(0x4000, [&] {
        inner.str("Inner");
        inner.chunk(0x4100, [&] { inner.meshBody(kTriangle, {{0, 1, 2, 7}}); });
        // The bad chunk lies inside the named object, after its complete mesh, while the lengths
        // of the chunks around it are right.
        inner.rawHeader(0x4700, 500);
      });
    });
  });
  const Case cases[] = {
      {"a length beyond the parent", lengthBeyondParent, 0, 1},
      {"a length below the header", shortLength, 0, 1},
      {"nothing read before the broken chunk", nothingBefore, kImportBadFormat, 0},
      // Every chunk around the cut reaches beyond the file: nothing of it is read.
      {"a file cut inside an object", cutInside, kImportBadFormat, 0},
      {"a broken chunk inside an object", inner.bytes, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Imported s;
    import(s, c.bytes);
    EXPECT_EQ(s.result, c.result);
    EXPECT_EQ(s.layer("default").size(), c.meshes);
  }
}

TEST_F(Import3dsTest, CountsBeyondTheirChunkAreRefusedBeforeAnythingIsAllocated) {
  // Wraps a body in a named object and its triangle mesh chunk, so each case writes only the chunk
  // whose count is wrong. The lengths around it are correct, which leaves the count as the sole
  // damage.
  auto withMesh = [](auto&& body) {
    return scene([&](Chunks3ds& w) {
      w.chunk(0x4000, [&] {
        w.str("M");
        w.chunk(0x4100, [&] { body(w); });
      });
    });
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"vertices", withMesh([](Chunks3ds& w) {
         // Claims 60000 vertices and holds the three floats of one. A bad count refuses the file,
         // where a bad chunk length may just end a level.
         w.chunk(0x4110, [&] { w.u16(60000).floats({0, 0, 0}); });
       })},
      {"faces", withMesh([](Chunks3ds& w) {
         w.chunk(0x4110, [&] { w.u16(3).floats({0, 0, 0, 1, 0, 0, 0, 1, 0}); });
         // The vertices before this are complete, so the refusal comes from the face count: 60000
         // faces are claimed and the four words of one are there.
         w.chunk(0x4120, [&] { w.u16(60000).u16(0).u16(1).u16(2).u16(7); });
       })},
      {"a face-material list", withMesh([](Chunks3ds& w) {
         w.chunk(0x4110, [&] { w.u16(3).floats({0, 0, 0, 1, 0, 0, 0, 1, 0}); });
         w.chunk(0x4120, [&] {
           w.u16(1).u16(0).u16(1).u16(2).u16(7);
           // One face exists and is whole; the list inside the face chunk claims 60000 face
           // numbers and holds one.
           w.chunk(0x4130, [&] { w.str("Mat").u16(60000).u16(0); });
         });
       })},
      {"texture vertices", withMesh([](Chunks3ds& w) {
         w.chunk(0x4110, [&] { w.u16(3).floats({0, 0, 0, 1, 0, 0, 0, 1, 0}); });
         // Three texture vertices need six floats, two for each; the chunk has two floats.
         w.chunk(0x4140, [&] { w.u16(3).floats({0, 0}); });
       })},
      {"mapping data", withMesh([](Chunks3ds& w) {
         // This chunk has no count to disagree with. Its data are simply too short: four floats
         // here, against the 21 of the complete one in fullScene().
         w.chunk(0x4170, [&] { w.u16(0).floats({1, 1, 0, 0}); });
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Imported s;
    rtFailAllocation(0);
    import(s, c.bytes);
    EXPECT_EQ(s.result, kImportBadFormat);
    EXPECT_TRUE(s.layer("default").empty());
  }
}

// A smoothing chunk holds one word per face; one that holds fewer (or a part of a word at its
// end) gives the faces it covers their groups and leaves the others in none, and the file reads.
TEST_F(Import3dsTest, ASmoothingChunkShorterThanTheFacesGivesTheWordsItHolds) {
  struct Case {
    const char* what;
    std::vector<uint32_t> words;
    int extraBytes;  // bytes of a word cut short at the end of the chunk
    std::vector<uint32_t> expected;
  } cases[] = {
      {"a word for each face", {5, 6}, 0, {5, 6}},         {"one word of two", {5}, 0, {5, 0}},
      {"one word and a part of the next", {5}, 2, {5, 0}}, {"no word at all", {}, 3, {0, 0}},
      {"more words than faces", {5, 6, 7}, 0, {5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Imported s;
    import(s, scene([&](Chunks3ds& w) {
      w.chunk(0x4000, [&] {
        w.str("Quad");
    w.chunk(0x4100, [&] {
      w.chunk(0x4110, [&] {
        w.u16(4);
        // The mesh is written by hand because the smoothing chunk has to be nested in the face
        // chunk, behind the faces.
        for (float v : kQuad) w.f32(v);
      });
      w.chunk(0x4120, [&] {
        w.u16(2);
        for (const Face& f : kQuadFaces) w.u16(f.a).u16(f.b).u16(f.c).u16(f.flags);
        w.chunk(0x4150, [&] {
          for (uint32_t word : c.words) w.u32(word);
          // The bytes are 0xFF so that a partial word taken as data would show up: two of them
          // read as the low half of a word would give 65535 where 0 is expected.
          for (int i = 0; i < c.extraBytes; ++i) w.u8(0xFF);
        });
      });
    });
  });
}));
ASSERT_EQ(s.result, 0);
ASSERT_EQ(s.layer("default").size(), 1u);
const MeshPart* part = s.mesh(0)->parts;
ASSERT_EQ(part->faceCount, 2u);
EXPECT_EQ(part->faces[0].value, c.expected[0]);
EXPECT_EQ(part->faces[1].value, c.expected[1]);
}
}

TEST_F(Import3dsTest, LongNamesAreCutAndTheObjectStillRead) {
  const std::string name(100, 'n');
  Imported s;
  import(s, scene([&](Chunks3ds& w) {
    // The object names its material before the file defines it, so the match cannot be made while
    // the mesh chunk is being read. Names are cut to 79 characters, and the object's name, the
    // face list and the definition start from the same 100.
    w.meshObject(name, kTriangle, {{0, 1, 2, 7}}, {{name, {0}}});
  w.material(name, 0, 0, 1);
}));
ASSERT_EQ(s.result, 0);
ASSERT_EQ(s.layer("default").size(), 1u);
EXPECT_EQ(std::string(s.mesh(0)->third), name.substr(0, 79));
EXPECT_EQ(s.mesh(0)->colour, 56u);  // the cut names still match each other
}

TEST_F(Import3dsTest, TextureVerticesMustMatchTheVertices) {
  // Texture coordinates belong to vertices by position, so for four vertices a list of three
  // cannot be used. The list is left out and the mesh still reads; only a list shorter than its
  // own count refuses the file.
  for (uint16_t count : {4, 3}) {
    SCOPED_TRACE(count);
    Imported s;
    import(s, scene([&](Chunks3ds& w) {
      w.chunk(0x4000, [&] {
        w.str("Quad");
    w.chunk(0x4100, [&] {
      w.meshBody(kQuad, kQuadFaces);
      w.chunk(0x4140, [&] {
        w.u16(count);
        for (int i = 0; i < count; ++i) w.floats({0.25f, 0.75f});
      });
    });
  });
}));
ASSERT_EQ(s.result, 0);
const MeshPart* part = s.mesh(0)->parts;
ASSERT_EQ(part->texCoords != nullptr, count == 4);
if (count == 4) {
  // v changes sign on the way in: 0.75 in the file is stored as -0.75.
  EXPECT_EQ(part->texCoords[0].v, -0.75f);
}
}
}

// Objects read before the error are taken out of the model again, but the layers made for them
// stay, empty. The box, lamp and camera are all complete, so each of the three layers had
// something to lose.
TEST_F(Import3dsTest, AFailedFileLeavesNoObjectsButKeepsItsLayers) {
  Imported s;
  import(s, scene([](Chunks3ds& w) {
    w.meshObject("Box", kTriangle, {{0, 1, 2, 7}});
  w.light("Lamp", 0, 0, 0, 1, 1, 1);
  w.camera("Cam", {0, -10, 0}, {0, 0, 0}, 0, 50);
  w.chunk(0x4000, [&] {
    w.str("Bad");
    // The damage is in the content and not in a length: the light's sub-chunk has a valid size but
    // an id that is not accepted as a colour. That is an error for the whole file, not just the
    // end of a level.
    w.chunk(0x4600, [&] {
      w.floats({0, 0, 0});
      w.chunk(0x0020, [&] { w.floats({1, 1, 1}); });  // not a colour
    });
  });
}));
EXPECT_EQ(s.result, kImportBadFormat);
for (const char* layer : {"default", "Lights", "Cameras"}) {
  SCOPED_TRACE(layer);
  EXPECT_TRUE(s.hasLayer(layer));
  EXPECT_TRUE(s.layer(layer).empty());
}
}

// The colour counts only when the scene also has the chunk that selects a solid background.
// Without it the camera keeps a black background and index 0, although the file gives red.
TEST_F(Import3dsTest, TheBackgroundColourReachesEveryCamera) {
  struct Case {
    const char* what;
    bool colour, solid;
    float expected;
    uint32_t index;
  } cases[] = {{"solid colour", true, true, 1, 224}, {"colour without mode", true, false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Imported s;
    import(s, scene([&](Chunks3ds& w) {
      if (c.solid) w.chunk(0x1201);
    if (c.colour) w.chunk(0x1200, [&] { w.colourF(1, 0, 0); });
    w.camera("Cam", {0, -10, 0}, {0, 0, 0}, 0, 50);
  }));
  ASSERT_EQ(s.result, 0);
  const CAMERA* camera = static_cast<CAMERA*>(s.layer("Cameras").at(0));
  EXPECT_EQ(camera->background->colour[0], c.expected);
  EXPECT_EQ(camera->colour, c.index);
}
}

// ---- Material definitions, read directly ----

struct Captured {
  std::vector<DBOBJ*> objects;
  // The reader leaves its material definitions and references in tables that outlive the call,
  // which is how a test can look a definition up afterwards. They are freed here together with the
  // captured objects, so nothing carries over into the next test.
  ~Captured() {
    for (DBOBJ* o : objects) deleteRecord(o);
    FreeMaterialRefs();
    FreeMaterialDefs();
  }
};
// The sink takes a plain function, which cannot carry a test's local variable, so the callback
// finds its list through this pointer. A test must set it before readDirectly(); after the test it
// points to an object that is gone.
Captured* captured = nullptr;
int captureObject(DBOBJ* object, ImportContext*, const char*, MaterialRef*) {
  // The list takes the object over, and Captured deletes it later. Returning 0 tells the reader to
  // go on.
  captured->objects.push_back(object);
  return 0;
}

// Calls the reader without the driver, so no model or layers are involved and the definitions can
// be inspected as the reader left them, before their conversion to surfaces.
int readDirectly(const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  // Needed between writing and reading one stream: it moves back to the start, and C requires a
  // repositioning before the direction changes.
  std::rewind(f);
  ImportSink sink{captureObject, nullptr, nullptr};
  const int r = Read3ds(f, 0, &sink);
  std::fclose(f);
  return r;
}

TEST_F(Import3dsTest, MaterialChunksFillTheDefinition) {
  Captured c;
  captured = &c;
  const std::string longFile(50, 'f');
  ASSERT_EQ(readDirectly(scene([&](Chunks3ds& w) {
              w.material("M", 0.5f, 0.25f, 1, [&] {
                w.chunk(0xA010, [&] { w.colour24(255, 0, 51); });
                w.chunk(0xA040, [&] { w.percent(40); });
                // The same kind of value in another form: a sub-chunk with a float instead of a
                // percentage. 0.75 is stored as it stands, while the 80 percent given to the
                // texture map below becomes 0.8.
                w.chunk(0xA041, [&] { w.chunk(0x0031, [&] { w.f32(0.75f); }); });
                w.chunk(0xA050, [&] { w.chunk(0x0099, [&] { w.u16(5); }); });  // unknown: 0
                w.chunk(0xA080);
                w.chunk(0xA100, [&] { w.u16(4); });
                w.chunk(0xA200, [&] {
                  w.percent(80);
                  w.chunk(0xA300, [&] { w.str(longFile); });
                  w.chunk(0xA351, [&] { w.u16(0x19); });
                  w.chunk(0xA354, [&] { w.f32(2); });
                  w.chunk(0xA356, [&] { w.f32(0); });
                  w.chunk(0xA358, [&] { w.f32(0.125f); });
                  w.chunk(0xA35C, [&] { w.f32(45); });
                  w.chunk(0xA360, [&] { w.u8(1).u8(2).u8(3); });
                });
                w.chunk(0xA230, [&] {  // no amount first: full strength, the name is read
                  w.chunk(0xA300, [&] { w.str("bump.gif"); });
                  w.chunk(0xA351, [&] { w.u16(2); });
                });
                w.chunk(0xA204, [&] {  // an amount of 0 stays 0
                  w.percent(0);
                  w.chunk(0xA300, [&] { w.str("shine.gif"); });
                });
                w.chunk(0xA210, [&] {  // the tiling first, then the name
                  w.chunk(0xA351, [&] { w.u16(0x10); });
                  w.chunk(0xA300, [&] { w.str("opacity.bmp"); });
                });
                w.chunk(0xA220, [&] { w.percent(30); });
                // The mask is a chunk of the material, beside the texture map and not inside it,
                // yet its file name ends up in the `mask` of the texture's map definition.
                w.chunk(0xA33E, [&] { w.chunk(0xA300, [&] { w.str("mask.tga"); }); });
              });
            })),
            0);
  const MaterialDef* d = FindMaterialDef("M");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ((std::vector<double>(d->diffuse, d->diffuse + 3)), (std::vector<double>{0.5, 0.25, 1}));
  // Byte colours are divided by 255: the third component was written as 51, and 51 / 255 is 0.2.
  EXPECT_DOUBLE_EQ(d->ambient[2], 0.2);
  EXPECT_DOUBLE_EQ(d->shininess, 40);
  EXPECT_DOUBLE_EQ(d->shininessStrength, 0.75);
  EXPECT_EQ(d->transparency, 0);
  EXPECT_EQ(d->selfIlluminated, 1);
  EXPECT_EQ(d->shading, 4);
  const MapDef& t = d->maps[kMapTexture];
  EXPECT_FLOAT_EQ(t.amount, 0.8f);
  // File names are cut to 39 characters, which with the terminator fill a field of 40.
  EXPECT_EQ(std::string(t.map.fileName), longFile.substr(0, 39));
  EXPECT_EQ(t.map.tilingFlags, 0x19u);
  EXPECT_EQ(t.map.uScale, 0.5f);  // a scale of 2 is kept as its reciprocal
  EXPECT_EQ(t.map.vScale, 1.0f);  // a scale of 0: no scaling
  EXPECT_EQ(t.map.uOffset, 0.125f);
  EXPECT_EQ(t.map.angle, 45);
  EXPECT_EQ((std::vector<int>(t.map.col1, t.map.col1 + 3)), (std::vector<int>{1, 2, 3}));
  // The file gave just the first of the map's colours; the second keeps its default of 255.
  EXPECT_EQ(t.map.col2[0], 255);
  const MapDef& bump = d->maps[kMapBump];
  EXPECT_EQ(bump.amount, 1.0f);
  EXPECT_STREQ(bump.map.fileName, "bump.gif");
  EXPECT_EQ(bump.map.tilingFlags, 2u);
  EXPECT_EQ(d->maps[kMapSpecular].amount, 0.0f);
  EXPECT_STREQ(d->maps[kMapSpecular].map.fileName, "shine.gif");
  EXPECT_EQ(d->maps[kMapOpacity].amount, 1.0f);
  EXPECT_STREQ(d->maps[kMapOpacity].map.fileName, "opacity.bmp");
  EXPECT_EQ(d->maps[kMapOpacity].map.tilingFlags, 0x10u);
  EXPECT_DOUBLE_EQ(d->reflection, 0.3);
  EXPECT_STREQ(t.mask.fileName, "mask.tga");
}

// A colour chunk whose sub-chunk is something else is an error, both in a material and in the
// scene's ambient light. This is stricter than for a percentage, where an unknown sub-chunk simply
// gives 0.
TEST_F(Import3dsTest, ColoursMustBeColours) {
  Captured c;
  captured = &c;
  EXPECT_EQ(readDirectly(scene([](Chunks3ds& w) {
              w.chunk(0xAFFF, [&] { w.chunk(0xA020, [&] { w.percent(5); }); });
            })),
            kImportBadFormat);
  // The material has no name chunk, so a definition kept by mistake would be found under the empty
  // name.
  EXPECT_EQ(FindMaterialDef(""), nullptr);  // the broken definition is not kept
  EXPECT_EQ(readDirectly(scene([](Chunks3ds& w) {
              w.chunk(0x2100, [&] { w.chunk(0x0012, [&] { w.u8(1).u8(1).u8(1); }); });
            })),
            kImportBadFormat);
}

// ---- Material conversion ----

TEST_F(Import3dsTest, ConvertMaterialFollowsShadingAndTransparency) {
  // `packed` is the returned colour, cut and not rounded to bytes: 0.25, 0.5 and 0.75 times 255
  // are 63.75, 127.5 and 191.25 and give 63, 127 and 191. `colour` is the surface's first
  // component, not cut. In the last case the specular colour differs from the diffuse by 0.1 in
  // one component and still counts as near.
  struct Case {
    const char* what;
    int32_t shading;
    double diffuse[3], specular[3], transparency;
    uint32_t packed;
    float colour;
    bool nearDiffuse;
  } cases[] = {
      {"metal: the highlight takes the diffuse colour",
       4,
       {0.25, 0.5, 0.75},
       {1, 1, 1},
       0,
       packColour(63, 127, 191),
       0.25f,
       true},
      {"metal that is white", 4, {1, 1, 1}, {0, 0, 0}, 0, packColour(255, 255, 255), 1, false},
      {"half transparent black",
       3,
       {0, 0, 0},
       {1, 1, 1},
       0.5,
       packColour(127, 127, 127),
       0.5f,
       false},
      {"specular near diffuse",
       3,
       {0.5, 0.5, 0.5},
       {0.6, 0.5, 0.5},
       0,
       packColour(127, 127, 127),
       0.5f,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MaterialDef* d = NewMaterialDef();
    d->shading = c.shading;
    std::copy(c.diffuse, c.diffuse + 3, d->diffuse);
    std::copy(c.specular, c.specular + 3, d->specular);
    d->transparency = c.transparency;
    d->shininess = 50;
    SurfaceRecord* s = newSurface();
    // Cleared first, so that the flag tested below can come from the conversion alone and not from
    // the defaults of a new surface.
    s->shadingFlags = 0;
    EXPECT_EQ(ConvertMaterial("scene.3ds", nullptr, d, s), c.packed);
    EXPECT_FLOAT_EQ(s->colour[0], c.colour);
    EXPECT_EQ((s->shadingFlags & kShadeSpecularNearDiffuse) != 0, c.nearDiffuse);
    EXPECT_EQ(s->transparency, float(c.transparency));
    freeSurface(&s);
    rtFree(d);
  }
}

// Both maps have file names, so it is not for lack of a name that the texture slot stays without
// an image and without a kind of coordinates.
TEST_F(Import3dsTest, AMeshWithoutTextureCoordinatesGetsNoMaps) {
  MaterialDef* d = NewMaterialDef();
  std::snprintf(d->maps[kMapTexture].map.fileName, 40, "wood.gif");
  std::snprintf(d->maps[kMapBump].map.fileName, 40, "bump.gif");
  SurfaceRecord* s = newSurface();
  ConvertMaterial("scene.3ds", nullptr, d, s);
  EXPECT_EQ(s->slots[kSlotTexture].image.texture, nullptr);
  EXPECT_EQ(s->slots[kSlotTexture].coordKind, kCoordNone);
  freeSurface(&s);
  rtFree(d);
}

// A two-sided material says so in its surface's flags, and its opacity map becomes the
// surface's opacity slot on the texture's coordinates (a map that is not found is reported and
// left off, as texture maps are).
TEST_F(Import3dsTest, TwoSidedMaterialsAndOpacityMapsReachTheSurface) {
  // The first name is an image written beside the scene below; the second is never written, so the
  // search for it must fail while the import still succeeds.
  for (const char* file : {"opacity.tga", "nowhere.tga"}) {
    SCOPED_TRACE(file);
    const std::vector<uint8_t> bytes = scene([&](Chunks3ds& w) {
      w.material("Glass", 0, 0, 1, [&] {
        w.chunk(0xA081);
        w.chunk(0xA210, [&] {
          w.percent(50);
          w.chunk(0xA300, [&] { w.str(file); });
        });
      });
      w.chunk(0x4000, [&] {
        w.str("Quad");
        w.chunk(0x4100, [&] {
          // Both faces take "Glass", so the object stays one mesh and mesh(0) is sure to carry the
          // material under test.
          w.meshBody(kQuad, kQuadFaces, {{"Glass", {0, 1}}});
          w.chunk(0x4140, [&] {
            w.u16(4);
            w.floats({0, 0, 1, 0, 1, 1, 0, 1});
          });
        });
      });
    });
    const std::string path = write(bytes);
    // A 1 x 1 uncompressed true-colour Targa image beside the scene.
    const uint8_t targa[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 9, 9, 9};
    // The scene must be written first, since write() makes the folder. The image has to be there
    // before the import: 18 bytes of header, then the three bytes of its one pixel.
    std::ofstream(fs::path(path).parent_path() / "opacity.tga", std::ios::binary)
        .write(reinterpret_cast<const char*>(targa), sizeof targa);
    Imported s;
    s.model = newObjectAs<MODEL>(&MODEL_class);
    s.result = ImportScene(kImportBinary3ds, path.c_str(), s.model, nullptr, 0, 0);
    ASSERT_EQ(s.result, 0);
    const SurfaceRecord* surface = s.mesh(0)->surface;
    EXPECT_NE(surface->shadingFlags & kShadeTwoSided, 0u);
    if (file[0] == 'o') {
      ASSERT_NE(surface->opacity, nullptr);
      const MapSlot& opacity = *surface->opacity;
      EXPECT_EQ(opacity.source, kMapImage);
      ASSERT_NE(opacity.image.texture, nullptr);
      EXPECT_STREQ(opacity.image.texture->name, "opacity.tga");
      // The map's 50 percent becomes 0.5, and the coordinates are the ones stored with the mesh,
      // which is why the quad above has four texture vertices.
      EXPECT_EQ(opacity.amount, 0.5f);
      EXPECT_EQ(opacity.coordKind, kCoordStored);
    } else if (surface->opacity != nullptr) {  // a map not found leaves its slot off
      EXPECT_EQ(surface->opacity->source, kMapNone);
      EXPECT_EQ(surface->opacity->image.texture, nullptr);
    }
  }
}

// ---- Every way of breaking a file, and every allocation failing ----

std::vector<uint8_t> fullScene() {
  // The scene for the breakage and memory tests has a background, a mapped material, a textured
  // mesh, a spot light and a camera, so that damage and failed allocations reach many parts of the
  // reader. The empty keyframer chunk must stay last and 10 bytes long, six of header and four of
  // data, because the breakage test passes that size on.
  return scene([](Chunks3ds& w) {
    w.chunk(0x1200, [&] { w.colourF(0, 0, 1); });
    w.chunk(0x1201);
    w.material("Red", 1, 0, 0, [&] {
      w.chunk(0xA200, [&] {
        w.percent(100);
        w.chunk(0xA300, [&] { w.str("red.gif"); });
      });
    });
    w.chunk(0x4000, [&] {
      w.str("Quad");
      w.chunk(0x4100, [&] {
        // Only face 0 is given "Red". Face 1 falls to the default material, so the quad becomes
        // two meshes, the number the breakage test expects of the undamaged file.
        w.meshBody(kQuad, kQuadFaces, {{"Red", {0}}}, {1, 2});
        w.chunk(0x4140, [&] {
          w.u16(4);
          w.floats({0, 0, 1, 0, 1, 1, 0, 1});
        });
        w.chunk(0x4170, [&] {
          w.u16(0);
          w.floats({1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1});
        });
      });
    });
    w.spotLight("Spot", {0, 0, 5}, {0, 0, 0}, 30, 60);
    w.camera("Cam", {0, -10, 0}, {0, 0, 0}, 5, 35);
    w.chunk(0xB000, [&] { w.u32(0); });
  });
}

// The length fields of a chunk file: every chunk of a sequence, and those nested in the
// chunks that hold sub-chunks (after the values some of them hold first).
std::vector<LengthField> chunkLengthFields(const std::vector<uint8_t>& b) {
  // Reads a little-endian word. It does not check its bounds, so callers first make sure that two
  // bytes are there.
  auto u16 = [&](size_t at) { return uint32_t(b[at] | b[at + 1] << 8); };
  // Gives the offset of a chunk's first sub-chunk, or npos for a chunk without any. A new kind of
  // container in fullScene() has to be listed here, or the lengths inside it are not found and not
  // broken.
  auto childrenAt = [&](uint32_t id, size_t data, size_t stop) {
    size_t kids = std::string::npos;
    switch (id) {
      case kChunkMain:
      case kChunkProject:
      case 0x3D3D:
      case 0x4100:
      case 0xAFFF:
      case 0x1200:
      case 0x2100:
      case 0xA010:
      case 0xA020:
      case 0xA030:
      case 0xA040:
      case 0xA200:
      case 0xA220:
      case 0xA230:
      case 0xA33E:
      case 0xB000:
        kids = data;
        break;
      case 0x4000:  // after the name
        // Steps over the name and then its terminating zero. If no zero comes before `stop`, the
        // result is stop + 1.
        for (kids = data; kids < stop && b[kids] != 0;) ++kids;
        ++kids;
        break;
      case 0x4120:  // after the faces
        // A count of two bytes, then eight bytes for each face, three vertex numbers and the
        // flags. For the quad's two faces the sub-chunks start 2 + 16 = 18 bytes into the data.
        if (stop - data >= 2) kids = data + 2 + 8 * size_t(u16(data));
        break;
      case 0x4600:  // after the position
        // The position is three floats of four bytes each.
        kids = data + 12;
        break;
      default:
        break;
    }
    return kids;
  };
  std::vector<ChunkLength> lengths;
  chunkLengths(b, 0, b.size(), childrenAt, lengths);
  std::vector<LengthField> fields;
  // Each entry says where a length is, that it is four bytes wide and how large the chunk around
  // it is, which gives the breaking code a limit to go beyond.
  for (const ChunkLength& l : lengths) fields.push_back({l.offset, 4, l.parentSize});
  return fields;
}

TEST_F(Import3dsTest, AFileBrokenEveryWayIsReadOrRefusedCleanly) {
  const std::vector<uint8_t> whole = fullScene();
  {
    Imported s;
    import(s, whole);
    // The undamaged file must read first; otherwise refusing the damaged copies would prove
    // nothing.
    ASSERT_EQ(s.result, 0);
    ASSERT_EQ(s.layer("default").size(), 2u);
  }
  const std::vector<LengthField> fields = chunkLengthFields(whole);
  // Guards the walk above: if it stopped going into nested chunks, far fewer lengths would be
  // broken and the test would still pass.
  ASSERT_GE(fields.size(), 25u);
  // A file cut inside its last chunk (the keyframer, 10 bytes) still holds the whole editor
  // section, and reads.
  const BreakageSummary summary = breakEveryWay(
      whole, fields,
      [](const uint8_t* data, std::size_t size) {
        // fmemopen may refuse a size of zero, so the empty file is an empty temporary one. The
        // cast drops const for the interface only, since the stream is opened for reading.
        std::FILE* file =
            size > 0 ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : std::tmpfile();
        RecordPtr<MODEL> model = makeRecord<MODEL>(&MODEL_class);
        // Works on the open stream, so no file has to be written for each damaged copy. The path
        // names a folder that does not exist, so no image is found beside the scene.
        const int32_t r = ImportSceneFile(kImportBinary3ds, file, "/nonexistent/broken.3ds",
                                          model.get(), nullptr, 0);
        std::fclose(file);
        // Damage may be overlooked or refused as a bad format, but no other result is allowed:
        // running out of memory, for example, would mean that a damaged count had been believed.
        EXPECT_TRUE(r == 0 || r == kImportBadFormat) << r;
        return r;
      },
      10);
  // Some damaged copies still read, so a reader that refused everything would not pass.
  EXPECT_GT(summary.accepted, 0u);
}

TEST_F(Import3dsTest, RunningOutOfMemoryLeavesNoObjects) {
  const std::string path = write(fullScene(), "memory.3ds");
  // The driver's own allocations give 8, the reader's and the mesh building's 12; a smaller
  // copy of an edge array that cannot be made leaves the larger one, and the file still reads.
  const long runs = forEachAllocationFailure(
      [&] {
        // Made before the failure is armed, so the allocations of the model itself are not among
        // those made to fail.
        RecordPtr<MODEL> model = makeRecord<MODEL>(&MODEL_class);
        armAllocationFailure();
        const int32_t result =
            ImportScene(kImportBinary3ds, path.c_str(), model.get(), nullptr, 0, 0);
        // Disarmed before the checks, which may allocate themselves and must not meet the failure
        // meant for the import.
        disarmAllocationFailure();
        if (result != 0) {
          for (const char* layer : {"default", "Lights", "Cameras"}) {
            DBOBJ* l = findByName(model.get(), layer, &LAYER_class);
            // An early failure can come before a layer is made, so no layer is as good as an empty
            // one. What must not remain is an object in a layer after a failed import.
            EXPECT_TRUE(l == nullptr || static_cast<CONTAINER*>(l)->children == nullptr) << layer;
          }
        }
        return result;
      },
      {kImportOutOfMemory, kImportReaderMemory}, kImportResults, FailedAllocation::kMayRecover);
  EXPECT_GT(runs, 50);  // every allocation of the import was made to fail once
}

}  // namespace
