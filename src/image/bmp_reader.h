// Windows and OS/2 bitmap reader (kind 0): OS/2 1.x (12-byte) and 2.x (16, 64) information
// headers, Windows ones of 40 bytes and the longer ones with colour masks (52, 56, version 4 of
// 108, version 5 of 124); 1, 4, 8, 16, 24 and 32 bits per pixel; 16- and 32-bit pixels by their
// bit fields (5-5-5 and 8-8-8 without), with an opacity plane when an alpha mask is given;
// 8-bit and 4-bit run-length data, runs past a row's end cut there. Rows stored bottom-up (or
// top-down for a negative height) are delivered top row first; channels are widened as
// ImageMagick does. Refusals give 22 (header, unsupported form, masks that overlap or are not
// one run of bits, damaged run-length data, data shorter than the image), memory 12. The
// format is kBmpFormat (image_reader.h); input is untrusted.
#pragma once
#include "image/image_reader.h"

// Reads and checks the header and palette only, as opening does, and reports the stored bits
// per pixel (texture lookup decodes 24-bit files at once and keeps the others as bytes).
[[nodiscard]] int bmpReadHeader(ImageSource* source, ImageHeader* header, int32_t* bitsPerPixel);
