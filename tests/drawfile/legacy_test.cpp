// Drawings of versions 102 to 111: the sequential body, written by the legacy writer and read
// by the loader. The scene of every version against the same scene as a version-112 drawing,
// the cases of the format, the codes of damaged bodies, memory at every step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "doc/model_dump.h"
#include "doc/scenora_doc.h"
#include "drawfile/drawing_loader.h"
#include "drawfile/drawing_writer.h"
#include "drawfile/legacy_reader.h"
#include "drawfile/legacy_writer.h"
#include "fixtures/fault_scenes.h"
#include "fixtures/legacy_scene.h"
#include "model/mesh3.h"
#include "model/patterns.h"
#include "model/regenerate.h"
#include "model/stroke_font.h"
#include "model/tree.h"
#include "model/wire.h"
#include "support/allocation_failures.h"
#include "support/breakage.h"
#include "support/json_check.h"
#include "support/program.h"
#include "support/records.h"
#include "support/results.h"

namespace {

namespace fs = std::filesystem;

class LegacyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(InitialiseCore(), 0); }
};

std::string dump(MODEL* model) { return ModelDumpJson(model, 0, kKindDrawing); }

template <class T>
std::vector<T*> childrenOf(CONTAINER* c, ClassRecord* cls) {
  std::vector<T*> out;
  for (DLIST* d : ListRange(c->children)) {
    if (static_cast<DBOBJ*>(d)->cls == cls) out.push_back(static_cast<T*>(static_cast<void*>(d)));
  }
  return out;
}

// The first record of the class in the tree, depth first.
template <class T>
T* first(CONTAINER* c, ClassRecord* cls) {
  for (DLIST* d : ListRange(c->children)) {
    auto* r = static_cast<DBOBJ*>(d);
    if (r->cls == cls) return static_cast<T*>(static_cast<void*>(r));
    if (isContainer(r)) {
      if (T* found = first<T>(static_cast<CONTAINER*>(r), cls)) return found;
    }
  }
  return nullptr;
}

std::vector<Vec3f> pointsOf(const PointNode* head) {
  std::vector<Vec3f> out;
  for (const PointNode* p = head; p != nullptr; p = p->next) {
    out.push_back({p->x, p->y, p->z});
    if (p->next == head) break;
  }
  return out;
}

// A body of one layer "L" whose sections are all empty but the one of `type`, which holds the
// `n` entities `write` writes.
ByteVector oneSection(int32_t version, uint32_t type, uint32_t n,
                      const std::function<void(LegacyWriter&)>& write) {
  LegacyWriter w(version);
  if (w.from(kLegacyPatterns)) w.count(0);
  w.count(1);
  w.layerName("L");
  auto section = [&](uint32_t t) {
    w.count(t == type ? n : 0);
    if (t == type) write(w);
  };
  for (uint32_t t :
       {kLegacyLine, kLegacyCircle, kLegacyArc3, kLegacyEllipse, kLegacyCurve, kLegacyText}) {
    section(t);
  }
  if (w.from(kLegacyPatterns)) section(kLegacyArc);
  if (w.from(kLegacyTextVector)) {
    section(kLegacyMesh);
    w.count(type == kLegacyHatch ? 1 : 0);
    if (type == kLegacyHatch) section(kLegacyHatch);
  }
  if (!w.from(kLegacyPatterns)) w.word(0);
  section(kLegacyContainer);
  return w.file();
}

// A record of the class to write through the writer's parts.
template <class T>
RecordPtr<T> record(ClassRecord* cls) {
  return makeRecord<T>(cls);
}

// ---- The same scene as a version-112 drawing ----

TEST_F(LegacyTest, EveryVersionLoadsTheSceneAsVersion112Does) {
  for (int32_t version = 102; version <= 111; ++version) {
    SCOPED_TRACE(version);
    RecordPtr<MODEL> scene = legacy_scene::sceneFor(version);
    RoundTrip current = roundTrip(scene.get(), false);
    ASSERT_EQ(current.loadCode, 0);
    RoundTrip legacy = loadBytes(writeLegacyDrawing(scene.get(), version));
    ASSERT_RESULT(kLoadResults, legacy.loadCode, kLoadOk);
    EXPECT_EQ(dump(legacy.model.get()), dump(current.model.get()));
  }
}

