#include "image/jpeg_reader.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <gtest/gtest.h>

#include "decode_helpers.h"
#include "image/image_result.h"
#include "runtime/memory.h"
#include "support/breakage.h"

namespace {
// A JPEG made by libjpeg of a pattern of samples, `components` a pixel (fixtures/image_files.h).
Bytes compress(int width, int height, int components, bool progressive = false, bool ycck = false) {
  JpegLayout layout{width, height, components, {}, progressive, ycck};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width * components; ++x)
      layout.samples.push_back(static_cast<uint8_t>((x * 37 + y * 11) & 0xFF));
  return jpegFile(layout);
}

// libjpeg's own decode of the same bytes, as RGB (grey widened), for comparison.
Bytes reference(const Bytes& file, bool* grey) {
  jpeg_decompress_struct d;
  jpeg_error_mgr errors;
  d.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), file.size());
  jpeg_read_header(&d, TRUE);
  *grey = d.jpeg_color_space == JCS_GRAYSCALE;
  // The output colour space has to be chosen after the header is read and before decompression
  // starts, which fixes output_components at 1 or 3.
  d.out_color_space = *grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&d);
  Bytes out;
  std::vector<JSAMPLE> row(d.output_width * d.output_components);
  while (d.output_scanline < d.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&d, rows, 1);
    for (JDIMENSION x = 0; x < d.output_width; ++x) {
      for (int k = 0; k < 3; ++k) out.push_back(row[x * d.output_components + (*grey ? 0 : k)]);
    }
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return out;
}

TEST(JpegReader, DecodesAsLibjpegDoesFromMemoryAndFromAFile) {
  struct Case {
    int components;
    bool progressive;
  } cases[] = {{3, false}, {3, true}, {1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.components * 10 + c.progressive);
    Bytes file = compress(19, 13, c.components, c.progressive);
    bool grey = false;
    Bytes expected = reference(file, &grey);
    EXPECT_EQ(grey, c.components == 1);
    Decoded d = decode(kJpegFormat, file);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.width, 19);
    EXPECT_EQ(d.height, 13);
    EXPECT_EQ(d.pixels, expected);
    if (grey) {
      for (std::size_t i = 0; i < d.pixels.size(); i += 3) {
        ASSERT_TRUE(d.pixels[i] == d.pixels[i + 1] && d.pixels[i] == d.pixels[i + 2]);
      }
    }
    std::FILE* f = std::tmpfile();
    std::fwrite(file.data(), 1, file.size(), f);
    std::rewind(f);
    ImageSource source;
    ASSERT_EQ(fileSource(f, &source), 0);
    DecodedImage image;
    ASSERT_EQ(decodeImage(kJpegFormat, &source, 0, &image), 0);
    EXPECT_EQ(Bytes(image.pixels, image.pixels + expected.size()), expected);
    freeDecodedImage(&image);
    std::fclose(f);
  }
}

TEST(JpegReader, CmykAndYcckBecomeRgbAsConvertGivesThem) {
  if (!convertAvailable()) GTEST_SKIP() << "no convert";
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"CMYK", compress(24, 16, 4)},
      {"YCCK", compress(24, 16, 4, false, true)},
      {"progressive YCCK", compress(17, 9, 4, true, true)},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(decodesLikeConvert(kJpegFormat, c.file, "cmyk" + std::to_string(n++) + ".jpg"));
  }
}

TEST(JpegReader, DamagedAndUnsupportedFilesGiveMinusOneAndNoImage) {
  Bytes file = compress(16, 16, 3);
  Bytes notJpeg = file;
  notJpeg[1] = 0x00;  // no start-of-image marker
  Bytes headerCut(file.begin(), file.begin() + 100);
  for (const Bytes* b : {&notJpeg, &headerCut}) {
    Decoded d = decode(kJpegFormat, *b);
    EXPECT_EQ(d.result, kImageReadFailed);
    EXPECT_TRUE(d.pixels.empty());
  }
  // Data that ends inside the scans gets the library's end-of-image marker, as from a file:
  // the picture is finished in grey.
  Bytes scanCut(file.begin(), file.end() - 40);
  EXPECT_EQ(decode(kJpegFormat, scanCut).result, 0);
  // Every cut is either decoded or refused, never read past.
  for (std::size_t n = 0; n < file.size(); n += 7) {
    int r = decode(kJpegFormat, Bytes(file.begin(), file.begin() + n)).result;
    EXPECT_TRUE(r == 0 || r == kImageReadFailed) << n;
  }
  // And broken every way, each in an allocation that ends where its bytes do. The segment
  // lengths are big-endian, so only cuts and an appended byte: a cut before the scan header's
  // component list ends is refused; one after it is decoded and finished in grey (a baseline
  // decoder does not read the spectral selection bytes that follow).
  std::size_t scan = 0;
  while (scan + 4 < file.size() && !(file[scan] == 0xFF && file[scan + 1] == 0xDA)) ++scan;
  ASSERT_LT(scan + 4, file.size());
  const std::size_t components = scan + 5 + 2 * std::size_t{file[scan + 4]};
  breakEveryWay(
      file, {},
      [](const uint8_t* data, std::size_t size) { return decodeResult(kJpegFormat, data, size); },
      file.size() - components);
}

// The frame header's height and width (the baseline start-of-frame marker FF C0).
void setDimensions(Bytes& file, uint32_t width, uint32_t height) {
  // Counted from the marker, bytes 2 and 3 are the segment length and byte 4 the sample precision;
  // then come height and width, high byte first: width 40000 is 0x9C40, stored as 9C 40.
  for (std::size_t i = 0; i + 8 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == 0xC0) {
      file[i + 5] = static_cast<uint8_t>(height >> 8);
      file[i + 6] = static_cast<uint8_t>(height);
      file[i + 7] = static_cast<uint8_t>(width >> 8);
      file[i + 8] = static_cast<uint8_t>(width);
      return;
    }
  }
  FAIL() << "no frame header";
}

TEST(JpegReader, DimensionsAboveTheLimitOrBeyondTheDataGiveTwentyTwo) {
  Bytes wide = compress(16, 16, 3);
  setDimensions(wide, 40000, 16);
  EXPECT_EQ(decode(kJpegFormat, wide).result, kImageBadFile);
  Bytes large = compress(16, 16, 3);
  setDimensions(large, 30000, 30000);  // a few hundred bytes cannot describe 900 million pixels
  EXPECT_EQ(decode(kJpegFormat, large).result, kImageBadFile);
}
}  // namespace
