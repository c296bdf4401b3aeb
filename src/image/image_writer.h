// Image files out of the headless renderer: the format chosen by the output's extension (PNG,
// or JPEG), the output checked before anything is rendered, and a write that replaces the file
// only when complete (runtime/output_file.h), so a full disk never costs the old image.
//
// Failures are one sentence in `error`, starting with the path ("out.png: no space left on
// device (28); the existing file is kept").
#pragma once
#include <string>

#include "image/png_writer.h"

enum class ImageFileFormat { kNone, kPng, kJpeg };

// By the extension after the file name's last '.', in any case: ".png" PNG; ".jpg", ".jpeg"
// JPEG; anything else kNone.
ImageFileFormat imageFormatOfPath(const std::string& path);

// Whether `path` can take the rendered image: a known extension, a name that is not a folder,
// and a folder that exists and takes new files. False with `error` set.
bool checkImageOutput(const std::string& path, std::string* error);

// Encodes `image` in the path's format and writes it. False with `error` set; an existing file
// at `path` is then left as it was.
bool writeImageFile(const std::string& path, const RgbImage& image, std::string* error);
