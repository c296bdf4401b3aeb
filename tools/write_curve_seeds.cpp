// Writes drawings with curves, hatches, texts, patterns and materials as seeds of the drawing
// fuzz target, with the project's own writers:
//   write_curve_seeds FUZZ_CORPUS_DIR   (adds FUZZ_CORPUS_DIR/drawing_fuzzer/curves_*.kdf)
// The seeds hold every record of the family in the version-112 form, its patterns in the
// version-113 form, and records whose counts claim 2^32 - 1 elements (dashes, hatch lines,
// glyph segments, image sizes and file bytes, polylines and points), each in an otherwise valid
// drawing. Fonts are kept to a few glyphs so that the seeds stay small.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "doc/scenora_doc.h"
#include "drawfile/curve_records.h"
#include "drawfile/drawing_writer.h"
#include "drawfile/memory_stream.h"
#include "drawfile/pattern_records.h"
#include "drawfile/record_formats.h"
#include "model/patterns.h"
#include "model/regenerate.h"
#include "model/stroke_font.h"
#include "model/tree.h"
#include "model/wire.h"
#include "runtime/memory.h"

namespace {

// Builds one model that holds curves, a hatch, a text and the patterns they refer to, and turns it
// into bytes in two layouts: through the model writer, and by hand with a version marker ahead of
// the patterns and children. A table of small builders then yields bodies in which a count or size
// is far larger than the data behind it. Each body is wrapped by the drawing writer and saved
// under a common path prefix. The core must be initialised before the model is built, and the
// first failed save stops the rest.
bool save(const std::string& path, const ByteVector& bytes) {
  return writeFileBytes(path.c_str(), bytes) == 0;
}

// Walks the list backwards because pushPoint puts each node in front of the head, so the chain
// ends up in the order written. An empty list gives null.
PointNode* points(std::initializer_list<Vec3f> list) {
  PointNode* head = nullptr;
  for (auto it = std::rbegin(list); it != std::rend(list); ++it) {
    float p[3] = {it->x, it->y, it->z};
    pushPoint(&head, p);
  }
  return head;
}

// Returns an array from the runtime heap that the caller puts into a record; the matching count is
// set separately and must agree.
double* values(std::initializer_list<double> v) {
  double* out = static_cast<double*>(rtAllocArray(v.size(), sizeof(double)));
  std::copy(v.begin(), v.end(), out);
  return out;
}

// A font of the built-in glyphs of "A!" only.
StrokeFont* smallFont() {
  // Works on a copy, as the loop frees glyph segments and the built-in font must keep its own.
  StrokeFont* font = copyFont(builtinLatinFont());
  for (int c = 0; c < 256; ++c) {
    if (c == 'A' || c == '!') continue;
    rtFree(const_cast<int8_t*>(font->glyphs[c].segments));
    // The null pointer keeps a later freeFont from releasing the segments a second time.
    font->glyphs[c] = {nullptr, -1};
  }
  return font;
}

template <class T>
T* pattern(MODEL* m, ClassRecord* cls, const char* name) {
  T* p = static_cast<T*>(newNamedRecord(name, cls));
  addPattern(m, p);
  return p;
}

template <class T>
T* add(CONTAINER* into, ClassRecord* cls, const char* name, uint32_t id) {
  T* r = static_cast<T*>(newNamedRecord(name, cls));
  r->identifier = id;
  addChild(into, r);
  return r;
}

// Patterns are made before the records that point at them, and regenerate runs last, once the
// inputs are set.
MODEL* curveModel() {
  MODEL* m = newObjectAs<MODEL>(&MODEL_class);
  FONTPATT* dflt = static_cast<FONTPATT*>(findPattern(m, "DEFAULT", &FONTPATT_class));
  // A new model already has a DEFAULT font pattern; its font is released before the smaller one
  // takes its place.
  freeFont(&dflt->font);
  dflt->font = smallFont();
  LINEPATT* dash = pattern<LINEPATT>(m, &LINEPATT_class, "Dash");
  dash->dashes = values({2, -1, 0.5, -1});
  dash->dashCount = 4;
  HATCHPATT* cross = pattern<HATCHPATT>(m, &HATCHPATT_class, "Cross");
  cross->lines = static_cast<HatchLine*>(rtAllocArray(2, sizeof(HatchLine)));
  cross->lineCount = 2;
  cross->lines[0] = {45, 0.5, 0.25, 0, 1.5, 2, values({1, -0.5})};
  // A line without dashes pairs count 0 with a null array, beside the dashed line above.
  cross->lines[1] = {-45, 0, 0, 0.1, 1.5, 0, nullptr};
  FONTPATT* roman = pattern<FONTPATT>(m, &FONTPATT_class, "Roman");
  roman->font = smallFont();
  MATRPATT* brick = pattern<MATRPATT>(m, &MATRPATT_class, "brick");
  brick->width = 2;
  brick->height = 2;
  // 2 x 2 pixels of three bytes make 12; the values run from 0 to 220 and so fit a byte.
  brick->pixels = static_cast<uint8_t*>(rtAlloc(12));
  for (int i = 0; i < 12; ++i) brick->pixels[i] = uint8_t(i * 20);
  MATRPMMF* photo = pattern<MATRPMMF>(m, &MATRPMMF_class, "photo");
  photo->imageKind = kImageBmp;
  photo->fileName = rtStrdup("photo.bmp");
  photo->bytes = static_cast<uint8_t*>(rtAlloc(2));
  // Just the two letters that open a BMP file, copied without the terminating zero, so byteCount
  // must be 2.
  std::memcpy(photo->bytes, "BM", 2);
  photo->byteCount = 2;

  CONTAINER* layer = static_cast<CONTAINER*>(static_cast<DBOBJ*>(m->children));
  WIRE* wire = add<WIRE>(layer, &WIRE_class, "wire", 1);
  wire->curveStep = 0.25;
  wire->linePattern = dash;
  pushPolyline(&wire->polylines, points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
  // A polyline of a single point, the smallest that holds any data.
  pushPolyline(&wire->polylines, points({{5, 5, 5}}));
  for (int32_t kind : {kXplinePolyline, kXplineSpline, kXplineFilled}) {
    XPLINE* x = add<XPLINE>(layer, &XPLINE_class, "curve", 10 + kind);
    x->kind = kind;
    x->curveStep = 0.5;
    x->linePattern = dash;
    x->controlPoints = points({{0, 0, 0}, {2, 0, 0}, {2, 2, 1}, {0, 2, 0}});
    // Runs after the points are in place and takes the list by address, so it can replace the
    // head.
    if (kind == kXplineFilled) prepareFilledPolygon(&x->controlPoints);
  }
  ELARC* arc = add<ELARC>(layer, &ELARC_class, "arc", 20);
  arc->a = {1, 1, 0};
  arc->b = {3, 1, 0};
  arc->c = {1, 2, 0};
  arc->d1 = 0.5;
  arc->d2 = 2.5;
  arc->curveStep = 0.5;
  HATCH* hatch = add<HATCH>(layer, &HATCH_class, "hatch", 30);
  pushPolyline(&hatch->l1, points({{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}}));
  pushPolyline(&hatch->l2, points({{1, 1, 0}, {2, 1, 0}, {2, 2, 0}}));
  hatch->hatchPattern = cross;
  hatch->h1 = 2;
  TEXT2* text = add<TEXT2>(layer, &TEXT2_class, "text", 40);
  // The new record already has a text of its own, which is freed before the pointer is
  // overwritten. The new text needs just the two glyphs that smallFont keeps.
  rtFree(text->text);
  text->text = rtStrdup("A!A");
  text->font = roman;
  text->reference = {0, 0, 1};
  text->t[0] = 16;
  text->t[1] = 24;
  regenerate(m);
  return m;
}

ByteVector modelBody(const std::function<void(IOstream*)>& children) {
  return writeRecordBytes([&](IOstream* s) {
    putRecord(s, kTagModel, [&] {
      putClassNameRecord(s, "MODEL");
      children(s);
    });
  });
}

// One pattern child of tag 10 named "h" holding `content` under its content tag.
std::function<void(IOstream*)> patternChild(uint32_t tag,
                                            const std::function<void(IOstream*)>& content) {
  // Captures by value because the builder runs after patternChild has returned. The inner lambdas
  // may capture by reference, as they run while the record is being written.
  return [=](IOstream* s) {
    putRecord(s, kCodePattern, [&] {
      putClassNameRecord(s, "PATT");
      putStringRecord(s, kTagModel, "h");
      putRecord(s, tag, [&] { content(s); });
    });
  };
}

void point(IOstream* s) {
  const float p[3] = {1, 2, 3};
  putU32Array(s, p, 3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_curve_seeds FUZZ_CORPUS_DIR\n");
    return 2;
  }
  if (initialiseCore() != 0) return 1;
  const std::string dir = std::string(argv[1]) + "/drawing_fuzzer/curves_";
  MODEL* m = curveModel();
  ByteVector body = writeRecordBytes([&](IOstream* s) { writeModelRecord(s, m); });
  ByteVector v113 = modelBody([&](IOstream* s) {
    // The marker comes first, then the patterns ahead of the children that refer to them.
    putRecord(s, kTagVersionMarker, [] {});
    for (DLIST* p : ListRange(m->patterns)) writeObject(s, p, kTagNamedChild);
    for (DLIST* c : ListRange(m->children)) writeObject(s, c, kTagNamedChild);
  });
  constexpr uint32_t kHuge = 0xFFFFFFFFu;
  struct Hostile {
    const char* name;
    std::function<void(IOstream*)> child;
  } hostile[] = {
      {"dash_count", patternChild(kTagLineContent,
                                  [](IOstream* s) {
                                    putRecord(s, kTagDashes, [&] {
                                      // Claims 4,294,967,295 dashes but supplies one 8-byte value.
                                      putVarUInt(s, kHuge);
                                      putF64(s, 1);
                                    });
                                  })},
      {"hatch_line_count", patternChild(kTagHatchContent,
                                        [](IOstream* s) {
                                          putVarUInt(s, kHuge);
                                          // The first hatch line is complete, with an empty dash
                                          // list, so the data runs out at the second.
                                          for (int i = 0; i < 5; ++i) putF64(s, 1);
                                          putRecord(s, kTagDashes, [&] { putVarUInt(s, 0); });
                                        })},
      {"glyph_count", patternChild(kTagFontContent,
                                   [](IOstream* s) {
                                     // The third word is 2^31 - 1, the largest positive signed
                                     // 32-bit value; kHuge would read as -1 there.
                                     for (uint32_t w : {16u, 24u, 0x7FFFFFFFu, 0x01020304u})
                                       putU32(s, w);
                                   })},
      {"image_size", patternChild(kTagMaterialContent,
                                  [](IOstream* s) {
                                    // Width and height are both huge: their product still fits 64
                                    // bits, but three bytes per pixel overflow them.
                                    putVarUInt(s, kHuge);
                                    putVarUInt(s, kHuge);
                                    putRecord(s, kTagRgbPixels, [&] { putBytes(s, "\1\2\3", 3); });
                                  })},
      {"image_indices", patternChild(kTagMaterialContent,
                                     [](IOstream* s) {
                                       // 65,536 x 65,536 is 2^32, which wraps to 0 in 32 bits,
                                       // while three index bytes follow.
                                       putVarUInt(s, 0x10000u);
                                       putVarUInt(s, 0x10000u);
                                       putRecord(s, kTagIndexPixels,
                                                 [&] { putBytes(s, "\1\2\3", 3); });
                                     })},
      {"file_bytes",
       [](IOstream* s) {
         putRecord(s, kTagNamedChild, [&] {
           putClassNameRecord(s, "MATRPMMF");
           putRecord(s, 0, [&] { putVarUInt(s, 1); });
           putRecord(s, kTagImageFile, [&] {
             putVarUInt(s, kImageGif);
             putString(s, "a.gif");
             putVarUInt(s, kHuge);
             putBytes(s, "GIF89a", 6);
           });
         });
       }},
      {"polyline_count",
       [](IOstream* s) {
         putRecord(s, kXplinePolyline, [&] {
           putClassNameRecord(s, "XPLINE");
           putRecord(s, kTagWireData, [&] {
             // The count of polylines is huge, while the first polyline is a complete one of one
             // point.
             putVarUInt(s, kHuge);
             putVarUInt(s, 1);
             point(s);
           });
         });
       }},
      {"point_count",
       [](IOstream* s) {
         putRecord(s, kCodeHatch, [&] {
           putClassNameRecord(s, "HATCH");
           putRecord(s, kTagHatchRecord, [&] {
             putF64(s, 1);
             putF64(s, 0);
             putRecord(s, 1, [&] {
               // The reverse of the case above: one polyline, whose point count is huge.
               putVarUInt(s, 1);
               putVarUInt(s, kHuge);
               point(s);
             });
           });
         });
       }},
  };
  bool ok = save(dir + "plain.kdf", drawingFileBytes(body, false)) &&
            save(dir + "compressed.kdf", drawingFileBytes(body, true)) &&
            save(dir + "version_113.kdf", drawingFileBytes(v113, false));
  for (const Hostile& h : hostile) {
    ok =
        ok && save(dir + "hostile_" + h.name + ".kdf", drawingFileBytes(modelBody(h.child), false));
  }
  deleteRecord(m);
  return ok ? 0 : 1;
}
