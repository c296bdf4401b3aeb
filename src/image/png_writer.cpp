/*
 * Builds a PNG in memory and can write it to disk. The pixels are first laid out as one raw buffer
 * with a filter byte before each row, then deflated in a single call and wrapped in
 * length-and-checksum chunks. The encoders signal failure only by an empty vector, which writePng
 * turns into false and a message.
 */
#include "image/png_writer.h"

#include <zlib.h>

#include <cstring>

#include "runtime/output_file.h"

namespace {

// Most significant byte first, as PNG stores its integers: 800 (0x320) becomes 00 00 03 20.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

void chunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
  put32(out, static_cast<uint32_t>(size));
  // Taken after the length is written, because the CRC covers the type and data but not the
  // length.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(size + 4));
  put32(out, static_cast<uint32_t>(crc));
}

}  // namespace

std::vector<uint8_t> encodePngPixels(const uint8_t* rgb, const uint8_t* alpha, int width,
                                     int height, int level) {
  std::vector<uint8_t> out;
  if (rgb == nullptr || width < 1 || height < 1) return out;
  const int channels = alpha != nullptr ? 4 : 3;
  // Each row is prefixed by filter type 0 (none).
  const size_t rowBytes = static_cast<size_t>(width) * channels;
  std::vector<uint8_t> raw;
  // A 2 x 2 RGB image takes (6 + 1) * 2 = 14 bytes, an RGBA one (8 + 1) * 2 = 18.
  raw.reserve((rowBytes + 1) * height);
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    const size_t first = static_cast<size_t>(width) * y;
    const uint8_t* row = rgb + 3 * first;
    if (alpha == nullptr) {
      raw.insert(raw.end(), row, row + rowBytes);
      continue;
    }
    // PNG stores opacity inside each pixel, so the two separate planes are interleaved here.
    for (int x = 0; x < width; ++x) {
      raw.insert(raw.end(), row + 3 * x, row + 3 * x + 3);
      raw.push_back(alpha[first + x]);
    }
  }
  // The worst-case size, so the output always has room; compress2 then overwrites packedSize with
  // the real length, which IDAT must use instead of packed.size().
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), level) !=
      Z_OK) {
    // Still empty here, since the signature is added only after compression succeeds.
    return out;
  }
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  out.insert(out.end(), kSignature, kSignature + 8);
  std::vector<uint8_t> header;
  put32(header, static_cast<uint32_t>(width));
  put32(header, static_cast<uint32_t>(height));
  // 8 bits, RGB (2) or RGBA (6), deflate, no filter set, no interlace
  header.insert(header.end(), {8, uint8_t(alpha != nullptr ? 6 : 2), 0, 0, 0});
  chunk(out, "IHDR", header.data(), header.size());
  chunk(out, "IDAT", packed.data(), packedSize);
  chunk(out, "IEND", nullptr, 0);
  return out;
}

std::vector<uint8_t> encodePng(const RgbImage& image) {
  // encodePngPixels gets bare pointers and cannot check their extent, so the buffer must match
  // exactly: 2 x 2 needs 12 bytes.
  if (image.width < 1 || image.height < 1 ||
      image.pixels.size() != static_cast<size_t>(image.width) * image.height * 3) {
    return {};
  }
  // Level 1: a rendered frame compresses about a third less tightly than at the default level
  // but in half the time, which is what a headless render waits for.
  return encodePngPixels(image.pixels.data(), nullptr, image.width, image.height, 1);
}

bool writePng(const std::string& path, const RgbImage& image, std::string* error) {
  const std::vector<uint8_t> bytes = encodePng(image);
  if (bytes.empty()) {
    if (error != nullptr) *error = "the image could not be encoded";
    return false;
  }
  // A nonzero result is read as an errno value; `error` stays untouched on success.
  const int32_t r = replaceFileContents(path.c_str(), bytes.data(), bytes.size());
  if (r != 0 && error != nullptr) *error = path + ": " + std::strerror(r);
  return r == 0;
}