TEST_F(LegacyTest, InfoJsonOfALegacyFileIsThatOfTheVersion112File) {
  const fs::path dir = fs::path(::testing::TempDir()) / "scenora_legacy_info";
  fs::create_directories(dir);
  RecordPtr<MODEL> scene = legacy_scene::sceneFor(109);
  ASSERT_EQ(writeFileBytes((dir / "old.kdf").c_str(), writeLegacyDrawing(scene.get(), 109)), 0);
  ASSERT_EQ(writeDrawingFile((dir / "new.kdf").c_str(), scene.get(), true), 0);
  ProgramOutcome old = runProgram(SCENORA_BINARY, "--info --json " + (dir / "old.kdf").string());
  ProgramOutcome now = runProgram(SCENORA_BINARY, "--info --json " + (dir / "new.kdf").string());
  EXPECT_EQ(old.status, 0) << old.err;
  EXPECT_NE(old.out.find("\"MESH3\""), std::string::npos);
  EXPECT_EQ(old.out, now.out);
  fs::remove_all(dir);
}

// A hatch whose contour leaves its plane cannot be filled, and the load reports it in a
// diagnostic line; with --json that line goes to standard error, so the dump still parses.
TEST_F(LegacyTest, InfoJsonParsesWhenAHatchCannotBeFilled) {
  const fs::path dir = fs::path(::testing::TempDir()) / "scenora_legacy_hatch";
  fs::create_directories(dir);
  RecordPtr<MODEL> scene = fault_scenes::unfillableHatchScene();
  const std::string path = (dir / "hatch.kdf").string();
  ASSERT_EQ(writeFileBytes(path.c_str(), writeLegacyDrawing(scene.get(), 104)), 0);
  ProgramOutcome json = runProgram(SCENORA_BINARY, "--info --json " + path);
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(jsonError(json.out), "") << json.out.substr(0, 200);
  EXPECT_NE(json.err.find("min_diag="), std::string::npos) << json.err;
  // The outline is for people: the line stays on standard output there.
  ProgramOutcome outline = runProgram(SCENORA_BINARY, "--info " + path);
  EXPECT_NE(outline.out.find("min_diag="), std::string::npos);
  fs::remove_all(dir);
}

// ---- Cases of the format ----

TEST_F(LegacyTest, Version106IsPlainWithItsSurfaceWordAnd107IsCompressed) {
  RecordPtr<MODEL> scene = legacy_scene::sceneFor(106);
  LegacyWriter w(106);
  w.body(scene.get());
  const ByteVector plain = w.bytes();
  // 106: the body follows the eight header bytes as it is; 107: the same body compressed.
  ByteVector file106 = writeLegacyDrawing(scene.get(), 106);
  EXPECT_EQ(ByteVector(file106.begin() + 8, file106.end()), plain);
  ByteVector file107 = drawingFileBytes(plain, false, 107);
  EXPECT_EQ(ByteVector(file107.begin() + 8, file107.end()), lzwPack(plain));
  for (const ByteVector& file : {file106, file107}) {
    RoundTrip trip = loadBytes(file);
    ASSERT_EQ(trip.loadCode, 0);
    MESH3* mesh = first<MESH3>(trip.model.get(), &MESH3_class);
    ASSERT_NE(mesh, nullptr);
    const SurfaceRecord* s = mesh->surface;
    EXPECT_EQ(s->shadingFlags, 3u);
    EXPECT_EQ(s->shininess, 50.0f);
    EXPECT_EQ(s->slots[kSlotTexture].source, kMapImage);
    EXPECT_STREQ(s->slots[kSlotTexture].image.texture->name, "Bricks");
  }
  // A plain body behind a version-107 header is read as compressed, and fails.
  ByteVector wrong = file106;
  wrong[4] = 107;
  EXPECT_NE(loadBytes(wrong).loadCode, 0);
}

TEST_F(LegacyTest, RealsAreSinglesBelow110AndDoublesFrom110) {
  for (int32_t version : {109, 110}) {
    SCOPED_TRACE(version);
    RecordPtr<MODEL> scene = newModel();
    auto* dashes = static_cast<LINEPATT*>(newNamedRecord("Fine", &LINEPATT_class));
    dashes->dashCount = 2;
    dashes->dashes = legacy_scene::values({0.1, -0.3});
    addPattern(scene.get(), dashes);
    auto* text = addRecord<TEXT2>(scene.get(), &TEXT2_class);
    text->t[0] = 0.1;
    text->t[5] = 0.7;
    text->curveStep = 0.3;
    text->font = static_cast<FONTPATT*>(findPattern(scene.get(), "DEFAULT", &FONTPATT_class));
    RoundTrip trip = loadBytes(writeLegacyDrawing(scene.get(), version));
    ASSERT_EQ(trip.loadCode, 0);
    auto expect = [&](double stored) { return version >= 110 ? stored : double(float(stored)); };
    TEXT2* back = first<TEXT2>(trip.model.get(), &TEXT2_class);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->t[0], expect(0.1));
    EXPECT_EQ(back->t[5], expect(0.7));
    EXPECT_EQ(back->curveStep, expect(0.3));
    auto* fine = static_cast<LINEPATT*>(findPattern(trip.model.get(), "Fine", &LINEPATT_class));
    ASSERT_NE(fine, nullptr);
    ASSERT_EQ(fine->dashCount, 2);
    EXPECT_EQ(fine->dashes[0], expect(0.1));
    EXPECT_EQ(fine->dashes[1], expect(-0.3));
  }
}

