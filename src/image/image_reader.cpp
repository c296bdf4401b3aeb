#include "image/image_reader.h"

#include "image/image_result.h"
#include "model/patterns.h"
#include "runtime/memory.h"

const ImageFormat* imageFormatOfKind(int32_t kind) {
  switch (kind) {
    case 0:
      return &kBmpFormat;
    case 3:
      return &kTargaFormat;
    default:
      return nullptr;
  }
}

bool imageDimensionsValid(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxImageDimension && height <= kMaxImageDimension;
}

uint8_t* allocatePixels(int32_t width, int32_t height) {
  if (!imageDimensionsValid(width, height)) return nullptr;
  std::size_t rounded = (static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
  return static_cast<uint8_t*>(rtAllocArray(rounded * static_cast<std::size_t>(height), 3));
}

void* allocateReaderState(std::size_t size, const ImageFormat& format, ImageSource* source) {
  ImageReader* r = static_cast<ImageReader*>(rtAlloc(size));
  if (r == nullptr) return nullptr;
  r->format = &format;
  r->source = source;
  return r;
}

int decodeImage(const ImageFormat& format, ImageSource* source, int32_t frame, int32_t* width,
                int32_t* height, uint8_t** pixels) {
  ImageReader* reader = nullptr;
  ImageHeader header;
  int r = format.open(source, &reader, &header);
  if (r != 0) return r;
  uint8_t* rgb = allocatePixels(header.width, header.height);
  if (rgb == nullptr) {
    format.close(reader);
    return kImageOutOfMemory;
  }
  r = format.readRows(reader, rgb, frame < 0 ? 0 : frame);
  format.close(reader);
  if (r != 0) {
    rtFree(rgb);
    return r;
  }
  *width = header.width;
  *height = header.height;
  *pixels = rgb;
  return 0;
}

namespace {
template <const ImageFormat& format>
int decodeFromMemory(const uint8_t* bytes, int32_t size, int32_t frame, int32_t* width,
                     int32_t* height, uint8_t** pixels) {
  ImageSource source = memorySource(bytes, size > 0 ? static_cast<std::size_t>(size) : 0);
  return decodeImage(format, &source, frame, width, height, pixels);
}
}  // namespace

void installImageDecoders() { setImageDecoder(kImageBmp, decodeFromMemory<kBmpFormat>); }
