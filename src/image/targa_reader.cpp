#include "image/targa_reader.h"

#include <cstring>

#include "image/image_result.h"
#include "runtime/memory.h"

namespace {
struct TargaReader : ImageReader {
  int32_t width;
  int32_t height;
  int32_t pixelBytes;  // 1, 2, 3 or 4
  bool mapped;         // 8-bit indices into the colour map (else grey for 8 bits)
  bool grey;           // greyscale: 8 bits, or 16 with an alpha byte
  bool runLength;
  bool topFirst;            // flags bit 5: the file's first row is the picture's top row
  bool rightToLeft;         // flags bit 4: each row's first pixel is its rightmost
  bool alpha;               // the pixels carry opacity
  uint32_t colourMap[256];  // packed red, green, blue; zero beyond the file's entries
  // Run-length state: a packet may go on across rows.
  int packetLeft;
  bool packetRepeats;
  uint8_t packetPixel[4];
};

// Scales 0..31 to 0..255 with the fraction dropped: 31 gives 255 and 16 gives 4080 / 31 = 131.
uint32_t fromFiveBits(uint32_t v) { return v * 255 / 31; }

// A 16-bit value: red in bits 10..14, green 5..9, blue 0..4.
uint32_t colourOf16(uint32_t v) {
  // The result has red in the lowest byte, the order used by colourMap and putPixel. For example
  // 0x7C00 has only the red bits set and gives 0x0000FF. Bit 15 is masked away.
  return fromFiveBits((v >> 10) & 31) | fromFiveBits((v >> 5) & 31) << 8 |
         fromFiveBits(v & 31) << 16;
}

// One pixel into RGB and, when the image has it, its opacity.
inline void putPixel(const TargaReader* r, const uint8_t* p, uint8_t* out, uint8_t* alpha) {
  uint8_t a = 255;
  if (r->grey) {
    out[0] = out[1] = out[2] = p[0];
    if (r->pixelBytes == 2) a = p[1];
  } else {
    switch (r->pixelBytes) {
      case 1: {
        uint32_t c = r->colourMap[p[0]];
        out[0] = static_cast<uint8_t>(c);
        out[1] = static_cast<uint8_t>(c >> 8);
        out[2] = static_cast<uint8_t>(c >> 16);
        break;
      }
      case 2: {
        const uint32_t v = getU16(p);
        uint32_t c = colourOf16(v);
        out[0] = static_cast<uint8_t>(c);
        out[1] = static_cast<uint8_t>(c >> 8);
        out[2] = static_cast<uint8_t>(c >> 16);
        a = (v & 0x8000) != 0 ? 255 : 0;  // the attribute bit
        break;
      }
      default:  // blue, green, red, then alpha for 32 bits
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
        if (r->pixelBytes == 4) a = p[3];
        break;
    }
  }
  if (alpha != nullptr) *alpha = a;
}

bool typeAccepted(int type, int mapType, int pixelBits) {
  switch (type & 7) {
    case 1:
      return mapType == 1 && pixelBits == 8;
    case 2:
      return pixelBits == 16 || pixelBits == 24 || pixelBits == 32;
    case 3:
      return pixelBits == 8 || pixelBits == 16;  // grey, or grey and alpha
    default:
      return false;
  }
}

int targaOpen(ImageSource* s, ImageReader** reader, ImageHeader* header) {
  uint8_t h[18];
  if (!sourceReadAll(s, h, sizeof h)) return kImageBadFile;
  const int idLength = h[0], mapType = h[1], type = h[2];
  const uint32_t mapFirst = getU16(h + 3), mapLength = getU16(h + 5);
  const int mapEntryBits = h[7];
  const int32_t width = getU16(h + 12), height = getU16(h + 14);
  int pixelBits = h[16] == 15 ? 16 : h[16];
  const int flags = h[17];
  if (mapType > 1 || (pixelBits != 8 && pixelBits != 16 && pixelBits != 24 && pixelBits != 32) ||
      flags > 63) {
    return kImageReadFailed;
  }
  if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) {
    return kImageReadFailed;
  }
  if (!typeAccepted(type, mapType, pixelBits)) return kImageReadFailed;
  if (!imageDimensionsValid(width, height)) return kImageBadFile;
  uint8_t skip[256];
  if (!sourceReadAll(s, skip, static_cast<std::size_t>(idLength))) return kImageReadFailed;
  uint32_t colourMap[256] = {};
  if (mapLength > 0) {
    if (mapFirst != 0 || mapLength > 256 ||
        (mapEntryBits != 24 && mapEntryBits != 16 && mapEntryBits != 15)) {
      return kImageReadFailed;
    }
    const std::size_t entry = mapEntryBits == 24 ? 3 : 2;  // 15-bit entries take two bytes
    uint8_t table[256 * 3];
    if (!sourceReadAll(s, table, mapLength * entry)) return kImageReadFailed;
    for (uint32_t i = 0; i < mapLength; ++i) {
      const uint8_t* e = table + i * entry;
      colourMap[i] =
          entry == 2 ? colourOf16(getU16(e))
                     : e[2] | static_cast<uint32_t>(e[1]) << 8 | static_cast<uint32_t>(e[0]) << 16;
    }
  } else if (mapType == 1) {
    return kImageReadFailed;
  }
  // The pixel data must be able to fill the image: a run-length packet of 1 + pixel bytes
  // stands for at most 128 pixels.
  const uint64_t pixelBytes = static_cast<uint64_t>(pixelBits / 8);
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  const uint64_t left = sourceRemaining(s);
  const bool runLength = type >= 9;
  if (runLength ? pixels > (left + pixelBytes) / (1 + pixelBytes) * 128
                : pixels * pixelBytes > left) {
    return kImageReadFailed;
  }
  TargaReader* r = newReaderState<TargaReader>(kTargaFormat, s);
  if (r == nullptr) return kImageOutOfMemory;
  r->width = width;
  r->height = height;
  r->pixelBytes = static_cast<int32_t>(pixelBytes);
  r->mapped = (type & 7) == 1;
  r->grey = (type & 7) == 3;
  r->runLength = runLength;
  r->topFirst = (flags & 0x20) != 0;
  r->rightToLeft = (flags & 0x10) != 0;
  // Opacity: the fourth byte of 32-bit pixels, the alpha byte of 16-bit grey, and the
  // attribute bit of 16-bit colours when the descriptor gives the pixels alpha bits.
  r->alpha =
      !r->mapped && (pixelBits == 32 || (pixelBits == 16 && (r->grey || (flags & 0x0F) != 0)));
  std::memcpy(r->colourMap, colourMap, sizeof colourMap);
  header->width = width;
  header->height = height;
  header->depth = 24;
  header->alpha = r->alpha;
  *reader = r;
  return 0;
}

