// Reference-image support for the renderer tests: a PNG reader for the files the project's own
// writer makes, and the comparison that writes the actual and a difference image on failure.
#pragma once
#include <string>

#include "image/png_writer.h"

// Reads an 8-bit RGB, non-interlaced PNG (any filter). False when the file is missing or is
// not of that form.
bool readPng(const std::string& path, RgbImage* image);

// One pixel of an image, each component 0 to 255.
struct Rgb {
  int r, g, b;
};
Rgb pixelAt(const RgbImage& image, int x, int y);

// Compares `actual` with tests/gl/reference/NAME.png. On a mismatch (or a missing reference)
// writes NAME.actual.png and NAME.diff.png into the test's output folder and returns a
// message; returns an empty string when the images match within the tolerance.
std::string compareWithReference(const std::string& name, const RgbImage& actual);
