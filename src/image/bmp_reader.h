// Windows and OS/2 bitmap reader (kind 0): Windows (40-byte) and OS/2 (12-byte) information
// headers; 1, 4, 8 and 24 bits per pixel; 8-bit and 4-bit run-length data. The rows, stored
// bottom-up, are delivered top row first. Refusals give 22 (header, unsupported form, damaged
// run-length data, data shorter than the image), memory 12. The format is kBmpFormat
// (image_reader.h); input is untrusted.
#pragma once
#include "image/image_reader.h"

// Reads and checks the header and palette only, as opening does, and reports the stored bits
// per pixel (texture lookup decodes 24-bit files at once and keeps the others as bytes).
int bmpReadHeader(ImageSource* source, ImageHeader* header, int32_t* bitsPerPixel);
