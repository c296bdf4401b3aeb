// Decoding test files from memory and comparing the result with the expected pixels.
#pragma once
#include <cstdint>

#include "image/image_reader.h"
#include "image_files.h"

struct Decoded {
  int result = -99;
  int32_t width = 0;
  int32_t height = 0;
  Bytes pixels;  // width x height x 3, rows top first
  Bytes alpha;   // width x height, rows top first; empty when the image has no alpha channel
};

Decoded decode(const ImageFormat& format, const Bytes& file, int32_t frame = 0);