// A part of four vertices (a square), four edges around it and faces `faces` by edge index.
ByteVector meshFile(const std::vector<std::vector<uint32_t>>& faces,
                    std::vector<uint32_t> edges = {0, 1, 1, 2, 2, 3, 3, 0}) {
  RecordPtr<MESH3> mesh = record<MESH3>(&MESH3_class);
  return oneSection(104, kLegacyMesh, 1, [&](LegacyWriter& w) {
    w.head(mesh.get(), kLegacyMesh);
    w.count(4);
    for (Vec3f p : {Vec3f{0, 0, 0}, Vec3f{1, 0, 0}, Vec3f{1, 1, 0}, Vec3f{0, 1, 0}}) w.point(p);
    w.count(uint32_t(edges.size() / 2));
    for (uint32_t v : edges) w.word(v);
    w.count(uint32_t(faces.size()));
    for (const auto& f : faces) {
      w.word(uint32_t(f.size()));
      for (uint32_t e : f) w.word(e);
    }
    w.trailer();
  });
}

TEST_F(LegacyTest, AQuadrilateralBecomesTwoTrianglesSharingAHiddenDiagonal) {
  // A triangle before the quadrilateral must follow its edges into the enlarged array.
  RoundTrip trip = loadBytes(meshFile({{0, 1, 4}, {0, 1, 2, 3}}, {0, 1, 1, 2, 2, 3, 3, 0, 2, 0}));
  ASSERT_EQ(trip.loadCode, 0);
  MESH3* mesh = first<MESH3>(trip.model.get(), &MESH3_class);
  ASSERT_NE(mesh, nullptr);
  const MeshPart* p = mesh->parts;
  ASSERT_EQ(p->faceCount, 3u);
  ASSERT_EQ(p->edgeCount, 6u);
  const MeshEdge& d = p->edges[5];
  EXPECT_EQ(d.flags, kEdgeInvisible);
  EXPECT_EQ(d.first, 0u);  // the ends of edges 0 and 1 they do not share
  EXPECT_EQ(d.second, 2u);
  EXPECT_EQ(p->faces[0].edges[2], 4u);
  const MeshFace& a = p->faces[1];
  const MeshFace& b = p->faces[2];
  EXPECT_EQ(a.edges[0], 0u);
  EXPECT_EQ(a.edges[1], 1u);
  EXPECT_EQ(a.edges[2], 5u);
  EXPECT_EQ(b.edges[0], 2u);
  EXPECT_EQ(b.edges[1], 3u);
  EXPECT_EQ(b.edges[2], 5u);
  uint32_t c[3];
  FaceCorners(*p, b, c);
  EXPECT_EQ(c[0], 2u);
  EXPECT_EQ(c[1], 3u);
  EXPECT_EQ(c[2], 0u);
}

TEST_F(LegacyTest, LayerWhoseNameRepeatsAddsItsEntitiesToTheFirst) {
  RecordPtr<MODEL> scene = newModel();
  CONTAINER* layers[3];
  // Sixteen characters fill the field with no NUL; the second "walls" repeats the first.
  const char* names[3] = {"walls", "sixteen-chars-ok", "walls"};
  LegacyWriter w(103);
  w.count(0);
  w.count(3);
  for (int i = 0; i < 3; ++i) {
    layers[i] = newObjectAs<LAYER>(&LAYER_class);
    must(callSetString(layers[i], 0, names[i]));
    auto* line = addRecord<XPLINE>(layers[i], &XPLINE_class, nullptr, uint32_t(i + 1));
    line->controlPoints = legacy_scene::points({{0, 0, 0}, {1, 0, 0}});
    w.layer(static_cast<LAYER*>(layers[i]));
    deleteRecord(layers[i]);
  }
  RoundTrip trip = loadBytes(w.file());
  ASSERT_EQ(trip.loadCode, 0);
  auto all = childrenOf<LAYER>(trip.model.get(), &LAYER_class);
  ASSERT_EQ(all.size(), 3u);  // "default", "walls", "sixteen-chars-ok"
  EXPECT_STREQ(all[1]->name, "walls");
  EXPECT_STREQ(all[2]->name, "sixteen-chars-ok");
  auto lines = childrenOf<XPLINE>(all[1], &XPLINE_class);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]->identifier, 1u);
  EXPECT_EQ(lines[1]->identifier, 3u);
}

