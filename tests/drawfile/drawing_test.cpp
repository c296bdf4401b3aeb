#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "doc/model_dump.h"
#include "doc/scenora_doc.h"
#include "drawfile/drawing_loader.h"
#include "drawfile/drawing_writer.h"
#include "drawfile/legacy_writer.h"
#include "drawfile/object_records.h"
#include "drawfile/record_formats.h"
#include "fixtures/fault_scenes.h"
#include "fixtures/hostile_drawings.h"
#include "model/camera.h"
#include "model/light.h"
#include "model/mesh3.h"
#include "model/patterns.h"
#include "model/saved_view.h"
#include "model/tree.h"
#include "model/vport.h"
#include "model/wire.h"
#include "runtime/memory.h"
#include "support/allocation_failures.h"
#include "support/breakage.h"
#include "support/build_kind.h"
#include "support/records.h"
#include "support/results.h"

namespace {

using Bytes = ByteVector;

class DrawingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(InitialiseCore(), 0); }
  void SetUp() override { loaded_ = newObjectAs<MODEL>(&MODEL_class); }
  void TearDown() override { deleteRecord(loaded_); }

  int32_t load(const Bytes& file) {
    return loadDrawingFromMemory(file.data(), file.size(), loaded_);
  }
  std::string dump(const MODEL* m) { return ModelDumpJson(m, 0, kKindDrawing); }

  MODEL* loaded_ = nullptr;
};

// A model with a record of every class of the drawing, written and read through their record
// formats.
MODEL* sampleModel() {
  MODEL* m = newObjectAs<MODEL>(&MODEL_class);
  must(callSetString(m, 0, "sample"));
  LAYER* walls = newObjectAs<LAYER>(&LAYER_class);
  must(addLayer(m, walls, "walls"));
  must(callSetString(walls, 1, "layer note"));
  walls->identifier = 2;
  LAYER* base = static_cast<LAYER*>(m->children);
  CONTAINER* group = addRecord<CONTAINER>(walls, &CONTAINER_class, "group", 3);
  CONTAINER* inner = addRecord<CONTAINER>(group, &CONTAINER_class, "inner", 4);
  object* plain = addRecord<object>(inner, &object_class, "plain object", 5);
  plain->lineWidth = 0.25f;
  plain->colour = 7;
  WIRE* wire = addRecord<WIRE>(group, &WIRE_class, "wire", 6);
  wire->lineWidth = -1.0f;
  wire->colour = 0xFFFFFFFFu;
  must(callSetString(wire, 2, "third string"));
  MESH3* mesh = addRecord<MESH3>(base, &MESH3_class, "box", 7);
  mesh->lineWidth = 0.5f;
  mesh->colour = 3;
  addRecord<CAMERA>(base, &CAMERA_class, "Camera01", 8);
  addRecord<VPORT>(walls, &VPORT_class, "Viewpoint01", 10);
  addRecord<DBOBJ>(base, &DBOBJ_class, "bare record", 11);
  addRecord<XPLINE>(inner, &XPLINE_class, "spline", 12)->colour = 9;
  // A text read back without a font of its name takes "DEFAULT"; this one has it already.
  addRecord<TEXT2>(inner, &TEXT2_class, "label", 13)->font =
      static_cast<FONTPATT*>(findPattern(m, "DEFAULT", &FONTPATT_class));
  for (int i = 0; i < 2; ++i) addSavedView(m, newObjectAs<SVIEW>(&SVIEW_class));
  return m;
}

TEST_F(DrawingTest, EveryRecordRoundTripsPlainAndCompressed) {
  MODEL* source = sampleModel();
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed);
    RoundTrip trip = roundTrip(source, compressed);
    ASSERT_EQ(trip.writeCode, 0);
    ASSERT_EQ(trip.loadCode, 0);
    EXPECT_EQ(dump(trip.model.get()), dump(source));
  }
  deleteRecord(source);
}

TEST_F(DrawingTest, PatternRecordsAreReadAndTheChildrenAfterThemToo) {
  MODEL* source = newObjectAs<MODEL>(&MODEL_class);
  addRecord<MESH3>(source, &MESH3_class, "after", 10);
  addPattern(source, static_cast<PATT*>(newNamedRecord("Dash", &LINEPATT_class)));
  Bytes file = writeRecordBytes([&](IOstream* s) {
    putRecord(s, kTagModel, [&] {
      putClassNameRecord(s, "MODEL");
      writeObject(s, findPattern(source, "Dash", &LINEPATT_class), kCodePattern);
      for (DLIST* child : ListRange(source->children)) writeObject(s, child, recordTypeCode(child));
    });
  });
  EXPECT_EQ(load(drawingFileBytes(file, false)), 0);
  EXPECT_NE(findPattern(loaded_, "Dash", &LINEPATT_class), nullptr);
  EXPECT_NE(findByName(loaded_, "after", &MESH3_class), nullptr);
  deleteRecord(source);
}

