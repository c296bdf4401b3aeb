// Palette rules of the rendering context: when a pixel format needs a logical palette and how
// its entries are filled (a colour ramp from the format's bit layout, with the 12 colours of
// the system's static palette for the standard 3-3-2 format). Pure functions; only a format
// that asks for a palette (never a true-colour display) makes the renderer use them.
#pragma once
#include <cstdint>

#include "gl/context_binding.h"

// The component value of palette index `index` for a component of `bits` bits at `shift`:
// bits 1, 2 and 3 map to the ramps 0..255; any other bit count gives 0.
uint8_t ComponentFromIndex(int index, int bits, int shift);

// True when the format asks for a palette (the need-palette flag) or is a colour-index format.
bool FormatNeedsPalette(const PixelFormatDescriptor& format);

// True for the standard 3-3-2 layout: 8 colour bits, red 3 at 0, green 3 at 3, blue 2 at 6.
bool IsFormat332(const PixelFormatDescriptor& format);

// Sets up `palette` as a fresh logical palette: version 0x300, 256 entries, all zero.
void ClearLogicalPalette(LogicalPalette* palette);

// Fills an RGBA format's ramp: every index below 2 to the colour bits (never past entry 255)
// gets its components from ComponentFromIndex; then the 3-3-2 format gets the 12 overrides.
void FillRgbaPalette(LogicalPalette* palette, const PixelFormatDescriptor& format);
