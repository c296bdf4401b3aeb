/*
 * Derives a camera's field of view and view transform from its stored values, leaving the camera
 * unchanged.
 */
#include "model/camera_view.h"

#include <cmath>

#include "math/matrix.h"
#include "math/vector.h"
#include "model/camera.h"

double fieldOfViewDegrees(double lensRatio, int frameHeight, double aspect) {
  double v = lensRatio;
  // Turns a ratio to the image width into one to the height: 0.5 with aspect 2 becomes 1, giving
  // about 53 degrees instead of 90.
  if (frameHeight == 0) v *= aspect;
  return 2.0 * (std::atan(0.5 / v) * 180.0 / kPi);
}

void viewTransform(const CAMERA& camera, TransformPair* out) {
  // Points from target to eye, so that aligning it with +Z makes the camera look down -Z.
  const Vec3d d = {static_cast<double>(camera.eye.x) - camera.target.x,
                   static_cast<double>(camera.eye.y) - camera.target.y,
                   static_cast<double>(camera.eye.z) - camera.target.z};
  TransformPair a;
  AlignWithZ(a.forward, nullptr, d, 1);
  AlignWithZ(a.inverse, nullptr, d, 0);
  Vec3f r;
  // Measured after the first rotation, since angle is the turn about Z that still separates the
  // right vector from +X.
  TransformPoint(r, camera.right, a.forward);
  const double angle = AngleFromX(Vec3f{0, 0, 0}, r);
  TransformPair b;
  const Vec3d zAxis = {0, 0, 1};
  RotationAboutAxis(b.forward, nullptr, zAxis, -angle, nullptr);
  RotationAboutAxis(b.inverse, nullptr, zAxis, angle, nullptr);
  TransformPair t;
  Compose(t, a, b);
  // The move follows the rotations, so it must undo the rotated eye, not the stored one.
  Vec3f e;
  TransformPoint(e, camera.eye, t.forward);
  TransformPair move;
  Translation(move, -static_cast<double>(e.x), -static_cast<double>(e.y),
              -static_cast<double>(e.z));
  Compose(*out, t, move);
}
