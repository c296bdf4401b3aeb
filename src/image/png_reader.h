// PNG reader (kind 5), through libpng: every colour type and bit depth of the format (grey,
// grey with alpha, RGB, RGB with alpha, palette; 1 to 16 bits), interlaced or not. An image
// with an alpha channel or a transparent colour (tRNS) reports alpha and fills an opacity
// plane. 16-bit samples become 8-bit ones as v / 257 truncated; gamma, colour profiles and
// significant-bit chunks leave the samples as stored.
//
// Refusals give 22 (not a PNG, a damaged chunk, bad data, dimensions outside 1..32767, more
// image data than the file's bytes can inflate to), data that ends before the image is complete
// 1, memory 12. The format is kPngFormat (image_reader.h); input is untrusted.
#pragma once
#include "image/image_reader.h"
