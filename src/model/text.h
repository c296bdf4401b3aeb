// Text generation: the strokes of a TEXT2's string in its stroke font (the TEXT2 record is in
// model/wire.h; the font operations in model/stroke_font.h).
#pragma once
#include "model/wire.h"

// Rebuilds the text's polylines: each character drawn with its font pattern's font at the
// text's cell size, slant and rotation, then placed in the plane through the insertion point
// whose normal is the reference vector (a zero vector leaves them in the XY plane). The font's
// scale, slant and rotation keep the settings the text gave them. A text without a font,
// without text, with a cell size of 0, with a size, angle or reference vector that is not
// finite, or whose strokes would need more than kMaxCurvePoints points, gets no polylines. 0, or 8
// when memory runs out (the old polylines then stay).
[[nodiscard]] int regenerateText(TEXT2* text);
