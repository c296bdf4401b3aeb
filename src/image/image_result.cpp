#include "image/image_result.h"

#include <cstring>

const char* imageResultText(int result) {
  switch (result) {
    case kImageOk:
      return "success";
    case kImageReadFailed:
      return "the image could not be decoded";
    case kImageDataEnded:
      return "the image data ended early";
    case kImageOutOfMemory:
    case kTextureOutOfMemory:
      return "out of memory";
    case kImageBadFile:
      return "not an image of the expected kind, or damaged";
    case kTextureInvalid:
      return "unknown image extension, or name too long";
    default:
      return result > 0 ? std::strerror(result) : "unknown result";
  }
}
