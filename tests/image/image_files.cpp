/*
 * Builds small BMP, Targa, GIF, Animator and PNG files in memory from a description, so tests can
 * state the exact pixels and the exact damage. Header fields mostly come straight from the
 * description while the pixel data is encoded separately, so a test can make the two contradict
 * each other. Palette and true-colour values carry red in their lowest byte. Multi-byte numbers
 * are little-endian except in PNG, which uses putBig32. The encoders keep to predictable choices,
 * such as literal-only LZW and unfiltered PNG rows.
 */
#include "image_files.h"

#include <zlib.h>

#include <algorithm>

void putU16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void putU32(Bytes& b, uint32_t v) {
  putU16(b, v & 0xFFFF);
  putU16(b, v >> 16);
}

// Overwrites in place, so at + 1 must already lie inside b; fliFile and celFile size their headers
// first for this.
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
  // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
  // words, so 12 bytes for 9 used.
  std::size_t stored = ((static_cast<std::size_t>(s.width) * s.bits + 31) / 32) * 4;
  for (int32_t i = 0; i < s.height; ++i) {
    const int32_t y = s.topDown ? i : s.height - 1 - i;
    Bytes row(stored, 0);
    for (int32_t x = 0; x < s.width; ++x) {
      uint32_t v = s.pixels[static_cast<std::size_t>(y) * s.width + x];
      switch (s.bits) {
        case 32:
          // 16- and 32-bit values are stored as they are, low byte first, with their fields
          // already placed by the caller; 24-bit ones are colours and are written blue first.
          for (int k = 0; k < 4; ++k) row[4 * x + k] = static_cast<uint8_t>(v >> (8 * k));
          break;
        case 16:
          row[2 * x] = static_cast<uint8_t>(v);
          row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
          break;
        case 24:
          row[3 * x] = static_cast<uint8_t>(v >> 16);
          row[3 * x + 1] = static_cast<uint8_t>(v >> 8);
          row[3 * x + 2] = static_cast<uint8_t>(v);
          break;
        case 8:
          row[x] = static_cast<uint8_t>(v);
          break;
        case 4:
          // The left pixel takes the high half. Bits are or-ed in unmasked, so v must be below 16
          // here and below 2 in the 1-bit case, or it can spill into a neighbour.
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
    putU32(info, s.infoSize);
    putU32(info, static_cast<uint32_t>(s.width));
    putU32(info, static_cast<uint32_t>(s.topDown ? -s.height : s.height));
    putU16(info, s.planes);
    putU16(info, static_cast<uint32_t>(s.bits));
    putU32(info, s.compression);
    putU32(info, 0);
    putU32(info, 2835);
    putU32(info, 2835);
    putU32(info, s.coloursUsed);
    putU32(info, 0);
    // The masks: inside a longer header, after a 40-byte one.
    std::vector<uint32_t> masks = s.masks;
    // Resizing pads with zero masks or cuts extras so that the header matches its stated length:
    // 40 + 3 x 4 = 52, 40 + 4 x 4 = 56. With a 40-byte header the masks come after it and infoSize
    // does not count them.
    if (s.infoSize > 40) masks.resize(s.infoSize >= 56 ? 4 : 3);
    for (uint32_t m : masks) putU32(info, m);
    if (s.infoSize >= 108) {
      putU32(info, 0x73524742);  // 'sRGB'
      while (info.size() < s.infoSize) info.push_back(0);
    }
  }
  for (uint32_t c : s.palette) {
    putBgr(info, c);
    if (!s.os2) info.push_back(0);
  }
  // Bytes given in s.data go in unchanged, so a test can supply a compressed stream; packedBmpRows
  // writes only uncompressed rows.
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
      if (bits == 32) b.push_back(static_cast<uint8_t>(v >> 24));  // alpha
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
  for (uint32_t c : s.colourMap) putTgaPixel(f, c, s.mapEntryBits <= 16 ? 16 : 24);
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
      // The low 7 bits hold the count less one, hence the limit of 128: 130 equal pixels become
      // packets of 128 and 2.
      f.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
      putTgaPixel(f, s.pixels[i], bits);
      i += run;
      continue;
    }
    std::size_t raw = 1;
    // A pixel joins the raw packet unless it starts a run. For 5, 6, 7, 7 the packet stops after 5
    // and 6 (header 0x01), and the next round writes the two 7s as a run (header 0x81).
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

namespace {
class BitWriter {
 public:
  // Packs codes low bits first and emits whole bytes, keeping under 8 bits between calls. Codes 4,
  // 1, 2 at 3 bits each give 4 + (1 << 3) + (2 << 6) = 140, so 0x8C goes out and one zero bit
  // remains. A code must fit its width, since higher bits would run into the next one.
  void put(int code, int width) {
    bits_ |= static_cast<uint64_t>(code) << count_;
    count_ += width;
    while (count_ >= 8) {
      out.push_back(static_cast<uint8_t>(bits_));
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  void flush() {
    if (count_ > 0) out.push_back(static_cast<uint8_t>(bits_));
    bits_ = 0;
    count_ = 0;
  }
  Bytes out;

 private:
  uint64_t bits_ = 0;
  int count_ = 0;
};

// Literal codes only, following the decoder's table: after a clear the first code defines
// nothing, every later one defines the next entry, and the width grows when the next free entry
// reaches 2^width.
Bytes literalLzw(const GifSpec& s) {
  const int clear = 1 << s.minimumCodeSize;
  BitWriter w;
  int width = s.minimumCodeSize + 1, next = clear + 2;
  bool first = true;
  auto clearTable = [&] {
    // The clear code goes out at the width in force before the reset, because the decoder narrows
    // only after reading it.
    w.put(clear, width);
    width = s.minimumCodeSize + 1;
    next = clear + 2;
    first = true;
  };
  auto send = [&](int code) {
    w.put(code, width);
    if (!first && next < 4096) {
      // next is the entry the decoder will fill next. With minimum size 2 it starts at 6, the
      // second and third codes take it to 8, and so the fourth code is sent with 4 bits instead of
      // 3.
      ++next;
      if (next >= (1 << width) && width < 12) ++width;
    }
    first = false;
  };
  clearTable();
  for (uint32_t p : s.pixels) {
    // Clearing at 4000 keeps the table short of its 4096 limit; with fillTable it may fill up,
    // where next stops and codes stay 12 bits wide.
    if (!s.fillTable && next >= 4000) clearTable();
    send(static_cast<int>(p));
  }
  for (int code : s.codesAfterFull) send(code);
  w.put(clear + 1, width);
  w.flush();
  return w.out;
}
}  // namespace

Bytes gifFile(const GifSpec& s) {
  Bytes f(s.signature.begin(), s.signature.end());
  putU16(f, static_cast<uint32_t>(s.screenWidth != 0 ? s.screenWidth : s.width));
  putU16(f, static_cast<uint32_t>(s.height));
  f.push_back(static_cast<uint8_t>((s.globalTable ? 0x80 : 0) | (s.tableBits - 1)));
  f.push_back(0);
  f.push_back(0);
  if (s.globalTable) {
    for (int i = 0; i < (1 << s.tableBits); ++i) {
      uint32_t c = i < static_cast<int>(s.colours.size()) ? s.colours[i] : 0;
      f.push_back(static_cast<uint8_t>(c));
      f.push_back(static_cast<uint8_t>(c >> 8));
      f.push_back(static_cast<uint8_t>(c >> 16));
    }
  }
  if (s.commentFirst) {
    const char* text = "made by a test";
    f.insert(f.end(), {'!', 0xFE, 14});
    f.insert(f.end(), text, text + 14);
    f.push_back(0);
    f.insert(f.end(), {'!', 0xF9, 4, 0, 0, 0, 0, 0});  // graphic control
  }
  f.push_back(',');
  putU16(f, 0);
  putU16(f, 0);
  putU16(f, static_cast<uint32_t>(s.width));
  putU16(f, static_cast<uint32_t>(s.height));
  f.push_back(static_cast<uint8_t>((s.localTable ? 0x80 : 0) | (s.interlaced ? 0x40 : 0) |
                                   (s.localTable ? 1 : 0)));
  if (s.localTable) f.insert(f.end(), 12, 0xEE);  // four colours, never used
  f.push_back(static_cast<uint8_t>(s.minimumCodeSize));
  Bytes data = literalLzw(s);
  // The cut is made before splitting, so the sub-blocks and terminator stay well formed and just
  // the LZW stream ends early.
  data.resize(data.size() -
              std::min<std::size_t>(data.size(), static_cast<std::size_t>(s.cutData)));
  // A sub-block's length is a single byte, so 600 bytes go out as 255, 255 and 90; the zero after
  // the loop ends the list.
  for (std::size_t at = 0; at < data.size(); at += 255) {
    std::size_t n = std::min<std::size_t>(255, data.size() - at);
    f.push_back(static_cast<uint8_t>(n));
    f.insert(f.end(), data.begin() + static_cast<long>(at),
             data.begin() + static_cast<long>(at + n));
  }
  f.push_back(0);
  f.push_back(';');
  return f;
}

Bytes fliFile(const FliSpec& s) {
  Bytes f(128, 0);
  setU16(f, 4, s.magic);
  // A negative frameCount or claimedSize means the true value; any other goes in as given, even
  // when it contradicts the frames.
  setU16(f, 6,
         static_cast<uint32_t>(s.frameCount >= 0 ? s.frameCount
                                                 : static_cast<int32_t>(s.frames.size())));
  setU16(f, 8, static_cast<uint32_t>(s.width));
  setU16(f, 10, static_cast<uint32_t>(s.height));
  setU16(f, 12, 8);
  if (s.magic == 0xAF12) setU32(f, 80, 128);
  for (const auto& frame : s.frames) {
    Bytes body;
    for (const FliChunk& c : frame) {
      putU32(body, static_cast<uint32_t>(6 + c.data.size()));
      putU16(body, c.type);
      body.insert(body.end(), c.data.begin(), c.data.end());
    }
    putU32(f, static_cast<uint32_t>(16 + body.size()));
    putU16(f, 0xF1FA);
    putU16(f, static_cast<uint32_t>(frame.size()));
    f.insert(f.end(), 8, 0);
    f.insert(f.end(), body.begin(), body.end());
  }
  setU32(
      f, 0,
      static_cast<uint32_t>(s.claimedSize >= 0 ? s.claimedSize : static_cast<int64_t>(f.size())));
  return f;
}

FliChunk colour256(uint8_t first, const std::vector<uint32_t>& colours) {
  Bytes d;
  putU16(d, 1);
  d.push_back(first);
  // 256 colours wrap to 0 here, which is how the format writes a full palette.
  d.push_back(static_cast<uint8_t>(colours.size()));
  for (uint32_t c : colours) {
    d.push_back(static_cast<uint8_t>(c));
    d.push_back(static_cast<uint8_t>(c >> 8));
    d.push_back(static_cast<uint8_t>(c >> 16));
  }
  return {4, d};
}

FliChunk copyChunk(const Bytes& indices) { return {16, indices}; }

Bytes celFile(int32_t width, int32_t height, const std::vector<uint32_t>& palette6,
              const Bytes& pixels, uint32_t imageSize) {
  // 32 header bytes and 256 palette entries of 3 bytes; entries beyond palette6 stay zero.
  Bytes f(800, 0);
  setU16(f, 0, 0x9119);
  setU16(f, 2, static_cast<uint32_t>(width));
  setU16(f, 4, static_cast<uint32_t>(height));
  f[10] = 8;
  // 0xFFFFFFFF stands for width x height; other values are written as given.
  setU32(f, 12, imageSize != 0xFFFFFFFF ? imageSize : static_cast<uint32_t>(width * height));
  for (std::size_t i = 0; i < palette6.size() && i < 256; ++i) {
    f[32 + 3 * i] = static_cast<uint8_t>(palette6[i]);
    f[33 + 3 * i] = static_cast<uint8_t>(palette6[i] >> 8);
    f[34 + 3 * i] = static_cast<uint8_t>(palette6[i] >> 16);
  }
  f.insert(f.end(), pixels.begin(), pixels.end());
  return f;
}

namespace {
void putBig32(Bytes& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
}

void pngChunk(Bytes& file, const char* type, const Bytes& data) {
  putBig32(file, static_cast<uint32_t>(data.size()));
  // The checksum covers the type and the data but not the length, so both are gathered first. type
  // must have at least 4 characters.
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  file.insert(file.end(), typed.begin(), typed.end());
  putBig32(file, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

int pngChannels(int colourType) {
  return colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
}

// The filtered rows of the pixels at columns x0, x0 + dx, ... of rows y0, y0 + dy, ...
void pngRows(const PngSpec& s, int x0, int dx, int y0, int dy, Bytes& out) {
  const int channels = pngChannels(s.colourType);
  for (int y = y0; y < s.height; y += dy) {
    // An interlace pass with no columns contributes nothing, not even filter bytes.
    if (x0 >= s.width) return;
    out.push_back(0);
    uint32_t bits = 0;
    int held = 0;
    for (int x = x0; x < s.width; x += dx) {
      for (int c = 0; c < channels; ++c) {
        uint32_t v = s.samples[(static_cast<std::size_t>(y) * s.width + x) * channels + c];
        if (s.bitDepth == 16) {
          out.push_back(static_cast<uint8_t>(v >> 8));
          out.push_back(static_cast<uint8_t>(v));
          continue;
        }
        bits = bits << s.bitDepth | (v & ((1u << s.bitDepth) - 1));
        held += s.bitDepth;
        if (held == 8) {
          out.push_back(static_cast<uint8_t>(bits));
          bits = 0;
          held = 0;
        }
      }
    }
    // The last byte is padded on the right: samples 1, 2, 3 at 2 bits are 011011, shifted by 2 to
    // 0x6C.
    if (held > 0) out.push_back(static_cast<uint8_t>(bits << (8 - held)));
  }
}
}  // namespace

Bytes pngFile(const PngSpec& s) {
  Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  putBig32(ihdr, static_cast<uint32_t>(s.width));
  putBig32(ihdr, static_cast<uint32_t>(s.height));
  ihdr.insert(ihdr.end(), {static_cast<uint8_t>(s.bitDepth), static_cast<uint8_t>(s.colourType), 0,
                           0, static_cast<uint8_t>(s.interlaced ? 1 : 0)});
  pngChunk(file, "IHDR", ihdr);
  if (!s.palette.empty()) {
    Bytes plte;
    for (uint32_t c : s.palette) {
      plte.insert(plte.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                               static_cast<uint8_t>(c >> 16)});
    }
    pngChunk(file, "PLTE", plte);
  }
  if (!s.trns.empty()) pngChunk(file, "tRNS", s.trns);
  Bytes raw;
  if (s.interlaced) {
    // Each pass is x0, dx, y0, dy. A 1 x 1 image gets a row from the first alone.
    const int passes[7][4] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                              {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};
    for (const auto& p : passes) pngRows(s, p[0], p[1], p[2], p[3], raw);
  } else {
    pngRows(s, 0, 1, 0, 1, raw);
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(size);
  compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  // Cut before pngChunk runs, so the chunk's length and checksum fit the shortened data and only
  // the zlib stream is incomplete.
  packed.resize(size - std::min<uLongf>(size, static_cast<uLongf>(s.cutData)));
  pngChunk(file, "IDAT", packed);
  pngChunk(file, "IEND", {});
  return file;
}
