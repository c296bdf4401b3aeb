#include "image/gif_reader.h"

#include <gtest/gtest.h>

#include "decode_helpers.h"
#include "image/image_result.h"
#include "runtime/memory.h"
#include "support/breakage.h"

namespace {
const std::vector<uint32_t> kColours = {rgb(0, 0, 0), rgb(255, 0, 0), rgb(0, 255, 0),
                                        rgb(0, 0, 255)};

std::vector<uint32_t> coloursOf(const std::vector<uint32_t>& indices) {
  std::vector<uint32_t> out;
  for (uint32_t i : indices) out.push_back(kColours[i]);
  return out;
}

GifLayout layout(int32_t width, int32_t height, std::vector<uint32_t> pixels) {
  GifLayout s;
  s.colours = kColours;
  s.width = width;
  s.height = height;
  s.pixels = std::move(pixels);
  return s;
}

TEST(GifReader, BothSignaturesExtensionsAndLocalTablesAreRead) {
  for (const char* signature : {"GIF87a", "GIF89a"}) {
    for (bool extras : {false, true}) {
      SCOPED_TRACE(std::string(signature) + (extras ? " with extensions and a local table" : ""));
      GifLayout s = layout(3, 2, {0, 1, 2, 3, 3, 1});
      s.signature = signature;
      s.commentFirst = extras;
      s.localTable = extras;  // passed over: the global colours stay
      Decoded d = decode(kGifFormat, gifFile(s));
      ASSERT_EQ(d.result, 0);
      EXPECT_EQ(d.width, 3);
      EXPECT_EQ(d.height, 2);
      EXPECT_EQ(d.pixels, rgbBytes(coloursOf(s.pixels)));
    }
  }
}

TEST(GifReader, InterlacedRowsGoToTheirPasses) {
  // Height 10: decoded rows land on 0, 8, 4, 2, 6, 1, 3, 5, 7, 9. Row r of the picture is
  // filled with index r % 4, so decoded row n carries the index of its place.
  const int32_t places[10] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
  std::vector<uint32_t> decodedOrder, picture;
  for (int32_t n = 0; n < 10; ++n) decodedOrder.insert(decodedOrder.end(), 2, places[n] % 4);
  for (int32_t r = 0; r < 10; ++r) picture.insert(picture.end(), 2, r % 4);
  GifLayout s = layout(2, 10, decodedOrder);
  s.interlaced = true;
  Decoded d = decode(kGifFormat, gifFile(s));
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d.pixels, rgbBytes(coloursOf(picture)));
}

TEST(GifReader, EveryCodeWidthAndLongStreams) {
  // Minimum code sizes 1 to 8 (initial widths 2 to 9); 5000 pixels take the width to 12 and
  // through clears.
  for (int size = 1; size <= 8; ++size) {
    SCOPED_TRACE(size);
    GifLayout s;
    s.tableBits = size;
    s.minimumCodeSize = size;
    for (int i = 0; i < (1 << size); ++i) s.colours.push_back(rgb(static_cast<uint8_t>(i), 1, 2));
    s.width = 100;
    s.height = 50;
    for (int i = 0; i < 5000; ++i)
      s.pixels.push_back(static_cast<uint32_t>(i * 7 / 3) % (1u << size));
    Decoded d = decode(kGifFormat, gifFile(s));
    ASSERT_EQ(d.result, 0);
    std::vector<uint32_t> expected;
    for (uint32_t p : s.pixels) expected.push_back(s.colours[p]);
    EXPECT_EQ(d.pixels, rgbBytes(expected));
  }
}

TEST(GifReader, AFullTableKeepsItsEntriesUntilTheNextClear) {
  // Literal codes fill the table without a clear: after the clear code (4, minimum size 2)
  // the n-th code defines entry n + 4, so entry 4095 is the pair of pixels sent 4090th and
  // 4091st. A code 4095 sent later must still give that pair, however many codes came between.
  GifLayout s = layout(0, 1, {});
  for (int i = 0; i < 4100; ++i) s.pixels.push_back(static_cast<uint32_t>(i * 5 / 7) % 4);
  s.fillTable = true;
  s.codesAfterFull = {1, 2, 3, 4095, 0};
  std::vector<uint32_t> expected = s.pixels;
  expected.insert(expected.end(), {1, 2, 3, s.pixels[4089], s.pixels[4090], 0});
  s.width = static_cast<int32_t>(expected.size());
  Decoded d = decode(kGifFormat, gifFile(s));
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d.pixels, rgbBytes(coloursOf(expected)));
}

