// Stroke fonts of texts. Font generation is not part of this program yet: no font record is
// ever made, so every font pointer is null, the default font is null, and a font pattern copies
// and frees nothing.
#pragma once

struct StrokeFont;

StrokeFont* defaultFont();
// Copy of a font; null for a null font.
StrokeFont* copyFont(const StrokeFont* font);
void freeFont(StrokeFont* font);
