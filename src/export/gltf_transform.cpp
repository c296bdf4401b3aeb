#include "export/gltf_transform.h"

#include <cmath>

#include "math/matrix.h"

Transform TransformOfMatrix(const Matrix43& m) {
  Transform t{{0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}};
  for (const auto& row : m.m) {
    for (double v : row) {
      if (!std::isfinite(v)) return t;
    }
  }
  for (int k = 0; k < 3; ++k) t.translation[k] = m.m[3][k];
  // In column form a point p becomes R S p + T, where R S has the rows X, Y, Z as its columns.
  double c[3][3];  // c[j] is column j of R S: row j of the matrix
  for (int j = 0; j < 3; ++j) {
    const double length =
        std::sqrt(m.m[j][0] * m.m[j][0] + m.m[j][1] * m.m[j][1] + m.m[j][2] * m.m[j][2]);
    t.scale[j] = length;
    for (int i = 0; i < 3; ++i) c[j][i] = length > 0 ? m.m[j][i] / length : (i == j ? 1 : 0);
  }
  const double det = c[0][0] * (c[1][1] * c[2][2] - c[1][2] * c[2][1]) -
                     c[1][0] * (c[0][1] * c[2][2] - c[0][2] * c[2][1]) +
                     c[2][0] * (c[0][1] * c[1][2] - c[0][2] * c[1][1]);
  if (det < 0) {
    t.scale[2] = -t.scale[2];
    for (int i = 0; i < 3; ++i) c[2][i] = -c[2][i];
  }
  // R[i][j] = c[j][i]; the quaternion of a rotation matrix (Shepperd's method).
  auto r = [&](int i, int j) { return c[j][i]; };
  const double trace = r(0, 0) + r(1, 1) + r(2, 2);
  double x, y, z, w;
  if (trace > 0) {
    const double s = std::sqrt(trace + 1.0) * 2;
    w = 0.25 * s;
    x = (r(2, 1) - r(1, 2)) / s;
    y = (r(0, 2) - r(2, 0)) / s;
    z = (r(1, 0) - r(0, 1)) / s;
  } else if (r(0, 0) > r(1, 1) && r(0, 0) > r(2, 2)) {
    const double s = std::sqrt(1.0 + r(0, 0) - r(1, 1) - r(2, 2)) * 2;
    w = (r(2, 1) - r(1, 2)) / s;
    x = 0.25 * s;
    y = (r(0, 1) + r(1, 0)) / s;
    z = (r(0, 2) + r(2, 0)) / s;
  } else if (r(1, 1) > r(2, 2)) {
    const double s = std::sqrt(1.0 + r(1, 1) - r(0, 0) - r(2, 2)) * 2;
    w = (r(0, 2) - r(2, 0)) / s;
    x = (r(0, 1) + r(1, 0)) / s;
    y = 0.25 * s;
    z = (r(1, 2) + r(2, 1)) / s;
  } else {
    const double s = std::sqrt(1.0 + r(2, 2) - r(0, 0) - r(1, 1)) * 2;
    w = (r(1, 0) - r(0, 1)) / s;
    x = (r(0, 2) + r(2, 0)) / s;
    y = (r(1, 2) + r(2, 1)) / s;
    z = 0.25 * s;
  }
  const double n = std::sqrt(x * x + y * y + z * z + w * w);
  if (!(n > 0) || !std::isfinite(n)) return t;
  // The same rotation always gets the same quaternion (w not negative).
  const double sign = w < 0 ? -1 : 1;
  t.rotation[0] = sign * x / n;
  t.rotation[1] = sign * y / n;
  t.rotation[2] = sign * z / n;
  t.rotation[3] = sign * w / n;
  return t;
}
