#include "decode_helpers.h"

#include <algorithm>

#include "runtime/memory.h"

Decoded decode(const ImageFormat& format, const Bytes& file, int32_t frame) {
  // The bytes sit at the very end of their own allocation, so that an over-read trips the
  // address sanitizer.
  std::size_t room = file.empty() ? 1 : file.size();
  uint8_t* copy = new uint8_t[room];
  uint8_t* at = copy + room - file.size();
  std::copy(file.begin(), file.end(), at);
  ImageSource source = memorySource(at, file.size());
  Decoded d;
  DecodedImage image;
  d.result = decodeImage(format, &source, frame, &image);
  if (d.result == 0) {
    d.width = image.width;
    d.height = image.height;
    const std::size_t area = static_cast<std::size_t>(d.width) * d.height;
    d.pixels.assign(image.pixels, image.pixels + area * 3);
    if (image.alpha != nullptr) d.alpha.assign(image.alpha, image.alpha + area);
    freeDecodedImage(&image);
  }
  delete[] copy;
  return d;
}
