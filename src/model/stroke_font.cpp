#include "model/stroke_font.h"

#include <clocale>
#include <cstring>

#include "math/vector.h"
#include "model/builtin_fonts.h"
#include "runtime/memory.h"

FontErrorState fontError = {1, 0};

namespace {

constexpr int kFontInvalid = 6;
constexpr int kFontNoMemory = 8;
constexpr int kFontBadData = 13;

bool valid(const StrokeFont* font) {
  if (font != nullptr && font->mark == kFontMark) return true;
  fontError = {0, kFontInvalid};
  return false;
}
void succeed() { fontError = {1, 0}; }

// The arithmetic of drawChar is 32-bit; products are formed in 64 bits and every result is held
// to the 32-bit range, so that a hostile font or size cannot overflow.
int32_t held(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}
// The product is formed before the division, so only the final quotient is truncated: 5 x 10 / 16
// gives 3, where 5 / 16 first would give 0.
int32_t mulDiv(int64_t a, int64_t b, int64_t c) { return held(a * b / c); }

// The integer length of (a, b); parts beyond 2^30 are halved first so that the squares fit.
long integerLength(int64_t a, int64_t b) {
  while (a > (1 << 30) || a < -(1 << 30) || b > (1 << 30) || b < -(1 << 30)) {
    a /= 2;
    b /= 2;
  }
  return IntegerSqrt(long(a * a + b * b));
}

void freeGlyphs(StrokeFont* font) {
  for (StrokeGlyph& g : font->glyphs) {
    rtFree(const_cast<int8_t*>(g.segments));
    g = {nullptr, -1};
  }
}

StrokeFont latinFont, cyrillicFont;

// The mark doubles as the sign that the tables were already taken over, so later calls return the
// same font with any scale, slant or rotation set since.
StrokeFont* builtin(StrokeFont& font, const BuiltinFontTables& tables) {
  if (font.mark != kFontMark) {
    font.designWidth = font.targetWidth = tables.designWidth;
    font.designHeight = font.targetHeight = tables.designHeight;
    for (int c = 0; c < 256; ++c) {
      font.advance[c] = tables.advance[c];
      // first counts segments, not bytes: a glyph whose first is 10 starts 40 bytes into the
      // shared array. Nothing is copied, so such a font must not reach freeGlyphs.
      font.glyphs[c] = {tables.last[c] >= 0 ? tables.segments + 4 * tables.first[c] : nullptr,
                        tables.last[c]};
    }
    font.rotationSin = 0;
    font.rotationCos = 1024;
    font.slantShear = 0;
    font.slantY = 1024;
    font.mark = kFontMark;
  }
  return &font;
}

StrokeFont* chosenDefault = nullptr;
bool cyrillicDefault = false;

void putWord(uint8_t* out, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(u >> (8 * i));
}
int32_t wordOf(const uint8_t* in) {
  return static_cast<int32_t>(uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 |
                              uint32_t(in[3]) << 24);
}

// The reading side of readFont: words from the source, with the bytes it can still give.
struct WordReader {
  void* source;
  FontReadFn read;
  uint64_t available;
  int beyond;  // the code of a claim past `available`
  int code = 0;
  bool word(int32_t* out) {
    uint8_t bytes[4];
    if (!take(bytes, 4)) return false;
    *out = wordOf(bytes);
    return true;
  }
  bool take(void* buffer, uint32_t n) {
    code = read(source, buffer, n);
    if (code != 0) return false;
    available = available >= n ? available - n : 0;
    return true;
  }
};

int readInto(StrokeFont* font, WordReader& in) {
  if (!in.word(&font->designWidth) || !in.word(&font->designHeight)) return in.code;
  if (font->designWidth <= 0 || font->designHeight <= 0) return kFontBadData;
  font->targetWidth = font->designWidth;
  font->targetHeight = font->designHeight;
  for (StrokeGlyph& g : font->glyphs) {
    int32_t last = 0;
    if (!in.word(&last)) return in.code;
    if (last < -1) return kFontBadData;
    if (last == -1) continue;
    const uint64_t bytes = (uint64_t(last) + 1) * 4;
    if (bytes > in.available) return in.beyond;
    int8_t* segments = static_cast<int8_t*>(rtAlloc(bytes));
    if (segments == nullptr) return kFontNoMemory;
    g = {segments, last};
    if (!in.take(segments, static_cast<uint32_t>(bytes))) return in.code;
  }
  for (int32_t& w : font->advance) {
    if (!in.word(&w)) return in.code;
  }
  return 0;
}

}  // namespace