TEST_F(LegacyTest, CircleOfRadius2At1_1_0AndTheOtherOldForms) {
  ByteVector file = oneSection(102, kLegacyCircle, 1, [](LegacyWriter& w) {
    w.point({1, 1, 0});
    w.f32(2);
    w.count(0);                // polylines
    w.word(kLegacyWideStyle);  // style
    w.word(9);                 // colour
  });
  RoundTrip trip = loadBytes(file);
  ASSERT_EQ(trip.loadCode, 0);
  ELARC* circle = first<ELARC>(trip.model.get(), &ELARC_class);
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(circle->flags, kArcCircular | kArcFull);
  EXPECT_EQ(circle->b.x, 3);
  EXPECT_EQ(circle->b.y, 1);
  EXPECT_EQ(circle->c.x, 1);
  EXPECT_EQ(circle->c.y, 3);
  EXPECT_EQ(circle->lineWidth, 1.5f);
  EXPECT_EQ(circle->colour, 9u);
  EXPECT_EQ(circle->curveStep, 1.0);
  // Generated at once: a step of one radian gives six segments and the closing point.
  ASSERT_NE(circle->polylines, nullptr);
  EXPECT_EQ(pointsOf(circle->polylines->points).size(), 7u);

  // A line of the old form: its two points and its segments are held last first.
  file = oneSection(102, kLegacyLine, 1, [](LegacyWriter& w) {
    w.point({0, 0, 0});
    w.point({4, 0, 0});
    w.count(1);
    w.point({0, 0, 0});
    w.point({1, 0, 0});
    w.word(0);
    w.word(2);
  });
  trip = loadBytes(file);
  ASSERT_EQ(trip.loadCode, 0);
  XPLINE* line = first<XPLINE>(trip.model.get(), &XPLINE_class);
  ASSERT_NE(line, nullptr);
  auto points = pointsOf(line->controlPoints);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].x, 4);
  EXPECT_EQ(points[1].x, 0);
  EXPECT_EQ(line->kind, kXplinePolyline);
  EXPECT_EQ(line->colour, 2u);
}

TEST_F(LegacyTest, CurveSectionTakesEachSplineKindFromItsHead) {
  for (uint32_t type : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE(type);
    RecordPtr<XPLINE> curve = record<XPLINE>(&XPLINE_class);
    curve->kind = int32_t(type);
    curve->controlPoints = legacy_scene::points({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    ByteVector file = oneSection(103, kLegacyCurve, 1, [&](LegacyWriter& w) {
      w.head(curve.get(), kLegacyCurve);
      w.content(curve.get(), kLegacyCurve);
      w.trailer();
    });
    RoundTrip trip = loadBytes(file);
    if (type == 3) {
      EXPECT_RESULT(kLoadResults, trip.loadCode, kLoadBadData);
      continue;
    }
    ASSERT_EQ(trip.loadCode, 0);
    XPLINE* back = first<XPLINE>(trip.model.get(), &XPLINE_class);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->kind, int32_t(type));
    EXPECT_EQ(pointsOf(back->controlPoints).size(), 3u);
  }
  // Every other section takes only its own type.
  RecordPtr<TEXT2> text = record<TEXT2>(&TEXT2_class);
  ByteVector file = oneSection(103, kLegacyText, 1, [&](LegacyWriter& w) {
    w.head(text.get(), kLegacyArc);
    w.content(text.get(), kLegacyText);
    w.trailer();
  });
  EXPECT_RESULT(kLoadResults, loadBytes(file).loadCode, kLoadBadData);
}

TEST_F(LegacyTest, ThreePointArcRunsThroughItsPointsInTheirPlane) {
  struct Case {
    const char* name;
    Vec3f a, b, c;
    double d1, d2;  // expected when the plane's axes are x and y
  } cases[] = {
      {"counter-clockwise in XY", {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, 0, M_PI},
      {"clockwise in XY", {-1, 0, 0}, {0, 1, 0}, {1, 0, 0}, -1, -1},
      {"tilted plane", {2, 0, 0}, {0, 0, 2}, {-2, 0, 0}, -1, -1},
      {"off the origin", {3, 1, 4}, {1, 3, 4}, {-1, 1, 4}, 0, M_PI},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    RecordPtr<ELARC> arc = record<ELARC>(&ELARC_class);
    ASSERT_TRUE(arcThroughThreePoints(arc.get(), k.a, k.b, k.c));
    EXPECT_EQ(arc->flags, kArcCircular);
    if (k.d1 >= 0) {
      EXPECT_NEAR(arc->d1, k.d1, 1e-6);
      EXPECT_NEAR(arc->d2, k.d2, 1e-6);
    }
    // The generated arc starts and ends at the outer points and passes through the middle one.
    arc->curveStep = 0.01;
    ASSERT_EQ(regenerate(arc.get()), 0);
    ASSERT_NE(arc->polylines, nullptr);
    auto points = pointsOf(arc->polylines->points);
    auto distance = [](const Vec3f& p, const Vec3f& q) {
      return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) +
                       (p.z - q.z) * (p.z - q.z));
    };
    auto nearest = [&](const Vec3f& q) {
      double best = 1e30;
      for (const Vec3f& p : points) best = std::fmin(best, distance(p, q));
      return best;
    };
    EXPECT_LT(nearest(k.a), 1e-4);
    EXPECT_LT(nearest(k.b), 0.02);
    EXPECT_LT(nearest(k.c), 1e-4);
  }
  // Points on one line fix no circle: nothing changes.
  RecordPtr<ELARC> arc = record<ELARC>(&ELARC_class);
  arc->flags = 7;
  EXPECT_FALSE(arcThroughThreePoints(arc.get(), {0, 0, 0}, {1, 1, 1}, {2, 2, 2}));
  EXPECT_EQ(arc->flags, 7u);
}

