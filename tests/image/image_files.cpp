#include "image_files.h"

void putU16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void putU32(Bytes& b, uint32_t v) {
  putU16(b, v & 0xFFFF);
  putU16(b, v >> 16);
}

void setU16(Bytes& b, std::size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void setU32(Bytes& b, std::size_t at, uint32_t v) {
  setU16(b, at, v & 0xFFFF);
  setU16(b, at + 2, v >> 16);
}

Bytes rgbBytes(const std::vector<uint32_t>& colours) {
  Bytes out;
  for (uint32_t c : colours) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(c >> 8));
    out.push_back(static_cast<uint8_t>(c >> 16));
  }
  return out;
}

namespace {
void putBgr(Bytes& b, uint32_t c) {
  b.push_back(static_cast<uint8_t>(c >> 16));
  b.push_back(static_cast<uint8_t>(c >> 8));
  b.push_back(static_cast<uint8_t>(c));
}

Bytes packedBmpRows(const BmpSpec& s) {
  Bytes out;
  std::size_t stored = ((static_cast<std::size_t>(s.width) * s.bits + 31) / 32) * 4;
  for (int32_t y = s.height - 1; y >= 0; --y) {
    Bytes row(stored, 0);
    for (int32_t x = 0; x < s.width; ++x) {
      uint32_t v = s.pixels[static_cast<std::size_t>(y) * s.width + x];
      switch (s.bits) {
        case 24:
          row[3 * x] = static_cast<uint8_t>(v >> 16);
          row[3 * x + 1] = static_cast<uint8_t>(v >> 8);
          row[3 * x + 2] = static_cast<uint8_t>(v);
          break;
        case 8:
          row[x] = static_cast<uint8_t>(v);
          break;
        case 4:
          row[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? v << 4 : v);
          break;
        case 1:
          row[x / 8] |= static_cast<uint8_t>(v << (7 - x % 8));
          break;
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}
}  // namespace

Bytes bmpFile(const BmpSpec& s) {
  Bytes info;
  if (s.os2) {
    putU32(info, 12);
    putU16(info, static_cast<uint32_t>(s.width));
    putU16(info, static_cast<uint32_t>(s.height));
    putU16(info, s.planes);
    putU16(info, static_cast<uint32_t>(s.bits));
  } else {
    putU32(info, 40);
    putU32(info, static_cast<uint32_t>(s.width));
    putU32(info, static_cast<uint32_t>(s.height));
    putU16(info, s.planes);
    putU16(info, static_cast<uint32_t>(s.bits));
    putU32(info, s.compression);
    putU32(info, 0);
    putU32(info, 2835);
    putU32(info, 2835);
    putU32(info, s.coloursUsed);
    putU32(info, 0);
  }
  for (uint32_t c : s.palette) {
    putBgr(info, c);
    if (!s.os2) info.push_back(0);
  }
  Bytes data = s.data.empty() ? packedBmpRows(s) : s.data;
  Bytes file = {'B', 'M'};
  putU32(file, static_cast<uint32_t>(14 + info.size() + data.size()));
  putU32(file, 0);
  putU32(file, static_cast<uint32_t>(14 + info.size()));
  file.insert(file.end(), info.begin(), info.end());
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

namespace {
void putTgaPixel(Bytes& b, uint32_t v, int bits) {
  switch (bits) {
    case 8:
      b.push_back(static_cast<uint8_t>(v));
      break;
    case 16:
      putU16(b, v);
      break;
    default:
      putBgr(b, v);
      if (bits == 32) b.push_back(0x80);  // alpha, ignored by the reader
      break;
  }
}
}  // namespace

Bytes tgaFile(const TgaSpec& s) {
  Bytes f;
  f.push_back(static_cast<uint8_t>(s.id.size()));
  f.push_back(static_cast<uint8_t>(s.mapType));
  f.push_back(static_cast<uint8_t>(s.type));
  putU16(f, static_cast<uint32_t>(s.mapFirst));
  putU16(f, static_cast<uint32_t>(s.colourMap.size()));
  f.push_back(static_cast<uint8_t>(s.mapEntryBits));
  putU16(f, 0);
  putU16(f, 0);
  putU16(f, static_cast<uint32_t>(s.width));
  putU16(f, static_cast<uint32_t>(s.height));
  f.push_back(static_cast<uint8_t>(s.pixelBits));
  f.push_back(static_cast<uint8_t>(s.flags));
  f.insert(f.end(), s.id.begin(), s.id.end());
  for (uint32_t c : s.colourMap) putTgaPixel(f, c, s.mapEntryBits == 16 ? 16 : 24);
  const int bits = s.pixelBits == 15 ? 16 : s.pixelBits;
  if (s.type < 9) {
    for (uint32_t v : s.pixels) putTgaPixel(f, v, bits);
    return f;
  }
  // Run-length packets across rows: runs of equal values repeat, the rest go raw.
  std::size_t i = 0;
  while (i < s.pixels.size()) {
    std::size_t run = 1;
    while (i + run < s.pixels.size() && run < 128 && s.pixels[i + run] == s.pixels[i]) ++run;
    if (run > 1) {
      f.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
      putTgaPixel(f, s.pixels[i], bits);
      i += run;
      continue;
    }
    std::size_t raw = 1;
    while (i + raw < s.pixels.size() && raw < 128 &&
           (i + raw + 1 >= s.pixels.size() || s.pixels[i + raw + 1] != s.pixels[i + raw])) {
      ++raw;
    }
    f.push_back(static_cast<uint8_t>(raw - 1));
    for (std::size_t k = 0; k < raw; ++k) putTgaPixel(f, s.pixels[i + k], bits);
    i += raw;
  }
  return f;
}
