#include "image/bmp_reader.h"

#include <cstring>

#include "image/image_result.h"
#include "runtime/memory.h"

namespace {
// Run-length data can leave pixels out (end of line, delta, end of bitmap), so it can describe
// an image far larger than itself; beyond this many pixels per byte of data the file is taken
// as damaged rather than allowed to ask for a buffer it could never fill.
constexpr uint64_t kRunLengthPixelsPerByte = 16384;

enum Compression : uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitFields = 3,
  kAlphaBitFields = 6,
};

// One channel of 16- and 32-bit pixels: its mask, where its lowest bit sits and how many bits
// it has.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
};

struct BmpHeader {
  int32_t width, height, bits;
  bool topDown;  // a negative height: the rows are stored top row first
  uint32_t compression, dataOffset;
  uint32_t palette[256];
  Channel channels[4];  // red, green, blue, alpha (16 and 32 bits)
};

struct BmpReader : ImageReader {
  BmpHeader h;
  uint8_t* scratch;  // one stored row, or the index row of run-length data
};

Channel channelOf(uint32_t mask) {
  Channel c;
  c.mask = mask;
  if (mask == 0) return c;
  while (((mask >> c.shift) & 1) == 0) ++c.shift;
  for (uint32_t m = mask >> c.shift; m != 0; m >>= 1) c.bits += m & 1;
  return c;
}

// A channel's value widened to 16 bits and reduced to 8 as ImageMagick does it: the bits put at
// the top of 16; in 16-bit pixels five- and six-bit values completed with their top bits and
// values of at most 8 bits repeated into the low byte, in 32-bit pixels 8-bit values only;
// then v / 257.
uint8_t channelValue(const Channel& c, uint32_t pixel, bool sixteen) {
  if (c.bits == 0) return 0;
  const uint32_t v = (pixel & c.mask) >> c.shift;
  uint32_t wide = c.bits <= 16 ? v << (16 - c.bits) : v >> (c.bits - 16);
  if (sixteen && c.bits == 5) wide |= (wide & 0xE000) >> 5;
  if (sixteen && c.bits == 6) wide |= (wide & 0xC000) >> 6;
  if (sixteen ? c.bits <= 8 : c.bits == 8) wide |= (wide & 0xFF00) >> 8;
  return static_cast<uint8_t>((wide & 0xFFFF) / 257);
}

// Masks must be single runs of bits that do not overlap.
bool masksValid(const Channel* channels) {
  uint32_t seen = 0;
  for (int k = 0; k < 4; ++k) {
    const Channel& c = channels[k];
    if (c.mask == 0) continue;
    if ((c.mask >> c.shift) != (c.bits == 32 ? 0xFFFFFFFFu : (1u << c.bits) - 1)) return false;
    if ((seen & c.mask) != 0) return false;
    seen |= c.mask;
  }
  return channels[0].mask != 0 || channels[1].mask != 0 || channels[2].mask != 0;
}

uint32_t storedRowBytes(int32_t width, int32_t bits) {
  uint64_t bitsPerRow = static_cast<uint64_t>(width) * static_cast<uint64_t>(bits);
  return static_cast<uint32_t>(((bitsPerRow + 31) / 32) * 4);
}

bool formAccepted(uint32_t planes, uint32_t bits, uint32_t compression) {
  if (planes != 1) return false;
  switch (bits) {
    case 1:
    case 24:
      return compression == kRgb;
    case 4:
      return compression == kRgb || compression == kRle4;
    case 8:
      return compression == kRgb || compression == kRle8;
    case 16:
    case 32:
      return compression == kRgb || compression == kBitFields || compression == kAlphaBitFields;
    default:
      return false;
  }
}

// The information header's sizes: 12 (OS/2 1.x), 16 and 64 (OS/2 2.x), 40 (Windows), 52 and
// 56 (40 and the colour masks), 108 (version 4) and 124 (version 5).
bool infoSizeKnown(uint32_t size) {
  switch (size) {
    case 12:
    case 16:
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124:
      return true;
    default:
      return false;
  }
}

