// Image decoding in MB/s of RGB output, for a 4096 x 4096 picture as a 24-bit BMP, an 8-bit
// GIF and a baseline JPEG (quality 90, 4:2:0), each decoded from memory by our reader and, in
// the same run, by libjpeg itself (the JPEG, decoded as djpeg does, into a buffer of scanlines)
// and by ImageMagick (the BMP and the GIF, read from memory and exported as RGB bytes, on one
// thread as our readers run). The last lines give our figures next to theirs.
#include <benchmark/benchmark.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "drawfile/lzw_coder.h"
#include "image/image_reader.h"
#include "runtime/memory.h"

#ifdef SCENORA_HAVE_MAGICK
#include <magick/MagickCore.h>
#endif

namespace {
using Bytes = std::vector<uint8_t>;
constexpr int kSide = 4096;
constexpr std::size_t kRgbBytes = std::size_t{kSide} * kSide * 3;

void putU16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void putU32(Bytes& b, uint32_t v) {
  putU16(b, v & 0xFFFF);
  putU16(b, v >> 16);
}

// A picture with the mix a texture has: smooth gradients, edges and some grain.
const Bytes& picture() {
  static Bytes rgb = [] {
    Bytes p(kRgbBytes);
    uint32_t seed = 12345;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        seed = seed * 1664525u + 1013904223u;
        int grain = static_cast<int>(seed >> 29);
        uint8_t* o = &p[(static_cast<std::size_t>(y) * kSide + x) * 3];
        bool tile = ((x / 256) + (y / 256)) % 2 == 0;
        o[0] = static_cast<uint8_t>((x / 16 + grain) & 0xFF);
        o[1] = static_cast<uint8_t>((y / 16 + (tile ? 64 : 0) + grain) & 0xFF);
        o[2] = static_cast<uint8_t>(((x + y) / 32 + grain) & 0xFF);
      }
    }
    return p;
  }();
  return rgb;
}

Bytes bmpFile() {
  Bytes f = {'B', 'M'};
  putU32(f, static_cast<uint32_t>(54 + kRgbBytes));
  putU32(f, 0);
  putU32(f, 54);
  putU32(f, 40);
  putU32(f, kSide);
  putU32(f, kSide);
  putU16(f, 1);
  putU16(f, 24);
  for (int i = 0; i < 6; ++i) putU32(f, 0);
  const Bytes& p = picture();
  for (int y = kSide - 1; y >= 0; --y) {
    for (int x = 0; x < kSide; ++x) {
      const uint8_t* o = &p[(static_cast<std::size_t>(y) * kSide + x) * 3];
      f.insert(f.end(), {o[2], o[1], o[0]});
    }
  }
  return f;
}

std::size_t appendOut(void* buffer, std::size_t size, std::size_t count, void* context) {
  Bytes* out = static_cast<Bytes*>(context);
  const uint8_t* b = static_cast<const uint8_t*>(buffer);
  out->insert(out->end(), b, b + size * count);
  return size * count;
}

// The picture in 3-3-2 colours, LZW-coded with minimum code size 8.
Bytes gifFile() {
  Bytes f = {'G', 'I', 'F', '8', '9', 'a'};
  putU16(f, kSide);
  putU16(f, kSide);
  f.insert(f.end(), {0xF7, 0, 0});
  for (int i = 0; i < 256; ++i) {
    f.push_back(static_cast<uint8_t>((i >> 5) * 255 / 7));
    f.push_back(static_cast<uint8_t>(((i >> 2) & 7) * 255 / 7));
    f.push_back(static_cast<uint8_t>((i & 3) * 255 / 3));
  }
  f.push_back(',');
  putU16(f, 0);
  putU16(f, 0);
  putU16(f, kSide);
  putU16(f, kSide);
  f.push_back(0);
  f.push_back(8);
  const Bytes& p = picture();
  Bytes indices(static_cast<std::size_t>(kSide) * kSide);
  for (std::size_t i = 0; i < indices.size(); ++i) {
    indices[i] =
        static_cast<uint8_t>((p[3 * i] & 0xE0) | (p[3 * i + 1] >> 5) << 2 | p[3 * i + 2] >> 6);
  }
  Bytes data;
  LzwCoder* coder = lzwCreate(appendOut, &data, 9, 12, kLzwEncode, false, false);
  lzwWrite(coder, indices.size(), indices.data());
  lzwFree(coder);
  for (std::size_t at = 0; at < data.size(); at += 255) {
    std::size_t n = std::min<std::size_t>(255, data.size() - at);
    f.push_back(static_cast<uint8_t>(n));
    f.insert(f.end(), data.begin() + static_cast<long>(at),
             data.begin() + static_cast<long>(at + n));
  }
  f.insert(f.end(), {0, ';'});
  return f;
}

