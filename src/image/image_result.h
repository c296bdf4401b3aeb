// Result codes of the images-and-textures subsystem: the image readers and the texture lookup.
// The numbers are fixed (the import driver, the dump and loadImage pass them on); any other
// positive value is the C library's error number of a failed file operation.
#pragma once
#include <cstdint>

#include "runtime/result_table.h"

enum ImageResult : int32_t {
  kImageOk = 0,
  // JPEG and Targa: the reader's error exit (damaged data or a form it does not read).
  kImageReadFailed = -1,
  // GIF and Animator: the data ended before the image was complete.
  kImageDataEnded = 1,
  // A reader ran out of memory.
  kImageOutOfMemory = 12,
  // Not an image of the expected kind, or damaged.
  kImageBadFile = 22,
};

inline constexpr ResultEntry kImageResultEntries[] = {
    SCENORA_RESULT_ENTRY(kImageOk, "success"),
    SCENORA_RESULT_ENTRY(kImageReadFailed, "the image cannot be decoded"),
    SCENORA_RESULT_ENTRY(kImageDataEnded, "the image data ends early"),
    SCENORA_RESULT_ENTRY(kImageOutOfMemory, "out of memory while decoding"),
    SCENORA_RESULT_ENTRY(kImageBadFile, "not an image of its kind, or damaged"),
};
inline constexpr ResultTable kImageResults{"image reader", kImageResultEntries, nullptr, true};

// The texture lookup's own codes; the readers' codes pass through unchanged.
enum TextureResult : int32_t {
  kTextureOk = 0,
  // No file of the name in any folder searched (the C library's ENOENT).
  kTextureNotFound = 2,
  kTextureOutOfMemory = 8,
  // An extension that is not one of the ten, a name of 256 characters or more, a path over
  // the system's limit.
  kTextureInvalid = 13,
};

inline constexpr ResultEntry kTextureResultEntries[] = {
    SCENORA_RESULT_ENTRY(kTextureOk, "success"),
    SCENORA_RESULT_ENTRY(kTextureNotFound, "no file of that name where textures are looked for"),
    SCENORA_RESULT_ENTRY(kTextureOutOfMemory, "out of memory"),
    SCENORA_RESULT_ENTRY(kTextureInvalid, "not a texture image name, or a name too long"),
};
inline constexpr ResultTable kTextureResults{"texture lookup", kTextureResultEntries,
                                             &kImageResults, true};
