// Writes the seed inputs of the drawing and LZW fuzz targets with the project's own writers:
//   write_fuzz_seeds FUZZ_CORPUS_DIR   (fills FUZZ_CORPUS_DIR/drawing_fuzzer and /lzw_fuzzer)
// and small forms of the hostile drawings (hostile_drawings.h) for the drawing, scene and
// animation targets, the drawings of faults once found (fault_scenes.h), and the scene of
// every sequential version from 102 to 111
// (legacy_scene.h): as the file, and for the compressed versions also with the body plain
// behind the header, the form the drawing fuzzer packs itself.
#include <cstdio>
#include <string>

#include "doc/scenora_doc.h"
#include "drawfile/drawing_loader.h"
#include "drawfile/drawing_writer.h"
#include "drawfile/legacy_writer.h"
#include "drawfile/record_formats.h"
#include "fixtures/fault_scenes.h"
#include "fixtures/hostile_drawings.h"
#include "fixtures/legacy_scene.h"
#include "fixtures/record_builders.h"
#include "model/camera.h"
#include "model/mesh3.h"
#include "model/saved_view.h"
#include "model/stroke_font.h"
#include "model/tree.h"
#include "model/vport.h"
#include "model/wire.h"

namespace {
bool save(const std::string& path, const ByteVector& bytes) {
  return writeFileBytes(path.c_str(), bytes) == 0;
}

DBOBJ* add(CONTAINER* into, ClassRecord* cls, const char* name, uint32_t id) {
  DBOBJ* r = newNamedRecord(name, cls);
  r->identifier = id;
  addChild(into, r);
  return r;
}

MODEL* sample() {
  MODEL* m = newObjectAs<MODEL>(&MODEL_class);
  LAYER* walls = newObjectAs<LAYER>(&LAYER_class);
  must(addLayer(m, walls, "walls"));
  CONTAINER* group = static_cast<CONTAINER*>(add(walls, &CONTAINER_class, "group", 2));
  add(group, &WIRE_class, "wire", 3);
  add(group, &object_class, "plain", 4);
  add(static_cast<CONTAINER*>(static_cast<DBOBJ*>(m->children)), &MESH3_class, "box", 5);
  add(walls, &CAMERA_class, "Camera01", 6);
  add(walls, &VPORT_class, "Viewpoint01", 7);
  addSavedView(m, newObjectAs<SVIEW>(&SVIEW_class));
  return m;
}

// A body with the version marker and named children of every kind the container reader knows.
ByteVector namedBody() {
  return writeRecordBytes([](IOstream* s) {
    putRecord(s, kTagModel, [&] {
      putClassNameRecord(s, "MODEL");
      putStringRecord(s, kTagName, "named");
      putRecord(s, kTagVersionMarker, [] {});
      putRecord(s, kCodeMesh, [&] {
        putClassNameRecord(s, "MESH3");
        putStringRecord(s, kTagName, "m");
      });
      putRecord(s, kTagNamedChild, [&] {
        putClassNameRecord(s, "LINEPATT");
        putStringRecord(s, kTagModel, "Dash");
      });
      putRecord(s, kTagNamedChild, [&] { putClassNameRecord(s, "UNKNOWN"); });
    });
  });
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_fuzz_seeds FUZZ_CORPUS_DIR\n");
    return 2;
  }
  if (InitialiseCore() != 0) return 1;
  std::string dir = argv[1];
  MODEL* m = sample();
  ByteVector body = writeRecordBytes([&](IOstream* s) { writeModelRecord(s, m); });
  MODEL* empty = newObjectAs<MODEL>(&MODEL_class);
  ByteVector emptyBody = writeRecordBytes([&](IOstream* s) { writeModelRecord(s, empty); });
  bool ok =
      save(dir + "/drawing_fuzzer/sample_plain.kdf", drawingFileBytes(body, false)) &&
      save(dir + "/drawing_fuzzer/sample_compressed.kdf", drawingFileBytes(body, true)) &&
      save(dir + "/drawing_fuzzer/empty_plain.kdf", drawingFileBytes(emptyBody, false)) &&
      save(dir + "/drawing_fuzzer/named_children.kdf", drawingFileBytes(namedBody(), false)) &&
      save(dir + "/drawing_fuzzer/version_107.kdf", drawingFileBytes(body, false, 107)) &&
      save(dir + "/lzw_fuzzer/sample_body.lzw", lzwPack(body)) &&
      save(dir + "/lzw_fuzzer/empty.lzw", lzwPack(ByteVector{})) &&
      save(dir + "/lzw_fuzzer/runs.lzw", lzwPack(ByteVector(5000, 'a')));
  // Hostile forms, small enough for a fuzzer's time limit; the grid is the full 4095 x 4095.
  const struct {
    const char* name;
    ByteVector bytes;
  } hostiles[] = {
      {"hostile_shadowed_layers.kdf", hostile::shadowedLayersDrawing(200, 400)},
      {"hostile_longest_path.kdf", hostile::longestPathDrawing()},
      {"hostile_grid_bomb.kdf", hostile::gridBombDrawing(4095)},
      {"hostile_zero_records.kdf", hostile::zeroRecordsDrawing(256 * 1024, true)},
      {"hostile_same_name_patterns.kdf", hostile::sameNamePatternsDrawing(400)},
  };
  for (const char* target : {"drawing_fuzzer", "scene_fuzzer", "animation_fuzzer"}) {
    for (const auto& h : hostiles) ok = ok && save(dir + "/" + target + "/" + h.name, h.bytes);
  }
  // The drawings of faults once found (fault_scenes.h), as the tests write them; a drawing cut
  // short inside a record, plain and compressed.
  const ByteVector cutPlain = writeDrawingBytes(fault_scenes::cutShortScene().get(), false);
  const ByteVector cutPacked = writeDrawingBytes(fault_scenes::cutShortScene().get(), true);
  const struct {
    const char* name;
    ByteVector bytes;
  } faults[] = {
      {"fault_coarse_circle_106.kdf",
       writeLegacyDrawing(fault_scenes::coarseArcScene(kArcFull | kArcCircular).get(), 106)},
      {"fault_coarse_ellipse_111.kdf",
       writeLegacyDrawing(fault_scenes::coarseArcScene(0).get(), 111)},
      {"fault_flat_text_103.kdf", writeLegacyDrawing(fault_scenes::flatTextScene().get(), 103)},
      {"fault_flat_text_104.kdf", writeLegacyDrawing(fault_scenes::flatTextScene().get(), 104)},
      {"fault_unfillable_hatch_104.kdf",
       writeLegacyDrawing(fault_scenes::unfillableHatchScene().get(), 104)},
      {"fault_cut_plain.kdf",
       ByteVector(cutPlain.begin(), cutPlain.begin() + 2 * cutPlain.size() / 3)},
      {"fault_cut_compressed.kdf",
       ByteVector(cutPacked.begin(), cutPacked.begin() + 2 * cutPacked.size() / 3)},
  };
  for (const auto& f : faults) ok = ok && save(dir + "/drawing_fuzzer/" + f.name, f.bytes);
  for (int32_t version = 102; version < kDrawingVersion; ++version) {
    RecordPtr<MODEL> scene = legacy_scene::sceneFor(version);
    // The glyphs of the default font only once: elsewhere they would take most of the bytes.
    if (version != 103) {
      auto* font = static_cast<FONTPATT*>(findPattern(scene.get(), "DEFAULT", &FONTPATT_class));
      freeFont(&font->font);
    }
    LegacyWriter w(version);
    w.body(scene.get());
    const std::string name = dir + "/drawing_fuzzer/legacy_" + std::to_string(version);
    ok = ok && save(name + ".kdf", w.file());
    if (version >= kLegacyCompressed) {
      ByteVector plain = drawingFileBytes(w.bytes(), false, 106);
      plain[4] = uint8_t(version);
      ok = ok && save(name + "_plain_body.kdf", plain);
    }
  }
  deleteRecord(m);
  deleteRecord(empty);
  return ok ? 0 : 1;
}
