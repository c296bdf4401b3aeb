// Result codes of the images-and-textures subsystem: the image readers and the texture lookup.
// The numbers are fixed (files, the dump and the import driver carry them); any other positive
// value is the C library's error number of a failed file operation.
#pragma once
#include <string>

#include "runtime/result_table.h"

enum ImageResult : int {
  kImageOk = 0,
  kImageReadFailed = -1,    // JPEG and Targa: the reader's error exit (damaged or unsupported)
  kImageDataEnded = 1,      // GIF and Animator: the data ended before the image was complete
  kImageOutOfMemory = 12,   // a reader ran out of memory
  kImageBadFile = 22,       // not of the expected kind, or damaged
  kTextureOutOfMemory = 8,  // the texture lookup ran out of memory
  kTextureInvalid = 13,     // unknown extension, or a name or path too long
};

inline constexpr ResultEntry kImageResultEntries[] = {
    SCENORA_RESULT_ENTRY(kImageOk, "success"),
    SCENORA_RESULT_ENTRY(kImageReadFailed, "the image could not be decoded"),
    SCENORA_RESULT_ENTRY(kImageDataEnded, "the image data ended early"),
    SCENORA_RESULT_ENTRY(kImageOutOfMemory, "out of memory"),
    SCENORA_RESULT_ENTRY(kImageBadFile, "not an image of the expected kind, or damaged"),
    SCENORA_RESULT_ENTRY(kTextureOutOfMemory, "out of memory"),
    SCENORA_RESULT_ENTRY(kTextureInvalid, "unknown image extension, or name too long"),
};
// Any other positive code is the C library's error number of a failed file operation.
inline constexpr ResultTable kImageResults{"images and textures", kImageResultEntries, nullptr,
                                           true};

// A short English text for a result code of this subsystem: resultText(kImageResults, result).
std::string imageResultText(int result);
