// The colours of the entities' colour indices (object::colour): one palette of 256 packed
// colours (red in bits 0..7, green 8..15, blue 16..23). Indices 16 to 255 are the palette the
// importers match colours to: 16 greys (16 + k has 16k in each component), then a colour cube,
// index 32 + 32 ri + 8 bi + gi with red (0, 42, 85, 127, 170, 212, 255)[ri], blue (0, 85, 170,
// 255)[bi] and green (0, 36, 72, 109, 145, 182, 218, 255)[gi]. Indices 0 to 15 are the sixteen
// basic colours in the order of the PC's colour text modes, except that 0, the pen of records
// that name no colour, is white, so that it shows on the view's dark background.
#pragma once
#include <array>
#include <cstdint>

constexpr uint32_t packColour(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

constexpr std::array<uint32_t, 256> makeColourIndexPalette() {
  std::array<uint32_t, 256> t{};
  constexpr uint32_t kBasic[16][3] = {
      {255, 255, 255}, {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
      {170, 0, 0},     {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
      {85, 85, 85},    {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
      {255, 85, 85},   {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
  for (uint32_t i = 0; i < 16; ++i) t[i] = packColour(kBasic[i][0], kBasic[i][1], kBasic[i][2]);
  for (uint32_t k = 0; k < 16; ++k) t[16 + k] = packColour(16 * k, 16 * k, 16 * k);
  constexpr uint32_t kRed[7] = {0, 42, 85, 127, 170, 212, 255};
  constexpr uint32_t kBlue[4] = {0, 85, 170, 255};
  constexpr uint32_t kGreen[8] = {0, 36, 72, 109, 145, 182, 218, 255};
  for (uint32_t ri = 0; ri < 7; ++ri)
    for (uint32_t bi = 0; bi < 4; ++bi)
      for (uint32_t gi = 0; gi < 8; ++gi)
        t[32 + 32 * ri + 8 * bi + gi] = packColour(kRed[ri], kGreen[gi], kBlue[bi]);
  return t;
}

inline constexpr std::array<uint32_t, 256> kColourIndexPalette = makeColourIndexPalette();

// The packed colour of an index; an index above 255 (a damaged file) is white.
constexpr uint32_t colourOfIndex(uint32_t index) {
  return index < 256 ? kColourIndexPalette[index] : packColour(255, 255, 255);
}
