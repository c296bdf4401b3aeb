// Writes the seed inputs of the image-reader fuzz targets with the tests' own file writers:
//   write_image_seeds FUZZ_CORPUS_DIR   (fills FUZZ_CORPUS_DIR/bmp_fuzzer ... /png_fuzzer)
// Every seed is a small, valid file of one form the reader handles.
#include <cstdio>
#include <filesystem>
#include <string>

#include "fixtures/image_files.h"

namespace {
// Set once in main before the first save; save and the final error message read it.
std::string folder;

bool save(const std::string& target, const std::string& name, const Bytes& bytes) {
  // Creates the target's folder with its parents when needed; a folder that already exists is no
  // error.
  std::filesystem::create_directories(folder + "/" + target);
  std::FILE* f = std::fopen((folder + "/" + target + "/" + name).c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the test so that the file is closed even after a short write, and so
  // that an error while flushing counts as a failure too.
  return std::fclose(f) == 0 && ok;
}

// A 24 x 16 JPEG of a ramp of samples, as libjpeg writes it by default (quality 75).
Bytes jpeg(int components, bool progressive) {
  // Samples are interleaved by component, so a row holds 24 * components of them. The ramp wraps
  // at 256: the last RGB sample, x = 71 and y = 15, is 639 + 195 = 834, stored as 66.
  JpegLayout layout{24, 16, components, {}, progressive, false, 75};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24 * components; ++x)
      layout.samples.push_back(static_cast<uint8_t>(x * 9 + y * 13));
  return jpegFile(layout);
}

// The values stay below `modulo`, so they are valid indices for a palette of that many entries.
// With modulo 4 the first six are 0, 2, 0, 3, 1, 3.
std::vector<uint32_t> ramp(int n, int modulo) {
  std::vector<uint32_t> v;
  for (int i = 0; i < n; ++i) v.push_back(static_cast<uint32_t>(i * 7 / 3 % modulo));
  return v;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_image_seeds FUZZ_CORPUS_DIR\n");
    return 2;
  }
  folder = argv[1];
  const std::vector<uint32_t> colours = {rgb(0, 0, 0), rgb(255, 0, 0), rgb(0, 255, 0),
                                         rgb(0, 0, 255)};
  // Results are gathered with &=, which does not short-circuit: after one failed seed the others
  // are still written.
  bool ok = true;

  // Seven pixels per row make rows that need padding to BMP's four-byte boundary at each depth: 1,
  // 4, 7 and 21 bytes become 4, 4, 8 and 24.
  for (int bits : {1, 4, 8, 24}) {
    BmpLayout s;
    s.width = 7;
    s.height = 3;
    s.bits = bits;
    if (bits <= 8) s.palette.assign(colours.begin(), colours.begin() + (bits == 1 ? 2 : 4));
    // In a BMP header zero means the full palette of the depth, which is two colours at 1 bit; the
    // 4-bit and 8-bit files state their shorter palette of four.
    s.coloursUsed = bits == 1 ? 0 : 4;
    s.pixels = bits == 24 ? std::vector<uint32_t>(21, rgb(1, 2, 3)) : ramp(21, bits == 1 ? 2 : 4);
    ok &= save("bmp_fuzzer", "bits" + std::to_string(bits) + ".bmp", bmpFile(s));
  }
  BmpLayout rle;
  rle.width = 5;
  rle.height = 3;
  rle.bits = 8;
  rle.compression = 1;
  rle.palette = colours;
  rle.coloursUsed = 4;
  // An encoded stream takes the place of `pixels`, so it has to be kept in step by hand with the
  // width, height and depth above.
  rle.data = {2, 1, 0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 1, 1, 3, 3, 0, 1};
  ok &= save("bmp_fuzzer", "rle8.bmp", bmpFile(rle));
  // Size, palette and colour count carry over from the 8-bit form; the depth, the compression and
  // the stream must change together.
  rle.bits = 4;
  rle.compression = 2;
  rle.data = {2, 0x11, 0, 3, 0x23, 0x10, 0, 0, 0, 2, 1, 1, 3, 0x33, 0, 1};
  ok &= save("bmp_fuzzer", "rle4.bmp", bmpFile(rle));
  BmpLayout os2;
  os2.os2 = true;
  os2.width = 3;
  os2.height = 2;
  os2.bits = 4;
  // The old OS/2 header has no field for the number of colours, so a 4-bit file needs all 16
  // entries.
  os2.palette = std::vector<uint32_t>(16, rgb(9, 8, 7));
  os2.pixels = ramp(6, 16);
  ok &= save("bmp_fuzzer", "os2.bmp", bmpFile(os2));

