// Encodes 8-bit RGB images as baseline JFIF (JPEG) through libjpeg, for `scenora --render` into
// a .jpg file. Rows are given top first, three bytes per pixel, no padding.
#pragma once
#include <cstdint>
#include <vector>

#include "image/png_writer.h"

// The JPEG file's bytes for `image` at `quality` (1 to 100); empty when the image is empty or
// the library fails (out of memory).
std::vector<uint8_t> encodeJpeg(const RgbImage& image, int quality = 90);