int readHeader(ImageSource* s, BmpHeader* h) {
  uint8_t file[14];
  if (!sourceReadAll(s, file, sizeof file) || file[0] != 'B' || file[1] != 'M')
    return kImageBadFile;
  h->dataOffset = getU32(file + 10);
  uint32_t infoSize;
  if (!readU32(s, &infoSize) || !infoSizeKnown(infoSize)) return kImageBadFile;
  uint32_t planes, bits, compression = 0, coloursUsed = 0;
  int64_t width, height;
  bool os2 = infoSize == 12;
  uint8_t b[120] = {};  // the information header after its size
  if (!sourceReadAll(s, b, infoSize - 4)) return kImageBadFile;
  if (os2) {
    width = getU16(b);
    height = getU16(b + 2);
    planes = getU16(b + 4);
    bits = getU16(b + 6);
    // The colour count 2^(planes x bits) is taken only once planes and bits are known good.
    if (!formAccepted(planes, bits, 0)) return kImageBadFile;
    if (bits <= 8) coloursUsed = 1u << bits;
  } else {
    width = static_cast<int32_t>(getU32(b));
    height = static_cast<int32_t>(getU32(b + 4));
    planes = getU16(b + 8);
    bits = getU16(b + 10);
    if (infoSize >= 40) {
      compression = getU32(b + 12);
      coloursUsed = getU32(b + 28);
    }
    // OS/2 2.x numbers its own compressions 3 (Huffman) and 4 (24-bit run-length).
    if ((infoSize == 16 || infoSize == 64) && compression >= kBitFields) return kImageBadFile;
    if (!formAccepted(planes, bits, compression)) return kImageBadFile;
  }
  h->topDown = height < 0;
  if (h->topDown) {
    // Run-length data is always stored bottom-up.
    if (compression == kRle8 || compression == kRle4) return kImageBadFile;
    height = -height;
  }
  if (!imageDimensionsValid(width, height)) return kImageBadFile;
  h->width = static_cast<int32_t>(width);
  h->height = static_cast<int32_t>(height);
  h->bits = static_cast<int32_t>(bits);
  h->compression = compression;
  if (bits == 16 || bits == 32) {
    uint32_t masks[4] = {};
    if (compression == kRgb) {
      // 5-5-5, or 8-8-8 with the fourth byte unused.
      masks[0] = bits == 16 ? 0x7C00 : 0xFF0000;
      masks[1] = bits == 16 ? 0x03E0 : 0xFF00;
      masks[2] = bits == 16 ? 0x001F : 0xFF;
    } else if (infoSize >= 52) {
      for (int k = 0; k < 4; ++k) masks[k] = k < 3 || infoSize >= 56 ? getU32(b + 36 + 4 * k) : 0;
    } else {
      // A 40-byte header: the masks follow it (the alpha one too for alpha bit fields).
      uint8_t m[16];
      const std::size_t n = compression == kAlphaBitFields ? 16 : 12;
      if (!sourceReadAll(s, m, n)) return kImageBadFile;
      for (std::size_t k = 0; k < n / 4; ++k) masks[k] = getU32(m + 4 * k);
    }
    for (int k = 0; k < 4; ++k) h->channels[k] = channelOf(masks[k]);
    if (!masksValid(h->channels)) return kImageBadFile;
  }
  std::memset(h->palette, 0, sizeof h->palette);
  if (bits <= 8) {
    uint32_t entries = 1u << bits;
    if (coloursUsed > entries) return kImageBadFile;
    if (coloursUsed != 0) entries = coloursUsed;
    std::size_t entrySize = os2 ? 3 : 4;
    uint8_t table[256 * 4];
    if (!sourceReadAll(s, table, entries * entrySize)) return kImageBadFile;
    for (uint32_t i = 0; i < entries; ++i) {
      const uint8_t* e = table + i * entrySize;  // blue, green, red
      h->palette[i] = e[2] | static_cast<uint32_t>(e[1]) << 8 | static_cast<uint32_t>(e[0]) << 16;
    }
  }
  // The pixel data must be able to fill the image.
  uint64_t data = h->dataOffset < s->size ? s->size - h->dataOffset : 0;
  uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (compression != kRle8 && compression != kRle4) {
    if (static_cast<uint64_t>(storedRowBytes(h->width, h->bits)) * h->height > data) {
      return kImageBadFile;
    }
  } else if (data == 0 || pixels > data * kRunLengthPixelsPerByte) {
    return kImageBadFile;
  }
  return 0;
}

