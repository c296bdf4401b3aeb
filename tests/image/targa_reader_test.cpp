/*
 * Checks the Targa decoder against small pictures whose right answer is known. A test fills in a
 * TgaLayout, tgaFile turns it into the bytes of a file, and decode returns the result code, the
 * size, the RGB bytes and the opacities for comparison. Expected values are worked out by hand
 * where the rule is simple, and taken from ImageMagick's convert for the rarer orientations, alpha
 * forms and 15-bit maps. The closing test starts from one good picture and damages it field by
 * field and byte by byte, to pin down which error code each kind of damage gives.
 */
#include "image/targa_reader.h"

#include <gtest/gtest.h>

#include "decode_helpers.h"
#include "image/image_result.h"
#include "support/breakage.h"

namespace {
// Each pixel word holds five bits of red, green and blue from bit 14 down, and a channel v becomes
// v x 255 / 31. In 0x0421 every channel is 1, and 255 / 31 = 8.2 gives 8; in 0x7C00 | 0x0010 red
// is 31 and blue is 16.
TEST(TargaReader, SixteenBitPixelsWidenFiveBitsWithFloor) {
  TgaLayout s;
  s.pixelBits = 16;
  s.width = 3;
  s.pixels = {0x7FFF, 0x0421, 0x7C00 | 0x0010};
  Decoded d = decode(kTargaFormat, tgaFile(s));
  ASSERT_EQ(d.result, 0);
  // 16 x 255 / 31 = 131.6: floor gives 131.
  EXPECT_EQ(d.pixels, rgbBytes({rgb(255, 255, 255), rgb(8, 8, 8), rgb(255, 0, 131)}));
  s.pixelBits = 15;  // counts as 16
  EXPECT_EQ(decode(kTargaFormat, tgaFile(s)).pixels, d.pixels);
}

// The forms other programs write, each decoded as ImageMagick's convert reads the same file.
TEST(TargaReader, RightToLeftRowsFifteenBitMapsAndAlphaDecodeAsConvertReadsThem) {
  if (!convertAvailable()) GTEST_SKIP() << "no convert";
  // Makes n values that rise by a fixed step. With 0x0A0B0C the last of 15 pixels has channels
  // 140, 154 and 168, so no channel carries into the next; with a step of 1 the values are the map
  // indices 0 to 14.
  auto colours = [](int n, uint32_t step) {
    std::vector<uint32_t> v;
    for (int i = 0; i < n; ++i) v.push_back(static_cast<uint32_t>(i) * step);
    return v;
  };
  // The picture is 5 x 3, so callers must pass 15 pixels. They are given in file order: changing
  // the flags leaves the stored data alone and moves only the place where each pixel belongs in
  // the picture.
  auto layout = [](int type, int bits, int flags, std::vector<uint32_t> pixels) {
    TgaLayout s;
    s.type = type;
    s.pixelBits = bits;
    s.flags = flags;
    s.width = 5;
    s.height = 3;
    s.pixels = std::move(pixels);
    return s;
  };
  struct Case {
    const char* what;
    TgaLayout file;
  };
  // In the flags, 0x20 means the top row comes first, 0x10 that rows run from right to left, and
  // the low four bits count the alpha bits: 0x38 is both orders with 8 alpha bits, 0x21 is top
  // first with one. The run-length case mixes repeated and single values. The 16-bit case holds
  // pairs such as 0x0421 and 0x8421, equal in colour and different only in the attribute bit.
  std::vector<Case> cases = {
      {"24 bits from the bottom right", layout(2, 24, 0x10, colours(15, 0x0A0B0C))},
      {"24 bits from the top right", layout(2, 24, 0x30, colours(15, 0x0A0B0C))},
      {"32 bits with alpha from the top right, run-length",
       layout(10, 32, 0x38,
              {0xFF0000FF, 0xFF0000FF, 0x80102030, 0x00405060, 0x10000000, 0xFF0000FF, 0xFF0000FF,
               0xFF0000FF, 0x01020304, 0x7F7F7F7F, 0xC0C0C0C0, 0xC0C0C0C0, 0xC0C0C0C0, 0x20304050,
               0xFFFFFFFF})},
      {"32 bits with alpha from the bottom left", layout(2, 32, 0x08, colours(15, 0x11223344))},
      {"16 bits with the attribute bit as alpha",
       layout(2, 16, 0x21,
              {0x8000, 0x7FFF, 0xFC00, 0x03E0, 0x801F, 0x0421, 0x8421, 0, 0xFFFF, 0x1234, 0x9234,
               0x5555, 0xD555, 0x2AAA, 0xAAAA})},
  };
  TgaLayout mapped = layout(1, 8, 0x20, colours(15, 1));
  mapped.mapType = 1;
  mapped.mapEntryBits = 15;
  // The entries stay within 15 bits: the last is 14 x 0x0843 + 1 = 0x73AB, which is red 28, green
  // 29 and blue 11 with the top bit clear.
  for (uint32_t i = 0; i < 15; ++i) mapped.colourMap.push_back(i * 0x0843 + 1);
  cases.push_back({"a colour map of 15-bit entries", mapped});
  // Numbers the file names, so that no two cases share one.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(
        decodesLikeConvert(kTargaFormat, tgaFile(c.file), "tga" + std::to_string(n++) + ".tga"));
  }
}

