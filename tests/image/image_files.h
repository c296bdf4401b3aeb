// Small image files built in code for the reader tests and the fuzz seeds: each writer follows
// the format's layout field by field, so a test can state its image in a few lines and then
// damage exactly the field it is about.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

void putU16(Bytes& b, uint32_t v);
void putU32(Bytes& b, uint32_t v);
void setU16(Bytes& b, std::size_t at, uint32_t v);
void setU32(Bytes& b, std::size_t at, uint32_t v);

// Packed colour as the readers' palettes hold it: red in bits 0..7, green 8..15, blue 16..23.
constexpr uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) {
  return r | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
}
// RGB bytes of packed colours, for comparing with decoded pixels.
Bytes rgbBytes(const std::vector<uint32_t>& colours);

struct BmpSpec {
  int32_t width = 1;
  int32_t height = 1;
  int bits = 24;
  uint32_t compression = 0;
  bool os2 = false;               // 12-byte header, 3-byte palette entries
  std::vector<uint32_t> palette;  // written as given (blue, green, red[, 0])
  uint32_t coloursUsed = 0;       // Windows header field
  uint16_t planes = 1;
  // Top row first: one value per pixel (an index, or a packed colour for 24 bits). Packed into
  // stored rows bottom-up with their padding, unless `data` is given.
  std::vector<uint32_t> pixels;
  Bytes data;  // the pixel data exactly as stored (run-length data)
};
Bytes bmpFile(const BmpSpec& spec);

struct TgaSpec {
  int type = 2;
  int mapType = 0;
  int mapFirst = 0;
  int mapEntryBits = 24;
  std::vector<uint32_t> colourMap;  // packed colours (16-bit entries: 5-5-5 values as given)
  int32_t width = 1;
  int32_t height = 1;
  int pixelBits = 24;
  int flags = 0x20;
  std::string id;
  // File order of the rows: the raw stored values per pixel (index, grey, 16-bit word, or
  // packed colour for 24/32 bits); run-length types encode them in packets.
  std::vector<uint32_t> pixels;
};
Bytes tgaFile(const TgaSpec& spec);
