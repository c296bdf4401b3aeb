/*
 * Turns image bytes into pixels by driving an ImageFormat's function table: open, allocate,
 * readRows, close. decodeImage runs that sequence once and keeps nothing, while decodeAnimation
 * parks the opened reader in the caller's decoder state and reuses it while the same bytes are
 * passed. Pixel buffers pass to the caller only on success.
 */
#include "image/image_reader.h"

#include <sys/mman.h>

#include <cstdint>

#include "image/image_result.h"
#include "runtime/memory.h"

const ImageFormat* imageFormatOfKind(int32_t kind) {
  switch (kind) {
    case 0:
      return &kBmpFormat;
    case 1:
      return &kGifFormat;
    case 2:
      return &kJpegFormat;
    case 3:
      return &kTargaFormat;
    case 4:
      return &kAnimatorFormat;
    case 5:
      return &kPngFormat;
    default:
      return nullptr;
  }
}

// The 64-bit parameters let a reader pass unsigned 32-bit dimensions, as the JPEG one does,
// without large values turning negative and slipping under the limit.
bool imageDimensionsValid(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxImageDimension && height <= kMaxImageDimension;
}

uint8_t* allocatePixels(int32_t width, int32_t height) {
  if (!imageDimensionsValid(width, height)) return nullptr;
  // Width 5 rounds to 8, so a 5 x 2 picture gets 48 bytes. Rows are packed at width x 3, so it
  // fills the first 30 and the spare 18 lie at the end, not between rows.
  std::size_t rounded = (static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
  std::size_t bytes = rounded * static_cast<std::size_t>(height) * 3;
  uint8_t* pixels = static_cast<uint8_t*>(rtAlloc(bytes));
  // A large picture is written once from start to end: huge pages spare the kernel one fault
  // per 4 KB (a third of a 4096 x 4096 JPEG's decoding time). The pages are not touched yet.
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  // The start is rounded up and the end down, so the advice covers only whole 2 MB blocks inside
  // the buffer. From 8 MB on, at least three such blocks fit wherever the buffer begins. The
  // result is ignored because a refusal merely leaves ordinary pages.
  if (pixels != nullptr && bytes >= 4 * kHuge) {
    std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(pixels) + kHuge - 1) & ~(kHuge - 1);
    std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(pixels) + bytes) & ~(kHuge - 1);
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  }
  return pixels;
}

// `size` is that of the derived structure, which must begin with its ImageReader part; only the
// two shared fields are set here.
void* allocateReaderState(std::size_t size, const ImageFormat& format, ImageSource* source) {
  ImageReader* r = static_cast<ImageReader*>(rtAlloc(size));
  if (r == nullptr) return nullptr;
  r->format = &format;
  r->source = source;
  return r;
}

int decodeImage(const ImageFormat& format, ImageSource* source, int32_t frame, DecodedImage* out) {
  ImageReader* reader = nullptr;
  ImageHeader header;
  int r = format.open(source, &reader, &header);
  // A failed open has set no reader to close. The header's alpha defaults to false, so a format
  // that never sets it gets no opacity plane.
  if (r != 0) return r;
  DecodedImage image;
  image.width = header.width;
  image.height = header.height;
  image.pixels = allocatePixels(header.width, header.height);
  if (header.alpha) {
    image.alpha = static_cast<uint8_t*>(
        rtAlloc(static_cast<std::size_t>(header.width) * static_cast<std::size_t>(header.height)));
  }
  if (image.pixels == nullptr || (header.alpha && image.alpha == nullptr)) {
    format.close(reader);
    freeDecodedImage(&image);
    return kImageOutOfMemory;
  }
  r = format.readRows(reader, image.pixels, image.alpha, frame < 0 ? 0 : frame);
  // Closing before the result is checked releases the reader on both paths; the pixels belong to
  // `image`, not to it.
  format.close(reader);
  if (r != 0) {
    freeDecodedImage(&image);
    return r;
  }
  *out = image;
  return 0;
}

namespace {
// The format is a template argument because the decoder table takes plain functions, with no room
// for a context pointer.
template <const ImageFormat& Format>
int decodeFromMemory(const uint8_t* bytes, int32_t size, int32_t frame, ImageDecoderState**,
                     DecodedImage* out) {
  ImageSource source = memorySource(bytes, size > 0 ? static_cast<std::size_t>(size) : 0);
  return decodeImage(Format, &source, frame, out);
}

// An animation stays open between the decodes of one material, so that each new frame is
// applied to the picture of the one before instead of decoding from the first frame again.
struct OpenAnimation : ImageDecoderState {
  const uint8_t* bytes;
  int32_t size;
  // The reader stores a pointer to this source, so it must live as long as the reader and cannot
  // be a local of decodeAnimation.
  ImageSource source;
  ImageReader* reader;
  ImageHeader header;
};

void closeAnimation(ImageDecoderState* state) {
  OpenAnimation* a = static_cast<OpenAnimation*>(state);
  kAnimatorFormat.close(a->reader);
  rtFree(a);
}

int decodeAnimation(const uint8_t* bytes, int32_t size, int32_t frame, ImageDecoderState** state,
                    DecodedImage* out) {
  OpenAnimation* a = static_cast<OpenAnimation*>(*state);
  // The kept animation is matched by address and length, not by content.
  if (a != nullptr && (a->bytes != bytes || a->size != size)) {
    closeAnimation(a);  // kept for other bytes
    *state = a = nullptr;
  }
  if (a == nullptr) {
    a = static_cast<OpenAnimation*>(rtAlloc(sizeof(OpenAnimation)));
    if (a == nullptr) return kImageOutOfMemory;
    a->release = closeAnimation;
    a->bytes = bytes;
    a->size = size;
    a->source = memorySource(bytes, size > 0 ? static_cast<std::size_t>(size) : 0);
    int r = kAnimatorFormat.open(&a->source, &a->reader, &a->header);
    // *state is still null here, so the next decode opens afresh.
    if (r != 0) {
      rtFree(a);
      return r;
    }
    *state = a;
  }
  DecodedImage image;
  image.width = a->header.width;
  image.height = a->header.height;
  image.pixels = allocatePixels(image.width, image.height);
  if (image.pixels == nullptr) return kImageOutOfMemory;
  int r = kAnimatorFormat.readRows(a->reader, image.pixels, nullptr, frame < 0 ? 0 : frame);
  // The animation stays open in *state after a failure; only the picture is dropped.
  if (r != 0) {
    freeDecodedImage(&image);
    return r;
  }
  *out = image;
  return 0;
}
}  // namespace

const ImageReader* keptAnimationReader(const MATRPMMF* material) {
  const ImageDecoderState* state = material->decoderState;
  // The release function doubles as a type tag: decodeAnimation sets closeAnimation, which makes
  // the downcast valid.
  return state != nullptr && state->release == closeAnimation
             ? static_cast<const OpenAnimation*>(state)->reader
             : nullptr;
}

// Targa has a format but gets no decoder here. Animator alone uses a decoder that keeps state.
void installImageDecoders() {
  (void)setImageDecoder(kImageBmp, decodeFromMemory<kBmpFormat>);
  (void)setImageDecoder(kImageGif, decodeFromMemory<kGifFormat>);
  (void)setImageDecoder(kImageJpeg, decodeFromMemory<kJpegFormat>);
  (void)setImageDecoder(kImageAnimator, decodeAnimation);
  (void)setImageDecoder(kImagePng, decodeFromMemory<kPngFormat>);
}
