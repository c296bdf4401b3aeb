// Hatch generation: the triangulation of a hatch's contours and the hatch lines its pattern lays
// over them (the HATCH record is in model/wire.h).
#pragma once
#include "model/wire.h"

// Triangulates one closed contour by ear clipping and puts each triangle, as an open
// three-point list, in front of *triangles. Consecutive repeated points count once. Results: 0;
// 13 for a contour without a plane (zero normal) or one that is not planar (then the line
// "min_diag=%g\n" goes to standard output); 6 when no ear can be cut (a self-intersecting
// contour); 8 when out of memory or for a contour of more than kMaxContourPoints points. On
// failure the triangles made so far stay in *triangles for the caller to free.
constexpr int32_t kMaxContourPoints = 20000;
[[nodiscard]] int triangulateContour(const PointNode* contour, PolylineNode** triangles);

// A hatch family whose lines lie closer than this, or that needs more lines than
// kMaxHatchLines to cover the fill, is skipped.
constexpr double kMinHatchSpacing = 1e-9;
constexpr int32_t kMaxHatchLines = 1000000;

// Rebuilds L3, L4 and the hatch lines (the polylines). Nothing happens when L1 is empty. 0, or
// the triangulation's code (the old geometry then stays).
[[nodiscard]] int regenerateHatch(HATCH* hatch);