inline void putColour(uint8_t* out, uint32_t c) {
  out[0] = static_cast<uint8_t>(c);
  out[1] = static_cast<uint8_t>(c >> 8);
  out[2] = static_cast<uint8_t>(c >> 16);
}

void indicesToRgb(const uint32_t* palette, const uint8_t* indices, int32_t width, uint8_t* out) {
  for (int32_t x = 0; x < width; ++x) putColour(out + 3 * x, palette[indices[x]]);
}

bool hasAlpha(const BmpHeader& h) {
  return (h.bits == 16 || h.bits == 32) && h.channels[3].mask != 0;
}

// One stored row of an uncompressed file into RGB (and opacity, when the file has it).
void convertRow(const BmpHeader& h, const uint8_t* stored, uint8_t* out, uint8_t* alpha) {
  const int32_t w = h.width;
  switch (h.bits) {
    case 32:
    case 16:
      for (int32_t x = 0; x < w; ++x) {
        const bool sixteen = h.bits == 16;
        const uint32_t pixel = sixteen ? getU16(stored + 2 * x) : getU32(stored + 4 * x);
        for (int c = 0; c < 3; ++c) out[3 * x + c] = channelValue(h.channels[c], pixel, sixteen);
        if (alpha != nullptr) alpha[x] = channelValue(h.channels[3], pixel, sixteen);
      }
      break;
    case 24:
      for (int32_t x = 0; x < w; ++x) {
        out[3 * x] = stored[3 * x + 2];
        out[3 * x + 1] = stored[3 * x + 1];
        out[3 * x + 2] = stored[3 * x];
      }
      break;
    case 8:
      indicesToRgb(h.palette, stored, w, out);
      break;
    case 4:
      for (int32_t x = 0; x < w; ++x) {
        uint8_t b = stored[x / 2];
        putColour(out + 3 * x, h.palette[x % 2 == 0 ? b >> 4 : b & 15]);
      }
      break;
    default:  // 1
      for (int32_t x = 0; x < w; ++x) {
        putColour(out + 3 * x, h.palette[(stored[x / 8] >> (7 - x % 8)) & 1]);
      }
      break;
  }
}

// Run-length data. The index row being built is written out whenever the position leaves it;
// pixels that the data skips keep index 0. A run or literal that goes past the row's end is
// cut there, its bytes still read (writers pad rows that way); a delta that would leave the
// image, a run below the last row, or data that ends before the end-of-bitmap escape while
// rows remain, is damage.
class RunLengthRows {
 public:
  RunLengthRows(BmpReader* r, uint8_t* rgb) : r_(r), rgb_(rgb), line_(r->scratch) {
    std::memset(line_, 0, static_cast<std::size_t>(r->h.width));
  }

  int decode() {
    ImageSource* s = r_->source;
    const bool four = r_->h.bits == 4;
    for (;;) {
      uint8_t pair[2];
      if (!sourceReadAll(s, pair, 2)) return y_ >= r_->h.height ? 0 : kImageBadFile;
      if (pair[0] > 0) {
        if (y_ >= r_->h.height) return kImageBadFile;
        for (int i = 0; i < pair[0]; ++i) {
          put(four ? (i % 2 == 0 ? pair[1] >> 4 : pair[1] & 15) : pair[1]);
        }
        continue;
      }
      switch (pair[1]) {
        case 0:  // end of line
          nextRow();
          x_ = 0;
          break;
        case 1:  // end of bitmap
          while (y_ < r_->h.height) nextRow();
          return 0;
        case 2: {  // delta: right and up
          uint8_t d[2];
          if (!sourceReadAll(s, d, 2)) return kImageBadFile;
          if (x_ + d[0] > r_->h.width || y_ + d[1] > r_->h.height) return kImageBadFile;
          for (int i = 0; i < d[1]; ++i) nextRow();
          x_ += d[0];
          break;
        }
        default: {  // absolute: pair[1] literal pixels, padded to an even byte count
          const int n = pair[1];
          if (y_ >= r_->h.height) return kImageBadFile;
          const int bytes = four ? (n + 1) / 2 : n;
          uint8_t literal[256];
          if (!sourceReadAll(s, literal, static_cast<std::size_t>((bytes + 1) & ~1))) {
            return kImageBadFile;
          }
          for (int i = 0; i < n; ++i) {
            put(four ? (i % 2 == 0 ? literal[i / 2] >> 4 : literal[i / 2] & 15) : literal[i]);
          }
          break;
        }
      }
    }
  }