StrokeFont* newFont() {
  StrokeFont* font = static_cast<StrokeFont*>(rtAlloc(sizeof(StrokeFont)));
  if (font == nullptr) {
    fontError = {0, kFontNoMemory};
    return nullptr;
  }
  // The fields not assigned here, among them rotationSin, slantShear and the advances, count on
  // rtAlloc giving zeroed memory.
  font->mark = kFontMark;
  for (StrokeGlyph& g : font->glyphs) g = {nullptr, -1};
  font->designWidth = font->designHeight = 1;
  font->targetWidth = font->targetHeight = 1;
  font->rotationCos = 1024;
  font->slantY = 1024;
  succeed();
  return font;
}

void freeFont(StrokeFont** font) {
  if (font == nullptr || *font == nullptr || !valid(*font)) return;
  succeed();
  if (isBuiltinFont(*font)) return;
  freeGlyphs(*font);
  (*font)->mark = 0;
  rtFree(*font);
  *font = nullptr;
}

StrokeFont* copyFont(const StrokeFont* font) {
  if (font == nullptr || !valid(font)) return nullptr;
  StrokeFont* copy = static_cast<StrokeFont*>(rtAlloc(sizeof(StrokeFont)));
  if (copy == nullptr) {
    fontError = {0, kFontNoMemory};
    return nullptr;
  }
  *copy = *font;
  // The structure copy also took over the source's glyph pointers. They are cleared before the
  // first allocation, so that freeGlyphs after a failure frees only arrays made for this copy.
  for (StrokeGlyph& g : copy->glyphs) g.segments = nullptr;
  for (int c = 0; c < 256; ++c) {
    const StrokeGlyph& g = font->glyphs[c];
    if (g.last < 0 || g.segments == nullptr) {
      copy->glyphs[c] = {nullptr, -1};
      continue;
    }
    const std::size_t bytes = (std::size_t(g.last) + 1) * 4;
    int8_t* segments = static_cast<int8_t*>(rtAlloc(bytes));
    if (segments == nullptr) {
      freeGlyphs(copy);
      rtFree(copy);
      fontError = {0, kFontNoMemory};
      return nullptr;
    }
    std::memcpy(segments, g.segments, bytes);
    copy->glyphs[c].segments = segments;
  }
  succeed();
  return copy;
}

int readFont(StrokeFont** font, void* source, FontReadFn read, uint32_t available, int beyond) {
  if (font == nullptr || read == nullptr) return kFontBadData;
  StrokeFont* made = newFont();
  if (made == nullptr) return kFontNoMemory;
  WordReader in{source, read, available, beyond};
  int r = readInto(made, in);
  if (r != 0) {
    freeFont(&made);
    fontError = {0, r};
    return r;
  }
  if (*font != nullptr) freeFont(font);
  *font = made;
  succeed();
  return 0;
}

uint32_t fontDataSize(const StrokeFont* font) {
  // Two design sizes, 256 last indices and 256 advances make 514 words, or 2056 bytes for an empty
  // font. A segment is one more word, so a glyph with last 2 adds 12 bytes.
  uint64_t words = 2 + 256 + 256;
  for (const StrokeGlyph& g : font->glyphs) words += g.last >= 0 ? uint64_t(g.last) + 1 : 0;
  return words * 4 <= UINT32_MAX ? static_cast<uint32_t>(words * 4) : UINT32_MAX;
}

int writeFont(const StrokeFont* font, void* sink, FontWriteFn write) {
  if (!valid(font)) return kFontInvalid;
  uint8_t word[4];
  auto put = [&](int32_t v) {
    putWord(word, v);
    return write(sink, word, 4);
  };
  // The first nonzero result stays in r and makes the remaining writes do nothing; it is returned
  // without being recorded in fontError.
  int r = put(font->designWidth);
  if (r == 0) r = put(font->designHeight);
  for (const StrokeGlyph& g : font->glyphs) {
    const int32_t last = g.segments != nullptr ? g.last : -1;
    if (r == 0) r = put(last);
    if (r == 0 && last >= 0) r = write(sink, g.segments, (uint32_t(last) + 1) * 4);
  }
  for (int32_t w : font->advance) {
    if (r == 0) r = put(w);
  }
  if (r == 0) succeed();
  return r;
}

void setFontScale(StrokeFont* font, int32_t width, int32_t height) {
  if (!valid(font)) return;
  font->targetWidth = width;
  font->targetHeight = height;
  succeed();
}

