/*
 * Turns a set of held-key bits into one small step of the camera, changing the caller's object in
 * place. Navigate switches on the exact value of the combined bits from MotionBitForVirtualKey.
 * Steps that turn go through RotateAbout, which leaves the axis vector's direction alone and
 * carries the other one along, so right and up follow the view; walks and slides shift eye and
 * target by the same amount. A bank changes only the roll in the switch and leaves the vectors to
 * EvaluateCamera after it.
 */
#include "gl/camera_walk.h"

#include <cmath>

#include "math/matrix.h"
#include "math/vector.h"
#include "model/animation.h"
#include "model/camera.h"
#include "model/tree.h"

int MotionBitForVirtualKey(int virtualKey) {
  switch (virtualKey) {
    case 38:
      return kMotionUp;
    case 40:
      return kMotionDown;
    case 39:
      return kMotionRight;
    case 37:
      return kMotionLeft;
    case 33:
      return kMotionPageUp;
    case 34:
      return kMotionPageDown;
    case 107:
      return kMotionZoomIn;
    case 109:
      return kMotionZoomOut;
    case 16:
      return kMotionShift;
    case 17:
      return kMotionCtrl;
    default:
      return 0;
  }
}

void RotateAbout(const Vec3f& pivot, Vec3f& moving, Vec3f& carried, Vec3f& axis, double angle) {
  // The axis is the camera's own up or right vector: it stays normalised, so later slides along
  // it move by the distance the step asks for.
  Normalize(axis, axis);
  Matrix43 rotation;
  RotationAboutAxis(rotation, nullptr, ToVec3d(axis), angle, nullptr);
  Vec3f offset;
  Sub(offset, moving, pivot);
  TransformPoint(offset, offset, rotation);
  Add(moving, pivot, offset);
  TransformPoint(carried, carried, rotation);
}

bool Navigate(CAMERA* camera, int bits, const ClientRect& client, int walkStepRate) {
  if (!camera) return false;
  Vec3f& eye = camera->eye;
  Vec3f& target = camera->target;
  Vec3f& up = camera->up;
  Vec3f& right = camera->right;
  Vec3f d;
  Sub(d, target, eye);
  // Every 10 units of rate multiply the step by ten: rate 0 walks 0.001 of the eye-target
  // distance, rate 20 walks 0.1 of it.
  double step = std::pow(10.0, walkStepRate * 0.1) * 0.001;
  bool bank = false;
  auto slide = [&](const Vec3f& along, double pixels) {
    // At 500 pixels, 500 * 0.002 is 1, so a slide along a unit vector then covers the same
    // distance as a walk step.
    double s = Length(d) * pixels * step * 0.002;
    MulAdd(eye, eye, along, s);
    MulAdd(target, target, along, s);
  };
  switch (bits) {
    case kMotionUp:
      MulAdd(eye, eye, d, step);
      MulAdd(target, target, d, step);
      break;
    case kMotionDown:
      MulAdd(eye, eye, d, -step);
      MulAdd(target, target, d, -step);
      break;
    case kMotionLeft:
      RotateAbout(eye, target, right, up, 0.03);
      break;
    case kMotionRight:
      RotateAbout(eye, target, right, up, -0.03);
      break;
    case kMotionPageUp:
      RotateAbout(eye, target, up, right, 0.03);
      break;
    case kMotionPageDown:
      RotateAbout(eye, target, up, right, -0.03);
      break;
    // With Ctrl the eye circles the target, so the signs are the reverse of the plain keys', where
    // the target circles the eye.
    case kMotionCtrl | kMotionLeft:
      RotateAbout(target, eye, right, up, -0.03);
      break;
    case kMotionCtrl | kMotionRight:
      RotateAbout(target, eye, right, up, 0.03);
      break;
    case kMotionCtrl | kMotionPageUp:
      RotateAbout(target, eye, up, right, -0.03);
      break;
    case kMotionCtrl | kMotionPageDown:
      RotateAbout(target, eye, up, right, 0.03);
      break;
    case kMotionShift | kMotionUp:
      slide(up, client.bottom - client.top);
      break;
    case kMotionShift | kMotionDown:
      slide(up, client.top - client.bottom);
      break;
    case kMotionShift | kMotionRight:
      slide(right, client.right - client.left);
      break;
    case kMotionShift | kMotionLeft:
      slide(right, client.left - client.right);
      break;
    case kMotionShift | kMotionPageUp:
      camera->roll -= 0.03;
      bank = true;
      break;
    case kMotionShift | kMotionPageDown:
      camera->roll += 0.03;
      bank = true;
      break;
    case kMotionZoomIn:
      camera->lensRatio += 0.03;
      break;
    case kMotionZoomOut:
      camera->lensRatio -= 0.03;
      // From 0.12 one step gives 0.09, which is raised to 0.1; a ratio that came in as 0 ends here
      // too.
      if (camera->lensRatio < 0.1) camera->lensRatio = 0.1;
      break;
    default:
      break;
  }
  // A bank keeps eye and target and turns right and up about the viewing direction.
  if (bank) EvaluateCamera(camera, camera, camera->roll, camera->lens, -1);
  return true;
}
