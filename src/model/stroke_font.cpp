#include "model/stroke_font.h"

#include <clocale>
#include <cstring>

namespace {
bool cyrillicDefault = false;
}

bool localeWantsCyrillic(const char* localeName) {
  return localeName &&
         (std::strncmp(localeName, "Russian", 7) == 0 || std::strncmp(localeName, "ru", 2) == 0);
}

void chooseDefaultFont() {
  cyrillicDefault = localeWantsCyrillic(std::setlocale(LC_ALL, ""));
  std::setlocale(LC_ALL, "C");
}

bool defaultFontIsCyrillic() { return cyrillicDefault; }

StrokeFont* defaultFont() { return nullptr; }
StrokeFont* copyFont(const StrokeFont*) { return nullptr; }
void freeFont(StrokeFont*) {}
