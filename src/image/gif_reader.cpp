#include "image/gif_reader.h"

#include <cstring>

#include "drawfile/lzw_coder.h"
#include "image/image_result.h"
#include "runtime/memory.h"

namespace {
struct GifReader : ImageReader {
  int32_t width;
  int32_t height;
  bool interlaced;
  int initialWidth;       // the LZW code width after a clear: minimum code size + 1
  uint32_t entries;       // colours in the global table
  uint32_t palette[256];  // packed red, green, blue
  uint32_t blockLeft;     // bytes left in the current data sub-block
  bool dataEnded;         // a zero-length sub-block (or the file's end) was reached
};

// The image's data sub-blocks one after the other, for the LZW coder.
std::size_t readSubBlocks(void* buffer, std::size_t size, std::size_t count, void* context) {
  GifReader* r = static_cast<GifReader*>(context);
  uint8_t* out = static_cast<uint8_t*>(buffer);
  std::size_t room = size * count, got = 0;
  while (got < room && !r->dataEnded) {
    if (r->blockLeft == 0) {
      uint8_t length = 0;
      if (!readU8(r->source, &length) || length == 0) {
        r->dataEnded = true;
        break;
      }
      r->blockLeft = length;
    }
    std::size_t want = room - got < r->blockLeft ? room - got : r->blockLeft;
    std::size_t n = sourceRead(r->source, out + got, want);
    got += n;
    r->blockLeft -= static_cast<uint32_t>(n);
    if (n < want) r->dataEnded = true;
  }
  return got;
}

bool skipSubBlocks(ImageSource* s) {
  for (;;) {
    uint8_t length;
    if (!readU8(s, &length)) return false;
    if (length == 0) return true;
    if (sourceRemaining(s) < length) return false;
    sourceSeek(s, s->position + length);
  }
}

// The most bytes LZW data of `bytes` bytes can decode to: a code is at least `width` bits, and
// the k-th code after a clear stands for at most k bytes (never more than 4096).
uint64_t mostDecodedBytes(uint64_t bytes, int width) {
  uint64_t codes = bytes * 8 / static_cast<uint64_t>(width);
  return codes <= 4096 ? codes * (codes + 1) / 2 : codes * 4096;
}

int gifOpen(ImageSource* s, ImageReader** reader, ImageHeader* header) {
  uint8_t h[13];
  if (!sourceReadAll(s, h, sizeof h)) return kImageBadFile;
  if (h[0] != 'G' || h[1] != 'I' || h[2] != 'F' || h[5] != 'a') return kImageBadFile;
  const uint8_t screenFlags = h[10];
  if ((screenFlags & 0x80) == 0) return kImageBadFile;  // no global colour table
  const uint32_t entries = 2u << (screenFlags & 7);
  uint8_t table[256 * 3];
  if (!sourceReadAll(s, table, entries * 3)) return kImageBadFile;
  uint8_t image[9];
  for (;;) {
    uint8_t introducer;
    if (!readU8(s, &introducer)) return kImageDataEnded;
    if (introducer == '!') {
      uint8_t label;
      if (!readU8(s, &label) || !skipSubBlocks(s)) return kImageDataEnded;
      continue;
    }
    if (introducer != ',') return kImageBadFile;
    if (!sourceReadAll(s, image, sizeof image)) return kImageDataEnded;
    break;
  }
  // Width and height above 32767 would be negative as the format's signed fields.
  const int32_t width = getU16(image + 4), height = getU16(image + 6);
  if (!imageDimensionsValid(width, height)) return kImageBadFile;
  const uint8_t imageFlags = image[8];
  if (imageFlags & 0x80) {  // a local colour table: passed over, its colours are not used
    uint64_t local = 3ull * (2u << (imageFlags & 7));
    if (sourceRemaining(s) < local) return kImageDataEnded;
    sourceSeek(s, s->position + local);
  }
  uint8_t minimumCodeSize;
  if (!readU8(s, &minimumCodeSize)) return kImageDataEnded;
  const int initialWidth = minimumCodeSize + 1;
  if (initialWidth < 2 || initialWidth > 9) return kImageBadFile;
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) >
      mostDecodedBytes(sourceRemaining(s), initialWidth)) {
    return kImageDataEnded;
  }
  GifReader* r = newReaderState<GifReader>(kGifFormat, s);
  if (r == nullptr) return kImageOutOfMemory;
  r->width = width;
  r->height = height;
  r->interlaced = (imageFlags & 0x40) != 0;
  r->initialWidth = initialWidth;
  r->entries = entries;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* e = table + 3 * i;
    r->palette[i] = e[0] | static_cast<uint32_t>(e[1]) << 8 | static_cast<uint32_t>(e[2]) << 16;
  }
  header->width = width;
  header->height = height;
  header->depth = 8;
  *reader = r;
  return 0;
}

// The picture row of the n-th decoded row of an interlaced image: rows 0, 8, 16, ...; then
// 4, 12, ...; then 2, 6, 10, ...; then 1, 3, 5, ....
int32_t interlacedRow(int32_t n, int32_t height) {
  const int32_t starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    int32_t rows =
        starts[pass] < height ? (height - starts[pass] + steps[pass] - 1) / steps[pass] : 0;
    if (n < rows) return starts[pass] + n * steps[pass];
    n -= rows;
  }
  return height - 1;  // not reached: the passes cover every row
}

int gifReadRows(ImageReader* reader, uint8_t* rgb, uint8_t*, int32_t) {
  GifReader* r = static_cast<GifReader*>(reader);
  LzwCoder* coder = lzwCreate(readSubBlocks, r, r->initialWidth, 12, kLzwDecode, false, false,
                              /*keepFullTable=*/true);
  uint8_t* indices = static_cast<uint8_t*>(rtAlloc(static_cast<std::size_t>(r->width)));
  int result = coder == nullptr || indices == nullptr ? kImageOutOfMemory : 0;
  const std::size_t w = static_cast<std::size_t>(r->width);
  for (int32_t n = 0; n < r->height && result == 0; ++n) {
    if (lzwRead(coder, indices, w) < w) {
      result = kImageDataEnded;
      break;
    }
    uint8_t* out =
        rgb + static_cast<std::size_t>(r->interlaced ? interlacedRow(n, r->height) : n) * w * 3;
    for (std::size_t x = 0; x < w; ++x) {
      if (indices[x] >= r->entries) {
        result = kImageBadFile;
        break;
      }
      uint32_t c = r->palette[indices[x]];
      out[3 * x] = static_cast<uint8_t>(c);
      out[3 * x + 1] = static_cast<uint8_t>(c >> 8);
      out[3 * x + 2] = static_cast<uint8_t>(c >> 16);
    }
  }
  rtFree(indices);
  lzwFree(coder);
  return result;
}

void gifClose(ImageReader* reader) { rtFree(reader); }
}  // namespace

const ImageFormat kGifFormat = {"GIF", gifOpen, gifReadRows, gifClose};
