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
  // Windows headers: 40, or 52, 56, 108, 124 with the masks inside; a 40-byte header with bit
  // fields (compression 3) is followed by the masks.
  uint32_t infoSize = 40;
  std::vector<uint32_t> masks;  // red, green, blue[, alpha]
  bool topDown = false;         // a negative height, the rows stored top row first
  // Top row first: one value per pixel (an index, a packed colour for 24 bits, the stored
  // 16- or 32-bit word). Packed into stored rows with their padding, unless `data` is given.
  std::vector<uint32_t> pixels;
  Bytes data;  // the pixel data exactly as stored (run-length data)
};
Bytes bmpFile(const BmpSpec& spec);

struct TgaSpec {
  int type = 2;
  int mapType = 0;
  int mapFirst = 0;
  int mapEntryBits = 24;
  std::vector<uint32_t> colourMap;  // packed colours (15- and 16-bit entries: 5-5-5 values)
  int32_t width = 1;
  int32_t height = 1;
  int pixelBits = 24;
  int flags = 0x20;
  std::string id;
  // File order of the rows: the raw stored values per pixel (index, grey, 16-bit word, or
  // packed colour for 24/32 bits, alpha in the top byte); run-length types encode them in
  // packets.
  std::vector<uint32_t> pixels;
};
Bytes tgaFile(const TgaSpec& spec);

// GIF: the LZW data is written by a coder of its own that sends every pixel as a literal code
// (so the tests do not decode with the same coder that encoded), with a clear code whenever the
// table would fill, unless `fillTable` lets it fill and then sends `codesAfterFull` as they are.
struct GifSpec {
  std::string signature = "GIF89a";
  int32_t screenWidth = 0;  // 0: the image's
  bool globalTable = true;
  int tableBits = 2;  // 2^tableBits colours
  std::vector<uint32_t> colours;
  bool commentFirst = false;
  bool localTable = false;
  bool interlaced = false;
  int32_t width = 1;
  int32_t height = 1;
  int minimumCodeSize = 2;
  std::vector<uint32_t> pixels;  // indices in decoding order
  bool fillTable = false;
  std::vector<int> codesAfterFull;  // sent at 12 bits once the table is full
  int cutData = 0;                  // LZW bytes left out at the end
};
Bytes gifFile(const GifSpec& spec);

// Animator FLI/FLC: frames of (type, data) chunks.
struct FliChunk {
  uint16_t type;
  Bytes data;
};
struct FliSpec {
  uint16_t magic = 0xAF11;
  int32_t width = 4;
  int32_t height = 2;
  int32_t frameCount = -1;  // -1: the number of frames given
  std::vector<std::vector<FliChunk>> frames;
  int64_t claimedSize = -1;  // -1: the real size
};
Bytes fliFile(const FliSpec& spec);
// Chunk data helpers.
FliChunk colour256(uint8_t first, const std::vector<uint32_t>& colours);
FliChunk copyChunk(const Bytes& indices);

// Animator still (PIC/CEL): 800-byte header with a 6-bit palette, then the pixels.
Bytes celFile(int32_t width, int32_t height, const std::vector<uint32_t>& palette6,
              const Bytes& pixels, uint32_t imageSize = 0xFFFFFFFF);

// PNG: rows of samples with filter 0 (none), zlib-compressed in one IDAT chunk, CRCs right.
struct PngSpec {
  int32_t width = 1;
  int32_t height = 1;
  int colourType = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGB and alpha
  int bitDepth = 8;
  bool interlaced = false;        // Adam7: the passes' pixels in pass order
  std::vector<uint32_t> palette;  // packed colours (PLTE)
  Bytes trns;                     // the tRNS chunk's bytes as stored, when not empty
  // Top row first: every sample of every pixel in channel order (grey; grey, alpha; red,
  // green, blue[, alpha]; or the palette index), each of bitDepth bits.
  std::vector<uint32_t> samples;
  int cutData = 0;  // compressed image bytes left out at the end
};
Bytes pngFile(const PngSpec& spec);
