// Decoding test files from memory and comparing the result with the expected pixels.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fixtures/image_files.h"
#include "image/image_reader.h"

struct Decoded {
  int result = -99;
  int32_t width = 0;
  int32_t height = 0;
  Bytes pixels;  // width x height x 3, rows top first
  Bytes alpha;   // width x height, rows top first; empty when the image has no alpha channel
};

Decoded decode(const ImageFormat& format, const Bytes& file, int32_t frame = 0);
// The result of decoding the bytes where they are (breakEveryWay's reader: its bytes end at an
// inaccessible page), the image released.
int32_t decodeResult(const ImageFormat& format, const uint8_t* data, std::size_t size);

// ImageMagick's convert as the oracle of what a file holds.
bool convertAvailable();
// convert's first image of the file: its size, RGB bytes and alpha channel (255 everywhere for
// an opaque image), 8 bits a sample; result 0, or -99 when convert cannot read the file. JPEG
// is decoded with libjpeg's default (integer) IDCT, as ours is; Targa rows are put in picture
// order.
Decoded convertDecode(const std::string& path);
// Writes the bytes to a new file of that name in the test's temporary folder; its path.
std::string writeTestFile(const std::string& name, const Bytes& bytes);
// Our decoding of the file's bytes and convert's reading of the same file agree on the size,
// every RGB byte and every opacity (an image without an alpha plane is opaque to convert).
::testing::AssertionResult decodesLikeConvert(const ImageFormat& format, const Bytes& file,
                                              const std::string& name);
