#include "image/bmp_reader.h"

#include <gtest/gtest.h>

#include "decode_helpers.h"
#include "image/image_result.h"

namespace {
const uint32_t kRed = rgb(255, 0, 0), kGreen = rgb(0, 255, 0), kBlue = rgb(0, 0, 255),
               kWhite = rgb(255, 255, 255), kBlack = rgb(0, 0, 0);

std::vector<uint32_t> sixteenColours() {
  std::vector<uint32_t> p;
  for (uint32_t i = 0; i < 16; ++i) p.push_back(rgb(static_cast<uint8_t>(i * 16), 7, 200));
  return p;
}

TEST(BmpReader, Os2FourBitBitmapDeliversTheSecondStoredRowFirst) {
  BmpSpec s;
  s.os2 = true;
  s.width = 3;
  s.height = 2;
  s.bits = 4;
  s.palette = sixteenColours();
  s.pixels = {1, 2, 3, 13, 14, 15};  // top row first; the writer stores it second
  Bytes file = bmpFile(s);
  Decoded d = decode(kBmpFormat, file);
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d.width, 3);
  EXPECT_EQ(d.height, 2);
  std::vector<uint32_t> p = sixteenColours();
  EXPECT_EQ(d.pixels, rgbBytes({p[1], p[2], p[3], p[13], p[14], p[15]}));
}

TEST(BmpReader, EveryDepthDecodesPixelExact) {
  // Width 5 makes every depth pad its stored rows.
  std::vector<uint32_t> palette = {kBlack, kRed, kGreen, kBlue};
  for (int bits : {1, 4, 8, 24}) {
    SCOPED_TRACE(bits);
    BmpSpec s;
    s.width = 5;
    s.height = 3;
    s.bits = bits;
    std::vector<uint32_t> expected;
    for (int i = 0; i < 15; ++i) {
      uint32_t index = bits == 1 ? i % 2 : static_cast<uint32_t>(i % 4);
      s.pixels.push_back(bits == 24 ? rgb(static_cast<uint8_t>(i * 17), 3, 250) : index);
      expected.push_back(bits == 24 ? s.pixels.back() : palette[index]);
    }
    if (bits <= 8) {
      s.palette = palette;
      s.coloursUsed = 4;
      if (bits == 1) s.palette.resize(2), s.coloursUsed = 0;
    }
    Decoded d = decode(kBmpFormat, bmpFile(s));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.pixels, rgbBytes(expected));
  }
}

TEST(BmpReader, PaletteEntriesAreBlueGreenRed) {
  // Entry 1 stored as (blue 0, green 0, red 255, 0) is red; indices past the file's entries
  // are black.
  BmpSpec s;
  s.width = 3;
  s.bits = 8;
  s.palette = {kWhite, kRed};
  s.coloursUsed = 2;
  s.pixels = {1, 0, 9};
  Bytes file = bmpFile(s);
  EXPECT_EQ(file[54 + 4 + 2], 255);  // the red byte of entry 1 comes third
  Decoded d = decode(kBmpFormat, file);
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d.pixels, rgbBytes({kRed, kWhite, kBlack}));
}