  GifLayout gif;
  gif.colours = colours;
  gif.width = 6;
  // Ten rows give all four GIF interlace passes something to do: rows 0 and 8, then 4, then 2 and
  // 6, then the odd rows.
  gif.height = 10;
  gif.pixels = ramp(60, 4);
  ok &= save("gif_fuzzer", "plain.gif", gifFile(gif));
  gif.interlaced = true;
  gif.commentFirst = true;
  gif.localTable = true;
  ok &= save("gif_fuzzer", "interlaced.gif", gifFile(gif));

  ok &= save("jpeg_fuzzer", "rgb.jpg", jpeg(3, false));
  ok &= save("jpeg_fuzzer", "grey.jpg", jpeg(1, false));
  ok &= save("jpeg_fuzzer", "progressive.jpg", jpeg(3, true));

  for (int type : {1, 2, 3, 9, 10, 11}) {
    TgaLayout s;
    s.type = type;
    s.width = 5;
    s.height = 2;
    // The low three bits give the kind of picture and 8 is added for run-length coding, so 10 & 7
    // = 2 is treated like type 2. Only the mapped kind, 1 and 9, gets a colour map.
    s.pixelBits = (type & 7) == 2 ? 16 : 8;
    s.mapType = (type & 7) == 1 ? 1 : 0;
    if (s.mapType == 1) s.colourMap = colours;
    s.pixels = ramp(10, 4);
    // Bit 0x20 puts the first row at the top, so the uncompressed files run downwards and the
    // run-length ones upwards.
    s.flags = type < 9 ? 0x20 : 0;
    ok &= save("targa_fuzzer", "type" + std::to_string(type) + ".tga", tgaFile(s));
  }

  FliLayout fli;
  fli.frames.push_back({colour256(0, colours), copyChunk(Bytes(8, 1)), {13, {}}});
  fli.frames.push_back({{11, {1, 0, 0, 1, 10, 20, 30}}, {15, {2, 0, 2, 1, 0xFE, 2, 3, 1, 4, 3}}});
  fli.frames.push_back({{12, {0, 0, 1, 0, 1, 1, 1, 1}}});
  ok &= save("animator_fuzzer", "chunks.fli", fliFile(fli));
  fli.magic = 0xAF12;
  // Only the third frame is replaced; the first two are shared with the .fli file, and the delta
  // applies to the picture they leave.
  fli.frames[2] = {{7, {2, 0, 1, 0, 1, 1, 2, 3, 0xFF, 0xFF, 0x01, 0x80, 1, 0, 0, 0xFF, 1, 1}}};
  ok &= save("animator_fuzzer", "word_delta.flc", fliFile(fli));
  ok &= save("animator_fuzzer", "still.cel",
             celFile(3, 2, {rgb(63, 0, 0), rgb(0, 63, 0)}, {0, 1, 0, 1, 1, 0}));

  // PNG: each colour type, palette opacities, 16 bits and an interlaced picture.
  for (int type : {0, 2, 3, 4, 6}) {
    PngLayout s;
    // Nine by five is large enough for every Adam7 pass to hold pixels: the second pass starts at
    // column 4 and the third at row 4.
    s.width = 9;
    s.height = 5;
    s.colourType = type;
    s.bitDepth = type == 0 ? 16 : 8;
    s.interlaced = type == 6;
    // Samples per pixel by colour type; types 0 and 3 have one. Type 6 therefore needs 9 * 5 * 4 =
    // 180 samples.
    const int channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
    s.samples = ramp(9 * 5 * channels, type == 3 ? 4 : 256);
    if (type == 3) {
      s.palette = colours;
      // PNG allows fewer opacities than palette entries: entry 0 is transparent, entry 1 about
      // half opaque, and entries 2 and 3 stay opaque.
      s.trns = {0, 128};
    }
    ok &= save("png_fuzzer", "type" + std::to_string(type) + ".png", pngFile(s));
  }
  if (!ok) {
    std::fprintf(stderr, "write_image_seeds: cannot write into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
