// GIF reader (kind 1): GIF87a and GIF89a, extensions skipped, the first image decoded with the
// LZW coder of the drawing streams (initial code width s + 1, maximum 12), interlaced rows
// placed by the four passes, colours from the global colour table. Refusals give 22 (header,
// no global colour table, indices beyond it, dimensions outside 1..32767), data that ends
// early 1, memory 12. The format is kGifFormat (image_reader.h); input is untrusted.
//
// The data sub-blocks are read through state held by each reader, so several GIF images may
// be decoded at once.
#pragma once
#include "image/image_reader.h"
