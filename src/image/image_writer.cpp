/*
 * Picks an encoder from the path's extension, encodes the whole image in memory, then replaces the
 * file in one call, so an encoding failure never touches the disk.
 */
#include "image/image_writer.h"

#include <vector>

#include "image/jpeg_writer.h"
#include "runtime/output_file.h"

ImageFileFormat imageFormatOfPath(const std::string& path) {
  const std::string extension = outputExtension(path);
  if (extension == "png") return ImageFileFormat::kPng;
  if (extension == "jpg" || extension == "jpeg") return ImageFileFormat::kJpeg;
  return ImageFileFormat::kNone;
}

bool checkImageOutput(const std::string& path, std::string* error) {
  return checkOutputName(path, imageFormatOfPath(path) != ImageFileFormat::kNone,
                         "the image format follows the extension: .png, .jpg or .jpeg", error);
}

bool writeImageFile(const std::string& path, const RgbImage& image, std::string* error) {
  const ImageFileFormat format = imageFormatOfPath(path);
  // Going back through the check yields the same error sentence as checking beforehand.
  if (format == ImageFileFormat::kNone) return checkImageOutput(path, error);
  const std::vector<uint8_t> bytes =
      format == ImageFileFormat::kPng ? encodePng(image) : encodeJpeg(image);
  std::string why;
  // An empty vector is how the encoder reports failure.
  if (bytes.empty()) {
    why = outputFailureText(path, "the image could not be encoded");
  } else {
    // Looked up before the write, since the failure text depends on whether an old file was there
    // beforehand.
    const bool existed = isRegularFile(path);
    const int32_t r = replaceFileContents(path.c_str(), bytes.data(), bytes.size());
    if (r == 0) return true;
    why = outputFailureText(path, r, existed);
  }
  if (error != nullptr) *error = why;
  return false;
}