void setFontSlant(StrokeFont* font, int32_t a, int32_t b) {
  if (!valid(font)) return;
  // Avoids a length of 0 as divisor. For (3, 4) the length is 5, giving shear 614 and y factor
  // 819; (0, 100) gives 0 and 1024, upright.
  if (a == 0 && b == 0) b = 1;
  const long len = integerLength(a, b);
  font->slantShear = mulDiv(a, 1024, len);
  font->slantY = mulDiv(b, 1024, len);
  succeed();
}

void setFontRotation(StrokeFont* font, int32_t cosPart, int32_t sinPart) {
  if (!valid(font)) return;
  // (0, 0) has no direction and would divide by 0. (0, 5) gives cosine 0 and sine 1024, a quarter
  // turn anticlockwise with y up.
  if (cosPart == 0 && sinPart == 0) {
    font->rotationCos = 1024;
    font->rotationSin = 0;
  } else {
    const long len = integerLength(cosPart, sinPart);
    font->rotationCos = mulDiv(cosPart, 1024, len);
    font->rotationSin = mulDiv(sinPart, 1024, len);
  }
  succeed();
}

int drawChar(void* context, int32_t* x, int32_t* y, StrokeFont* font, uint8_t code,
             SegmentFn segment) {
  if (!valid(font)) return kFontInvalid;
  if (font->designWidth <= 0 || font->designHeight <= 0) {
    fontError = {0, kFontInvalid};
    return kFontInvalid;
  }
  const int64_t cosR = font->rotationCos, sinR = font->rotationSin;
  auto rotateX = [&](int64_t px, int64_t py) { return held(cosR * px / 1024 - sinR * py / 1024); };
  auto rotateY = [&](int64_t px, int64_t py) { return held(cosR * py / 1024 + sinR * px / 1024); };
  const int32_t advance = mulDiv(font->advance[code], font->targetWidth, font->designWidth);
  // The advance is turned with the text but not slanted, so the pen follows the rotated baseline.
  const int32_t dx = rotateX(advance, 0), dy = rotateY(advance, 0);
  const StrokeGlyph& g = font->glyphs[code];
  for (int32_t i = 0; g.segments != nullptr && i <= g.last; ++i) {
    const int8_t* s = g.segments + 4 * i;
    int32_t ends[2][2];
    for (int e = 0; e < 2; ++e) {
      int32_t X = mulDiv(s[2 * e], font->targetWidth, font->designWidth);
      int32_t Y = mulDiv(s[2 * e + 1], font->targetHeight, font->designHeight);
      // The shear uses Y before the slant factor shortens it, so this line and the next cannot
      // change places.
      X = held(int64_t(X) + int64_t(Y) * font->slantShear / 1024);
      Y = held(int64_t(Y) * font->slantY / 1024);
      ends[e][0] = held(int64_t(rotateX(X, Y)) + *x);
      ends[e][1] = held(int64_t(rotateY(X, Y)) + *y);
    }
    int r = segment(context, ends[1][0], ends[1][1], ends[0][0], ends[0][1]);
    // Stopping leaves the pen where it was, though earlier segments have already been delivered.
    if (r != 0) return r;
  }
  *x = held(int64_t(*x) + dx);
  *y = held(int64_t(*y) + dy);
  succeed();
  return 0;
}

StrokeFont* builtinLatinFont() { return builtin(latinFont, kLatinFontTables); }
StrokeFont* builtinCyrillicFont() { return builtin(cyrillicFont, kCyrillicFontTables); }
// Told apart by address, so a copyFont copy of a built-in font is an ordinary font that can be
// freed.
bool isBuiltinFont(const StrokeFont* font) { return font == &latinFont || font == &cyrillicFont; }

bool localeWantsCyrillic(const char* localeName) {
  return localeName &&
         (std::strncmp(localeName, "Russian", 7) == 0 || std::strncmp(localeName, "ru", 2) == 0);
}

void chooseDefaultFont() {
  // The name is examined at once because the next setlocale call may overwrite the returned
  // string.
  cyrillicDefault = localeWantsCyrillic(std::setlocale(LC_ALL, ""));
  std::setlocale(LC_ALL, "C");
  chosenDefault = nullptr;
}

bool defaultFontIsCyrillic() { return cyrillicDefault; }

StrokeFont* defaultFont() {
  if (chosenDefault == nullptr) {
    chosenDefault = cyrillicDefault ? builtinCyrillicFont() : builtinLatinFont();
    // Applied only on picking, so changes made later through the returned pointer last and are
    // seen by every user of this font.
    setFontRotation(chosenDefault, 100, 0);
    setFontSlant(chosenDefault, 0, 100);
    setFontScale(chosenDefault, 10, 10);
  }
  return chosenDefault;
}
