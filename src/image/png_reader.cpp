#include "image/png_reader.h"

// clang-format off
#include <csetjmp>
#include <png.h>
// clang-format on

#include <cstring>

#include "image/image_result.h"
#include "runtime/memory.h"

namespace {
// Deflate turns one byte into at most 1032: image data larger than that many times the bytes
// left in the file cannot be there, and such a header is taken as damaged before the picture
// is allocated.
constexpr uint64_t kInflateRatio = 1032;

struct PngReader : ImageReader {
  png_structp png;
  png_infop info;
  bool ended;        // the source ran out before the library had what it asked for
  bool outOfMemory;  // an allocation of the library failed
  bool palette;      // colour type 3
  uint32_t width;
  uint32_t height;
  bool wide;        // 16-bit samples
  bool interlaced;  // Adam7
  bool alpha;       // an alpha channel or a transparent colour
};

// The library's memory comes from the model's allocator, so that it counts against the model's
// budget like the picture it decodes into.
png_voidp allocate(png_structp png, png_alloc_size_t size) {
  void* p = rtAllocUninit(size);
  if (p == nullptr) static_cast<PngReader*>(png_get_mem_ptr(png))->outOfMemory = true;
  return p;
}
void release(png_structp, png_voidp p) { rtFree(p); }

void errorExit(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void noWarning(png_structp, png_const_charp) {}

void readData(png_structp png, png_bytep out, png_size_t length) {
  PngReader* r = static_cast<PngReader*>(png_get_io_ptr(png));
  if (!sourceReadAll(r->source, out, length)) {
    r->ended = true;
    png_error(png, "data ended");
  }
}

// The code of a failure that came back through the library's error exit.
int failure(const PngReader* r, bool rows) {
  if (r->outOfMemory) return kImageOutOfMemory;
  if (!r->ended) return kImageBadFile;
  if (r->source->error != 0) return r->source->error;
  return rows ? kImageDataEnded : kImageBadFile;
}

void pngClose(ImageReader* reader) {
  PngReader* r = static_cast<PngReader*>(reader);
  if (r == nullptr) return;
  if (r->png != nullptr) png_destroy_read_struct(&r->png, &r->info, nullptr);
  rtFree(r);
}

// The header and the chunks before the image data, and the transforms that give 8- or 16-bit
// RGB or RGBA rows. Runs under the library's error exit: no frame here holds a destructor.
int readHeader(PngReader* r) {
  if (setjmp(png_jmpbuf(r->png)) != 0) return failure(r, false);
  const uint64_t left = sourceRemaining(r->source);
  png_set_read_fn(r->png, r, readData);
  png_set_user_limits(r->png, kMaxImageDimension, kMaxImageDimension);
  // No chunk is larger than the file; texts and profiles are kept within a few times its size.
  png_set_chunk_malloc_max(r->png, left * 4 + 65536);
  png_read_info(r->png, r->info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(r->png, r->info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
  if (!imageDimensionsValid(width, height)) return kImageBadFile;
  const uint64_t rowBytes = 1 + (static_cast<uint64_t>(width) * png_get_channels(r->png, r->info) *
                                     static_cast<uint64_t>(depth) +
                                 7) /
                                    8;
  if (rowBytes * height > left * kInflateRatio) return kImageBadFile;
  const bool key = png_get_valid(r->png, r->info, PNG_INFO_tRNS) != 0;
  r->width = width;
  r->height = height;
  r->wide = depth == 16;
  r->interlaced = interlace != PNG_INTERLACE_NONE;
  r->alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || key;
  r->palette = colour == PNG_COLOR_TYPE_PALETTE;
  // Palette and grey to RGB, small grey samples to 8 bits, a transparent colour or palette
  // opacities to an alpha channel; samples stay as stored otherwise (no gamma, no profile).
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r->png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(r->png);
  if (key) png_set_tRNS_to_alpha(r->png);
  if ((colour & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(r->png);
  png_set_interlace_handling(r->png);
  png_read_update_info(r->png, r->info);
  const std::size_t expected =
      static_cast<std::size_t>(width) * (r->alpha ? 4 : 3) * (r->wide ? 2 : 1);
  return png_get_rowbytes(r->png, r->info) == expected ? 0 : kImageBadFile;
}

int pngOpen(ImageSource* source, ImageReader** reader, ImageHeader* header) {
  PngReader* r = newReaderState<PngReader>(kPngFormat, source);
  if (r == nullptr) return kImageOutOfMemory;
  r->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, r, errorExit, noWarning, r, allocate,
                                    release);
  if (r->png != nullptr) r->info = png_create_info_struct(r->png);
  int result = r->info != nullptr ? readHeader(r) : kImageOutOfMemory;
  if (result != 0) {
    pngClose(r);
    return result;
  }
  header->width = static_cast<int32_t>(r->width);
  header->height = static_cast<int32_t>(r->height);
  header->depth = r->palette ? 8 : 24;
  header->alpha = r->alpha;
  *reader = r;
  return 0;
}

// One row of RGB or RGBA samples (8 bits, or 16 bits big-endian) into RGB and opacity. 16-bit
// samples become 8-bit ones as ImageMagick reduces them: v / 257, truncated.
void splitRow(const PngReader* r, const uint8_t* row, uint8_t* rgb, uint8_t* alpha) {
  const std::size_t channels = r->alpha ? 4 : 3;
  for (std::size_t x = 0; x < r->width; ++x) {
    for (std::size_t c = 0; c < channels; ++c) {
      const std::size_t at = x * channels + c;
      const uint8_t v =
          r->wide ? static_cast<uint8_t>((row[2 * at] << 8 | row[2 * at + 1]) / 257) : row[at];
      if (c < 3) {
        rgb[3 * x + c] = v;
      } else if (alpha != nullptr) {
        alpha[x] = v;
      }
    }
  }
}

// The rows into `rows` (one row, or the whole picture for an interlaced image), split into the
// caller's pixels as they come. Runs under the library's error exit.
int readImage(PngReader* r, uint8_t* rows, std::size_t rowBytes, uint8_t* rgb, uint8_t* alpha) {
  if (setjmp(png_jmpbuf(r->png)) != 0) return failure(r, true);
  const std::size_t width = r->width;
  const bool inPlace = rows == nullptr;  // 8-bit RGB: the pixels' own form
  if (r->interlaced) {
    // Every pass goes over the whole picture before a row is complete.
    for (int pass = png_set_interlace_handling(r->png); pass > 0; --pass) {
      for (std::size_t y = 0; y < r->height; ++y) {
        png_read_row(r->png, inPlace ? rgb + y * width * 3 : rows + y * rowBytes, nullptr);
      }
    }
    if (!inPlace) {
      for (std::size_t y = 0; y < r->height; ++y) {
        splitRow(r, rows + y * rowBytes, rgb + y * width * 3,
                 alpha != nullptr ? alpha + y * width : nullptr);
      }
    }
    return 0;
  }
  for (std::size_t y = 0; y < r->height; ++y) {
    if (inPlace) {
      png_read_row(r->png, rgb + y * width * 3, nullptr);
      continue;
    }
    png_read_row(r->png, rows, nullptr);
    splitRow(r, rows, rgb + y * width * 3, alpha != nullptr ? alpha + y * width : nullptr);
  }
  return 0;
}

int pngReadRows(ImageReader* reader, uint8_t* rgb, uint8_t* alpha, int32_t) {
  PngReader* r = static_cast<PngReader*>(reader);
  const std::size_t rowBytes = png_get_rowbytes(r->png, r->info);
  uint8_t* rows = nullptr;
  if (r->wide || r->alpha) {
    rows = static_cast<uint8_t*>(rtAllocArray(r->interlaced ? r->height : 1, rowBytes));
    if (rows == nullptr) return kImageOutOfMemory;
  }
  const int result = readImage(r, rows, rowBytes, rgb, alpha);
  rtFree(rows);
  return result;
}
}  // namespace

const ImageFormat kPngFormat = {"PNG", pngOpen, pngReadRows, pngClose};
