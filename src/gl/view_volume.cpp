#include "gl/view_volume.h"

#include <cmath>

void MultiplyClipMatrices(double out[16], const double a[16], const double b[16]) {
  double r[16];
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[column * 4 + k];
      r[column * 4 + row] = sum;
    }
  }
  for (int i = 0; i < 16; ++i) out[i] = r[i];
}

bool BoxOutsideView(const double clip[16], const float lo[3], const float hi[3]) {
  if (lo[0] > hi[0] || lo[1] > hi[1] || lo[2] > hi[2]) return true;
  // Clip coordinate `row` (x, y, z, w) of p is the sum of clip[k * 4 + row] * p[k], p[3] = 1.
  // The six planes keep w + x, w - x, w + y, w - y, w + z and w - z at or above 0.
  for (int plane = 0; plane < 6; ++plane) {
    const int row = plane / 2;
    const double sign = plane % 2 == 0 ? 1.0 : -1.0;
    bool allOutside = true;
    for (int corner = 0; corner < 8 && allOutside; ++corner) {
      const double p[4] = {(corner & 1) ? hi[0] : lo[0], (corner & 2) ? hi[1] : lo[1],
                           (corner & 4) ? hi[2] : lo[2], 1.0};
      double distance = 0, magnitude = 0;
      for (int k = 0; k < 4; ++k) {
        const double term = (clip[k * 4 + 3] + sign * clip[k * 4 + row]) * p[k];
        distance += term;
        magnitude += std::fabs(clip[k * 4 + 3] * p[k]) + std::fabs(clip[k * 4 + row] * p[k]);
      }
      // A comparison with a value that is not a number is false: such a corner is inside.
      allOutside = distance < -1e-4 * magnitude;
    }
    if (allOutside) return true;
  }
  return false;
}
