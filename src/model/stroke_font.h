// Stroke fonts of texts. Font generation is not part of this program yet: no font record is
// ever made, so every font pointer is null, the default font is null, and a font pattern copies
// and frees nothing.
#pragma once

struct StrokeFont;

StrokeFont* defaultFont();
// Chooses the default font from the user's locale at start-up: the Cyrillic font when the locale
// name (setlocale(LC_ALL, "")) begins with "Russian" or "ru", else the Latin one; the locale is
// then set back to "C".
void chooseDefaultFont();
bool defaultFontIsCyrillic();
// The rule on a locale name; null counts as Latin.
bool localeWantsCyrillic(const char* localeName);
// Copy of a font; null for a null font.
StrokeFont* copyFont(const StrokeFont* font);
void freeFont(StrokeFont* font);
