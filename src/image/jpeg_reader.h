// JPEG/JFIF reader (kind 2) through libjpeg: RGB output, greyscale images stay grey (each grey
// value g gives g, g, g). The library's fatal errors come back as -1 (damaged data, forms the
// library cannot decode into RGB such as CMYK); dimensions outside 1..32767, or more pixels
// than the data could describe, give 22; memory 12. From a file the library's standard file
// source reads; from memory the whole buffer is handed over at the first request and any later
// request gets the library's premature-end warning and an end-of-image marker. The library's
// warnings are not printed. The format is kJpegFormat (image_reader.h); input is untrusted.
#pragma once
#include "image/image_reader.h"
