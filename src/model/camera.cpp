/*
 * Gives the CAMERA class its life cycle, copying and drawing, handed to the runtime as function
 * pointers in CAMERA_class. The background surface and the path belong to one camera alone, so
 * copying duplicates both and destroying frees both. Drawing also yields the bounding box, because
 * objectUpdateExtents runs cameraTraverse through the class slot.
 */
#include "model/camera.h"

#include <cmath>

#include "model/iter_pen.h"
#include "model/surface.h"
#include "runtime/memory.h"

namespace {
ClassRecord* cameraAncestors[5] = {};

int cameraConstruct(RTC* instance) {
  CAMERA* c = static_cast<CAMERA*>(instance);
  c->background = newSurface();
  return c->background != nullptr ? 0 : kOutOfMemory;
}

void cameraDestroy(RTC* instance) {
  CAMERA* c = static_cast<CAMERA*>(instance);
  freeSurface(&c->background);
  freeCameraPath(&c->path);
}

int cameraReplaceReference(DBOBJ* record, PATT* oldPattern, PATT* newPattern) {
  CAMERA* c = static_cast<CAMERA*>(record);
  return c->background != nullptr ? surfaceReplaceReference(c->background, oldPattern, newPattern)
                                  : 0;
}

// Source and destination must be two different records, because the destination's path is freed
// before the source's is read. The view is copied last, so a failure leaves the destination's old
// view in place.
int cameraCopyTo(DBOBJ* source, DBOBJ* destination) {
  if (callParentCopy(source, destination, &CAMERA_class) != 0) return kOutOfMemory;
  const CAMERA* s = static_cast<const CAMERA*>(source);
  CAMERA* d = static_cast<CAMERA*>(destination);
  if (s->background == nullptr) {
    freeSurface(&d->background);
  } else {
    if (d->background == nullptr && (d->background = newSurface()) == nullptr) return kOutOfMemory;
    if (copySurface(d->background, s->background) != 0) return kOutOfMemory;
  }
  freeCameraPath(&d->path);
  // When the copy fails, d->path holds null rather than a freed path, so the destination can still
  // be destroyed.
  if (s->path != nullptr && (d->path = copyCameraPath(s->path)) == nullptr) return kOutOfMemory;
  copyCameraView(d, s);
  return 0;
}

Vec3d along(const Vec3d& p, const Vec3f& a, double s, const Vec3f& b, double t) {
  return {p.x + a.x * s + b.x * t, p.y + a.y * s + b.y * t, p.z + a.z * s + b.z * t};
}

}  // namespace

void copyCameraView(CAMERA* d, const CAMERA* s) {
  d->eye = s->eye;
  d->target = s->target;
  d->up = s->up;
  d->right = s->right;
  d->lensRatio = s->lensRatio;
  d->z2 = s->z2;
  d->z3 = s->z3;
  d->z4 = s->z4;
  d->roll = s->roll;
  d->lens = s->lens;
  d->frameHeight = s->frameHeight;
}

ClassRecord CAMERA_class = {
    -4,
    sizeof(CAMERA),
    "CAMERA",
    &object_class,
    cameraAncestors,
    cameraConstruct,
    cameraDestroy,
    nullptr,
    nullptr,
    nullptr,
    {SetStringFn(dbobjSetString), ReplaceReferenceFn(cameraReplaceReference),
     CopyToFn(cameraCopyTo), UpdateExtentsFn(objectUpdateExtents), TraverseFn(cameraTraverse)}};

CameraPath* newCameraPath() {
  auto* path = static_cast<CameraPath*>(rtAlloc(sizeof(CameraPath)));
  if (path != nullptr) path->lastFrame = -1;
  return path;
}

void freeCameraPath(CameraPath** path) {
  if (*path == nullptr) return;
  FreeKeyList((*path)->rollKeys);
  FreeKeyList((*path)->lensKeys);
  rtFree(*path);
  *path = nullptr;
}

CameraPath* copyCameraPath(const CameraPath* source) {
  CameraPath* path = newCameraPath();
  if (path == nullptr) return nullptr;
  path->keyCount = source->keyCount;
  path->lastFrame = source->lastFrame;
  path->currentRoll = source->currentRoll;
  path->currentFov = source->currentFov;
  // If either list fails, freeCameraPath releases what was made and sets path to null, so the
  // return below reports the failure.
  if (!DuplicateKeyList(path->rollKeys, source->rollKeys) ||
      !DuplicateKeyList(path->lensKeys, source->lensKeys)) {
    freeCameraPath(&path);
  }
  return path;
}

// Worked out from the vectors; the stored roll field is not read.
double RollOfCamera(const CAMERA* camera) {
  return RollOfCamera(camera->eye, camera->target, camera->right);
}

int cameraTraverse(object* entity, ITERBASE* iterator) {
  CAMERA* c = static_cast<CAMERA*>(entity);
  int r = iterVisit(iterator, c, 1, 0);
  // A nonzero result skips the drawing but still makes the closing visit, which receives it.
  if (r != 0) return iterVisit(iterator, c, 0, r);
  IterPen pen{iterator};
  const Vec3d eye = ToVec3d(c->eye), target = ToVec3d(c->target);
  pen.square(eye);
  pen.square(target);
  // The viewing pyramid: the image frame at the target's distance. A lens ratio of 0 (or one
  // that is not a number) would put its corners at infinity; the frame then shrinks to the
  // target.
  double h = Distance3(c->eye, c->target) / c->lensRatio * 0.5;
  if (!std::isfinite(h)) h = 0.0;
  // h is half the side of a square frame: with the eye 10 from the target and a lens ratio of 0.5,
  // h is 10 and the frame 20 across. The corners run round the frame, so neighbours in the array
  // share an edge.
  const Vec3d corners[4] = {
      along(target, c->right, h, c->up, h), along(target, c->right, -h, c->up, h),
      along(target, c->right, -h, c->up, -h), along(target, c->right, h, c->up, -h)};
  pen.move(corners[0]);
  // i % 4 turns 4 into 0, which closes the frame at its first corner.
  for (int i = 1; i <= 4; ++i) pen.line(corners[i % 4]);
  for (const Vec3d& corner : corners) {
    pen.move(eye);
    pen.line(corner);
  }
  pen.move(eye);
  pen.line(target);
  return iterVisit(iterator, c, 0, pen.r);
}
