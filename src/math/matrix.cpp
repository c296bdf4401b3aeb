/*
 * Builds, combines, inverts and applies affine matrices that act on row vectors. RotationAboutAxis
 * is the root of the rotation code: AlignWithZ and EulerRotation supply its axes and angles,
 * CameraOrientation adds a roll to what AlignWithZ gives, and RollOfCamera measures a roll against
 * the frame CameraOrientation builds for zero roll. Results are usually formed in a local and
 * copied out last, which lets an output share storage with an input. No state is kept between
 * calls; the functions that build pairs write both matrices, so neither half goes stale.
 */
#include "math/matrix.h"

#include <cmath>

#include "runtime/memory.h"

void SetIdentity(Matrix43& m) {
  m = Matrix43{};
  m.m[0][0] = m.m[1][1] = m.m[2][2] = 1.0;
}

void SetIdentity(TransformPair& pair) {
  SetIdentity(pair.forward);
  SetIdentity(pair.inverse);
}

void CopyMatrix(Matrix43& out, const Matrix43& m) { out = m; }

void Multiply(Matrix43& out, const Matrix43& a, const Matrix43& b) {
  // A local result, because writing to out directly would spoil a or b when a caller passes the
  // same matrix twice, as EulerRotation does.
  Matrix43 r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 3; ++j) {
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    }
  }
  // The implied fourth column is 0, 0, 0, 1, so b's translation reaches the T row only.
  for (int j = 0; j < 3; ++j) r.m[3][j] += b.m[3][j];
  out = r;
}

void TransformPoint(Vec3d& out, const Vec3d& p, const Matrix43& m) {
  Vec3d r;
  r.x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
  r.y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
  r.z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
  out = r;
}

// Works in double and rounds once, at the end.
void TransformPoint(Vec3f& out, const Vec3f& p, const Matrix43& m) {
  Vec3d r;
  TransformPoint(r, ToVec3d(p), m);
  out = ToVec3f(r);
}

void TransformByPair(Vec3f& out, const Vec3f& p, const TransformPair& pair, int inverse) {
  TransformPoint(out, p, inverse ? pair.inverse : pair.forward);
}

void MatrixToGL(double out[16], const Matrix43& m) {
  for (int row = 0; row < 4; ++row) {
    for (int j = 0; j < 3; ++j) out[row * 4 + j] = m.m[row][j];
    // T lands in out[12] to out[14], and out[15] is 1.
    out[row * 4 + 3] = row == 3 ? 1.0 : 0.0;
  }
}

TransformPair* NewTransformPair() {
  auto* pair = static_cast<TransformPair*>(rtAlloc(sizeof(TransformPair)));
  if (pair) SetIdentity(*pair);
  return pair;
}

int StoreTransformPair(TransformPair** slot, const TransformPair* pair) {
  if (!pair) return 0;
  // An occupied slot is overwritten in place, so other pointers to its pair stay valid and see the
  // new values.
  if (!*slot) {
    *slot = static_cast<TransformPair*>(rtAlloc(sizeof(TransformPair)));
    if (!*slot) return 1;
  }
  **slot = *pair;
  return 0;
}

void Translation(TransformPair& pair, double x, double y, double z) {
  SetIdentity(pair);
  pair.forward.m[3][0] = x;
  pair.forward.m[3][1] = y;
  pair.forward.m[3][2] = z;
  pair.inverse.m[3][0] = -x;
  pair.inverse.m[3][1] = -y;
  pair.inverse.m[3][2] = -z;
}

void Scaling(TransformPair& pair, double sx, double sy, double sz) {
  // Clears the off-diagonal entries and T, since only the diagonals are set below.
  pair.forward = Matrix43{};
  pair.inverse = Matrix43{};
  pair.forward.m[0][0] = sx;
  pair.forward.m[1][1] = sy;
  pair.forward.m[2][2] = sz;
  pair.inverse.m[0][0] = 1.0 / sx;
  pair.inverse.m[1][1] = 1.0 / sy;
  pair.inverse.m[2][2] = 1.0 / sz;
}

