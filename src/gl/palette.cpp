/*
 * Works out the colours of a logical palette from the bit layout of a pixel format.
 * FillRgbaPalette splits each index into its red, green and blue fields, looks each field up in a
 * ramp, and then replaces twelve entries if the layout is 3-3-2.
 */
#include "gl/palette.h"

#include <cstring>

namespace {

// Each ramp spreads its steps evenly over 0..255, rounded: step 2 of 7 is 72.9, stored as 73.
const uint8_t kRamp1[2] = {0, 255};
const uint8_t kRamp2[4] = {0, 85, 170, 255};
const uint8_t kRamp3[8] = {0, 36, 73, 109, 146, 182, 219, 255};

struct Override {
  int index;
  uint8_t red, green, blue;
};
// The colours of the system's static palette that replace ramp entries of the 3-3-2 format.
const Override kOverrides332[12] = {
    {3, 128, 0, 0},       {24, 0, 128, 0},      {27, 128, 128, 0},    {64, 0, 0, 128},
    {67, 128, 0, 128},    {91, 128, 128, 128},  {88, 0, 128, 128},    {173, 192, 192, 192},
    {181, 192, 220, 192}, {236, 166, 202, 240}, {247, 255, 251, 240}, {164, 160, 160, 164},
};

}  // namespace

// In the 3-3-2 layout index 171 holds red 3, green 5 and blue 2, which gives 109, 182 and 170.
uint8_t ComponentFromIndex(int index, int bits, int shift) {
  // The index is a palette index (0..255); shifts beyond its width leave nothing.
  const unsigned value = (shift >= 0 && shift < 32) ? static_cast<unsigned>(index) >> shift : 0;
  switch (bits) {
    case 1:
      return kRamp1[value & 1];
    case 2:
      return kRamp2[value & 3];
    case 3:
      return kRamp3[value & 7];
    default:
      return 0;
  }
}

bool FormatNeedsPalette(const PixelFormatDescriptor& format) {
  return (format.flags & kPfdNeedPalette) != 0 || format.pixelType == kPixelTypeColourIndex;
}

bool IsFormat332(const PixelFormatDescriptor& format) {
  return format.colourBits == 8 && format.redBits == 3 && format.redShift == 0 &&
         format.greenBits == 3 && format.greenShift == 3 && format.blueBits == 2 &&
         format.blueShift == 6;
}

void ClearLogicalPalette(LogicalPalette* palette) {
  std::memset(palette, 0, sizeof *palette);
  palette->version = 0x300;
  palette->entryCount = 256;
}

// Only entries are written. The version and entry count come from ClearLogicalPalette, and entries
// from count upwards keep what they held.
void FillRgbaPalette(LogicalPalette* palette, const PixelFormatDescriptor& format) {
  // 2 to the colour bits, capped at the 256 entries (and computed without overflow).
  const int count = format.colourBits >= 8 ? 256 : (1 << format.colourBits);
  for (int i = 0; i < count; ++i) {
    PaletteEntry& e = palette->entries[i];
    e.red = ComponentFromIndex(i, format.redBits, format.redShift);
    e.green = ComponentFromIndex(i, format.greenBits, format.greenShift);
    e.blue = ComponentFromIndex(i, format.blueBits, format.blueShift);
    e.flags = 0;
  }
  // This has to follow the ramp, which would overwrite it: entry 3 goes from red 109 to red 128.
  if (IsFormat332(format)) {
    for (const Override& o : kOverrides332) {
      palette->entries[o.index] = {o.red, o.green, o.blue, 0};
    }
  }
}
