// Record formats of patterns and materials (LINEPATT, HATCHPATT, FONTPATT, MATRPATT, MATRPMMF).
//
// Content records, the same in both forms:
//   LINEPATT   rec 0 { rec 2052 { vu n, n f64 } }
//   HATCHPATT  rec 1 { vu n, n x { f64 angle, x, y, along, across, rec 2052 { dashes } } }
//   FONTPATT   rec 2 { font data: 4-byte words, see model/stroke_font.h readFont }
//   MATRPATT   rec 3 { vu width, vu height, rec 24 { width x height x 3 RGB bytes } } as written;
//              rec 8 { width x height palette indices } with rec 1024 { 768-byte palette } is
//              accepted when reading
//   MATRPMMF   (no type code: a named child with the untyped base part) rec 0 { vu image kind,
//              str file name, vu n, n bytes of the image file }
// A version-112 drawing stores a pattern as a child of the MODEL with tag 10:
//   rec 10 { rec 127 { class name } (ignored), rec 1024 { name }, rec 1032, rec 1034, content }
// whose content tag chooses the class; at version 113 (after the marker record) a pattern is a
// named child read by its class's read method: the typed base part, then its content record.
// The writer writes the version-112 child form; a font pattern without a font has no content to
// store and is not written.
//
// Input is untrusted: counts of dashes, hatch lines, glyph segments and image bytes are checked
// against the bytes left in their record before anything is allocated (222, or 13 inside font
// data), image sizes are multiplied in 64 bits and must match their record's length (13), and
// a content record of the wrong inner tag fails with 13. Failures unwind as StreamFailure; what
// was read belongs to the pattern being read (a pattern made by readPatternChild is destroyed
// before the failure passes on).
#pragma once
#include <cstdint>

#include "drawfile/record_stream.h"

struct DBOBJ;

enum PatternTag : uint32_t {
  kTagLineContent = 0,
  kTagHatchContent = 1,
  kTagFontContent = 2,
  kTagMaterialContent = 3,
  kTagDashes = 2052,
  kTagIndexPixels = 8,  // inside rec 3
  kTagRgbPixels = 24,
  kTagPalette = 1024,
  kTagImageFile = 0,  // the MATRPMMF part
};

// A version-112 pattern child (tag 10, its record open): the new pattern, named, owned by the
// caller. 13 when the record is empty or holds no content record.
DBOBJ* readPatternChild(IOstream* stream);

// Stores the read and write methods of the pattern classes and the pattern-child hooks. Called
// by installRecordFormats.
void installPatternRecordFormats();