Bytes jpegFile() {
  jpeg_compress_struct c;
  jpeg_error_mgr errors;
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = kSide;
  c.image_height = kSide;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  const Bytes& p = picture();
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPLE*>(&p[static_cast<std::size_t>(c.next_scanline) * kSide * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes file(out, out + size);
  std::free(out);
  return file;
}

const Bytes& file(char which) {
  static Bytes bmp = bmpFile(), gif = gifFile(), jpeg = jpegFile();
  return which == 'b' ? bmp : which == 'g' ? gif : jpeg;
}

void ours(benchmark::State& state, const ImageFormat& format, char which) {
  const Bytes& f = file(which);
  for (auto _ : state) {
    ImageSource source = memorySource(f.data(), f.size());
    DecodedImage image;
    if (decodeImage(format, &source, 0, &image) != 0) {
      state.SkipWithError("decoding failed");
      return;
    }
    benchmark::DoNotOptimize(image.pixels[kRgbBytes - 1]);
    freeDecodedImage(&image);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kRgbBytes));
  state.counters["input_MB"] = double(f.size()) / 1e6;
}

void oursBmp(benchmark::State& state) { ours(state, kBmpFormat, 'b'); }
void oursGif(benchmark::State& state) { ours(state, kGifFormat, 'g'); }
void oursJpeg(benchmark::State& state) { ours(state, kJpegFormat, 'j'); }

// libjpeg on its own: the library's memory source, RGB scanlines into one buffer.
void libjpegJpeg(benchmark::State& state) {
  const Bytes& f = file('j');
  Bytes out(kRgbBytes);
  for (auto _ : state) {
    jpeg_decompress_struct d;
    jpeg_error_mgr errors;
    d.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, f.data(), f.size());
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    while (d.output_scanline < d.output_height) {
      JSAMPROW row = &out[static_cast<std::size_t>(d.output_scanline) * kSide * 3];
      jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    benchmark::DoNotOptimize(out[kRgbBytes - 1]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kRgbBytes));
}

#ifdef SCENORA_HAVE_MAGICK
void magick(benchmark::State& state, char which) {
  const Bytes& f = file(which);
  Bytes out(kRgbBytes);
  ExceptionInfo* exception = AcquireExceptionInfo();
  ImageInfo* info = AcquireImageInfo();
  std::strcpy(info->magick, which == 'b' ? "BMP" : "GIF");
  for (auto _ : state) {
    Image* image = BlobToImage(info, f.data(), f.size(), exception);
    if (image == nullptr || ExportImagePixels(image, 0, 0, kSide, kSide, "RGB", CharPixel,
                                              out.data(), exception) == MagickFalse) {
      state.SkipWithError("ImageMagick could not decode");
      break;
    }
    DestroyImage(image);
    benchmark::DoNotOptimize(out[kRgbBytes - 1]);
  }
  DestroyImageInfo(info);
  DestroyExceptionInfo(exception);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kRgbBytes));
}
void magickBmp(benchmark::State& state) { magick(state, 'b'); }
void magickGif(benchmark::State& state) { magick(state, 'g'); }
#endif

BENCHMARK(oursBmp)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(oursGif)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(oursJpeg)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(libjpegJpeg)->Unit(benchmark::kMillisecond)->MinTime(2.0);
#ifdef SCENORA_HAVE_MAGICK
BENCHMARK(magickBmp)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(magickGif)->Unit(benchmark::kMillisecond)->MinTime(2.0);
#endif

class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      auto it = r.counters.find("bytes_per_second");
      if (it != r.counters.end()) rates[r.run_name.function_name] = it->second.value / 1e6;
    }
  }
  std::map<std::string, double> rates;
};
}  // namespace

int main(int argc, char** argv) {
#ifdef SCENORA_HAVE_MAGICK
  MagickCoreGenesis(argv[0], MagickFalse);
  SetMagickResourceLimit(ThreadResource, 1);
#endif
  benchmark::Initialize(&argc, argv);
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& r = reporter.rates;
  auto line = [&](const char* what, const char* a, const char* b, const char* peer) {
    if (r.count(a) == 0) return;
    std::printf("%-5s ours %8.1f MB/s", what, r[a]);
    if (r.count(b) != 0) std::printf("   %s %8.1f MB/s   ratio %.2f", peer, r[b], r[a] / r[b]);
    std::printf("\n");
  };
  std::printf("\nRGB output of a 4096 x 4096 picture, decoded from memory:\n");
  line("BMP", "oursBmp", "magickBmp", "ImageMagick");
  line("GIF", "oursGif", "magickGif", "ImageMagick");
  line("JPEG", "oursJpeg", "libjpegJpeg", "libjpeg   ");
#ifdef SCENORA_HAVE_MAGICK
  MagickCoreTerminus();
#endif
  return 0;
}
