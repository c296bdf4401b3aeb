// JPEG/JFIF reader (kind 2) through libjpeg: RGB output, greyscale images stay grey (each grey
// value g gives g, g, g), CMYK and YCCK images are decoded as CMYK and turned into RGB as
// ImageMagick does (each channel c x k / 255, rounded, of the Adobe-inverted samples). The
// library's fatal errors come back as -1 (damaged data, forms it cannot decode); dimensions
// outside 1..32767, or more pixels than the data could describe, give 22; memory 12. From a file
// the library's standard file source reads; from memory the whole buffer is handed over at the
// first request and any later request gets the library's premature-end warning and an end-of-image
// marker. The library's warnings are not printed. The format is kJpegFormat (image_reader.h); input
// is untrusted.
#pragma once
#include "image/image_reader.h"
