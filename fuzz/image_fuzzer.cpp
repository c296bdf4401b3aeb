// One image reader on untrusted bytes held in memory, as loadImage decodes file-bytes textures.
// Built once per reader: SCENORA_IMAGE_FORMAT names its format (image/image_reader.h). The
// animation reader also decodes a second frame through the same open reader, so that both the
// next-frame and the restart paths run.
#include <cstddef>
#include <cstdint>

#include "image/image_reader.h"
#include "runtime/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const ImageFormat& format = SCENORA_IMAGE_FORMAT;
  ImageSource source = memorySource(data, size);
  ImageReader* reader = nullptr;
  ImageHeader header;
  if (format.open(&source, &reader, &header) != 0) return 0;
  uint8_t* pixels = allocatePixels(header.width, header.height);
  uint8_t* alpha = header.alpha
                       ? static_cast<uint8_t*>(rtAlloc(static_cast<std::size_t>(header.width) *
                                                       static_cast<std::size_t>(header.height)))
                       : nullptr;
  if (pixels != nullptr && (alpha != nullptr || !header.alpha)) {
    const int32_t frame = size > 0 ? data[size - 1] : 0;
    format.readRows(reader, pixels, alpha, frame);
    if (&format == &kAnimatorFormat) format.readRows(reader, pixels, alpha, frame / 2 + 1);
  }
  rtFree(pixels);
  rtFree(alpha);
  format.close(reader);
  return 0;
}
