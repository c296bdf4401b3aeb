// The common shape of the image readers: open (check the header, report width, height and
// depth), read the rows, close. Every reader works on an ImageSource (an open file or bytes in
// memory) and turns the image into RGB bytes, 3 a pixel, rows top first without padding, and
// an image with an alpha channel also into an opacity plane, one byte a pixel (255 opaque).
//
// Input is untrusted. Open refuses dimensions outside 1..32767 and any size that the data
// that remains cannot fill, before anything is allocated, so a short file cannot ask for a
// large buffer. On failure a step returns its code (image_result.h) and produces nothing; close
// always releases everything the reader holds and may be given null.
#pragma once
#include <cstddef>
#include <cstdint>

#include "image/image_source.h"
#include "model/patterns.h"

struct ImageHeader {
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 0;   // 8 for palette images, 24 otherwise (as each reader reports it)
  bool alpha = false;  // the image has an alpha channel: readRows fills an opacity plane
};

struct ImageFormat;

// The part every reader's state begins with.
struct ImageReader {
  const ImageFormat* format;
  ImageSource* source;
};

struct ImageFormat {
  const char* name;
  int (*open)(ImageSource* source, ImageReader** reader, ImageHeader* header);
  // Fills width x height x 3 bytes of rgb and, when the header reported alpha, width x height
  // bytes of alpha (null otherwise); frame matters only to animations (below 0 counts as 0).
  int (*readRows)(ImageReader* reader, uint8_t* rgb, uint8_t* alpha, int32_t frame);
  void (*close)(ImageReader* reader);
};

extern const ImageFormat kBmpFormat;
extern const ImageFormat kGifFormat;
extern const ImageFormat kJpegFormat;
extern const ImageFormat kTargaFormat;
extern const ImageFormat kAnimatorFormat;
extern const ImageFormat kPngFormat;

// The format of a texture kind (0 BMP, 1 GIF, 2 JPEG, 3 Targa, 4 Animator, 5 PNG), or null.
const ImageFormat* imageFormatOfKind(int32_t kind);

constexpr int32_t kMaxImageDimension = 32767;
bool imageDimensionsValid(int64_t width, int64_t height);
// A new zero-filled pixel buffer of (width rounded up to a multiple of 4) x height x 3 bytes
// (the size texture records use); null when out of memory. Free with rtFree.
uint8_t* allocatePixels(int32_t width, int32_t height);

// Open, rows, close: on success *out holds the picture (owned by the caller,
// freeDecodedImage), with an alpha plane when the image has one; on failure *out is untouched.
[[nodiscard]] int decodeImage(const ImageFormat& format, ImageSource* source, int32_t frame,
                              DecodedImage* out);

// Installs the decoders of kinds 0, 1, 2, 4 and 5 into the material table of the model, so that
// loadImage decodes file-bytes textures from memory. Installing twice does nothing new. An
// animation (kind 4) stays open in its material between decodes: each new frame is applied to
// the picture of the frame before.
void installImageDecoders();
// The reader an animated material keeps open between its decodes, or null (before the first
// decode, or for another kind).
const ImageReader* keptAnimationReader(const MATRPMMF* material);

// A zero-filled reader state of type T (a plain structure deriving from ImageReader) from the
// model's allocator, or null when out of memory; released with rtFree by the reader's close.
void* allocateReaderState(std::size_t size, const ImageFormat& format, ImageSource* source);
template <class T>
T* newReaderState(const ImageFormat& format, ImageSource* source) {
  return static_cast<T*>(allocateReaderState(sizeof(T), format, source));
}
