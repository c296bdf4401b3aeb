// Draws every glyph of the two built-in stroke fonts through TEXT2 generation into one picture,
// so that a person can look at them: the Latin font (Windows-1252 codes) above, the Cyrillic
// font (Windows-1251 codes) below, 16 codes a row, code 0 at the top left of each block.
//   font_sheet OUT.png
// Fails when a glyph of either font generates no strokes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "fixtures/record_builders.h"
#include "image/png_writer.h"
#include "model/class_registration.h"
#include "model/patterns.h"
#include "model/regenerate.h"
#include "model/stroke_font.h"
#include "model/tree.h"
#include "model/wire.h"
#include "runtime/memory.h"

namespace {

constexpr int kPixelsPerUnit = 3;
constexpr int kCellW = 20 * kPixelsPerUnit, kCellH = 34 * kPixelsPerUnit;
constexpr int kBlockH = 16 * kCellH, kGap = 2 * kPixelsPerUnit;

void plot(RgbImage& img, int x, int y, uint8_t v) {
  if (x < 0 || y < 0 || x >= img.width || y >= img.height) return;
  uint8_t* p = &img.pixels[(std::size_t(y) * img.width + x) * 3];
  p[0] = p[1] = p[2] = std::min(p[0], v);
}

void line(RgbImage& img, double x0, double y0, double x1, double y1, uint8_t v) {
  int n = int(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
  for (int i = 0; i <= n; ++i) {
    double t = double(i) / n;
    int x = int(std::lround(x0 + (x1 - x0) * t)), y = int(std::lround(y0 + (y1 - y0) * t));
    plot(img, x, y, v);
    plot(img, x + 1, y, v);
  }
}

// Draws one font's 256 codes into the block whose top is at `top`; returns the number of codes
// that have a glyph but drew nothing.
int drawBlock(RgbImage& img, StrokeFont* builtin, int top) {
  FONTPATT* pattern = static_cast<FONTPATT*>(newNamedRecord("sheet", &FONTPATT_class));
  pattern->font = copyFont(builtin);
  int missing = 0;
  for (int code = 1; code < 256; ++code) {
    const int col = code % 16, row = code / 16;
    const int left = col * kCellW, cellTop = top + row * kCellH;
    // The 16 x 24 design cell, in light grey, with the baseline at 4 units.
    const double ox = left + 2 * kPixelsPerUnit, oy = cellTop + 30 * kPixelsPerUnit;
    for (auto [a, b, c, d] : {std::array<double, 4>{0, 0, 16, 0},
                              {16, 0, 16, 24},
                              {16, 24, 0, 24},
                              {0, 24, 0, 0},
                              {0, 4, 16, 4}}) {
      line(img, ox + a * kPixelsPerUnit, oy - b * kPixelsPerUnit, ox + c * kPixelsPerUnit,
           oy - d * kPixelsPerUnit, 220);
    }
    TEXT2* text = static_cast<TEXT2*>(newNamedRecord("glyph", &TEXT2_class));
    char s[2] = {char(code), 0};
    rtFree(text->text);
    text->text = rtStrdup(s);
    text->font = pattern;
    text->t[0] = 16;
    text->t[1] = 24;
    text->reference = {0, 0, 1};
    must(regenerate(text));
    if (builtin->glyphs[code].last >= 0 && text->polylines == nullptr) ++missing;
    for (PolylineNode* p = text->polylines; p != nullptr; p = p->next) {
      for (PointNode* q = p->points; q != nullptr && q->next != nullptr; q = q->next) {
        line(img, ox + q->x * kPixelsPerUnit, oy - q->y * kPixelsPerUnit,
             ox + q->next->x * kPixelsPerUnit, oy - q->next->y * kPixelsPerUnit, 0);
      }
    }
    deleteRecord(text);
  }
  deleteRecord(pattern);
  return missing;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: font_sheet OUT.png\n");
    return 2;
  }
  registerRecordClasses();
  RgbImage img;
  img.width = 16 * kCellW;
  img.height = 2 * kBlockH + kGap;
  img.pixels.assign(std::size_t(img.width) * img.height * 3, 255);
  int missing = drawBlock(img, builtinLatinFont(), 0);
  missing += drawBlock(img, builtinCyrillicFont(), kBlockH + kGap);
  std::string error;
  if (!writePng(argv[1], img, &error)) {
    std::fprintf(stderr, "font_sheet: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %d glyphs without strokes\n", argv[1], missing);
  return missing == 0 ? 0 : 1;
}