 private:
  // A pixel at the position; past the row's end it is dropped.
  void put(uint8_t index) {
    if (x_ < r_->h.width) line_[x_] = index;
    ++x_;
  }

  // Writes the index row out as the picture's row (stored rows run bottom-up), starts the next.
  void nextRow() {
    if (y_ >= r_->h.height) return;
    const std::size_t rowBytes = static_cast<std::size_t>(r_->h.width) * 3;
    indicesToRgb(r_->h.palette, line_, r_->h.width,
                 rgb_ + static_cast<std::size_t>(r_->h.height - 1 - y_) * rowBytes);
    std::memset(line_, 0, static_cast<std::size_t>(r_->h.width));
    ++y_;
  }

  BmpReader* r_;
  uint8_t* rgb_;
  uint8_t* line_;
  int32_t x_ = 0;
  int32_t y_ = 0;
};

bool runLength(const BmpHeader& h) { return h.compression == kRle8 || h.compression == kRle4; }

int bmpOpen(ImageSource* source, ImageReader** reader, ImageHeader* header) {
  BmpHeader h;
  int result = readHeader(source, &h);
  if (result != 0) return result;
  BmpReader* r = newReaderState<BmpReader>(kBmpFormat, source);
  if (r == nullptr) return kImageOutOfMemory;
  r->h = h;
  std::size_t scratch =
      runLength(h) ? static_cast<std::size_t>(h.width) : storedRowBytes(h.width, h.bits);
  r->scratch = static_cast<uint8_t*>(rtAlloc(scratch));
  if (r->scratch == nullptr) {
    rtFree(r);
    return kImageOutOfMemory;
  }
  header->width = h.width;
  header->height = h.height;
  header->depth = h.bits <= 8 ? 8 : 24;
  header->alpha = hasAlpha(h);
  *reader = r;
  return 0;
}

int bmpReadRows(ImageReader* reader, uint8_t* rgb, uint8_t* alpha, int32_t) {
  BmpReader* r = static_cast<BmpReader*>(reader);
  ImageSource* s = r->source;
  const BmpHeader& h = r->h;
  if (!sourceSeek(s, h.dataOffset)) return s->error != 0 ? s->error : kImageBadFile;
  if (runLength(h)) return RunLengthRows(r, rgb).decode();
  const uint32_t stored = storedRowBytes(h.width, h.bits);
  const std::size_t width = static_cast<std::size_t>(h.width);
  for (int32_t i = 0; i < h.height; ++i) {
    const uint8_t* row = sourceSpan(s, stored, r->scratch);
    if (row == nullptr) return s->error != 0 ? s->error : kImageBadFile;
    const std::size_t y = static_cast<std::size_t>(h.topDown ? i : h.height - 1 - i);
    convertRow(h, row, rgb + y * width * 3, alpha != nullptr ? alpha + y * width : nullptr);
  }
  return 0;
}

void bmpClose(ImageReader* reader) {
  BmpReader* r = static_cast<BmpReader*>(reader);
  if (r == nullptr) return;
  rtFree(r->scratch);
  rtFree(r);
}
}  // namespace

const ImageFormat kBmpFormat = {"BMP", bmpOpen, bmpReadRows, bmpClose};

int bmpReadHeader(ImageSource* source, ImageHeader* header, int32_t* bitsPerPixel) {
  BmpHeader h;
  int result = readHeader(source, &h);
  if (result != 0) return result;
  header->width = h.width;
  header->height = h.height;
  header->depth = h.bits <= 8 ? 8 : 24;
  header->alpha = hasAlpha(h);
  *bitsPerPixel = h.bits;
  return 0;
}