TEST_F(LegacyTest, SurfaceWordGoesToTheTextureSlotAndTheShadingFlags) {
  struct Case {
    int32_t version;
    uint32_t bits, shininess, transparency;
    const char* texture;
    uint32_t flags;  // of the texture slot's application word
    uint32_t shading;
    float wantShininess, wantTransparency;
    int32_t source;
    float angle;
  } cases[] = {
      // Mirrors trade places; 0x40 becomes 0x20; no texture keeps the whole word.
      {109, 0x4 | 0x40 | 0x20, 30, 25, nullptr, 0x8 | 0x20, 2, 30, 0.25f, kMapNone, 0},
      {109, 0x8 | 0x10 | 0x80, 30, 25, nullptr, 0x4, 4 | 1, 30, 0.25f, kMapNone, 0},
      // A texture that is there: an image map turned by the rotation, the word cut to it.
      {109, 0x3 | 0x4, 30, 25, "Bricks", 0x3, 0, 30, 0.25f, kMapImage, -270},
      {109, 0x1, 30, 25, "Missing", 0x1, 0, 30, 0.25f, kMapNone, 0},
      // Below 108: shininess x 50, 0 becomes 25, no transparency.
      {107, 0, 2, 25, nullptr, 0, 0, 100, 0, kMapNone, 0},
      {107, 0, 0, 25, nullptr, 0, 0, 25, 0, kMapNone, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.version << " bits " << k.bits);
    RecordPtr<MODEL> scene = legacy_scene::sceneFor(k.version);
    RecordPtr<MESH3> mesh = record<MESH3>(&MESH3_class);
    LegacyWriter w(k.version);
    w.patterns(scene.get());
    w.count(1);
    w.layerName("L");
    for (int i = 0; i < 7; ++i) w.count(0);
    w.count(1);
    // The head up to its surface data, then the data, an empty part and the trailing list.
    w.word(kLegacyMesh);
    for (int i = 0; i < 3; ++i) w.f64(0);
    w.word(0);
    w.word(0);
    w.real(0);
    w.string("");
    w.word(0);
    w.count(0);
    w.word(1);
    w.word(2);
    w.word(3);
    w.word(k.bits);
    w.word(k.shininess);
    w.word(k.transparency);
    if (w.from(kLegacyShading))
      for (int i = 0; i < 5; ++i) w.word(50);
    w.word(k.texture != nullptr);
    if (k.texture != nullptr) w.string(k.texture);
    w.count(0);
    w.trailer();
    w.count(0);  // hatch sections
    w.count(0);  // containers
    RoundTrip trip = loadBytes(w.file());
    ASSERT_EQ(trip.loadCode, 0);
    MESH3* back = first<MESH3>(trip.model.get(), &MESH3_class);
    ASSERT_NE(back, nullptr);
    const SurfaceRecord* s = back->surface;
    const MapSlot& slot = s->slots[kSlotTexture];
    EXPECT_EQ(slot.image.flags, k.flags);
    EXPECT_EQ(s->shadingFlags, k.shading);
    EXPECT_EQ(s->shininess, k.wantShininess);
    EXPECT_FLOAT_EQ(s->transparency, k.wantTransparency);
    EXPECT_EQ(slot.source, k.source);
    EXPECT_EQ(slot.amount, 1.0f);
    EXPECT_EQ(slot.image.uTiling, 2.0f);
    EXPECT_EQ(slot.image.vTiling, 3.0f);
    EXPECT_EQ(slot.image.angle, k.angle);
    EXPECT_EQ(slot.image.texture != nullptr, k.source == kMapImage);
    if (k.version >= kLegacyShading) {
      EXPECT_FLOAT_EQ(s->ambient, 0.5f);
    }
  }
}