TEST_F(DrawingTest, HeaderFormsChooseThePlainOrCompressedBody) {
  MODEL* source = sampleModel();
  Bytes body = writeRecordBytes([&](IOstream* s) { writeModelRecord(s, source); });
  struct Case {
    Bytes file;
    int32_t code;
  } cases[] = {
      {drawingFileBytes(body, false), 0},
      {drawingFileBytes(body, true), 0},
      // Versions below 112 hold a sequential body (107 to 111 compressed, below 107 plain), as
      // which a version-112 body reads as a pattern count beyond the file: it ends early.
      {drawingFileBytes(body, false, 107), kStreamShortTransfer},
      {drawingFileBytes(body, false, 106), kStreamIoUnknown},
  };
  for (const Case& c : cases) {
    deleteRecord(loaded_);
    loaded_ = newObjectAs<MODEL>(&MODEL_class);
    EXPECT_EQ(load(c.file), c.code);
  }
  EXPECT_EQ(loadDrawing(nullptr, loaded_), 0);
  EXPECT_EQ(loadDrawing("", loaded_), 0);
  EXPECT_EQ(loadDrawingFromMemory(body.data(), body.size(), nullptr), 0);
  deleteRecord(source);
}

// A model record holding what `children` writes, after the MODEL's class-name record.
Bytes modelFile(const std::function<void(IOstream*)>& children, bool compressed = false) {
  Bytes body = writeRecordBytes([&](IOstream* s) {
    putRecord(s, kTagModel, [&] {
      putClassNameRecord(s, "MODEL");
      children(s);
    });
  });
  return drawingFileBytes(body, compressed);
}

void namedChild(
    IOstream* s, const char* cls, const std::function<void()>& content = [] {}) {
  putRecord(s, kTagNamedChild, [&] {
    putClassNameRecord(s, cls);
    content();
  });
}

TEST_F(DrawingTest, DamagedFilesGiveTheirCodes) {
  Bytes good = modelFile(
      [](IOstream* s) { namedChild(s, "LAYER", [&] { putStringRecord(s, kTagModel, "L"); }); });
  auto patched = [&](std::size_t at, uint8_t value) {
    Bytes b = good;
    b[at] = value;
    return b;
  };
  Bytes notModel = good;
  notModel[12] = 0x05;  // the first record's tag
  Bytes overrunName = modelFile([](IOstream* s) {
    putRecord(s, kTagName, [&] { putVarUInt(s, 40); });  // a string longer than its record
  });
  Bytes childTooLong = modelFile([](IOstream* s) { putRecord(s, 3, [&] { putU32(s, 0); }); });
  childTooLong[childTooLong.size() - 8] = 0x7F;  // the child's length, now past the model record
  Bytes noClassName = modelFile([](IOstream* s) {
    putRecord(s, kTagNamedChild, [&] { putStringRecord(s, kTagName, "no class name first"); });
  });
  Bytes viewInLayer =
      modelFile([](IOstream* s) { namedChild(s, "LAYER", [&] { namedChild(s, "SVIEW"); }); });
  struct Case {
    const char* what;
    Bytes file;
    int32_t code;
  } cases[] = {
      {"identifier not 1", patched(0, 2), kLoadBadData},
      {"version 113", patched(4, 113), kLoadBadData},
      {"compression flag 2", patched(8, 2), kLoadBadData},
      {"first record not 1024", notModel, kLoadNotModelRecord},
      {"string past its record", overrunName, kStreamRecordOverrun},
      {"child longer than its parent", childTooLong, kStreamRecordOverrun},
      {"named child without class name", noClassName, kStreamNoClassName},
      {"saved view outside the model", viewInLayer, kLoadBadData},
      {"empty file", Bytes{}, kStreamIoUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    deleteRecord(loaded_);
    loaded_ = newObjectAs<MODEL>(&MODEL_class);
    EXPECT_EQ(load(c.file), c.code);
  }
}

// Lengths that claim far more than the input holds: the model record, its name record and the
// name's own length all claim tens of megabytes in a file of a few dozen bytes. The claims fit
// their records, so the file has ended early (a short read: 1 plain, -1 compressed), and that
// is found before anything is allocated for the string.
TEST_F(DrawingTest, CountsAreBoundedByTheInputNotOnlyByTheirRecord) {
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed);
    Bytes body = writeRecordBytes([](IOstream* s) {
      putVarUInt(s, kTagModel);
      putU32(s, 0x06000000);
      putClassNameRecord(s, "MODEL");
      putVarUInt(s, kTagName);
      putU32(s, 0x05000000);
      putVarUInt(s, 0x04000000);
      putBytes(s, "short", 5);
    });
    const int32_t shortRead = compressed ? kStreamShortTransfer : kStreamIoUnknown;
    EXPECT_EQ(load(drawingFileBytes(body, compressed)), shortRead);
    // The same bound for a file on disk, whose size the stream takes from the file system.
    std::string path = ::testing::TempDir() + "scenora_claims_too_much.kdf";
    ASSERT_EQ(writeFileBytes(path.c_str(), drawingFileBytes(body, compressed)), 0);
    deleteRecord(loaded_);
    loaded_ = newObjectAs<MODEL>(&MODEL_class);
    EXPECT_EQ(loadDrawing(path.c_str(), loaded_), shortRead);
    std::remove(path.c_str());
  }
}

