#include "gl/camera_moves.h"

#include <algorithm>
#include <cmath>

#include "gl/camera_walk.h"
#include "gl/scene_renderer.h"
#include "math/matrix.h"
#include "model/camera.h"

namespace {

// The camera's screen frame as the view transform draws it: the world directions of the
// picture's right and up and of the view (eye to target). False when the camera gives none
// (eye on target, values that are not finite).
struct ScreenFrame {
  Vec3f forward, right, up;
};

bool screenFrame(const CAMERA& camera, ScreenFrame* frame) {
  const double distance = Distance3(camera.eye, camera.target);
  if (!(distance > 0) || !std::isfinite(distance)) return false;
  // The frame depends only on the direction and the right vector: taken at unit distance
  // about the origin, so that an eye far off loses nothing to rounding.
  CAMERA unitCamera = camera;
  Sub(unitCamera.eye, camera.eye, camera.target);
  Scale(unitCamera.eye, unitCamera.eye, 1.0 / distance);
  unitCamera.target = Vec3f{0, 0, 0};
  TransformPair view;
  viewTransform(unitCamera, &view);
  Vec3f origin, x, y, z;
  TransformPoint(origin, Vec3f{0, 0, 0}, view.inverse);
  TransformPoint(x, Vec3f{1, 0, 0}, view.inverse);
  TransformPoint(y, Vec3f{0, 1, 0}, view.inverse);
  TransformPoint(z, Vec3f{0, 0, -1}, view.inverse);
  Sub(frame->right, x, origin);
  Sub(frame->up, y, origin);
  Sub(frame->forward, z, origin);
  for (const Vec3f* v : {&frame->right, &frame->up, &frame->forward}) {
    const double length = Length(*v);
    if (!(std::fabs(length - 1) < 1e-3)) return false;
  }
  return true;
}

void unit(Vec3f& v) {
  const double length = Length(v);
  if (length > 0 && std::isfinite(length)) Scale(v, v, 1.0 / length);
}

void takeRollFromRight(CAMERA* camera) {
  const double roll = RollOfCamera(camera);
  if (std::isfinite(roll)) camera->roll = roll;
}

// tan of half the vertical and horizontal fields of view; false when the lens gives none.
bool halfFieldTangents(const CAMERA& camera, double aspect, double* vertical, double* horizontal) {
  if (!(aspect > 0) || !std::isfinite(aspect)) return false;
  const double fov = fieldOfViewDegrees(camera.lensRatio, camera.frameHeight, aspect);
  *vertical = std::tan(fov * 0.5 * kPi / 180.0);
  *horizontal = *vertical * aspect;
  // A lens ratio of 0 gives a field of 180 degrees, which no perspective shows.
  return *vertical > 0 && *vertical < 1e6 && std::isfinite(*horizontal);
}

}  // namespace

void OrbitCamera(CAMERA* camera, const Vec3f& pivot, double yaw, double pitch) {
  if (camera == nullptr) return;
  const Vec3f modelUp = {0, 1, 0};
  Vec3f axis = modelUp;
  RotateAbout(pivot, camera->eye, camera->right, axis, yaw);
  axis = modelUp;
  RotateAbout(pivot, camera->target, camera->up, axis, yaw);
  axis = camera->right;
  RotateAbout(pivot, camera->eye, camera->up, axis, pitch);
  Vec3f unused = {0, 0, 0};
  RotateAbout(pivot, camera->target, unused, axis, pitch);
  takeRollFromRight(camera);
}

void PanCamera(CAMERA* camera, double alongRight, double alongUp) {
  if (camera == nullptr) return;
  Vec3f right = camera->right, up = camera->up;
  unit(right);
  unit(up);
  MulAdd(camera->eye, camera->eye, right, alongRight);
  MulAdd(camera->target, camera->target, right, alongRight);
  MulAdd(camera->eye, camera->eye, up, alongUp);
  MulAdd(camera->target, camera->target, up, alongUp);
}

void DollyCamera(CAMERA* camera, double factor, double minimumDistance) {
  if (camera == nullptr || !(factor > 0) || !std::isfinite(factor)) return;
  Vec3f back;
  Sub(back, camera->eye, camera->target);
  const double distance = Length(back);
  if (!(distance > 0) || !std::isfinite(distance)) return;
  double wanted = distance * factor;
  if (wanted < minimumDistance) wanted = std::min(distance, minimumDistance);
  MulAdd(camera->eye, camera->target, back, wanted / distance);
}

