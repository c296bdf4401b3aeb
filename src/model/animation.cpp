#include "model/animation.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "math/motion.h"
#include "model/camera.h"
#include "model/light.h"
#include "model/motion_track.h"
#include "model/tree.h"

namespace {

bool named(const MotionTrack* track, const char* name) {
  return track->name != nullptr && std::strcmp(track->name, name) == 0;
}

bool hasKeys(const MotionTrack* t) {
  return t->positions.count > 0 || t->rotations.count > 0 || t->scales.count > 0 ||
         t->objects.count > 0;
}

// Where a track without keys puts its owner.
Vec3f ownerPoint(const MotionTrack* track) {
  const object* owner = track->owner;
  if (owner == nullptr) return {0, 0, 0};
  if (isA(owner, &CAMERA_class)) {
    const CAMERA* c = static_cast<const CAMERA*>(owner);
    return named(track, "target") ? c->target : c->eye;
  }
  if (isA(owner, &SPOTLITE_class) && named(track, "target")) {
    return static_cast<const SPOTLITE*>(owner)->target;
  }
  if (isA(owner, &LIGHT_class)) return static_cast<const LIGHT*>(owner)->position;
  return {0, 0, 0};
}

// The objects the owner would be blended between at f, and the weight.
void blendObjects(MotionTrack* t, int64_t frame) {
  const KeyList<ObjectKey>& list = t->objects;
  if (list.count <= 0) return;
  const int64_t f = LookupFrame(list, frame);
  int i = 0;
  while (i < list.count && static_cast<int64_t>(list.keys[i].key.frame) <= f) ++i;
  if (i >= list.count) {
    t->blendFrom = t->blendTo = list.keys[list.count - 1].target;
    t->blendWeight = 1.0f;
    return;
  }
  const ObjectKey& next = list.keys[i];
  const double start = i == 0 ? 0.0 : double(list.keys[i - 1].key.frame);
  double t01 = (double(f) - start) / (double(next.key.frame) - start);
  t->blendFrom = i == 0 ? t->owner : list.keys[i - 1].target;
  t->blendTo = next.target;
  t->blendWeight = static_cast<float>(1.0 - t01);
}

void translationTo(TransformPair& out, const Vec3f& p) { Translation(out, p.x, p.y, p.z); }
void translationFrom(TransformPair& out, const Vec3f& p) {
  Translation(out, -double(p.x), -double(p.y), -double(p.z));
}

// The parent's influence when some axes are switched off: scale and rotation taken apart, the
// switched-off axes reset, and a translation that keeps the pivot where full inheritance
// would put it.
void partialInheritance(TransformPair& w, const MotionTrack* t, const MotionTrack* parent) {
  Matrix43 m;
  Multiply(m, parent->base.inverse, parent->world.forward);
  Vec3d scale;
  double ax, ay, az;
  SplitScaleRotation(m, scale, ax, ay, az);
  const int32_t sf = t->scales.flags, rf = t->rotations.flags;
  if (sf & kInheritOffX) scale.x = 1;
  if (sf & kInheritOffY) scale.y = 1;
  if (sf & kInheritOffZ) scale.z = 1;
  if (rf & kInheritOffX) ax = 0;
  if (rf & kInheritOffY) ay = 0;
  if (rf & kInheritOffZ) az = 0;
  TransformPair partial, step;
  Scaling(partial, scale.x, scale.y, scale.z);
  RotationPair(step, {1, 0, 0}, ax);
  Compose(partial, partial, step);
  RotationPair(step, {0, 0, 1}, az);
  Compose(partial, partial, step);
  RotationPair(step, {0, 1, 0}, ay);
  Compose(partial, partial, step);
  // The pivot, taken through the track's base inverse and W, goes where M would take it.
  Vec3d p = ToVec3d(t->pivot);
  TransformPoint(p, p, t->base.inverse);
  TransformPoint(p, p, w.forward);
  Vec3d wanted, got;
  TransformPoint(wanted, p, m);
  TransformPoint(got, p, partial.forward);
  Translation(step, wanted.x - got.x, wanted.y - got.y, wanted.z - got.z);
  Compose(partial, partial, step);
  Compose(w, w, partial);
}

// One track, its parent (if any) already up to date for f.
void evaluateOne(MotionTrack* t, int32_t f) {
  if (t->lastFrame == f) return;
  if (!hasKeys(t)) {
    translationTo(t->world, ownerPoint(t));
    return;  // the last frame stays: the owner's point may still move
  }
  blendObjects(t, f);
  TransformPair s, r, p, w, step;
  ScaleAt(s, t->scales, f, t->pivot);
  RotationAt(r, t->rotations, f, t->pivot);
  Vec3d position;
  if (PositionAt(position, t->positions, f)) {
    Translation(p, position.x, position.y, position.z);
  } else {
    SetIdentity(p);
  }
  Compose(w, t->base, s);
  Compose(w, w, r);
  Compose(w, w, p);
  translationFrom(step, t->pivot);
  Compose(w, w, step);
  if (const MotionTrack* parent = t->parent) {
    translationTo(step, parent->pivot);
    Compose(w, w, step);
    if (((t->rotations.flags | t->scales.flags) & kInheritOffAny) == 0) {
      Multiply(w.forward, w.forward, parent->base.inverse);
      Multiply(w.inverse, parent->base.forward, w.inverse);
      Compose(w, w, parent->world);
    } else {
      partialInheritance(w, t, parent);
    }
  }
  t->world = w;
  t->lastFrame = f;
}

}  // namespace