// Grey with alpha (16-bit grey): the grey byte, then the opacity, as the PNG of the same picture
// holds them. convert reads such files otherwise, so the bytes are checked here.
TEST(TargaReader, SixteenBitGreyIsGreyAndAlpha) {
  // The same picture stored plainly (3) and in run-length packets (11); the two equal pixels at
  // the start give the packed form a run.
  for (int type : {3, 11}) {
    SCOPED_TRACE(type);
    TgaLayout s;
    s.type = type;
    s.pixelBits = 16;
    // Top row first, with 8 alpha bits. The pixel 0x8040 then splits into grey 0x40, repeated for
    // red, green and blue, and opacity 0x80.
    s.flags = 0x28;
    s.width = 3;
    s.pixels = {0xFF00, 0xFF00, 0x8040};  // alpha in the high byte
    const Decoded d = decode(kTargaFormat, tgaFile(s));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.pixels, Bytes({0, 0, 0, 0, 0, 0, 0x40, 0x40, 0x40}));
    EXPECT_EQ(d.alpha, Bytes({255, 255, 0x80}));
  }
}

// Each picture is decoded four times, plain and run-length, top first and bottom first, and must
// come out the same each time. That separates a fault in unpacking from one in row order.
TEST(TargaReader, EveryTypeAndDepthDecodesPixelExactInEitherRowOrder) {
  // 3 x 2 pictures; the file holds its rows top first with flags 0x20, bottom first with 0.
  const std::vector<uint32_t> map = {rgb(1, 2, 3), rgb(200, 100, 50), rgb(0, 255, 0)};
  struct Case {
    const char* what;
    int type, mapType, pixelBits, mapEntryBits;
    std::vector<uint32_t> stored;    // picture order, top row first
    std::vector<uint32_t> expected;  // packed colours
  } cases[] = {
      {"mapped", 1, 1, 8, 24, {0, 1, 2, 2, 2, 1}, {map[0], map[1], map[2], map[2], map[2], map[1]}},
      {"mapped 16-bit map", 1, 1, 8, 16, {0, 0, 1, 1, 1, 1}, {}},
      {"true colour 24",
       2,
       0,
       24,
       24,
       {rgb(1, 2, 3), rgb(4, 5, 6), rgb(4, 5, 6), rgb(4, 5, 6), rgb(7, 8, 9), rgb(1, 1, 1)},
       {rgb(1, 2, 3), rgb(4, 5, 6), rgb(4, 5, 6), rgb(4, 5, 6), rgb(7, 8, 9), rgb(1, 1, 1)}},
      {"true colour 32",
       2,
       0,
       32,
       24,
       {rgb(9, 2, 3), rgb(9, 2, 3), rgb(9, 2, 3), rgb(9, 2, 3), rgb(0, 0, 1), rgb(0, 0, 2)},
       {rgb(9, 2, 3), rgb(9, 2, 3), rgb(9, 2, 3), rgb(9, 2, 3), rgb(0, 0, 1), rgb(0, 0, 2)}},
      {"grey",
       3,
       0,
       8,
       24,
       {0, 17, 17, 255, 255, 3},
       {rgb(0, 0, 0), rgb(17, 17, 17), rgb(17, 17, 17), rgb(255, 255, 255), rgb(255, 255, 255),
        rgb(3, 3, 3)}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> expected = c.expected;
    // Only mapped cases carry a colour map.
    std::vector<uint32_t> colourMap = c.mapType == 1 ? map : std::vector<uint32_t>{};
    // The table leaves this case's expected colours empty, because its map holds 5-5-5 words in
    // place of packed colours. Indices 0, 0, 1, 1, 1, 1 through red and blue give two red pixels
    // and four blue ones.
    if (c.mapEntryBits == 16) {
      colourMap = {0x7C00, 0x001F};  // red, blue
      expected = {rgb(255, 0, 0), rgb(255, 0, 0), rgb(0, 0, 255),
                  rgb(0, 0, 255), rgb(0, 0, 255), rgb(0, 0, 255)};
    }
    // Adding 8 to a type gives its run-length form: 1, 2 and 3 become 9, 10 and 11.
    for (int runLength : {0, 8}) {
      for (int flags : {0x20, 0}) {
        SCOPED_TRACE(std::string(c.what) + (runLength ? " run-length" : "") +
                     (flags ? " top first" : " bottom first"));
        TgaLayout s;
        s.type = c.type + runLength;
        s.mapType = c.mapType;
        s.mapEntryBits = c.mapEntryBits;
        s.colourMap = colourMap;
        s.width = 3;
        s.height = 2;
        s.pixelBits = c.pixelBits;
        s.flags = flags;
        // Eight bytes of id stand between the 18-byte header and the colour map or pixels, so a
        // reader that did not skip them would take every later byte from the wrong place.
        s.id = "id field";
        s.pixels = c.stored;
        // With bottom-first flags the file must hold the lower row first, so the two rows of three
        // change places: 0, 1, 2, 2, 2, 1 is stored as 2, 2, 1, 0, 1, 2, and the expected picture
        // stays as it was.
        if (flags == 0) {
          s.pixels.assign(c.stored.begin() + 3, c.stored.end());
          s.pixels.insert(s.pixels.end(), c.stored.begin(), c.stored.begin() + 3);
        }
        Decoded d = decode(kTargaFormat, tgaFile(s));
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.width, 3);
        EXPECT_EQ(d.height, 2);
        EXPECT_EQ(d.pixels, rgbBytes(expected));
      }
    }
  }
}

