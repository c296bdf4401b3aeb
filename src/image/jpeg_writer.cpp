#include "image/jpeg_writer.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <cstdlib>

namespace {

// The library's error manager extended with a jump back to the encoder, so that a fatal error
// returns instead of ending the program.
struct JumpingErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf back;
};

[[noreturn]] void jumpBack(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JumpingErrorManager*>(info->err)->back, 1);
}

void keepQuiet(j_common_ptr) {}

// The whole compression, C-style: no object with a destructor lives in this frame, so the
// jump of a fatal error skips nothing. *out is malloc'd by the library (null on failure).
bool compress(const uint8_t* pixels, int width, int height, int quality, unsigned char** out,
              unsigned long* size) {
  jpeg_compress_struct info;
  JumpingErrorManager errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = jumpBack;
  errors.base.output_message = keepQuiet;
  *out = nullptr;
  *size = 0;
  if (setjmp(errors.back) != 0) {
    jpeg_destroy_compress(&info);
    std::free(*out);
    *out = nullptr;
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, out, size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels + rowBytes * info.next_scanline);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

std::vector<uint8_t> encodeJpeg(const RgbImage& image, int quality) {
  std::vector<uint8_t> bytes;
  if (image.width < 1 || image.height < 1 || image.width > JPEG_MAX_DIMENSION ||
      image.height > JPEG_MAX_DIMENSION ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 3) {
    return bytes;
  }
  if (quality < 1) quality = 1;
  if (quality > 100) quality = 100;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (!compress(image.pixels.data(), image.width, image.height, quality, &out, &size)) {
    return bytes;
  }
  bytes.assign(out, out + size);
  std::free(out);
  return bytes;
}
