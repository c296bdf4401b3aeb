/*
 * Decodes RGB PNG files and compares a rendered image with a stored reference, pixel by pixel. The
 * comparison reads the reference through the decoder, counts the pixels whose difference exceeds
 * the tolerance, and writes images to an output folder under the current directory when the result
 * is a mismatch. An empty string means a match; any other result is the message to show.
 */
#include "support/image_compare.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Rendering differences between Mesa releases (and between llvmpipe's vector widths) move
// colour values by a unit or two and can shift the rasterisation of a few edge pixels. A
// channel may differ by up to kChannelTolerance; at most kStrayShare of the pixels (the edges)
// may differ by more. A real change (a missing face, another colour, a moved camera) changes
// far more than that.
constexpr int kChannelTolerance = 6;
// The product with the pixel count is truncated: 640 x 480 is 307200 pixels, 0.004 of that is
// 1228.8, so 1228 stray pixels still pass.
constexpr double kStrayShare = 0.004;

// PNG stores its integers with the high byte first. Each byte is widened before the shift, so a
// top byte of 128 or more does not land in the sign bit of an int.
uint32_t be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Picks the neighbour nearest to a + b - c; ties go to a, then b, and this order is part of the
// PNG format. With a=10, b=20, c=12 the estimate is 18, the distances are 8, 2 and 6, and b is
// returned.
int paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

std::string outputDir() {
  std::filesystem::path dir = std::filesystem::current_path() / "render_output";
  std::filesystem::create_directories(dir);
  return dir.string();
}

}  // namespace

bool readPng(const std::string& path, RgbImage* image) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  // The 8-byte signature plus a complete IHDR chunk (length, type, 13 data bytes, CRC: 25) is the
  // least a usable file can hold.
  if (file.size() < 8 + 25 || file[1] != 'P' || file[2] != 'N' || file[3] != 'G') return false;
  size_t at = 8;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> packed;
  while (at + 12 <= file.size()) {
    const uint32_t length = be32(&file[at]);
    // The loop condition guarantees 12 bytes from here on, so the subtraction cannot wrap, and a
    // chunk that claims more than the file holds is refused before its data is touched.
    if (length > file.size() - at - 12) return false;
    const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
    const uint8_t* data = &file[at + 8];
    if (type == "IHDR") {
      // Bit depth 8, colour type 2 (RGB) and no interlacing: the row layout below depends on all
      // three.
      if (length != 13 || data[8] != 8 || data[9] != 2 || data[12] != 0) return false;
      width = be32(data);
      height = be32(data + 4);
      if (width == 0 || height == 0 || width > 16384 || height > 16384) return false;
    } else if (type == "IDAT") {
      // The IDAT chunks are pieces of one zlib stream, so they are joined before unpacking.
      packed.insert(packed.end(), data, data + length);
    } else if (type == "IEND") {
      break;
    }
    at += 12 + length;
  }
  // Width is still 0 when no IHDR chunk was met.
  if (width == 0) return false;
  const size_t stride = size_t{width} * 3;
  // Every packed row starts with one filter byte: at width 2 the stride is 6 and a row takes 7
  // bytes.
  std::vector<uint8_t> raw((stride + 1) * height);
  uLongf rawSize = raw.size();
  if (uncompress(raw.data(), &rawSize, packed.data(), packed.size()) != Z_OK ||
      rawSize != raw.size()) {
    return false;
  }
  image->width = static_cast<int>(width);
  image->height = static_cast<int>(height);
  image->pixels.assign(stride * height, 0);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t filter = raw[y * (stride + 1)];
    const uint8_t* src = &raw[y * (stride + 1) + 1];
    uint8_t* row = &image->pixels[y * stride];
    // Filters refer to decoded bytes, not packed ones, so rows must be undone from top to bottom
    // and bytes from left to right.
    const uint8_t* up = y > 0 ? row - stride : nullptr;
    for (size_t i = 0; i < stride; ++i) {
      // a is the same channel one pixel to the left, b the one above, c the one above left;
      // outside the image they count as 0.
      const int a = i >= 3 ? row[i - 3] : 0, b = up ? up[i] : 0, c = (up && i >= 3) ? up[i - 3] : 0;
      int v = src[i];
      switch (filter) {
        case 0:
          break;
        case 1:
          v += a;
          break;
        case 2:
          v += b;
          break;
        case 3:
          v += (a + b) / 2;
          break;
        case 4:
          v += paeth(a, b, c);
          break;
        default:
          return false;
      }
      // Filter sums are modulo 256, which the cast supplies: 250 + 10 is stored as 4.
      row[i] = static_cast<uint8_t>(v);
    }
  }
  return true;
}

std::string compareWithReference(const std::string& name, const RgbImage& actual) {
  const std::string referencePath =
      std::string(SCENORA_SOURCE_DIR) + "/tests/gl/reference/" + name + ".png";
  const std::string actualPath = outputDir() + "/" + name + ".actual.png";
  RgbImage reference;
  if (!readPng(referencePath, &reference)) {
    writePng(actualPath, actual, nullptr);
    return "no reference " + referencePath + "; the output is in " + actualPath +
           " (check it, then copy it there)";
  }
  // Must come before the pixel loop, which uses offsets from the actual image to index the
  // reference.
  if (reference.width != actual.width || reference.height != actual.height) {
    writePng(actualPath, actual, nullptr);
    return "size differs from the reference; the output is in " + actualPath;
  }
  // The copy supplies the size; the loop overwrites all three channels. Red saturates once a
  // pixel's difference reaches 32.
  RgbImage diff = actual;
  size_t stray = 0;
  int worst = 0;
  const size_t pixels = actual.pixels.size() / 3;
  for (size_t p = 0; p < pixels; ++p) {
    int d = 0;
    for (int k = 0; k < 3; ++k) {
      // A pixel counts by its worst channel, so one that is off in several channels is still one
      // stray pixel.
      d = std::max(d, std::abs(int{actual.pixels[p * 3 + k]} - reference.pixels[p * 3 + k]));
    }
    worst = std::max(worst, d);
    if (d > kChannelTolerance) ++stray;
    // The difference image: black where equal, brighter red the larger the difference.
    diff.pixels[p * 3] = static_cast<uint8_t>(std::min(255, d * 8));
    diff.pixels[p * 3 + 1] = 0;
    diff.pixels[p * 3 + 2] = 0;
  }
  if (stray <= static_cast<size_t>(kStrayShare * pixels)) return "";
  const std::string diffPath = outputDir() + "/" + name + ".diff.png";
  writePng(actualPath, actual, nullptr);
  writePng(diffPath, diff, nullptr);
  return std::to_string(stray) + " pixels differ by more than " +
         std::to_string(kChannelTolerance) + " (largest difference " + std::to_string(worst) +
         "); see " + actualPath + " and " + diffPath;
}

// Pixels lie row by row, three bytes each. The coordinates are not checked; x and y must be inside
// the image.
Rgb pixelAt(const RgbImage& image, int x, int y) {
  const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 3];
  return {p[0], p[1], p[2]};
}