// ---- Damaged bodies ----

// Damaged geometry generates nothing and the drawing still opens: an ellipse of the old form
// (no curve step), a text of zero size, a hatch whose contour lies on one line.
TEST_F(LegacyTest, DamagedGeometryGeneratesNothing) {
  RoundTrip trip = loadBytes(oneSection(102, kLegacyEllipse, 1, [](LegacyWriter& w) {
    for (Vec3f p : {Vec3f{0, 0, 0}, Vec3f{2, 0, 0}, Vec3f{0, 1, 0}}) w.point(p);
  }));
  ASSERT_EQ(trip.loadCode, 0);
  ELARC* ellipse = first<ELARC>(trip.model.get(), &ELARC_class);
  ASSERT_NE(ellipse, nullptr);
  EXPECT_EQ(ellipse->polylines, nullptr);

  RecordPtr<TEXT2> text = record<TEXT2>(&TEXT2_class);
  trip = loadBytes(oneSection(103, kLegacyText, 1, [&](LegacyWriter& w) {
    rtFree(text->text);
    text->text = rtStrdup("A");
    w.entity(text.get(), kLegacyText);  // T1 = T2 = 0
  }));
  ASSERT_EQ(trip.loadCode, 0);
  TEXT2* back = first<TEXT2>(trip.model.get(), &TEXT2_class);
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back->font, nullptr);
  EXPECT_EQ(back->polylines, nullptr);

  RecordPtr<HATCH> hatch = record<HATCH>(&HATCH_class);
  must(pushPolyline(&hatch->l1, legacy_scene::points({{0, 0, 0}, {1, 1, 0}, {2, 2, 0}})));
  trip = loadBytes(oneSection(104, kLegacyHatch, 1,
                              [&](LegacyWriter& w) { w.entity(hatch.get(), kLegacyHatch); }));
  ASSERT_EQ(trip.loadCode, 0);
  HATCH* h = first<HATCH>(trip.model.get(), &HATCH_class);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->l3, nullptr);
  EXPECT_NE(h->l1, nullptr);
}

// An ellipse or arc whose curve step gives fewer than two segments is too coarse to draw: it
// keeps no polylines and what follows it is read (a mesh in the next layer).
TEST_F(LegacyTest, AnArcTooCoarseToDrawLeavesTheRestOfTheDrawing) {
  for (int32_t version : {106, 111}) {
    for (uint32_t flags : {kArcCircular | kArcFull, 0u}) {
      SCOPED_TRACE(testing::Message() << version << " flags " << flags);
      RecordPtr<MODEL> scene = fault_scenes::coarseArcScene(flags);
      RoundTrip trip = loadBytes(writeLegacyDrawing(scene.get(), version));
      ASSERT_RESULT(kLoadResults, trip.loadCode, kLoadOk);
      ELARC* back = first<ELARC>(trip.model.get(), &ELARC_class);
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(back->polylines, nullptr);
      auto* layer = static_cast<LAYER*>(findByName(trip.model.get(), "meshes", &LAYER_class));
      ASSERT_NE(layer, nullptr);
      EXPECT_EQ(childrenOf<MESH3>(layer, &MESH3_class).size(), 1u);
    }
  }
}

// A text keeps the reference vector its drawing holds: from 104 the file's, below 104 the zero
// vector it was made with. A zero vector draws the text in the XY plane.
TEST_F(LegacyTest, TextsKeepTheirReferenceVectorAndAZeroOneDrawsFlat) {
  for (int32_t version : {103, 104}) {
    SCOPED_TRACE(version);
    RecordPtr<MODEL> scene = fault_scenes::flatTextScene();
    RoundTrip trip = loadBytes(writeLegacyDrawing(scene.get(), version));
    ASSERT_RESULT(kLoadResults, trip.loadCode, kLoadOk);
    TEXT2* back = first<TEXT2>(trip.model.get(), &TEXT2_class);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->reference.x, 0);
    EXPECT_EQ(back->reference.y, 0);
    EXPECT_EQ(back->reference.z, 0);
    EXPECT_NE(dump(trip.model.get()).find("\"ref\": [0, 0, 0]"), std::string::npos);
    ASSERT_NE(back->polylines, nullptr);
    float minX = 1e30f, maxX = -1e30f;
    for (const PolylineNode* p = back->polylines; p != nullptr; p = p->next) {
      for (const Vec3f& q : pointsOf(p->points)) {
        EXPECT_EQ(q.z, 3);  // in the XY plane through the insertion point
        minX = std::fmin(minX, q.x);
        maxX = std::fmax(maxX, q.x);
      }
    }
    EXPECT_GT(maxX - minX, 1);  // two characters side by side along x
  }
}