// The output position of the file's x-th pixel of a row.
inline int32_t columnOf(const TargaReader* r, int32_t x) {
  return r->rightToLeft ? r->width - 1 - x : x;
}

int readRunLengthRow(TargaReader* r, uint8_t* out, uint8_t* alpha) {
  ImageSource* s = r->source;
  const std::size_t n = static_cast<std::size_t>(r->pixelBytes);
  for (int32_t x = 0; x < r->width; ++x) {
    if (r->packetLeft == 0) {
      uint8_t packet;
      if (!readU8(s, &packet)) return kImageReadFailed;
      r->packetRepeats = (packet & 0x80) != 0;
      r->packetLeft = (packet & 0x7F) + 1;
      if (r->packetRepeats && !sourceReadAll(s, r->packetPixel, n)) return kImageReadFailed;
    }
    if (!r->packetRepeats && !sourceReadAll(s, r->packetPixel, n)) return kImageReadFailed;
    const int32_t at = columnOf(r, x);
    putPixel(r, r->packetPixel, out + 3 * at, alpha != nullptr ? alpha + at : nullptr);
    --r->packetLeft;
  }
  return 0;
}

int targaReadRows(ImageReader* reader, uint8_t* rgb, uint8_t* alpha, int32_t) {
  TargaReader* r = static_cast<TargaReader*>(reader);
  const std::size_t rowBytes = static_cast<std::size_t>(r->width) * 3;
  const std::size_t storedBytes = static_cast<std::size_t>(r->width) * r->pixelBytes;
  uint8_t* scratch = nullptr;
  if (!r->runLength && r->source->file != nullptr) {
    scratch = static_cast<uint8_t*>(rtAlloc(storedBytes));
    if (scratch == nullptr) return kImageOutOfMemory;
  }
  int result = 0;
  for (int32_t i = 0; i < r->height && result == 0; ++i) {
    const std::size_t y = static_cast<std::size_t>(r->topFirst ? i : r->height - 1 - i);
    uint8_t* out = rgb + y * rowBytes;
    uint8_t* opacity = alpha != nullptr ? alpha + y * static_cast<std::size_t>(r->width) : nullptr;
    if (r->runLength) {
      result = readRunLengthRow(r, out, opacity);
      continue;
    }
    const uint8_t* row = sourceSpan(r->source, storedBytes, scratch);
    if (row == nullptr) {
      result = kImageReadFailed;
      break;
    }
    for (int32_t x = 0; x < r->width; ++x) {
      const int32_t at = columnOf(r, x);
      putPixel(r, row + x * r->pixelBytes, out + 3 * at,
               opacity != nullptr ? opacity + at : nullptr);
    }
  }
  rtFree(scratch);
  return result;
}

// The state holds no further allocations, as the colour map lies inside it, so one release is
// enough.
void targaClose(ImageReader* reader) { rtFree(reader); }
}  // namespace

const ImageFormat kTargaFormat = {"Targa", targaOpen, targaReadRows, targaClose};
