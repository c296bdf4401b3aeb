// The glyph tables of the two built-in stroke fonts (builtin_fonts.cpp, written by
// tools/make_stroke_fonts.py): per character code the advance width and the range of its
// segments in one shared array of four signed bytes per segment (x0, y0, x1, y1; y up).
#pragma once
#include <cstdint>

struct BuiltinFontTables {
  int32_t designWidth, designHeight;
  int32_t advance[256];
  int32_t first[256];  // index of the glyph's first segment
  int32_t last[256];   // index of its last segment, counted from `first`; -1 for no glyph
  const int8_t* segments;
};

// Latin glyphs at their Windows-1252 codes; Cyrillic glyphs at their Windows-1251 codes (with
// the ASCII half of that code page).
extern const BuiltinFontTables kLatinFontTables;
extern const BuiltinFontTables kCyrillicFontTables;
