// Which parts of a scene a frame can leave out: those wholly outside the view volume. A box that
// lies outside one of the volume's six planes holds no point that the driver could draw, so the
// triangles inside it make no fragment and leave the picture exactly as it is without them.
// Matrices are OpenGL's: 4 x 4, column-major, a point p is drawn at clip * (p, 1).
#pragma once

// out := a * b (applying b first, then a).
void MultiplyClipMatrices(double out[16], const double a[16], const double b[16]);

// Whether all eight corners of the box lo..hi lie beyond one plane of the view volume of `clip`
// (the projection times the model view), each by more than a ten-thousandth of the magnitude of
// the terms that give its distance: far above the rounding of the driver's own transform, so
// that nothing the driver would draw is ever left out. An empty box (lo above hi) is outside;
// values that are not finite never are.
bool BoxOutsideView(const double clip[16], const float lo[3], const float hi[3]);