void RetargetCamera(CAMERA* camera, const Vec3f& target) {
  if (camera == nullptr) return;
  Vec3f back;
  Sub(back, camera->eye, target);
  const double distance = Length(back);
  if (!(distance > 1e-12) || !std::isfinite(distance)) return;
  Scale(back, back, 1.0 / distance);
  Vec3f right;
  if (std::fabs(back.y) < 0.9999) {
    // The camera keeps its roll about the new direction, as a bank leaves it.
    const double roll = RollOfCamera(camera);
    TransformPair orientation;
    CameraOrientation(orientation, ToVec3d(back), std::isfinite(roll) ? roll : 0.0);
    TransformPoint(right, Vec3f{1, 0, 0}, orientation.forward);
  } else {
    // Straight up or down the roll means nothing: the old right, made perpendicular.
    MulAdd(right, camera->right, back, -Dot(camera->right, back));
  }
  const double r = Length(right);
  if (!(r > 1e-9) || !std::isfinite(r)) return;
  Scale(camera->right, right, 1.0 / r);
  camera->target = target;
  // The up vector as EvaluateCamera makes it: (eye - target) x right.
  Cross(camera->up, back, camera->right);
  unit(camera->up);
  takeRollFromRight(camera);
}

double WorldUnitsPerPixel(const CAMERA& camera, double aspect, int viewportHeight) {
  double tanV = 0, tanH = 0;
  if (viewportHeight < 1 || !halfFieldTangents(camera, aspect, &tanV, &tanH)) return 0;
  return 2.0 * Distance3(camera.eye, camera.target) * tanV / viewportHeight;
}

bool FitCameraToBox(CAMERA* camera, const Vec3f& lo, const Vec3f& hi, double aspect) {
  if (camera == nullptr) return false;
  const float box[2][3] = {{lo.x, lo.y, lo.z}, {hi.x, hi.y, hi.z}};
  for (int k = 0; k < 3; ++k) {
    if (!std::isfinite(box[0][k]) || !std::isfinite(box[1][k]) || box[0][k] > box[1][k] ||
        std::fabs(box[0][k]) > 1e29f || std::fabs(box[1][k]) > 1e29f)
      return false;  // no meshes (the empty bounds) or values no view can hold
  }
  double tanV = 0, tanH = 0;
  ScreenFrame frame;
  if (!halfFieldTangents(*camera, aspect, &tanV, &tanH) || !screenFrame(*camera, &frame))
    return false;
  Vec3f centre;
  Add(centre, lo, hi);
  Scale(centre, centre, 0.5);
  Vec3f size;
  Sub(size, hi, lo);
  // A box of a single point is framed as a unit cube about it.
  const double pad = Length(size) > 1e-6 * (1.0 + Length(centre)) ? 0.0 : 0.5;
  // In the frame's coordinates about the box's centre (not the old eye, which may stand very
  // far off): x right, y up, z forward. For each axis the
  // eye's depth that keeps every corner inside both edges is largest where the two edge
  // planes through the outermost corners meet; the eye stands at the smaller depth of the two
  // axes, so the tighter axis touches both edges and the other is centred.
  double a[2] = {INFINITY, INFINITY}, b[2] = {INFINITY, INFINITY};
  const double tangents[2] = {tanH, tanV};
  double ahead[8], lateral[8][2];
  for (int corner = 0; corner < 8; ++corner) {
    Vec3f p = {static_cast<float>(box[corner & 1][0] + ((corner & 1) ? pad : -pad)),
               static_cast<float>(box[(corner >> 1) & 1][1] + ((corner & 2) ? pad : -pad)),
               static_cast<float>(box[(corner >> 2) & 1][2] + ((corner & 4) ? pad : -pad))};
    Vec3f q;
    Sub(q, p, centre);
    const double z = ahead[corner] = Dot(q, frame.forward);
    lateral[corner][0] = Dot(q, frame.right);
    lateral[corner][1] = Dot(q, frame.up);
    for (int axis = 0; axis < 2; ++axis) {
      a[axis] = std::min(a[axis], z - lateral[corner][axis] / tangents[axis]);
      b[axis] = std::min(b[axis], z + lateral[corner][axis] / tangents[axis]);
    }
  }
  const double depth = std::min((a[0] + b[0]) * 0.5, (a[1] + b[1]) * 0.5);
  // Along each axis the eye then stands where the corners' outermost lines of sight make equal
  // angles on both sides: the smallest half-field tangent t that holds every corner between
  // the edges, and the offset where it does.
  double offset[2];
  for (int axis = 0; axis < 2; ++axis) {
    double t = 0;
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 8; ++j)
        t = std::max(t,
                     (lateral[i][axis] - lateral[j][axis]) / (ahead[i] - depth + ahead[j] - depth));
    offset[axis] = -INFINITY;
    for (int i = 0; i < 8; ++i)
      offset[axis] = std::max(offset[axis], lateral[i][axis] - t * (ahead[i] - depth));
  }
  const double across = offset[0], upward = offset[1];
  Vec3f eye = centre;
  MulAdd(eye, eye, frame.right, across);
  MulAdd(eye, eye, frame.up, upward);
  MulAdd(eye, eye, frame.forward, depth);
  Vec3f toCentre;
  Sub(toCentre, centre, eye);
  const double centreAhead = Dot(toCentre, frame.forward);
  if (!(centreAhead > 0) || !std::isfinite(centreAhead)) return false;
  camera->eye = eye;
  MulAdd(camera->target, eye, frame.forward, centreAhead);
  return true;
}
