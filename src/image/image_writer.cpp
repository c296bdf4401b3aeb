#include "image/image_writer.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "image/jpeg_writer.h"
#include "runtime/output_file.h"
#include "runtime/result_table.h"

namespace {

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string shownPath(const std::string& path) { return path.empty() ? "\"\"" : path; }

bool fail(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
  return false;
}

std::string systemError(int32_t code) { return describeResult(kSystemResults, code); }

}  // namespace

ImageFileFormat ImageFormatOfPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return ImageFileFormat::kNone;
  const std::string extension = lowerCase(name.substr(dot + 1));
  if (extension == "png") return ImageFileFormat::kPng;
  if (extension == "jpg" || extension == "jpeg") return ImageFileFormat::kJpeg;
  return ImageFileFormat::kNone;
}

bool CheckImageOutput(const std::string& path, std::string* error) {
  if (path.empty()) return fail(error, "the output file has no name");
  if (ImageFormatOfPath(path) == ImageFileFormat::kNone) {
    return fail(error, path + ": the image format follows the extension: .png, .jpg or .jpeg");
  }
  const int32_t r = checkOutputPath(path.c_str());
  if (r != 0) return fail(error, path + ": " + systemError(r));
  return true;
}

bool WriteImageFile(const std::string& path, const RgbImage& image, std::string* error) {
  const ImageFileFormat format = ImageFormatOfPath(path);
  if (format == ImageFileFormat::kNone) return CheckImageOutput(path, error);
  const std::vector<uint8_t> bytes =
      format == ImageFileFormat::kPng ? EncodePng(image) : EncodeJpeg(image);
  if (bytes.empty()) return fail(error, shownPath(path) + ": the image could not be encoded");
  struct stat info;
  const bool existed = stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  const int32_t r = replaceFileContents(path.c_str(), bytes.data(), bytes.size());
  if (r != 0) {
    return fail(error, shownPath(path) + ": " + systemError(r) +
                           (existed ? "; the existing file is kept" : ""));
  }
  return true;
}