// Every cut of a file fails, and every other way of breaking it reads or fails cleanly, each
// variant in an allocation of its own size so that any read past the end faults.
TEST_F(DrawingTest, EveryCutOfAFileFailsCleanly) {
  MODEL* source = sampleModel();
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed);
    Bytes file = writeDrawingBytes(source, compressed);
    // The length fields of a compressed body are inside the code stream; those of a plain one
    // are changed one by one.
    std::vector<LengthField> fields =
        compressed ? std::vector<LengthField>{} : drawingLengthFields(file);
    if (!compressed) {
      EXPECT_GT(fields.size(), 20u);
    }
    // A compressed body cut inside its last bytes may still hold every record.
    breakEveryWay(
        file, fields,
        [](const uint8_t* data, std::size_t size) {
          RecordPtr<MODEL> m = newModel();
          return loadDrawingFromMemory(data, size, m.get());
        },
        compressed ? 4 : 0);
  }
  deleteRecord(source);
}

// A drawing cut short at any length has ended early, whatever record the cut falls in: the
// loader reads past the end of the file (1), or of a compressed body (-1), and never takes the
// cut for a damaged record (222, 13). The scene holds every record a drawing holds: curves,
// hatch, text, mesh parts and every kind of pattern.
TEST_F(DrawingTest, ADrawingCutShortAnywhereEndsEarly) {
  RecordPtr<MODEL> scene = fault_scenes::cutShortScene();
  struct Case {
    const char* what;
    Bytes file;
    std::size_t header;  // the bytes read plain before a compressed body
    int32_t code;        // of a cut after the header
    std::size_t whole;   // cuts this close to the end of a compressed body may lose nothing
  } cases[] = {
      {"version 112, plain", writeDrawingBytes(scene.get(), false), 12, kStreamIoUnknown, 0},
      {"version 112, compressed", writeDrawingBytes(scene.get(), true), 12, kStreamShortTransfer,
       4},
      {"version 104, plain", writeLegacyDrawing(scene.get(), 104), 8, kStreamIoUnknown, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(load(c.file), 0);
    int wrong = 0;
    for (std::size_t n = 0; n < c.file.size(); ++n) {
      RecordPtr<MODEL> m = newModel();
      const int32_t code = loadDrawingFromMemory(c.file.data(), n, m.get());
      const int32_t expected = n < c.header ? kStreamIoUnknown : c.code;
      if (code == expected || (code == 0 && n + c.whole >= c.file.size())) continue;
      if (++wrong <= 5) {
        ADD_FAILURE() << "cut at " << n << " of " << c.file.size() << ": "
                      << resultName(kLoadResults, code);
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(DrawingTest, OutOfMemoryAnywhereGivesEightAndLeaksNothing) {
  MODEL* source = sampleModel();
  Bytes file = writeDrawingBytes(source, true);
  deleteRecord(source);
  forEachAllocationFailure(
      [&] {
        RecordPtr<MODEL> m = newModel();
        armAllocationFailure();
        return loadDrawingFromMemory(file.data(), file.size(), m.get());
      },
      kLoadOutOfMemory, kLoadResults);
}

TEST_F(DrawingTest, UnknownClassesAreSkippedAndLaterChildrenRead) {
  Bytes file = modelFile([](IOstream* s) {
    namedChild(s, "NOSUCHCLASS", [&] { putStringRecord(s, kTagName, "lost"); });
    namedChild(s, "IOrecStd");  // a class that is no stored record
    namedChild(s, "MODEL");
    namedChild(s, "LAYER", [&] { putStringRecord(s, kTagModel, "after"); });
  });
  ASSERT_EQ(load(file), 0);
  EXPECT_NE(findByName(loaded_, "after", &LAYER_class), nullptr);
  EXPECT_EQ(findByName(loaded_, "lost", &DBOBJ_class), nullptr);
}

TEST_F(DrawingTest, VersionMarkerNamesEveryFollowingChild) {
  // Tag 5 is TEXT2's type code; after the marker the class comes from the class-name record.
  for (bool marker : {false, true}) {
    SCOPED_TRACE(marker);
    Bytes file = modelFile([&](IOstream* s) {
      if (marker) putRecord(s, kTagVersionMarker, [] {});
      putRecord(s, kCodeText, [&] {
        putClassNameRecord(s, "CAMERA");
        putStringRecord(s, kTagName, "who");
      });
    });
    deleteRecord(loaded_);
    loaded_ = newObjectAs<MODEL>(&MODEL_class);
    ASSERT_EQ(load(file), 0);
    DBOBJ* who = findByName(loaded_, "who", &DBOBJ_class);
    ASSERT_NE(who, nullptr);
    EXPECT_STREQ(who->cls->name, marker ? "CAMERA" : "TEXT2");
  }
}

TEST_F(DrawingTest, LinkingMergesLayersAndReplacesPatternsByName) {
  Bytes file = modelFile([](IOstream* s) {
    // Patterns read their strings as named children from the version marker on.
    putRecord(s, kTagVersionMarker, [] {});
    for (const char* note : {"first", "second"}) {
      namedChild(s, "LAYER", [&] {
        putStringRecord(s, kTagModel, "walls");
        putStringRecord(s, kTagSecond, note);
        namedChild(s, "DBOBJ", [&] {
          putRecord(s, 0, [&] {
            putVarUInt(s, 1);
            putStringRecord(s, kTagName, note);
          });
        });
      });
      namedChild(s, "LINEPATT", [&] {
        putStringRecord(s, kTagModel, "Dash");
        putStringRecord(s, kTagSecond, note);
      });
    }
    namedChild(s, "LINEPATT");                                                  // no name: dropped
    namedChild(s, "MATRPATT", [&] { putStringRecord(s, kTagModel, "bare"); });  // no image: dropped
  });
  ASSERT_EQ(load(file), 0);
  int walls = 0;
  for (DLIST* ch : ListRange(loaded_->children))
    walls += std::string(static_cast<DBOBJ*>(ch)->name) == "walls";
  EXPECT_EQ(walls, 1);
  LAYER* layer = static_cast<LAYER*>(findByName(loaded_, "walls", &LAYER_class));
  ASSERT_NE(layer, nullptr);
  EXPECT_STREQ(layer->second, "second");
  EXPECT_NE(findByName(loaded_, "first", &DBOBJ_class), nullptr);
  EXPECT_NE(findByName(loaded_, "second", &DBOBJ_class), nullptr);
  PATT* dash = findPattern(loaded_, "Dash", &LINEPATT_class);
  ASSERT_NE(dash, nullptr);
  EXPECT_STREQ(dash->second, "second");
  int patterns = 0;
  for (DLIST* p : ListRange(loaded_->patterns)) {
    (void)p;
    ++patterns;
  }
  EXPECT_EQ(patterns, 4);  // the three a new model holds, and "Dash"
}

// Linking goes through the loader's name index: many names, each linked twice, and a layer
// name that a layer below the top already bears (the model refuses it, and the top-level
// layer merges into the deep one, as the whole-tree rule says).
TEST_F(DrawingTest, LinkingByNameHoldsForManyLayersAndPatternsAndForDeepLayers) {
  constexpr int kNames = 400;
  Bytes file = modelFile([](IOstream* s) {
    putRecord(s, kTagVersionMarker, [] {});
    namedChild(s, "CONTAINER", [&] {
      namedChild(s, "LAYER", [&] { putStringRecord(s, kTagModel, "deep"); });
      for (const char* note : {"first", "second"}) {
        namedChild(s, "LAYER", [&] {
          putStringRecord(s, kTagModel, "inner");
          putStringRecord(s, kTagSecond, note);
        });
      }
    });
    for (const char* note : {"first", "second"}) {
      for (int i = 0; i < kNames; ++i) {
        std::string name = "n" + std::to_string(i);
        namedChild(s, "LAYER", [&] {
          putStringRecord(s, kTagModel, name.c_str());
          putStringRecord(s, kTagSecond, note);
        });
        namedChild(s, "LINEPATT", [&] {
          putStringRecord(s, kTagModel, name.c_str());
          putStringRecord(s, kTagSecond, note);
        });
      }
    }
    namedChild(s, "LAYER", [&] {
      putStringRecord(s, kTagModel, "deep");
      putStringRecord(s, kTagSecond, "merged");
    });
  });
  ASSERT_EQ(load(file), 0);
  int layers = 0;
  for (DLIST* ch : ListRange(loaded_->children)) {
    if (!isA(ch, &LAYER_class)) continue;
    ++layers;
    EXPECT_STRNE(static_cast<DBOBJ*>(ch)->name, "deep");
  }
  EXPECT_EQ(layers, kNames + 1);  // and "default"
  int patterns = 0;
  for (DLIST* p : ListRange(loaded_->patterns)) {
    ++patterns;
    if (std::string(static_cast<DBOBJ*>(p)->name).starts_with("n")) {
      EXPECT_STREQ(static_cast<DBOBJ*>(p)->second, "second");
    }
  }
  EXPECT_EQ(patterns, kNames + 3);
  LAYER* n7 = static_cast<LAYER*>(findByName(loaded_, "n7", &LAYER_class));
  ASSERT_NE(n7, nullptr);
  EXPECT_STREQ(n7->second, "second");
  LAYER* deep = static_cast<LAYER*>(findByName(loaded_, "deep", &LAYER_class));
  ASSERT_NE(deep, nullptr);
  EXPECT_STREQ(deep->second, "merged");
  EXPECT_FALSE(isA(deep->owner, &MODEL_class));
  // Layers of one container merge by name within it, too.
  int inner = 0;
  for (DLIST* ch : ListRange(static_cast<CONTAINER*>(deep->owner)->children)) {
    if (std::string(static_cast<DBOBJ*>(ch)->name) != "inner") continue;
    ++inner;
    EXPECT_STREQ(static_cast<DBOBJ*>(ch)->second, "second");
  }
  EXPECT_EQ(inner, 1);
}

// Top-level layers whose name a deep layer bears merge into it without a search of the whole
// tree each: 20,000 of them after 20,000 objects took seconds to a minute that way, and 10,000
// names each borne by two deep layers a second in release.
TEST_F(DrawingTest, LayersShadowedByDeepLayersMergeWithoutSearchingTheTree) {
  // One deep "shadow": it takes the object of every thousandth top-level "shadow".
  auto oneName = [](MODEL* m) {
    LAYER* shadow = static_cast<LAYER*>(findByName(m, "shadow", &LAYER_class));
    ASSERT_NE(shadow, nullptr);
    EXPECT_FALSE(isA(shadow->owner, &MODEL_class));
    int children = 0;
    for (DLIST* ch : ListRange(shadow->children)) children += ch != nullptr;
    EXPECT_EQ(children, 20);
  };
  // Two deep layers of each name: the one in the first container (first in tree order) takes
  // the top-level layer's second string, as the whole-tree search would have chosen.
  auto manyNames = [](MODEL* m) {
    std::vector<int> merged;
    for (DLIST* top : ListRange(m->children)) {
      if (isA(top, &LAYER_class) || !isA(top, &CONTAINER_class)) continue;
      merged.push_back(0);
      for (DLIST* ch : ListRange(static_cast<CONTAINER*>(top)->children))
        merged.back() += std::string(static_cast<DBOBJ*>(ch)->second) == "top";
    }
    EXPECT_EQ(merged, (std::vector<int>{10000, 0}));
  };
  const struct {
    const char* what;
    Bytes file;
    std::function<void(MODEL*)> check;
  } cases[] = {
      {"one name", hostile::shadowedLayersDrawing(20000, 20000), oneName},
      {"many names", hostile::doublyShadowedLayersDrawing(20000, 10000), manyNames},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    deleteRecord(loaded_);
    loaded_ = newObjectAs<MODEL>(&MODEL_class);
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(load(c.file), 0);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // 3 s in the optimised build, scaled like the corpus limits (debug and sanitizer builds).
    EXPECT_LT(seconds, 3.0 * kTimeScale) << "linking is quadratic again";
    c.check(loaded_);
  }
}

// With several deep layers of a name, a top-level layer merges into the first in tree order,
// also when a later branch puts a new one before the one found last time.
TEST_F(DrawingTest, ShadowedLayersMergeIntoTheFirstDeepLayerInTreeOrder) {
  auto layer = [](
                   IOstream* s, const char* name, const char* note,
                   const std::function<void()>& content = [] {}) {
    namedChild(s, "LAYER", [&] {
      putStringRecord(s, kTagModel, name);
      putStringRecord(s, kTagSecond, note);
      content();
    });
  };
  Bytes file = modelFile([&](IOstream* s) {
    layer(s, "early", "");
    namedChild(s, "CONTAINER", [&] { layer(s, "twin", "B"); });
    namedChild(s, "CONTAINER", [&] { layer(s, "twin", "C"); });
    layer(s, "twin", "to B");
    // Merges into "early", which comes before both containers.
    layer(s, "early", "", [&] { namedChild(s, "CONTAINER", [&] { layer(s, "twin", "E"); }); });
    layer(s, "twin", "to E");
  });
  ASSERT_EQ(load(file), 0);
  std::vector<std::string> notes;
  walkTree(
      loaded_,
      [](DBOBJ* r, void* out) {
        if (isA(r, &LAYER_class) && std::string(r->name) == "twin")
          static_cast<std::vector<std::string>*>(out)->push_back(r->second);
        return 0;
      },
      &notes, 0);
  EXPECT_EQ(notes, (std::vector<std::string>{"to E", "to B", "C"}));
}

TEST_F(DrawingTest, LineWidthsAreStoredTimes16384) {
  struct Case {
    float width;
    Bytes stored;
  } cases[] = {{0.5f, {0x80, 0x40}}, {-1.0f, {0x80, 0x80, 0xFF, 0xFF, 0x0F}}, {0.0f, {0x00}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    MESH3* mesh = newObjectAs<MESH3>(&MESH3_class);
    mesh->lineWidth = c.width;
    Bytes common = writeRecordBytes([&](IOstream* s) { writeCommonRecord(s, mesh); });
    // rec 1030 { vu 0 identifier, width, vu 0 colour }
    Bytes expected = {0x86, 0x08, static_cast<uint8_t>(c.stored.size() + 2), 0, 0, 0, 0};
    expected.insert(expected.end(), c.stored.begin(), c.stored.end());
    expected.push_back(0);
    EXPECT_EQ(common, expected);
    mesh->lineWidth = 99;
    MemoryReader reader(common);
    EXPECT_EQ(runTrapped([&] {
                RecordFrame f;
                openRecord(reader.stream, &f);
                readCommonRecord(reader.stream, mesh, f.tag);
                closeRecord(reader.stream);
              }),
              0);
    EXPECT_EQ(mesh->lineWidth, c.width);
    deleteRecord(mesh);
  }
}

TEST_F(DrawingTest, TracksInTheUntypedObjectWrapperAreSkipped) {
  Bytes file = modelFile([](IOstream* s) {
    namedChild(s, "WIRE", [&] {
      putRecord(s, 0, [&] {
        putVarUInt(s, 42);
        putStringRecord(s, kTagName, "w");
      });
      putRecord(s, 0, [&] {
        putF32(s, 2.0);
        putVarUInt(s, 5);
        putRecord(s, kTagMotionTrack, [&] { putU32(s, 123); });
      });
      putRecord(s, 0, [&] { putF32(s, 0.5); });  // the WIRE part: its curve step
    });
  });
  ASSERT_EQ(load(file), 0);
  object* w = static_cast<object*>(findByName(loaded_, "w", &WIRE_class));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->identifier, 42u);
  EXPECT_EQ(w->lineWidth, 2.0f);
  EXPECT_EQ(w->colour, 5u);
  EXPECT_EQ(w->tracks, nullptr);
  EXPECT_EQ(static_cast<WIRE*>(w)->curveStep, 0.5);
}

TEST_F(DrawingTest, DeepNestingIsRefusedNotOverflowed) {
  Bytes file = modelFile([](IOstream* s) {
    std::function<void(int)> nest = [&](int depth) {
      putRecord(s, kCodeContainer, [&] {
        putClassNameRecord(s, "CONTAINER");
        putRecord(s, kCodeContainer, [&] {
          if (depth > 0) nest(depth - 1);
        });
      });
    };
    nest(2000);
  });
  EXPECT_EQ(load(file), kLoadBadData);
}

}  // namespace