void Compose(TransformPair& out, const TransformPair& a, const TransformPair& b) {
  // Both products are finished before out changes, so out may be a or b.
  Matrix43 forward, inverse;
  Multiply(forward, a.forward, b.forward);
  Multiply(inverse, b.inverse, a.inverse);
  out.forward = forward;
  out.inverse = inverse;
}

void RotationAboutAxis(Matrix43& m, const Vec3d* centre, const Vec3d& axis, double angle,
                       const float* scale) {
  // The unit axis from its azimuth and polar angle; a zero axis turns about Z.
  double ux = 0, uy = 0, uz = 1;
  const double length = Length(axis);
  if (length > 0 && !std::isnan(length)) {
    double azimuth;
    if (axis.x != 0) {
      // atan covers only the half plane x > 0, so a negative x needs half a turn more: for (-1, 1,
      // 0) it gives -pi/4, corrected to 3 pi/4.
      azimuth = std::atan(axis.y / axis.x);
      if (axis.x < 0) azimuth += kPi;
    } else {
      azimuth = axis.y >= 0 ? kPi / 2 : 3 * kPi / 2;
    }
    uz = axis.z / length;
    // Rounding can push uz * uz just above 1; the clamp keeps the root from becoming NaN.
    const double sinPolar = std::sqrt(std::fmax(0.0, 1.0 - uz * uz));
    ux = sinPolar * std::cos(azimuth);
    uy = sinPolar * std::sin(azimuth);
  }
  const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
  Matrix43 r;
  r.m[0][0] = t * ux * ux + c;
  r.m[0][1] = t * ux * uy + s * uz;
  r.m[0][2] = t * ux * uz - s * uy;
  r.m[1][0] = t * ux * uy - s * uz;
  r.m[1][1] = t * uy * uy + c;
  r.m[1][2] = t * uy * uz + s * ux;
  r.m[2][0] = t * ux * uz + s * uy;
  r.m[2][1] = t * uy * uz - s * ux;
  r.m[2][2] = t * uz * uz + c;
  // Scaling columns applies the scale after the rotation. It comes before the centre step so that
  // T is computed from the scaled matrix and the centre still stays fixed.
  if (scale) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) r.m[i][j] *= scale[j];
    }
  }
  // Must precede the TransformPoint call below, which reads the T row.
  r.m[3][0] = r.m[3][1] = r.m[3][2] = 0.0;
  if (centre) {
    Vec3d turned;
    TransformPoint(turned, *centre, r);
    // For centre (1, 0, 0) and a quarter turn about Z, turned is (0, 1, 0) and T becomes (1, -1,
    // 0), which brings the centre back to itself.
    r.m[3][0] = centre->x - turned.x;
    r.m[3][1] = centre->y - turned.y;
    r.m[3][2] = centre->z - turned.z;
  }
  m = r;
}

void AlignWithZ(Matrix43& m, const Vec3d* centre, const Vec3d& direction, int inverse) {
  Vec3d axis = {0, 0, 1};
  double angle = 0.0;
  const Vec3d d = direction;
  // Near the Z axis the cross product is too short to give an axis. If d.z is not negative there,
  // the angle stays 0 and the result is the identity, also for a zero direction.
  if (std::fabs(d.x) + std::fabs(d.y) >= 1e-6) {
    // The cross product of +Z and d, perpendicular to both.
    axis = {-d.y, d.x, 0};
    double cosine = d.z / Length(d);
    // Rounding may take the cosine slightly outside -1 to 1, where acos gives NaN.
    angle = std::acos(std::fmax(-1.0, std::fmin(1.0, cosine)));
  } else if (d.z < 0) {
    // On the negative Z axis: a half turn, whose sense does not matter.
    axis = std::fabs(d.y) <= std::fabs(d.x) ? Vec3d{0, 1, 0} : Vec3d{1, 0, 0};
    angle = kPi;
  }
  if (inverse) angle = -angle;
  RotationAboutAxis(m, centre, axis, angle, nullptr);
}