// A small file may ask for any amount of generated geometry: past the load's allowance the
// entities keep what their records store, and the load ends soon.
TEST_F(LegacyTest, RegenerationStopsAtTheLoadsAllowance) {
  RecordPtr<XPLINE> spline = record<XPLINE>(&XPLINE_class);
  spline->kind = kXplineSpline;
  spline->controlPoints = legacy_scene::points({{0, 0, 0}, {1e6f, 0, 0}});
  spline->curveStep = 1.001;  // 999,001 samples, just within a curve's bound
  RoundTrip trip = loadBytes(oneSection(110, kLegacyCurve, 50, [&](LegacyWriter& w) {
    for (int i = 0; i < 50; ++i) w.entity(spline.get(), kLegacyCurve);
  }));
  ASSERT_EQ(trip.loadCode, 0);
  auto splines = childrenOf<XPLINE>(
      static_cast<CONTAINER*>(static_cast<DBOBJ*>(trip.model->children->next)), &XPLINE_class);
  ASSERT_EQ(splines.size(), 50u);
  int generated = 0;
  for (XPLINE* x : splines) generated += x->polylines != nullptr;
  EXPECT_EQ(generated, 5);  // the fifth starts below 4 million points

  // A hatch whose contour would take too long to fill keeps the triangles its record stores;
  // a small one after it is still filled.
  auto hatchOf = [](int points) {
    RecordPtr<HATCH> h = record<HATCH>(&HATCH_class);
    PointNode* contour = nullptr;
    for (int i = 0; i < points; ++i) {
      const float p[3] = {float(std::cos(i * 6.283 / points)), float(std::sin(i * 6.283 / points)),
                          0};
      must(pushPoint(&contour, p));
    }
    must(pushPolyline(&h->l1, contour));
    must(pushPolyline(&h->l3, legacy_scene::points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})));
    return h;
  };
  RecordPtr<HATCH> big = hatchOf(3500), small = hatchOf(8);
  trip = loadBytes(oneSection(104, kLegacyHatch, 2, [&](LegacyWriter& w) {
    w.entity(big.get(), kLegacyHatch);
    w.entity(small.get(), kLegacyHatch);
  }));
  ASSERT_EQ(trip.loadCode, 0);
  HATCH* kept = first<HATCH>(trip.model.get(), &HATCH_class);
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(kept->l3, nullptr);
  EXPECT_EQ(kept->l3->next, nullptr);
  HATCH* filled = static_cast<HATCH*>(static_cast<DBOBJ*>(static_cast<DLIST*>(kept)->next));
  ASSERT_NE(filled->l3, nullptr);
  EXPECT_NE(filled->l3->next, nullptr);  // six triangles
}

