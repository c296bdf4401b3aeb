// Stroke fonts: compact vector fonts of 256 glyphs made of short line segments, held by FONTPATT
// patterns and drawn by texts (TEXT2). A glyph is an array of segments of four signed bytes
// (x0, y0, x1, y1) in design units, y up; the design cell is F1 x F2 units.
//
// Ownership: a font owns its glyph arrays, except the two built-in fonts, whose glyphs are static
// data and which are never freed. Every operation first checks the validity mark and, for
// something that is not a valid font, does nothing and sets the font error state to code 6;
// running out of memory sets code 8. The font data a reader hands to readFont is untrusted.
#pragma once
#include <cstdint>

#include "runtime/result_table.h"

// The validity mark of a live font.
constexpr int32_t kFontMark = 20308;

struct StrokeGlyph {
  const int8_t* segments;  // (last + 1) x 4 bytes; owned unless the font is built in
  int32_t last;            // index of the last segment, -1 for an empty glyph
};

struct StrokeFont {
  int32_t designWidth, designHeight;  // F1, F2
  int32_t advance[256];               // advance widths, design units
  StrokeGlyph glyphs[256];
  int32_t targetWidth, targetHeight;  // output units of one design cell
  int32_t rotationSin, rotationCos;   // times 1024
  int32_t slantY, slantShear;         // the y factor and the x shear, times 1024
  int32_t mark;                       // kFontMark in a valid font, 0 in a freed one
};

// The program-wide result of the last font operation: ok 1, or ok 0 with code 6 (not a valid
// font) or 8 (out of memory).
struct FontErrorState {
  int ok;
  int code;
};
extern FontErrorState fontError;

StrokeFont* newFont();
// Frees a valid font that is not built in and nulls the pointer; leaves anything else alone.
void freeFont(StrokeFont** font);
// A copy with its own glyph arrays; null for a null font or when out of memory.
StrokeFont* copyFont(const StrokeFont* font);

// Reads `bytes` bytes into `buffer`; 0, or a nonzero code that the font reader passes on.
using FontReadFn = int (*)(void* source, void* buffer, uint32_t bytes);
using FontWriteFn = int (*)(void* sink, const void* buffer, uint32_t bytes);
// Builds a font from 4-byte little-endian words: F1, F2, then per character code the last
// segment index c and, when c >= 0, its c + 1 segments, then the 256 advance widths. `available`
// bounds the bytes the source can still give: a glyph claiming more segments than that fails
// with `beyond` (13 unless given; a source bounded by the end of its input gives the code of a
// read past it), and an index below -1 or a design cell that is not positive with 13, before
// anything is allocated. On success the old font behind the pointer is freed and replaced; on
// failure the new font is freed and the read function's code, `beyond`, 8 or 13 (also for a
// null pointer) is returned.
[[nodiscard]] int readFont(StrokeFont** font, void* source, FontReadFn read, uint32_t available,
                           int beyond = kInvalid);
// Writes the same layout; 0, or the write function's code (6 for an invalid font).
[[nodiscard]] int writeFont(const StrokeFont* font, void* sink, FontWriteFn write);
// The number of bytes writeFont gives for a font.
uint32_t fontDataSize(const StrokeFont* font);

void setFontScale(StrokeFont* font, int32_t width, int32_t height);
// x shear = a x 1024 / len and y factor = b x 1024 / len, len the integer root of a^2 + b^2
// (b taken as 1 when both are 0).
void setFontSlant(StrokeFont* font, int32_t a, int32_t b);
// cosine = cos x 1024 / len, sine = sin x 1024 / len; both 0 mean no rotation.
void setFontRotation(StrokeFont* font, int32_t cosPart, int32_t sinPart);

// Receives one segment (second endpoint first) in output units; nonzero stops drawChar.
using SegmentFn = int (*)(void* context, int32_t x1, int32_t y1, int32_t x0, int32_t y0);
// Draws one character at the pen (*x, *y) and advances the pen. Integer arithmetic, division
// truncating toward zero. 0, the callback's nonzero result, or 6 for an invalid font.
int drawChar(void* context, int32_t* x, int32_t* y, StrokeFont* font, uint8_t code,
             SegmentFn segment);

// The two built-in fonts (16 x 24 design cell): Latin letters at their Windows-1252 codes and
// Cyrillic letters at their Windows-1251 codes. Never freed.
StrokeFont* builtinLatinFont();
StrokeFont* builtinCyrillicFont();
bool isBuiltinFont(const StrokeFont* font);

// The default font: chosen at start-up from the user's locale (setlocale(LC_ALL, "")): the
// Cyrillic font when the name begins with "Russian" or "ru", else the Latin one; the locale is
// then set back to "C". It has rotation (100, 0), slant (0, 100) and scale (10, 10). Until the
// choice is made the Latin font is the default.
StrokeFont* defaultFont();
void chooseDefaultFont();
bool defaultFontIsCyrillic();
// The rule on a locale name; null counts as Latin.
bool localeWantsCyrillic(const char* localeName);