TEST(GifReader, Refusals) {
  struct Case {
    const char* what;
    int expected;
    void (*change)(GifLayout&);
  } cases[] = {
      {"signature GIF87b", kImageBadFile, [](GifLayout& s) { s.signature = "GIF87b"; }},
      {"signature JIF89a", kImageBadFile, [](GifLayout& s) { s.signature = "JIF89a"; }},
      {"no global colour table", kImageBadFile, [](GifLayout& s) { s.globalTable = false; }},
      {"index beyond the table", kImageBadFile, [](GifLayout& s) { s.tableBits = 1; }},
      // 0x8000 and above would be negative as signed 16-bit values.
      {"width 40000", kImageBadFile, [](GifLayout& s) { s.width = 40000, s.height = 1; }},
      {"height 65535", kImageBadFile, [](GifLayout& s) { s.height = 65535; }},
      {"width 0", kImageBadFile, [](GifLayout& s) { s.width = 0; }},
      {"minimum code size 0", kImageBadFile, [](GifLayout& s) { s.minimumCodeSize = 0; }},
      {"minimum code size 9", kImageBadFile, [](GifLayout& s) { s.minimumCodeSize = 9; }},
      {"data cut", kImageDataEnded, [](GifLayout& s) { s.cutData = 2; }},
      {"fewer pixels than the image", kImageDataEnded, [](GifLayout& s) { s.height = 3; }},
      {"a large image over little data", kImageDataEnded,
       [](GifLayout& s) { s.width = 30000, s.height = 30000; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GifLayout s = layout(2, 2, {0, 1, 2, 3});
    c.change(s);
    EXPECT_EQ(decode(kGifFormat, gifFile(s)).result, c.expected);
  }
  Bytes file = gifFile(layout(2, 2, {0, 1, 2, 3}));
  Bytes noImage(file.begin(), file.begin() + 6 + 7 + 12);
  noImage.push_back(';');
  EXPECT_EQ(decode(kGifFormat, noImage).result, kImageBadFile);
  // Every cut is refused up to the image data; within it, a cut may take only the end code.
  const std::size_t dataStart = 6 + 7 + 12 + 10 + 1;
  for (std::size_t n = 0; n < file.size(); ++n) {
    SCOPED_TRACE(n);
    int r = decode(kGifFormat, Bytes(file.begin(), file.begin() + n)).result;
    if (n < dataStart) {
      EXPECT_TRUE(r == kImageBadFile || r == kImageDataEnded) << r;
    } else {
      EXPECT_TRUE(r == 0 || r == kImageDataEnded) << r;
    }
  }
}
}  // namespace

namespace {
TEST(GifReader, SurvivesEverySubBlockLengthBrokenEveryWay) {
  GifLayout s = layout(40, 30, {});
  for (int i = 0; i < 1200; ++i) s.pixels.push_back(static_cast<uint32_t>(i * 3 / 7 % 4));
  s.commentFirst = true;
  Bytes file = gifFile(s);
  // The comment's and the image data's sub-block lengths (one byte each).
  std::vector<LengthField> fields;
  std::size_t at = 6 + 7 + 12;
  fields.push_back({at + 2, 1, file.size()});  // the comment
  at += 3 + 14 + 1 + 8 + 10 + 1;               // to the image data
  while (file[at] != 0) {
    fields.push_back({at, 1, file.size()});
    at += file[at] + 1u;
  }
  ASSERT_GE(fields.size(), 2u);
  // A cut that keeps every pixel code but loses the end code, the terminator or the trailer
  // still decodes.
  breakEveryWay(
      file, fields,
      [](const uint8_t* data, std::size_t size) { return decodeResult(kGifFormat, data, size); },
      3);
}
}  // namespace
