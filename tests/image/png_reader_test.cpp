#include "image/png_reader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "decode_helpers.h"
#include "image/image_result.h"
#include "support/breakage.h"

namespace {
// Samples of a width x height picture of `channels` channels of `bits` bits: a ramp that
// reaches the largest value, so that scaling to 8 bits is seen at both ends.
std::vector<uint32_t> ramp(int32_t width, int32_t height, int channels, int bits, int step = 7) {
  const uint32_t top = bits == 16 ? 65535 : (1u << bits) - 1;
  std::vector<uint32_t> v;
  for (int i = 0; i < width * height * channels; ++i) {
    v.push_back(static_cast<uint32_t>(i * step * (bits == 16 ? 997 : 1)) % (top + 1));
  }
  v.back() = top;
  return v;
}

PngLayout layout(int colourType, int bits, int32_t width = 13, int32_t height = 5) {
  PngLayout s;
  s.width = width;
  s.height = height;
  s.colourType = colourType;
  s.bitDepth = bits;
  const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
  s.samples = ramp(width, height, channels, bits);
  if (colourType == 3) {
    for (uint32_t i = 0; i < (1u << bits); ++i) s.palette.push_back(rgb(i * 37, i * 91, 255 - i));
  }
  return s;
}

// Sets `size` big-endian bytes of a file's header chunk (width at 0, height at 4, bit depth at
// 8) and its CRC anew.
Bytes withHeaderWord(Bytes file, std::size_t at, uint32_t value, int size = 4) {
  for (int k = 0; k < size; ++k) {
    file[16 + at + k] = static_cast<uint8_t>(value >> (8 * (size - 1 - k)));
  }
  const uint32_t crc = static_cast<uint32_t>(crc32(0, file.data() + 12, 17));
  for (int k = 0; k < 4; ++k) file[29 + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
  return file;
}

TEST(PngReader, EveryColourTypeAndDepthDecodesAsConvertReadsIt) {
  if (!convertAvailable()) GTEST_SKIP() << "no convert";
  struct Case {
    const char* what;
    PngLayout file;
  };
  std::vector<Case> cases;
  for (int bits : {1, 2, 4, 8, 16}) cases.push_back({"grey", layout(0, bits)});
  for (int bits : {1, 2, 4, 8}) cases.push_back({"palette", layout(3, bits)});
  for (int bits : {8, 16}) {
    cases.push_back({"RGB", layout(2, bits)});
    cases.push_back({"grey and alpha", layout(4, bits)});
    cases.push_back({"RGB and alpha", layout(6, bits)});
  }
  // Transparency chunks: palette entries with their own opacity (fewer than the palette), a
  // transparent grey and a transparent RGB colour (8 and 16 bits).
  PngLayout paletteAlpha = layout(3, 4);
  paletteAlpha.trns = {0, 128, 255, 7};
  cases.push_back({"palette with opacities", paletteAlpha});
  PngLayout greyKey = layout(0, 8);
  greyKey.trns = {0, 14};  // the value of sample 2
  cases.push_back({"grey colour key", greyKey});
  PngLayout rgbKey = layout(2, 16, 4, 2);
  rgbKey.samples = {1, 2, 3, 4, 5, 6, 1, 2, 3, 9, 9, 9, 1, 2, 3, 65535, 0, 65535, 7, 7, 7, 1, 2, 3};
  rgbKey.trns = {0, 1, 0, 2, 0, 3};
  cases.push_back({"16-bit RGB colour key", rgbKey});
  // Interlaced: sizes that leave some of the seven passes empty, and one that fills all.
  for (int32_t side : {1, 3, 9}) {
    PngLayout s = layout(6, 8, side, side + 2);
    s.interlaced = true;
    cases.push_back({"interlaced RGBA", s});
  }
  PngLayout interlacedGrey = layout(0, 2, 11, 10);
  interlacedGrey.interlaced = true;
  cases.push_back({"interlaced 2-bit grey", interlacedGrey});
  PngLayout interlacedRgb = layout(2, 8, 17, 9);
  interlacedRgb.interlaced = true;
  cases.push_back({"interlaced RGB", interlacedRgb});
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.file.bitDepth) + " bits");
    EXPECT_TRUE(
        decodesLikeConvert(kPngFormat, pngFile(c.file), "png" + std::to_string(n++) + ".png"));
  }
}

