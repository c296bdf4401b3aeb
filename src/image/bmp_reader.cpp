#include "image/bmp_reader.h"

#include <cstring>

#include "image/image_result.h"
#include "runtime/memory.h"

namespace {
// Run-length data can leave pixels out (end of line, delta, end of bitmap), so it can describe
// an image far larger than itself; beyond this many pixels per byte of data the file is taken
// as damaged rather than allowed to ask for a buffer it could never fill.
constexpr uint64_t kRunLengthPixelsPerByte = 16384;

struct BmpReader : ImageReader {
  int32_t width;
  int32_t height;
  int32_t bits;
  uint32_t compression;
  uint32_t dataOffset;
  uint32_t palette[256];  // packed red, green, blue; zero beyond the file's entries
  uint8_t* scratch;       // one stored row, or the index row of run-length data
};

struct BmpHeader {
  int32_t width, height, bits;
  uint32_t compression, dataOffset;
  uint32_t palette[256];
};

uint32_t storedRowBytes(int32_t width, int32_t bits) {
  uint64_t bitsPerRow = static_cast<uint64_t>(width) * static_cast<uint64_t>(bits);
  return static_cast<uint32_t>(((bitsPerRow + 31) / 32) * 4);
}

bool formAccepted(uint32_t planes, uint32_t bits, uint32_t compression) {
  if (planes != 1 || compression >= 3) return false;
  switch (bits) {
    case 1:
    case 24:
      return compression == 0;
    case 4:
      return compression == 0 || compression == 2;
    case 8:
      return compression == 0 || compression == 1;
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
  if (!readU32(s, &infoSize)) return kImageBadFile;
  uint32_t planes, bits, compression = 0, coloursUsed = 0;
  int64_t width, height;
  bool os2 = infoSize == 12;
  if (os2) {
    uint8_t b[8];
    if (!sourceReadAll(s, b, sizeof b)) return kImageBadFile;
    width = getU16(b);
    height = getU16(b + 2);
    planes = getU16(b + 4);
    bits = getU16(b + 6);
    // The colour count 2^(planes x bits) is taken only once planes and bits are known good.
    if (!formAccepted(planes, bits, 0)) return kImageBadFile;
    if (bits <= 8) coloursUsed = 1u << bits;
  } else if (infoSize == 40) {
    uint8_t b[36];
    if (!sourceReadAll(s, b, sizeof b)) return kImageBadFile;
    width = static_cast<int32_t>(getU32(b));
    height = static_cast<int32_t>(getU32(b + 4));
    planes = getU16(b + 8);
    bits = getU16(b + 10);
    compression = getU32(b + 12);
    coloursUsed = getU32(b + 28);
    if (!formAccepted(planes, bits, compression)) return kImageBadFile;
  } else {
    return kImageBadFile;
  }
  if (!imageDimensionsValid(width, height)) return kImageBadFile;
  h->width = static_cast<int32_t>(width);
  h->height = static_cast<int32_t>(height);
  h->bits = static_cast<int32_t>(bits);
  h->compression = compression;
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
  if (compression == 0) {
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

// One stored row of an uncompressed file into RGB.
void convertRow(const BmpReader* r, const uint8_t* stored, uint8_t* out) {
  const int32_t w = r->width;
  switch (r->bits) {
    case 24:
      for (int32_t x = 0; x < w; ++x) {
        out[3 * x] = stored[3 * x + 2];
        out[3 * x + 1] = stored[3 * x + 1];
        out[3 * x + 2] = stored[3 * x];
      }
      break;
    case 8:
      indicesToRgb(r->palette, stored, w, out);
      break;
    case 4:
      for (int32_t x = 0; x < w; ++x) {
        uint8_t b = stored[x / 2];
        putColour(out + 3 * x, r->palette[x % 2 == 0 ? b >> 4 : b & 15]);
      }
      break;
    default:  // 1
      for (int32_t x = 0; x < w; ++x) {
        putColour(out + 3 * x, r->palette[(stored[x / 8] >> (7 - x % 8)) & 1]);
      }
      break;
  }
}

// Run-length data. The index row being built is written out whenever the position leaves it;
// pixels that the data skips keep index 0. A run, copy or delta that would leave the image, or
// data that ends before the end-of-bitmap escape while rows remain, is damage.
class RunLengthRows {
 public:
  RunLengthRows(BmpReader* r, uint8_t* rgb) : r_(r), rgb_(rgb), line_(r->scratch) {
    std::memset(line_, 0, static_cast<std::size_t>(r->width));
  }

  int decode() {
    ImageSource* s = r_->source;
    const bool four = r_->bits == 4;
    for (;;) {
      uint8_t pair[2];
      if (!sourceReadAll(s, pair, 2)) return y_ >= r_->height ? 0 : kImageBadFile;
      if (pair[0] > 0) {
        if (!fits(pair[0])) return kImageBadFile;
        for (int i = 0; i < pair[0]; ++i) {
          line_[x_++] = four ? (i % 2 == 0 ? pair[1] >> 4 : pair[1] & 15) : pair[1];
        }
        continue;
      }
      switch (pair[1]) {
        case 0:  // end of line
          nextRow();
          x_ = 0;
          break;
        case 1:  // end of bitmap
          while (y_ < r_->height) nextRow();
          return 0;
        case 2: {  // delta: right and up
          uint8_t d[2];
          if (!sourceReadAll(s, d, 2)) return kImageBadFile;
          if (x_ + d[0] > r_->width || y_ + d[1] > r_->height) return kImageBadFile;
          for (int i = 0; i < d[1]; ++i) nextRow();
          x_ += d[0];
          break;
        }
        default: {  // absolute: pair[1] literal pixels, padded to an even byte count
          int n = pair[1];
          if (!fits(n)) return kImageBadFile;
          int bytes = four ? (n + 1) / 2 : n;
          uint8_t literal[256];
          if (!sourceReadAll(s, literal, static_cast<std::size_t>((bytes + 1) & ~1))) {
            return kImageBadFile;
          }
          for (int i = 0; i < n; ++i) {
            line_[x_++] =
                four ? (i % 2 == 0 ? literal[i / 2] >> 4 : literal[i / 2] & 15) : literal[i];
          }
          break;
        }
      }
    }
  }

 private:
  bool fits(int n) const { return y_ < r_->height && x_ + n <= r_->width; }

  // Writes the index row out as the picture's row (stored rows run bottom-up), starts the next.
  void nextRow() {
    if (y_ >= r_->height) return;
    const std::size_t rowBytes = static_cast<std::size_t>(r_->width) * 3;
    indicesToRgb(r_->palette, line_, r_->width,
                 rgb_ + static_cast<std::size_t>(r_->height - 1 - y_) * rowBytes);
    std::memset(line_, 0, static_cast<std::size_t>(r_->width));
    ++y_;
  }

  BmpReader* r_;
  uint8_t* rgb_;
  uint8_t* line_;
  int32_t x_ = 0;
  int32_t y_ = 0;
};

int bmpOpen(ImageSource* source, ImageReader** reader, ImageHeader* header) {
  BmpHeader h;
  int result = readHeader(source, &h);
  if (result != 0) return result;
  BmpReader* r = newReaderState<BmpReader>(kBmpFormat, source);
  if (r == nullptr) return kImageOutOfMemory;
  r->width = h.width;
  r->height = h.height;
  r->bits = h.bits;
  r->compression = h.compression;
  r->dataOffset = h.dataOffset;
  std::memcpy(r->palette, h.palette, sizeof r->palette);
  std::size_t scratch =
      h.compression == 0 ? storedRowBytes(h.width, h.bits) : static_cast<std::size_t>(h.width);
  r->scratch = static_cast<uint8_t*>(rtAlloc(scratch));
  if (r->scratch == nullptr) {
    rtFree(r);
    return kImageOutOfMemory;
  }
  header->width = h.width;
  header->height = h.height;
  header->depth = h.bits == 24 ? 24 : 8;
  *reader = r;
  return 0;
}

int bmpReadRows(ImageReader* reader, uint8_t* rgb, uint8_t*, int32_t) {
  BmpReader* r = static_cast<BmpReader*>(reader);
  ImageSource* s = r->source;
  if (!sourceSeek(s, r->dataOffset)) return s->error != 0 ? s->error : kImageBadFile;
  if (r->compression != 0) return RunLengthRows(r, rgb).decode();
  const uint32_t stored = storedRowBytes(r->width, r->bits);
  const std::size_t rowBytes = static_cast<std::size_t>(r->width) * 3;
  for (int32_t y = r->height - 1; y >= 0; --y) {
    const uint8_t* row = sourceSpan(s, stored, r->scratch);
    if (row == nullptr) return s->error != 0 ? s->error : kImageBadFile;
    convertRow(r, row, rgb + static_cast<std::size_t>(y) * rowBytes);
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
  header->depth = h.bits == 24 ? 24 : 8;
  *bitsPerPixel = h.bits;
  return 0;
}
