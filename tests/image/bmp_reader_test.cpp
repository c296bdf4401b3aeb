#include "image/bmp_reader.h"

#include <gtest/gtest.h>

#include "decode_helpers.h"
#include "image/image_result.h"
#include "support/breakage.h"

namespace {
const uint32_t kRed = rgb(255, 0, 0), kGreen = rgb(0, 255, 0), kBlue = rgb(0, 0, 255),
               kWhite = rgb(255, 255, 255), kBlack = rgb(0, 0, 0);

std::vector<uint32_t> sixteenColours() {
  std::vector<uint32_t> p;
  for (uint32_t i = 0; i < 16; ++i) p.push_back(rgb(static_cast<uint8_t>(i * 16), 7, 200));
  return p;
}

TEST(BmpReader, Os2FourBitBitmapDeliversTheSecondStoredRowFirst) {
  BmpLayout s;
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
    BmpLayout s;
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
  BmpLayout s;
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
    BmpLayout s;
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

// The forms other programs write, each decoded as ImageMagick's convert reads the same file.
TEST(BmpReader, HeaderVersionsBitFieldsTopDownRowsAndClippedRunsDecodeAsConvertReadsThem) {
  if (!convertAvailable()) GTEST_SKIP() << "no convert";
  const int32_t w = 5, h = 3;  // odd widths pad every depth's rows
  auto words = [&](uint32_t step, uint32_t top) {
    std::vector<uint32_t> v;
    for (int i = 0; i < w * h; ++i) v.push_back(static_cast<uint32_t>(i) * step % top);
    v.back() = top - 1;
    return v;
  };
  auto layout = [&](int bits, uint32_t compression, uint32_t infoSize, std::vector<uint32_t> masks,
                    std::vector<uint32_t> pixels) {
    BmpLayout s;
    s.width = w;
    s.height = h;
    s.bits = bits;
    s.compression = compression;
    s.infoSize = infoSize;
    s.masks = std::move(masks);
    s.pixels = std::move(pixels);
    return s;
  };
  struct Case {
    const char* what;
    BmpLayout layout;
  };
  std::vector<Case> cases = {
      {"16 bits, 5-5-5", layout(16, 0, 40, {}, words(2221, 0x8000))},
      {"16 bits, 5-6-5 bit fields",
       layout(16, 3, 40, {0xF800, 0x07E0, 0x001F}, words(4099, 0x10000))},
      {"16 bits, 4-4-4-4 in a version 5 header",
       layout(16, 3, 124, {0x0F00, 0x00F0, 0x000F, 0xF000}, words(4099, 0x10000))},
      {"16 bits, 1-5-5-5 in a version 4 header",
       layout(16, 3, 108, {0x7C00, 0x03E0, 0x001F, 0x8000}, words(4099, 0x10000))},
      {"32 bits, 8-8-8 and an unused byte", layout(32, 0, 40, {}, words(0x01030507, 0x1000000))},
      {"32 bits, 8-8-8-8 in a version 5 header",
       layout(32, 3, 124, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, words(0x01030507, 0xFFFFFFFF))},
      {"32 bits, 10-10-10-2 in a version 5 header",
       layout(32, 3, 124, {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}, words(0x01030507, 0xFFFFFFFF))},
      {"32 bits, blue-green-red-alpha masks in a 56-byte header",
       layout(32, 3, 56, {0xFF00, 0xFF0000, 0xFF000000, 0xFF}, words(0x01030507, 0xFFFFFFFF))},
      {"32 bits, bit fields after a 40-byte header",
       layout(32, 3, 40, {0xFF, 0xFF00, 0xFF0000}, words(0x01030507, 0xFFFFFFFF))},
      {"24 bits in a version 4 header", layout(24, 0, 108, {}, words(0x030507, 0x1000000))},
  };
  BmpLayout topDown = layout(8, 0, 40, {}, words(1, 4));
  topDown.palette = {kBlack, kRed, kGreen, kBlue};
  topDown.coloursUsed = 4;
  topDown.topDown = true;
  cases.push_back({"8 bits, top-down rows", topDown});
  BmpLayout topDown32 =
      layout(32, 3, 124, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, words(77777, 0xFFFFFFFF));
  topDown32.topDown = true;
  cases.push_back({"32 bits, top-down rows", topDown32});
  // Runs and literals that go past the row's end into its padding, as convert writes them for
  // widths that are not multiples of 4: cut at the row's end, their bytes still read.
  BmpLayout rle = layout(8, 1, 40, {}, {});
  rle.palette = {kBlack, kRed, kGreen, kBlue};
  rle.coloursUsed = 4;
  rle.data = {8, 1, 0, 0, 0, 7, 2, 3, 1, 2, 3, 1, 2, 0, 0, 0, 2, 3, 5, 2, 0, 1};
  cases.push_back({"8-bit run-length past the row's end", rle});
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(
        decodesLikeConvert(kBmpFormat, bmpFile(c.layout), "bmp" + std::to_string(n++) + ".bmp"));
  }
}

TEST(BmpReader, RefusesWithTwentyTwo) {
  BmpLayout good;
  good.width = 2;
  good.height = 2;
  good.bits = 8;
  good.palette = {kRed, kBlue};
  good.coloursUsed = 2;
  good.pixels = {0, 1, 1, 0};
  struct Case {
    const char* what;
    BmpLayout layout;
  };
  std::vector<Case> cases;
  auto add = [&](const char* what, auto change) {
    BmpLayout s = good;
    change(s);
    cases.push_back({what, s});
  };
  add("8 bits, 4-bit run-length", [](BmpLayout& s) { s.compression = 2, s.data = {0, 1}; });
  add("4 bits, 8-bit run-length", [](BmpLayout& s) {
    s.bits = 4, s.compression = 1, s.data = {0, 1};
  });
  add("1 bit, run-length", [](BmpLayout& s) { s.bits = 1, s.compression = 1, s.data = {0, 1}; });
  add("compression 3", [](BmpLayout& s) { s.compression = 3; });
  add("16 bits, run-length", [](BmpLayout& s) {
    s.bits = 16, s.compression = 1, s.palette.clear(), s.coloursUsed = 0, s.data = {0, 1};
  });
  add("24 bits, bit fields", [](BmpLayout& s) {
    s.bits = 24, s.compression = 3, s.palette.clear(), s.coloursUsed = 0,
    s.masks = {0xFF0000, 0xFF00, 0xFF}, s.pixels = {0, 0, 0, 0};
  });
  add("overlapping masks", [](BmpLayout& s) {
    s.bits = 16, s.compression = 3, s.palette.clear(), s.coloursUsed = 0,
    s.masks = {0xF800, 0x0FE0, 0x001F};
  });
  add("a mask of two runs of bits", [](BmpLayout& s) {
    s.bits = 32, s.compression = 3, s.palette.clear(), s.coloursUsed = 0,
    s.masks = {0xFF00FF, 0xFF00, 0};
  });
  add("run-length with a negative height", [](BmpLayout& s) {
    s.compression = 1, s.topDown = true, s.data = {0, 1};
  });
  add("two planes", [](BmpLayout& s) { s.planes = 2; });
  add("colours used above 2^bits", [](BmpLayout& s) { s.bits = 1, s.coloursUsed = 3; });
  add("width 0", [](BmpLayout& s) { s.width = 0, s.pixels.clear(); });
  add("negative height", [](BmpLayout& s) { s.height = -2, s.pixels.clear(), s.data = {0}; });
  add("width 32768", [](BmpLayout& s) { s.width = 32768, s.height = 1, s.data = {0}; });
  // 2^(planes x bits) would be 2^32 before the plane count is looked at.
  add("OS/2, 8 planes of 4 bits",
      [](BmpLayout& s) { s.os2 = true, s.planes = 8, s.bits = 4, s.palette.clear(); });
  add("OS/2, 16 planes of 8 bits",
      [](BmpLayout& s) { s.os2 = true, s.planes = 16, s.bits = 8, s.palette.clear(); });
  // Run-length data that would write outside the image, or ends before the end of bitmap.
  auto rle = [](const Bytes& data) {
    return [data](BmpLayout& s) { s.compression = 1, s.data = data; };
  };
  add("run below the last row", rle({0, 0, 0, 0, 2, 1, 0, 1}));
  add("delta past the right edge", rle({0, 2, 3, 0, 0, 1}));
  add("delta past the top", rle({0, 2, 0, 3, 0, 1}));
  add("write above the top row", rle({0, 0, 0, 0, 2, 1, 0, 1}));
  add("no end of bitmap", rle({2, 1, 0, 0}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode(kBmpFormat, bmpFile(c.layout)).result, kImageBadFile);
  }
  Bytes other = bmpFile(good);
  other[1] = 'A';
  EXPECT_EQ(decode(kBmpFormat, other).result, kImageBadFile);
  Bytes odd = bmpFile(good);
  odd[14] = 44;  // an information header of none of the known sizes
  EXPECT_EQ(decode(kBmpFormat, odd).result, kImageBadFile);
}

TEST(BmpReader, ShortDataCannotAskForALargeBuffer) {
  // A 24-bit header claiming 30000 x 30000 pixels over a few bytes, and run-length data of a
  // single end-of-bitmap for as many pixels: both refused before any pixel buffer is made.
  BmpLayout s;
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
  BmpLayout s;
  s.width = 3;
  s.height = 2;
  s.bits = 8;
  s.compression = 1;
  s.palette = {kRed, kGreen};
  s.coloursUsed = 2;
  s.data = {3, 1, 0, 0, 0, 3, 1, 0, 1, 0, 0, 1};
  // And a top-down 32-bit picture with its masks in a version 5 header.
  BmpLayout v5;
  v5.width = 3;
  v5.height = 2;
  v5.bits = 32;
  v5.compression = 3;
  v5.infoSize = 124;
  v5.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  v5.topDown = true;
  v5.pixels = {1, 2, 3, 4, 5, 6};
  for (const Bytes& file : {bmpFile(s), bmpFile(v5)}) {
    ASSERT_EQ(decode(kBmpFormat, file).result, 0);
    for (std::size_t n = 0; n < file.size(); ++n) {
      SCOPED_TRACE(n);
      EXPECT_EQ(decode(kBmpFormat, Bytes(file.begin(), file.begin() + n)).result, kImageBadFile);
    }
    // And broken every way, each in an allocation that ends where its bytes do: the file's
    // size and the pixels' offset, the header's size, the image's size and the colour count.
    const std::vector<LengthField> fields = {{2, 4, file.size()},
                                             {10, 4, file.size()},
                                             {14, 4, file.size()},
                                             {34, 4, file.size()},
                                             {46, 4, file.size()}};
    breakEveryWay(file, fields, [](const uint8_t* data, std::size_t size) {
      return decodeResult(kBmpFormat, data, size);
    });
  }
}
}  // namespace