void EvaluateTrack(MotionTrack* track, int32_t f) {
  if (track == nullptr || track->lastFrame == f) return;
  // Ancestors first, from the top, without recursion: a file may chain many tracks. A loop of
  // parents (which the loader cuts) would bring the walk back to a track it already took: the
  // walk stops when the track halfway along it comes round again at its end (Floyd's test),
  // before the chain is twice as long as the number of tracks it passes.
  std::vector<MotionTrack*> chain;
  for (MotionTrack* t = track; t != nullptr && t->lastFrame != f; t = t->parent) {
    chain.push_back(t);
    const std::size_t n = chain.size();
    if (n % 2 == 1 && n > 1 && chain[n / 2] == t) break;
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) evaluateOne(*it, f);
}

bool EvaluateObject(object* entity) {
  if (entity == nullptr || entity->tracks == nullptr) return false;
  MODEL* model = entity->owner != nullptr ? modelOf(entity->owner) : nullptr;
  return model != nullptr && EvaluateObjectAt(entity, model->currentFrame);
}

bool EvaluateObjectAt(object* entity, int32_t f) {
  if (entity == nullptr || entity->tracks == nullptr) return false;
  MODEL* model = entity->owner != nullptr ? modelOf(entity->owner) : nullptr;
  if (model == nullptr || model->animationLength < 1) return false;
  if (f < 0 || f >= model->animationLength) return false;
  if ((isA(entity, &CAMERA_class) || isA(entity, &SPOTLITE_class)) &&
      entity->tracks->chainNext == nullptr) {
    return false;
  }
  for (MotionTrack* t = entity->tracks; t != nullptr; t = t->chainNext) EvaluateTrack(t, f);
  if (isA(entity, &CAMERA_class)) {
    CAMERA* camera = static_cast<CAMERA*>(entity);
    EvaluateCameraPath(camera, camera->path, f);
  }
  return true;
}

void EvaluateCameraPath(CAMERA* camera, CameraPath* path, int32_t f) {
  if (path == nullptr || path->lastFrame == f) return;
  path->currentFov = EvaluateValueList(path->lensKeys, f, camera->lens);
  path->currentRoll = EvaluateValueList(path->rollKeys, f, camera->roll);
  path->lastFrame = f;
}

void EvaluateCamera(CAMERA* d, CAMERA* s, double roll, double lens, int32_t frame) {
  MODEL* model = s->owner != nullptr ? modelOf(s->owner) : nullptr;
  EvaluateCameraAt(d, s, roll, lens, frame, model != nullptr ? model->currentFrame : -1);
}

void EvaluateCameraAt(CAMERA* d, CAMERA* s, double roll, double lens, int32_t frame,
                      int32_t modelFrame) {
  bool tracked = false;
  const bool evaluated = EvaluateObjectAt(s, modelFrame);
  if (evaluated && s->path != nullptr) {
    lens = 2400.0 / s->path->currentFov;
    roll = s->path->currentRoll;
    tracked = true;
  }
  if (d != s) {
    copyCameraView(d, s);
  }
  if (frame >= 0) {
    // Only tracks that have been evaluated carry a position; the world transform of a track
    // that never was would put the camera at the origin. (A track without keys never records
    // a frame, and would only put the camera where it already is.)
    for (MotionTrack* t = s->tracks; t != nullptr; t = t->chainNext) {
      if (t->lastFrame < 0) continue;
      Vec3f at;
      TransformPoint(at, Vec3f{0, 0, 0}, t->world.forward);
      if (named(t, "target")) {
        d->target = at;
      } else {
        d->eye = at;
      }
    }
  }
  const Vec3d dir = {double(d->eye.x) - d->target.x, double(d->eye.y) - d->target.y,
                     double(d->eye.z) - d->target.z};
  TransformPair o;
  CameraOrientation(o, dir, roll);
  TransformPoint(d->right, Vec3f{1, 0, 0}, o.forward);
  Vec3f direction = ToVec3f(dir);
  Cross(d->up, direction, d->right);
  Normalize(d->up, d->up);
  if (!tracked) {
    d->roll = roll;
    d->lens = lens;
  } else {
    const double ratio = 0.5 / std::tan(DegToRad(1200.0 / lens));
    // A field of view of 0 (or beyond 180 degrees) has no finite lens ratio; keep the old one.
    if (std::isfinite(ratio) && ratio > 0) d->lensRatio = ratio;
  }
}

int regenerateCamera(CAMERA* camera) {
  EvaluateCamera(camera, camera, camera->roll, camera->lens, -1);
  CameraPath* path = camera->path;
  if (path == nullptr) return 0;
  // A path with a single key holds a constant: it is the camera's own roll or field of view.
  if (path->lensKeys.count == 1) {
    const double ratio = 0.5 / std::tan(DegToRad(path->lensKeys.keys[0].value) / 2.0);
    if (std::isfinite(ratio) && ratio > 0) camera->lensRatio = ratio;
  }
  if (path->rollKeys.count == 1) {
    camera->roll = path->rollKeys.keys[0].value;
    path->currentRoll = camera->roll;
    // The right and up vectors follow the new roll.
    EvaluateCamera(camera, camera, camera->roll, camera->lens, -1);
  }
  return 0;
}
