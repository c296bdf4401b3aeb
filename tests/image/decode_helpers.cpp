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
  uint8_t* pixels = nullptr;
  d.result = decodeImage(format, &source, frame, &d.width, &d.height, &pixels);
  if (d.result == 0) {
    d.pixels.assign(pixels, pixels + static_cast<std::size_t>(d.width) * d.height * 3);
    rtFree(pixels);
  }
  delete[] copy;
  return d;
}