// Run-length data of a 5 x 3 image, bottom row first, with every escape.
TEST(BmpReader, RunLengthDataWithEveryEscape) {
  std::vector<uint32_t> palette = {rgb(9, 9, 9), kRed, kGreen, kBlue};
  struct Case {
    int bits;
    uint32_t compression;
    Bytes data;
  } cases[] = {
      // Bottom row: a run of 2 x index 1, an absolute run of 3 (padded to 4 bytes), end of
      // line. The delta (right 1, up 1) skips the middle row; a run of 3 x index 3 on the
      // top row; end of bitmap.
      {8, 1, {2, 1, 0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 1, 1, 3, 3, 0, 1}},
      // The same picture in 4-bit runs: a run alternates the two halves of its byte.
      {4, 2, {2, 0x11, 0, 3, 0x23, 0x10, 0, 0, 0, 2, 1, 1, 3, 0x33, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    BmpSpec s;
    s.width = 5;
    s.height = 3;
    s.bits = c.bits;
    s.compression = c.compression;
    s.palette = palette;
    s.coloursUsed = 4;
    s.data = c.data;
    Decoded d = decode(kBmpFormat, bmpFile(s));
    ASSERT_EQ(d.result, 0);
    const uint32_t o = palette[0];                            // pixels the data skips keep index 0
    EXPECT_EQ(d.pixels, rgbBytes({o, kBlue, kBlue, kBlue, o,  // top
                                  o, o, o, o, o,              // middle
                                  kRed, kRed, kGreen, kBlue, kRed}));
  }
}

TEST(BmpReader, RefusesWithTwentyTwo) {
  BmpSpec good;
  good.width = 2;
  good.height = 2;
  good.bits = 8;
  good.palette = {kRed, kBlue};
  good.coloursUsed = 2;
  good.pixels = {0, 1, 1, 0};
  struct Case {
    const char* what;
    BmpSpec spec;
  };
  std::vector<Case> cases;
  auto add = [&](const char* what, auto change) {
    BmpSpec s = good;
    change(s);
    cases.push_back({what, s});
  };
  add("8 bits, 4-bit run-length", [](BmpSpec& s) { s.compression = 2, s.data = {0, 1}; });
  add("4 bits, 8-bit run-length", [](BmpSpec& s) {
    s.bits = 4, s.compression = 1, s.data = {0, 1};
  });
  add("1 bit, run-length", [](BmpSpec& s) { s.bits = 1, s.compression = 1, s.data = {0, 1}; });
  add("compression 3", [](BmpSpec& s) { s.compression = 3; });
  add("16 bits", [](BmpSpec& s) { s.bits = 16, s.palette.clear(), s.coloursUsed = 0; });
  add("two planes", [](BmpSpec& s) { s.planes = 2; });
  add("colours used above 2^bits", [](BmpSpec& s) { s.bits = 1, s.coloursUsed = 3; });
  add("width 0", [](BmpSpec& s) { s.width = 0, s.pixels.clear(); });
  add("negative height", [](BmpSpec& s) { s.height = -2, s.pixels.clear(), s.data = {0}; });
  add("width 32768", [](BmpSpec& s) { s.width = 32768, s.height = 1, s.data = {0}; });
  // 2^(planes x bits) would be 2^32 before the plane count is looked at.
  add("OS/2, 8 planes of 4 bits",
      [](BmpSpec& s) { s.os2 = true, s.planes = 8, s.bits = 4, s.palette.clear(); });
  add("OS/2, 16 planes of 8 bits",
      [](BmpSpec& s) { s.os2 = true, s.planes = 16, s.bits = 8, s.palette.clear(); });
  // Run-length data that would write outside the image, or ends before the end of bitmap.
  auto rle = [](Bytes data) { return [data](BmpSpec& s) { s.compression = 1, s.data = data; }; };
  add("run past the row", rle({3, 1, 0, 1}));
  add("absolute past the row", rle({0, 3, 1, 1, 1, 0, 0, 1}));
  add("delta past the right edge", rle({0, 2, 3, 0, 0, 1}));
  add("delta past the top", rle({0, 2, 0, 3, 0, 1}));
  add("write above the top row", rle({0, 0, 0, 0, 2, 1, 0, 1}));
  add("no end of bitmap", rle({2, 1, 0, 0}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode(kBmpFormat, bmpFile(c.spec)).result, kImageBadFile);
  }
  Bytes other = bmpFile(good);
  other[1] = 'A';
  EXPECT_EQ(decode(kBmpFormat, other).result, kImageBadFile);
  Bytes v4 = bmpFile(good);
  v4[14] = 108;  // a later Windows header
  EXPECT_EQ(decode(kBmpFormat, v4).result, kImageBadFile);
}

TEST(BmpReader, ShortDataCannotAskForALargeBuffer) {
  // A 24-bit header claiming 30000 x 30000 pixels over a few bytes, and run-length data of a
  // single end-of-bitmap for as many pixels: both refused before any pixel buffer is made.
  BmpSpec s;
  s.width = 30000;
  s.height = 30000;
  s.data = {0, 0, 0, 0};
  EXPECT_EQ(decode(kBmpFormat, bmpFile(s)).result, kImageBadFile);
  s.bits = 8;
  s.compression = 1;
  s.palette = {kRed};
  s.coloursUsed = 1;
  s.data = {0, 1};
  EXPECT_EQ(decode(kBmpFormat, bmpFile(s)).result, kImageBadFile);
  // The same end of bitmap over a small image leaves every pixel at index 0.
  s.width = 40;
  s.height = 30;
  Decoded d = decode(kBmpFormat, bmpFile(s));
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d.pixels, rgbBytes(std::vector<uint32_t>(1200, kRed)));
}

TEST(BmpReader, EveryCutOfAFileIsRefused) {
  BmpSpec s;
  s.width = 3;
  s.height = 2;
  s.bits = 8;
  s.compression = 1;
  s.palette = {kRed, kGreen};
  s.coloursUsed = 2;
  s.data = {3, 1, 0, 0, 0, 3, 1, 0, 1, 0, 0, 1};
  Bytes file = bmpFile(s);
  ASSERT_EQ(decode(kBmpFormat, file).result, 0);
  for (std::size_t n = 0; n < file.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(decode(kBmpFormat, Bytes(file.begin(), file.begin() + n)).result, kImageBadFile);
  }
}
}  // namespace
