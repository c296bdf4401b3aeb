#include "model/stroke_font.h"

StrokeFont* defaultFont() { return nullptr; }
StrokeFont* copyFont(const StrokeFont*) { return nullptr; }
void freeFont(StrokeFont*) {}
