// Writes 8-bit RGB (and RGBA) images as PNG files (zlib compression, no other dependency), so
// that the headless command line, the scene exporter and the tests need no GUI library. Rows are
// given top first, three bytes per pixel, no padding.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height * 3 bytes, rows top first
};

// The PNG file's bytes for `image`; empty when the image is empty or memory runs out.
std::vector<uint8_t> encodePng(const RgbImage& image);
// The same for `width` x `height` RGB pixels with an optional opacity plane (`alpha`, one byte a
// pixel, rows top first; null for none: an RGB file), at zlib's compression `level` (1 fastest to
// 9 smallest). Empty for an empty image or when memory runs out.
std::vector<uint8_t> encodePngPixels(const uint8_t* rgb, const uint8_t* alpha, int width,
                                     int height, int level);
// Writes the PNG to `path`, replacing an existing file only once the new one is complete
// (runtime/output_file.h); false (with `error` set) when the file cannot be written.
// `scenora --render` writes through image/image_writer.h, which also chooses the format.
bool writePng(const std::string& path, const RgbImage& image, std::string* error);
