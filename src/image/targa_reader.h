// Targa reader (kind 3): image types 1, 2, 3 and their run-length forms 9, 10, 11; 8-bit
// indices, 8-bit grey and 16-bit grey with alpha, 15/16, 24 and 32-bit true colour; colour maps
// of 15, 16 or 24-bit entries; any origin (bottom or top row first, left or right column
// first). Opacity comes from the fourth byte of 32-bit pixels, the alpha byte of 16-bit grey,
// and the attribute bit of 16-bit colours whose descriptor gives alpha bits. Refusals of the
// form or damaged data give -1; a file shorter than its header or dimensions outside 1..32767
// give 22; memory 12. The format is kTargaFormat (image_reader.h); input is untrusted.
#pragma once
#include "image/image_reader.h"
