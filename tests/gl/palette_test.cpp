// Palette rules: the component ramps, when a palette is needed, and the 3-3-2 overrides.
#include "gl/palette.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// The index is shifted down, cut to the bit count and scaled to 255. For 0x28, a shift of 3 gives
// 5, and 5 * 255 / 7 is 182. Only one to three bits have a ramp; other counts give 0.
TEST(Palette, ComponentFromIndexUsesTheRampOfTheBitCount) {
  struct Case {
    int index, bits, shift, expected;
  };
  const Case cases[] = {
      {0, 1, 0, 0},      {1, 1, 0, 255},    {2, 1, 1, 255},   {3, 2, 0, 255},
      {6, 2, 1, 255},    {1, 2, 0, 85},     {2, 2, 0, 170},   {5, 3, 0, 182},
      {0x28, 3, 3, 182}, {0xC0, 2, 6, 255}, {0x40, 2, 6, 85}, {7, 3, 0, 255},
      {4, 3, 0, 146},    {255, 4, 0, 0},    {255, 0, 0, 0},   {255, 8, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << " " << c.bits << " " << c.shift);
    EXPECT_EQ(ComponentFromIndex(c.index, c.bits, c.shift), c.expected);
  }
}

PixelFormatDescriptor format332() {
  PixelFormatDescriptor f{};
  f.colourBits = 8;
  f.redBits = 3;
  f.redShift = 0;
  f.greenBits = 3;
  f.greenShift = 3;
  f.blueBits = 2;
  f.blueShift = 6;
  f.flags = kPfdNeedPalette;
  return f;
}

// Either sign is enough: the need-palette flag or the colour-index pixel type.
TEST(Palette, OnlyPaletteFormatsNeedOne) {
  PixelFormatDescriptor trueColour{};
  trueColour.colourBits = 24;
  EXPECT_FALSE(FormatNeedsPalette(trueColour));
  EXPECT_TRUE(FormatNeedsPalette(format332()));
  PixelFormatDescriptor index{};
  index.pixelType = kPixelTypeColourIndex;
  EXPECT_TRUE(FormatNeedsPalette(index));
}

TEST(Palette, Ramp332WithTheStaticColours) {
  LogicalPalette p;
  ClearLogicalPalette(&p);
  FillRgbaPalette(&p, format332());
  EXPECT_EQ(p.version, 0x300);
  EXPECT_EQ(p.entryCount, 256);
  auto rgb = [&](int i) {
    return std::array<int, 4>{p.entries[i].red, p.entries[i].green, p.entries[i].blue,
                              p.entries[i].flags};
  };
  EXPECT_EQ(rgb(0), (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_EQ(rgb(255), (std::array<int, 4>{255, 255, 255, 0}));
  EXPECT_EQ(rgb(3), (std::array<int, 4>{128, 0, 0, 0}));
  // 91 is 0x5B, or blue 1, green 3, red 3. The ramp would give it a blue of 85, so the equal 128s
  // come from the overrides.
  EXPECT_EQ(rgb(91), (std::array<int, 4>{128, 128, 128, 0}));
  EXPECT_EQ(rgb(247), (std::array<int, 4>{255, 251, 240, 0}));
  EXPECT_EQ(rgb(164), (std::array<int, 4>{160, 160, 164, 0}));
  // A plain ramp entry: index 0x52 = blue 1, green 2, red 2.
  EXPECT_EQ(rgb(0x52), (std::array<int, 4>{73, 73, 85, 0}));
}

TEST(Palette, SmallFormatFillsOnlyItsEntriesAndGetsNoOverrides) {
  PixelFormatDescriptor f{};
  f.colourBits = 3;
  f.redBits = 1;
  f.greenBits = 1;
  f.greenShift = 1;
  f.blueBits = 1;
  f.blueShift = 2;
  LogicalPalette p;
  // Filling writes only the entries the format can address, so the rest hold black only because of
  // this call.
  ClearLogicalPalette(&p);
  FillRgbaPalette(&p, f);
  // 5 is binary 101: the red and blue bits are set, green is not.
  EXPECT_EQ(p.entries[5].red, 255);
  EXPECT_EQ(p.entries[5].green, 0);
  EXPECT_EQ(p.entries[5].blue, 255);
  EXPECT_EQ(p.entries[7].green, 255);
  EXPECT_EQ(p.entries[8].red, 0);  // beyond 2^3 entries nothing is set
  // With the overrides applied this would be 128.
  EXPECT_EQ(p.entries[91].red, 0);
}

}  // namespace
