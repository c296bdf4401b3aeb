// Image decoding in MB/s of RGB output, for a 4096 x 4096 picture as a 24-bit BMP, an 8-bit
// GIF and a baseline JPEG (quality 90, 4:2:0), each decoded from memory by our reader and, in
// the same run, by libjpeg itself (the JPEG, decoded as djpeg does, into a buffer of scanlines)
// and by ImageMagick (the BMP and the GIF, read from memory and exported as RGB bytes, on one
// thread as our readers run). The last lines give our figures next to theirs.
#include <benchmark/benchmark.h>

#include "rate_reporter.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fixtures/image_files.h"
#include "image/image_reader.h"
#include "runtime/memory.h"

#ifdef SCENORA_HAVE_MAGICK
#include <magick/MagickCore.h>
#endif

namespace {
// A side of 4096 fits the 16-bit size fields of the GIF, and a row of 4096 x 3 = 12,288 bytes
// divides by 4, so the BMP rows need no padding. Another side has to keep both properties.
constexpr int kSide = 4096;
constexpr std::size_t kRgbBytes = std::size_t{kSide} * kSide * 3;

// The picture (fixtures/image_files.h) as a bottom-up 24-bit BMP, as a GIF in 3-3-2 colours
// LZW-coded with minimum code size 8, and as a JPEG of quality 90.
const Bytes& picture() {
  static Bytes rgb = texturePicture(kSide);
  return rgb;
}

Bytes bmpPicture() {
  BmpLayout layout;
  layout.width = layout.height = kSide;
  const Bytes& p = picture();
  layout.pixels.resize(static_cast<std::size_t>(kSide) * kSide);
  for (std::size_t i = 0; i < layout.pixels.size(); ++i)
    layout.pixels[i] = rgb(p[3 * i], p[3 * i + 1], p[3 * i + 2]);
  return bmpFile(layout);
}

Bytes gifPicture() {
  GifLayout layout;
  layout.width = layout.height = kSide;
  layout.tableBits = 8;
  for (uint32_t i = 0; i < 256; ++i)
    layout.colours.push_back(rgb(static_cast<uint8_t>((i >> 5) * 255 / 7),
                                 static_cast<uint8_t>(((i >> 2) & 7) * 255 / 7),
                                 static_cast<uint8_t>((i & 3) * 255 / 3)));
  layout.minimumCodeSize = 8;
  layout.coded = true;
  const Bytes& p = picture();
  layout.pixels.resize(static_cast<std::size_t>(kSide) * kSide);
  for (std::size_t i = 0; i < layout.pixels.size(); ++i)
    layout.pixels[i] = (p[3 * i] & 0xE0) | (p[3 * i + 1] >> 5) << 2 | p[3 * i + 2] >> 6;
  return gifFile(layout);
}

Bytes jpegPicture() { return jpegFile(JpegLayout{kSide, kSide, 3, picture()}); }

const Bytes& file(char which) {
  static Bytes bmp = bmpPicture(), gif = gifPicture(), jpeg = jpegPicture();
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
    // The decompressor is created and destroyed inside the loop, so its set-up is timed too. The
    // output buffer, by contrast, is allocated once.
    jpeg_decompress_struct d;
    jpeg_error_mgr errors;
    d.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, f.data(), f.size());
    jpeg_read_header(&d, TRUE);
    // Reading the header picks a default output colour space, so the choice of RGB must come after
    // it and before decompression starts.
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
  // A blob has no file name to tell its format, so the format is named here.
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
    // A benchmark left out by a command-line filter has no rate, so its line is skipped. Counting
    // before indexing also keeps the map from gaining a zero entry that the ratio would divide by.
    // A ratio above 1 means ours is faster: 900 against 600 MB/s prints 1.50.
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
