// PNG decoding in MB/s of RGB output, for a 2048 x 2048 picture as an RGB and as an RGBA PNG
// (8 bits, zlib level 6, the filter libpng chooses for each row), each decoded from memory by
// libspng and by libpng on their own (as a viewer would call them: libspng's whole-image decode,
// libpng's simplified reading API), by our reader (libpng, with the RGBA picture split into
// RGB and an opacity plane), and by ImageMagick when its development files are installed (read
// from memory, exported as RGB bytes, on one thread). The last lines give the figures side by
// side; they chose the library the reader uses (libpng: 3 to 4 % ahead of libspng on Debian 12).
#include <benchmark/benchmark.h>
#include <png.h>
#include <spng.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "image/image_reader.h"
#include "rate_reporter.h"

#ifdef SCENORA_HAVE_MAGICK
#include <magick/MagickCore.h>
#endif

namespace {
using Bytes = std::vector<uint8_t>;
constexpr int kSide = 2048;
constexpr std::size_t kPixels = std::size_t{kSide} * kSide;

// A picture with the mix a texture has: smooth gradients, edges and some grain; the opacity a
// soft-edged decal.
Bytes picture(int channels) {
  Bytes p(kPixels * channels);
  uint32_t seed = 12345;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int grain = static_cast<int>(seed >> 29);
      uint8_t* o = &p[(static_cast<std::size_t>(y) * kSide + x) * channels];
      const bool tile = ((x / 256) + (y / 256)) % 2 == 0;
      o[0] = static_cast<uint8_t>((x / 16 + grain) & 0xFF);
      o[1] = static_cast<uint8_t>((y / 16 + (tile ? 64 : 0) + grain) & 0xFF);
      o[2] = static_cast<uint8_t>(((x + y) / 32 + grain) & 0xFF);
      if (channels == 4) {
        const int d = std::abs(x - kSide / 2) + std::abs(y - kSide / 2);
        o[3] = static_cast<uint8_t>(d < 1024 ? 255 : d < 1280 ? 255 - (d - 1024) : 0);
      }
    }
  }
  return p;
}

void appendOut(png_structp png, png_bytep data, png_size_t size) {
  Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

Bytes pngFile(int channels) {
  const Bytes p = picture(channels);
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, appendOut, nullptr);
  png_set_IHDR(png, info, kSide, kSide, 8, channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  png_write_info(png, info);
  for (int y = 0; y < kSide; ++y) {
    png_write_row(png, &p[static_cast<std::size_t>(y) * kSide * channels]);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

const Bytes& file(int channels) {
  static Bytes rgb = pngFile(3), rgba = pngFile(4);
  return channels == 4 ? rgba : rgb;
}

void finish(benchmark::State& state, int channels) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPixels * 3));
  state.counters["input_MB"] = double(file(channels).size()) / 1e6;
}

void ours(benchmark::State& state, int channels) {
  const Bytes& f = file(channels);
  for (auto _ : state) {
    ImageSource source = memorySource(f.data(), f.size());
    DecodedImage image;
    if (decodeImage(kPngFormat, &source, 0, &image) != 0) {
      state.SkipWithError("decoding failed");
      return;
    }
    benchmark::DoNotOptimize(image.pixels[kPixels * 3 - 1]);
    freeDecodedImage(&image);
  }
  finish(state, channels);
}

void libspng(benchmark::State& state, int channels) {
  const Bytes& f = file(channels);
  const int format = channels == 4 ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
  Bytes out(kPixels * channels);
  for (auto _ : state) {
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, f.data(), f.size());
    if (spng_decode_image(ctx, out.data(), out.size(), format, SPNG_DECODE_TRNS) != 0) {
      state.SkipWithError("libspng could not decode");
    }
    spng_ctx_free(ctx);
    benchmark::DoNotOptimize(out[out.size() - 1]);
  }
  finish(state, channels);
}

void libpng(benchmark::State& state, int channels) {
  const Bytes& f = file(channels);
  Bytes out(kPixels * channels);
  for (auto _ : state) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, f.data(), f.size()) == 0) {
      state.SkipWithError("libpng could not read the header");
      return;
    }
    image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    if (png_image_finish_read(&image, nullptr, out.data(), 0, nullptr) == 0) {
      state.SkipWithError("libpng could not decode");
      return;
    }
    benchmark::DoNotOptimize(out[out.size() - 1]);
  }
  finish(state, channels);
}

void oursRgb(benchmark::State& state) { ours(state, 3); }
void oursRgba(benchmark::State& state) { ours(state, 4); }
void libspngRgb(benchmark::State& state) { libspng(state, 3); }
void libspngRgba(benchmark::State& state) { libspng(state, 4); }
void libpngRgb(benchmark::State& state) { libpng(state, 3); }
void libpngRgba(benchmark::State& state) { libpng(state, 4); }

#ifdef SCENORA_HAVE_MAGICK
void magick(benchmark::State& state, int channels) {
  const Bytes& f = file(channels);
  Bytes out(kPixels * 3);
  ExceptionInfo* exception = AcquireExceptionInfo();
  ImageInfo* info = AcquireImageInfo();
  std::strcpy(info->magick, "PNG");
  for (auto _ : state) {
    Image* image = BlobToImage(info, f.data(), f.size(), exception);
    if (image == nullptr || ExportImagePixels(image, 0, 0, kSide, kSide, "RGB", CharPixel,
                                              out.data(), exception) == MagickFalse) {
      state.SkipWithError("ImageMagick could not decode");
      break;
    }
    DestroyImage(image);
    benchmark::DoNotOptimize(out[out.size() - 1]);
  }
  DestroyImageInfo(info);
  DestroyExceptionInfo(exception);
  finish(state, channels);
}
void magickRgb(benchmark::State& state) { magick(state, 3); }
void magickRgba(benchmark::State& state) { magick(state, 4); }
#endif

BENCHMARK(oursRgb)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(oursRgba)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(libspngRgb)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(libspngRgba)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(libpngRgb)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(libpngRgba)->Unit(benchmark::kMillisecond)->MinTime(2.0);
#ifdef SCENORA_HAVE_MAGICK
BENCHMARK(magickRgb)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(magickRgba)->Unit(benchmark::kMillisecond)->MinTime(2.0);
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
  for (const char* kind : {"Rgb", "Rgba"}) {
    const std::string k = kind;
    std::printf(
        "PNG %s: ours %.0f MB/s, libspng %.0f MB/s, libpng %.0f MB/s, ImageMagick %.0f MB/s\n",
        kind, r["ours" + k], r["libspng" + k], r["libpng" + k], r["magick" + k]);
  }
  return 0;
}
