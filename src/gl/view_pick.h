// What the mouse points at: the scene point under a pixel of the view, read back from the depth
// buffer of a freshly drawn frame, and the inverse of OpenGL's projection that turns a window
// position and depth into world coordinates.
//
// Nothing here reads a file; the matrices are the renderer's own. Failures are false results.
#pragma once
#include "math/vector.h"

class CSceneRenderer;

// The world point whose projection through `projection` and `modelView` (OpenGL's column-major
// 4 x 4 matrices) lands at window position (x, y) with window depth `depth` (0 near to 1 far)
// in `viewport` (x, y, width, height). False when the matrices cannot be inverted or the
// point lies at infinity.
bool UnprojectWindowPoint(const double projection[16], const double modelView[16],
                          const int viewport[4], double x, double y, double depth, Vec3d* out);

// Draws the renderer's scene into its back buffer (without showing it) and returns the point
// of the nearest surface at pixel (x, y), counted in the viewport's pixels from its bottom
// left. False where the pixel shows only background, lies outside the viewport, or the
// renderer has no context or camera.
bool PickScenePoint(CSceneRenderer& renderer, int x, int y, Vec3f* point);
