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
#include "fixtures/curve_family.h"
#include "model/patterns.h"
#include "model/regenerate.h"
#include "model/stroke_font.h"
#include "model/tree.h"
#include "model/wire.h"
#include "runtime/memory.h"

namespace {

// True only when writeFileBytes reports 0, so the calls in main can be chained with && and the
// first failure ends the writing.
bool save(const std::string& path, const ByteVector& bytes) {
  return writeFileBytes(path.c_str(), bytes) == 0;
}

// Nesting of lambdas is nesting of records: `children` runs after the class name, inside the model
// record, so whatever it puts becomes the model's content. It must leave its own records complete.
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
  // The returned function runs long after this call has ended, so `tag` and `content` are captured
  // by value; a reference to `content` would outlive the temporary passed in by the caller.
  return [=](IOstream* s) {
    putRecord(s, kCodePattern, [&] {
      putClassNameRecord(s, "PATT");
      putStringRecord(s, kTagModel, "h");
      putRecord(s, tag, [&] { content(s); });
    });
  };
}

// Puts one point, (1, 2, 3), as three 32-bit words. It supplies the little real data that follows
// an enormous count.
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
  // The core has to be up before any model object or record is made.
  if (InitialiseCore() != 0) return 1;
  // A path prefix rather than a folder: adding "plain.kdf" gives
  // .../drawing_fuzzer/curves_plain.kdf.
  const std::string dir = std::string(argv[1]) + "/drawing_fuzzer/curves_";
  // release() hands the model over to this function, which must keep it until both bodies are
  // written and then delete it itself.
  MODEL* m = curveFamilyModel(true).release();
  ByteVector body = writeRecordBytes([&](IOstream* s) { writeModelRecord(s, m); });
  // The same model in the later form, put together by hand: an empty version marker, then the
  // patterns, then the children, with patterns and children alike under kTagNamedChild.
  ByteVector v113 = modelBody([&](IOstream* s) {
    putRecord(s, kTagVersionMarker, [] {});
    for (DLIST* p : ListRange(m->patterns)) writeObject(s, p, kTagNamedChild);
    for (DLIST* c : ListRange(m->children)) writeObject(s, c, kTagNamedChild);
  });
  // The largest 32-bit count. Multiplied by an element size it no longer fits 32 bits: times 8 it
  // is 0x7FFFFFFF8, which would be cut to 0xFFFFFFF8.
  constexpr uint32_t kHuge = 0xFFFFFFFFu;
  // One drawing per entry: `child` puts the only content of a MODEL besides its class name, and
  // `name` ends up in the file name, as in curves_hostile_dash_count.kdf.
  struct Hostile {
    const char* name;
    std::function<void(IOstream*)> child;
  } hostile[] = {
      {"dash_count", patternChild(kTagLineContent,
                                  [](IOstream* s) {
                                    putRecord(s, kTagDashes, [&] {
                                      // The count is followed by a single double, so the record
                                      // ends after the first dash.
                                      putVarUInt(s, kHuge);
                                      putF64(s, 1);
                                    });
                                  })},
      {"hatch_line_count", patternChild(kTagHatchContent,
                                        [](IOstream* s) {
                                          // Five doubles and an empty dash list follow the count,
                                          // far less than it claims.
                                          putVarUInt(s, kHuge);
                                          for (int i = 0; i < 5; ++i) putF64(s, 1);
                                          putRecord(s, kTagDashes, [&] { putVarUInt(s, 0); });
                                        })},
      {"glyph_count", patternChild(kTagFontContent,
                                   [](IOstream* s) {
                                     // The record holds just these 16 bytes, while its third word
                                     // is the largest signed 32-bit value.
                                     for (uint32_t w : {16u, 24u, 0x7FFFFFFFu, 0x01020304u})
                                       putU32(s, w);
                                   })},
      {"image_size", patternChild(kTagMaterialContent,
                                  [](IOstream* s) {
                                    // Both sides are 2^32 - 1. Their product, 2^64 - 2^33 + 1,
                                    // still fits an unsigned 64-bit number, but three bytes per
                                    // pixel do not; only one pixel is present.
                                    putVarUInt(s, kHuge);
                                    putVarUInt(s, kHuge);
                                    putRecord(s, kTagRgbPixels, [&] { putBytes(s, "\1\2\3", 3); });
                                  })},
      {"image_indices", patternChild(kTagMaterialContent,
                                     [](IOstream* s) {
                                       // Each side looks modest, yet 0x10000 * 0x10000 is 2^32,
                                       // which becomes exactly 0 in 32-bit arithmetic. Three index
                                       // bytes are present, so a size computed that way would seem
                                       // to fit.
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
           // Format, name and byte count come before the image bytes. The count claims almost 4
           // GiB, but the record stops after the six-byte GIF signature.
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
             // The outer count is the huge one; the first polyline behind it is complete, with its
             // own count of 1 and one point, so data runs out only at the second.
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
               // The reverse of polyline_count: the outer count is a true 1 and the point count
               // inside it is huge, with a single point present.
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
    // These drawings are written uncompressed, so the claimed counts stand in the file as they
    // were put. Once `ok` is false, no further body is built or saved.
    ok =
        ok && save(dir + "hostile_" + h.name + ".kdf", drawingFileBytes(modelBody(h.child), false));
  }
  deleteRecord(m);
  return ok ? 0 : 1;
}