TEST_F(LegacyTest, DamagedBodiesGiveTheirCodes) {
  RecordPtr<MESH3> mesh = record<MESH3>(&MESH3_class);
  // A grid part at version 105: rows, columns, `vertices` vertices, no edges, no faces.
  auto grid = [&](uint32_t rows, uint32_t columns, uint32_t vertices) {
    return oneSection(105, kLegacyMesh, 1, [&, rows, columns, vertices](LegacyWriter& w) {
      w.head(mesh.get(), kLegacyMesh);
      w.count(1);
      w.word(rows);
      w.word(columns);
      w.count(vertices);
      for (uint32_t i = 0; i < vertices; ++i) w.point({float(i), 0, 0});
      w.count(0);
      w.count(0);
      w.trailer();
    });
  };
  auto pattern = [](uint32_t kind, uint32_t count) {
    LegacyWriter w(103);
    w.count(1);
    w.word(kind);
    w.string("P");
    w.count(count);
    w.count(0);
    return w.file();
  };
  auto layers = [](uint32_t count, uint32_t hatches) {
    LegacyWriter w(104);
    w.count(0);
    w.count(count);
    w.layerName("L");
    for (int i = 0; i < 8; ++i) w.count(0);
    w.count(hatches);
    w.count(0);
    return w.file();
  };
  ByteVector compressedCount = layers(0x7FFFFFFF, 0);
  compressedCount =
      drawingFileBytes(ByteVector(compressedCount.begin() + 8, compressedCount.end()), false, 107);
  // The layer count cut in half: the body ends inside a word.
  ByteVector truncated = layers(1, 0);
  truncated.resize(8 + 4 + 2);
  struct Case {
    const char* name;
    ByteVector file;
    int32_t code;
  } cases[] = {
      {"unknown pattern kind", pattern(4, 0), kLoadBadData},
      {"negative dash count", pattern(kLegacyLinePattern, 0xFFFFFFFF), kLoadBadData},
      {"negative hatch-line count", pattern(kLegacyHatchPattern, 0x80000000), kLoadBadData},
      {"negative layer count", layers(0xFFFFFFFE, 0), kLoadBadData},
      {"two hatch sections", layers(1, 2), kLoadExtraHatchSections},
      // Counts bigger than the file, plain or compressed, fail as the file ending early before
      // anything is made.
      {"layers beyond the file", layers(0x7FFFFFFF, 0), kStreamIoUnknown},
      {"layers beyond the compressed bound", compressedCount, kStreamShortTransfer},
      {"dashes beyond the file", pattern(kLegacyLinePattern, 1000), kStreamIoUnknown},
      {"body cut short", truncated, kStreamIoUnknown},
      {"vertex index out of range", meshFile({{0, 1, 2}}, {0, 1, 1, 4, 2, 0}), kLoadBadData},
      {"edge index out of range", meshFile({{0, 1, 4}}), kLoadBadData},
      {"face of five edges", meshFile({{0, 1, 2, 3, 0}}), kLoadBadData},
      {"quadrilateral with apart edges", meshFile({{0, 2, 1, 3}}), kLoadBadData},
      // Grids must fit their vertices; 3 x 2 fits six.
      {"grid of six", grid(3, 2, 6), kLoadOk},
      {"grid larger than its vertices", grid(3, 4, 6), kLoadBadData},
      {"grid with far too many rows", grid(0xFFFFFFFF, 0xFFFFFFFF, 0), kLoadBadData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_RESULT(kLoadResults, loadBytes(c.file).loadCode, c.code);
  }
}

// Every count set to 0, to its largest value and past the body, every prefix and one byte
// more: the reader only ever returns, and no prefix reads as a whole drawing.
TEST_F(LegacyTest, BrokenEveryWayTheReaderReturns) {
  for (int32_t version : {102, 106, 111}) {
    SCOPED_TRACE(version);
    RecordPtr<MODEL> scene = legacy_scene::sceneFor(version);
    // Without the glyphs of the default font (the font reader's own input), which would make
    // every prefix long.
    auto* font = static_cast<FONTPATT*>(findPattern(scene.get(), "DEFAULT", &FONTPATT_class));
    freeFont(&font->font);
    LegacyWriter w(version);
    w.body(scene.get());
    std::vector<LengthField> counts;
    for (std::size_t at : w.countOffsets()) counts.push_back({8 + at, 4, w.bytes().size()});
    const bool compressed = version >= kLegacyCompressed;
    // Damage goes into the plain body; a compressed version packs it after.
    ByteVector file = drawingFileBytes(w.bytes(), false, uint32_t(compressed ? 106 : version));
    BreakageSummary summary =
        breakEveryWay(file, counts, [&](const uint8_t* data, std::size_t size) {
          RecordPtr<MODEL> model = newModel();
          if (!compressed) return loadDrawingFromMemory(data, size, model.get());
          ByteVector body(data + std::min<std::size_t>(8, size), data + size);
          ByteVector packed = drawingFileBytes(body, false, uint32_t(version));
          return loadDrawingFromMemory(packed.data(), packed.size(), model.get());
        });
    EXPECT_GT(summary.variants, counts.size() * 3);
  }
}

TEST_F(LegacyTest, OutOfMemoryAtEveryStepGives8) {
  for (int32_t version : {102, 111}) {
    SCOPED_TRACE(version);
    RecordPtr<MODEL> scene = legacy_scene::sceneFor(version);
    const ByteVector file = writeLegacyDrawing(scene.get(), version);
    forEachAllocationFailure(
        [&] {
          RecordPtr<MODEL> model = newModel();
          armAllocationFailure();
          return loadDrawingFromMemory(file.data(), file.size(), model.get());
        },
        kLoadOutOfMemory, kLoadResults, FailedAllocation::kMayRecover);
  }
}

}  // namespace