TEST(PngReader, AlphaIsReportedOnlyWhereTheImageHasIt) {
  struct Case {
    const char* what;
    PngLayout file;
    bool alpha;
  } cases[] = {
      {"RGB", layout(2, 8), false},
      {"16-bit grey", layout(0, 16), false},
      {"palette", layout(3, 8), false},
      {"RGBA", layout(6, 8), true},
      {"grey and alpha", layout(4, 16), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded d = decode(kPngFormat, pngFile(c.file));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(!d.alpha.empty(), c.alpha);
  }
  // A 2 x 1 RGBA picture exactly: RGB apart from the opacities.
  PngLayout two = layout(6, 8, 2, 1);
  two.samples = {10, 20, 30, 0, 40, 50, 60, 200};
  const Decoded d = decode(kPngFormat, pngFile(two));
  EXPECT_EQ(d.pixels, Bytes({10, 20, 30, 40, 50, 60}));
  EXPECT_EQ(d.alpha, Bytes({0, 200}));
  // 16-bit samples become v / 257: 65535 255, 65534 254, 257 1, 256 0.
  PngLayout wide = layout(0, 16, 4, 1);
  wide.samples = {65535, 65534, 257, 256};
  EXPECT_EQ(decode(kPngFormat, pngFile(wide)).pixels,
            Bytes({255, 255, 255, 254, 254, 254, 1, 1, 1, 0, 0, 0}));
}

TEST(PngReader, DamagedFilesAreRefused) {
  const PngLayout good = layout(2, 8, 40, 30);
  ASSERT_EQ(decode(kPngFormat, pngFile(good)).result, 0);
  struct Case {
    const char* what;
    int expected;
    Bytes file;
  };
  std::vector<Case> cases;
  Bytes notPng = pngFile(good);
  notPng[1] = 'Q';
  cases.push_back({"signature", kImageBadFile, notPng});
  cases.push_back({"bit depth 3", kImageBadFile, withHeaderWord(pngFile(good), 8, 3, 1)});
  PngLayout noPalette = layout(3, 8);
  noPalette.palette.clear();
  cases.push_back({"palette image without a palette", kImageBadFile, pngFile(noPalette)});
  cases.push_back({"width 40000", kImageBadFile, withHeaderWord(pngFile(good), 0, 40000)});
  cases.push_back({"height 0", kImageBadFile, withHeaderWord(pngFile(good), 4, 0)});
  PngLayout cut = good;
  cut.cutData = 40;
  cases.push_back({"image data cut short", kImageBadFile, pngFile(cut)});
  Bytes badCrc = pngFile(good);
  badCrc[8 + 8 + 13] ^= 1;  // the header chunk's CRC
  cases.push_back({"header CRC", kImageBadFile, badCrc});
  // A header that claims more image data than the file could inflate to: refused before the
  // picture is allocated.
  // (height 32767: 3 GB of RGB from a few kilobytes).
  cases.push_back({"a picture larger than its data", kImageBadFile,
                   withHeaderWord(pngFile(layout(2, 8, 32767, 1)), 4, 32767)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode(kPngFormat, c.file).result, c.expected);
  }
}

TEST(PngReader, ABrokenFileIsReadOrRefusedCleanly) {
  PngLayout s = layout(6, 16, 9, 7);
  s.interlaced = true;
  // The chunk lengths are big-endian: the prefixes and the appended byte break the file here.
  breakEveryWay(
      pngFile(s), {},
      [](const uint8_t* data, std::size_t size) { return decodeResult(kPngFormat, data, size); },
      16);  // the end chunk, and the last image chunk's CRC once all its data is there
}
}  // namespace