TEST(TargaReader, RunLengthPacketsGoOnAcrossRows) {
  TgaLayout s;
  s.type = 11;
  s.pixelBits = 8;
  s.width = 2;
  s.height = 3;
  s.pixels = {5, 5, 5, 5, 5, 6};  // one packet of five covers two rows and a half
  Bytes file = tgaFile(s);
  // The 18-byte header and two packets, each a count byte and a grey byte. This proves that the
  // five equal pixels really went into one packet; a packet split at the row ends would make the
  // file longer and the test would no longer cover a run across rows.
  ASSERT_EQ(file.size(), 18u + 2 + 2);
  Decoded d = decode(kTargaFormat, file);
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d.pixels, Bytes({5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6}));
}

TEST(TargaReader, Refusals) {
  TgaLayout good;
  good.type = 1;
  good.mapType = 1;
  good.pixelBits = 8;
  good.colourMap = {rgb(1, 1, 1), rgb(2, 2, 2)};
  good.width = 2;
  good.pixels = {0, 1};
  // The unchanged picture has to decode, or the refusals below could have some cause other than
  // the change each one makes.
  ASSERT_EQ(decode(kTargaFormat, tgaFile(good)).result, 0);
  struct Case {
    const char* what;
    int expected;
    // The lambdas capture nothing, so they convert to plain function pointers. Each edits a copy
    // of the good layout.
    void (*change)(TgaLayout&);
  } cases[] = {
      {"colour-map type 2", -1, [](TgaLayout& s) { s.mapType = 2; }},
      {"pixel size 12", -1, [](TgaLayout& s) { s.pixelBits = 12; }},
      {"interleaved (flags 64)", -1, [](TgaLayout& s) { s.flags = 64; }},
      {"type 4", -1, [](TgaLayout& s) { s.type = 4; }},
      {"type 32", -1, [](TgaLayout& s) { s.type = 32; }},
      {"mapped without a map type", -1, [](TgaLayout& s) { s.mapType = 0; }},
      {"mapped 16-bit indices", -1,
       [](TgaLayout& s) {
         // Both indices lie within the two-entry map, so the width of the indices is the one thing
         // wrong here.
         s.pixelBits = 16, s.pixels = {0, 0};
       }},
      {"grey 24 bits", -1, [](TgaLayout& s) { s.type = 3, s.pixelBits = 24; }},
      {"map from entry 1", -1, [](TgaLayout& s) { s.mapFirst = 1; }},
      {"map of 257 entries", -1, [](TgaLayout& s) { s.colourMap.resize(257); }},
      {"map of 32-bit entries", -1, [](TgaLayout& s) { s.mapEntryBits = 32; }},
      {"map type 1 with no entries", -1, [](TgaLayout& s) { s.colourMap.clear(); }},
      {"pixels missing", -1, [](TgaLayout& s) { s.pixels = {0}; }},
      {"run-length pixels missing", -1, [](TgaLayout& s) { s.type = 9, s.height = 300; }},
      {"width 0", kImageBadFile, [](TgaLayout& s) { s.width = 0, s.pixels.clear(); }},
      {"width 40000", kImageBadFile, [](TgaLayout& s) { s.width = 40000; }},
  };
  // Every case starts again from the good layout, so changes do not add up from one case to the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TgaLayout s = good;
    c.change(s);
    EXPECT_EQ(decode(kTargaFormat, tgaFile(s)).result, c.expected);
  }
  // A file shorter than its 18-byte header.
  Bytes file = tgaFile(good);
  for (std::size_t n = 0; n < 18; ++n) {
    EXPECT_EQ(decode(kTargaFormat, Bytes(file.begin(), file.begin() + n)).result, kImageBadFile);
  }
  // From 18 bytes on the header is whole and something after it is missing, which is reported as a
  // failed read and no longer as a bad file. The full length is left out of the loop, since that
  // file decodes.
  for (std::size_t n = 18; n < file.size(); ++n) {
    EXPECT_EQ(decode(kTargaFormat, Bytes(file.begin(), file.begin() + n)).result, kImageReadFailed);
  }
  // And broken every way, each in an allocation that ends where its bytes do: the id's length,
  // the colour map's length, the width and the height.
  breakEveryWay(
      file, {{0, 1, file.size()}, {5, 2, file.size()}, {12, 2, file.size()}, {14, 2, file.size()}},
      [](const uint8_t* data, std::size_t size) { return decodeResult(kTargaFormat, data, size); });
}
}  // namespace