void EulerRotation(Matrix43& forward, Matrix43& inverse, double ax, double ay, double az) {
  const Vec3d X = {1, 0, 0}, Y = {0, 1, 0}, Z = {0, 0, 1};
  Matrix43 rx, ry, rz, f, i;
  RotationAboutAxis(rx, nullptr, X, ax, nullptr);
  RotationAboutAxis(ry, nullptr, Y, ay, nullptr);
  RotationAboutAxis(rz, nullptr, Z, az, nullptr);
  Multiply(f, rx, ry);
  Multiply(f, f, rz);
  // The inverse undoes the turns last first, with negated angles; rx, ry and rz can be reused
  // because f is complete.
  RotationAboutAxis(rx, nullptr, X, -ax, nullptr);
  RotationAboutAxis(ry, nullptr, Y, -ay, nullptr);
  RotationAboutAxis(rz, nullptr, Z, -az, nullptr);
  Multiply(i, rz, ry);
  Multiply(i, i, rx);
  forward = f;
  inverse = i;
}

void EulerRotation(TransformPair& pair, double ax, double ay, double az) {
  EulerRotation(pair.forward, pair.inverse, ax, ay, az);
}

double InvertMatrix(Matrix43& out, const Matrix43& m) {
  // With the last column (0, 0, 0, 1) the determinant is that of the 3 x 3 part, and the
  // inverse is R^-1 with the T row -T * R^-1.
  const double(*a)[3] = m.m;
  // Cofactors of the first row; they serve the determinant here and, transposed, the first column
  // of the inverse.
  const double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  const double c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  const double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  const double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
  // Written as a negated comparison so that a NaN determinant is rejected too. The limit is
  // absolute: a uniform scale of 0.005 has determinant 1.25e-7 and counts as singular.
  if (!(std::fabs(det) >= 1e-6)) return 0.0;
  Matrix43 r;
  r.m[0][0] = c00 / det;
  r.m[1][0] = c01 / det;
  r.m[2][0] = c02 / det;
  r.m[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
  r.m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
  r.m[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
  r.m[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
  r.m[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
  r.m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
  for (int j = 0; j < 3; ++j) {
    r.m[3][j] = -(a[3][0] * r.m[0][j] + a[3][1] * r.m[1][j] + a[3][2] * r.m[2][j]);
  }
  out = r;
  return det;
}

void CameraOrientation(TransformPair& pair, const Vec3d& direction, double roll) {
  TransformPair p;
  AlignWithZ(p.inverse, nullptr, direction, 1);
  AlignWithZ(p.forward, nullptr, direction, 0);
  Vec3d up;
  // World up as seen after direction has been turned onto +Z; its x and y part shows how far the
  // frame must still turn about Z.
  TransformPoint(up, Vec3d{0, 1, 0}, p.inverse);
  const Vec3f q = {static_cast<float>(up.x), static_cast<float>(up.y), 0.0f};
  // When direction is parallel to world Y, up has no x and y part, so the pair stays as AlignWithZ
  // made it and roll is not applied.
  if (Length(q) >= 1e-6) {
    const double alpha = AngleFromX(Vec3f{0, 0, 0}, q);
    const Vec3d Z = {0, 0, 1};
    Matrix43 turn;
    RotationAboutAxis(turn, nullptr, Z, alpha - kPi / 2 - roll, nullptr);
    // The opposite turn goes in front here and behind in the inverse, so the two matrices still
    // cancel. With alpha 0 and roll 0 the inverse gains a quarter turn, taking up from +X to +Y.
    Multiply(p.forward, turn, p.forward);
    RotationAboutAxis(turn, nullptr, Z, roll - alpha + kPi / 2, nullptr);
    Multiply(p.inverse, p.inverse, turn);
  }
  pair = p;
}

double RollOfCamera(const Vec3f& eye, const Vec3f& target, const Vec3f& right) {
  const Vec3d d = {double(eye.x) - target.x, double(eye.y) - target.y, double(eye.z) - target.z};
  TransformPair p;
  CameraOrientation(p, d, 0.0);
  Vec3f v;
  TransformPoint(v, right, p.inverse);
  // A camera rolled by 0.3 has its right vector at angle -0.3 in the unrolled frame, hence the
  // sign change.
  return -AngleFromX(Vec3f{0, 0, 0}, v);
}
