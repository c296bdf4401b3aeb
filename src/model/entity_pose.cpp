/*
 * Answers where an entity, camera or light is at an animation frame. The queries first pass the
 * frame through poseFrame, where -1 means that there is no frame to evaluate. For entities and
 * lights, evaluation writes its result into the motion tracks, and the answer is read from there,
 * so a query changes the tracks and must evaluate before it reads.
 */
#include "model/entity_pose.h"

#include <cstring>

#include "math/motion.h"
#include "model/animation.h"
#include "model/camera.h"
#include "model/light.h"
#include "model/motion_track.h"
#include "model/tree.h"

namespace {

// Hide keys do not count: a track with nothing else can hide its owner but leaves the pose
// unplaced.
bool placesOwner(const MotionTrack* t) {
  return t->positions.count > 0 || t->rotations.count > 0 || t->scales.count > 0 ||
         t->objects.count > 0;
}

MODEL* modelHolding(const object* entity) {
  return entity->owner != nullptr ? modelOf(entity->owner) : nullptr;
}

bool named(const MotionTrack* track, const char* name) {
  return track->name != nullptr && std::strcmp(track->name, name) == 0;
}

Vec3f originThrough(const MotionTrack* t) {
  Vec3f at;
  TransformPoint(at, Vec3f{0, 0, 0}, t->world.forward);
  return at;
}

}  // namespace

// Looks at the first track only, unlike lightAt, which walks the whole chain.
bool entityMoves(const object* entity) {
  const MotionTrack* t = entity != nullptr ? entity->tracks : nullptr;
  return t != nullptr && (placesOwner(t) || t->hides.count > 0);
}

// With an animation length of 100, frame 150 gives 99 and frame -5 gives -1.
int32_t poseFrame(const MODEL* model, int32_t frame) {
  if (model == nullptr || model->animationLength < 1 || frame < 0) return -1;
  return frame < model->animationLength ? frame : model->animationLength - 1;
}

EntityPose entityPoseAt(object* entity, int32_t frame) {
  EntityPose pose;
  SetIdentity(pose.world);
  if (!entityMoves(entity)) return pose;
  const int32_t f = poseFrame(modelHolding(entity), frame);
  if (f < 0) return pose;
  MotionTrack* t = entity->tracks;
  pose.hidden = HiddenAt(t->hides, f);
  if (placesOwner(t)) {
    EvaluateTrack(t, f);
    pose.placed = true;
    pose.world = t->world;
  }
  return pose;
}

void placeCameraAt(CAMERA* out, CAMERA* camera, int32_t frame) {
  // Frame 0 is passed on below as the pair 1 and 0; without an animation both values are -1.
  const int32_t f = poseFrame(modelHolding(camera), frame);
  // As the view steps its animation: the tracks move eye and target once a frame is shown.
  EvaluateCameraAt(out, camera, camera->roll, camera->lens, f >= 0 ? f + 1 : -1, f);
}

// Both points get their stored values before any return, so the caller has a usable answer without
// an animation. target may be null, position may not.
void lightAt(LIGHT* light, int32_t frame, Vec3f* position, Vec3f* target) {
  const bool spot = isA(light, &SPOTLITE_class);
  *position = light->position;
  if (target != nullptr) {
    *target = spot ? static_cast<SPOTLITE*>(light)->target : light->position;
  }
  const int32_t f = poseFrame(modelHolding(light), frame);
  if (f < 0 || !EvaluateObjectAt(light, f)) return;
  // When several tracks set the same point, the last one in the chain wins.
  for (MotionTrack* t = light->tracks; t != nullptr; t = t->chainNext) {
    if (t->lastFrame != f) continue;  // a track without keys leaves the point as stored
    // Tested by name first, so that a target track never moves the position, even on a light that
    // is not a spotlight.
    if (named(t, "target")) {
      if (spot && target != nullptr) *target = originThrough(t);
    } else {
      *position = originThrough(t);
    }
  }
}
