// Cameras (class CAMERA): what the viewer looks through. A camera may carry a camera path, the
// key lists of its roll and field of view over frames; like every entity it may carry motion
// tracks that move its eye (and, for a track named "target", its target).
//
// Ownership: a camera owns its background surface record and its path. Methods fail with 8 when
// out of memory. Evaluation at a frame is in model/animation.h.
#pragma once
#include <cstdint>

#include "math/keys.h"
#include "model/entity.h"

struct SurfaceRecord;

struct CameraPath {
  int32_t keyCount;            // the number of frames of the path
  int32_t lastFrame;           // frame the current values belong to; -1 when made
  KeyList<ValueKey> rollKeys;  // list A: roll, radians
  double currentRoll;
  KeyList<ValueKey> lensKeys;  // list B: field of view, degrees
  double currentFov;
};

struct CAMERA : object {
  SurfaceRecord* background;  // owned; its colour clears the view. Null for standard views
  Vec3f eye;
  Vec3f target;
  Vec3f up;
  Vec3f right;
  double lensRatio;     // distance from the eye to an image plane of width 1: 0.5 / tan(hfov / 2)
  float z2, z3, z4;     // stored and copied, not used
  double roll;          // radians
  double lens;          // millimetres
  CameraPath* path;     // owned, or null
  int32_t frameHeight;  // nonzero: the lens ratio refers to the image height
};

extern ClassRecord CAMERA_class;

// A zeroed path with last frame -1; null when out of memory.
CameraPath* newCameraPath();
// Frees the path's key arrays and the path; sets *path to null.
void freeCameraPath(CameraPath** path);
// A deep copy of a path; null when out of memory.
CameraPath* copyCameraPath(const CameraPath* source);

// The roll the camera's right vector shows relative to its eye-to-target direction.
double RollOfCamera(const CAMERA* camera);
// Copies the view of a camera (points, vectors, lens, roll, Z values, frame-height flag), not its
// background, path, tracks or strings.
void copyCameraView(CAMERA* destination, const CAMERA* source);

// Traverse method (markers of the eye and target and the viewing pyramid).
int cameraTraverse(object* entity, ITERBASE* iterator);
