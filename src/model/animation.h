// Evaluation of motion tracks and camera paths at a frame, and the camera evaluation the view
// uses to place its working camera.
//
// The MODEL's current frame is the frame of an object's animation; results are cached in the
// tracks and paths (last frame), so evaluating the same frame twice does the work once. Tracks
// and paths may come from files: every lookup stays inside the key arrays, and the parent chain
// is walked without recursion.
#pragma once
#include <cstdint>

struct object;
struct MotionTrack;
struct CAMERA;
struct CameraPath;

// Evaluates the object's tracks (and a camera's path) at its MODEL's current frame. False when
// the object has no tracks, no MODEL owns it, the model's animation length is below 1, the
// current frame is outside 0 .. length - 1, or a CAMERA or SPOTLITE has a single track.
bool EvaluateObject(object* entity);
// The same at frame f instead of the model's current frame.
bool EvaluateObjectAt(object* entity, int32_t f);
// Brings the track's world transform (and its parents') up to date for frame f.
void EvaluateTrack(MotionTrack* track, int32_t f);
// Brings the path's current roll and field of view up to date for frame f (defaults: the
// camera's roll and lens). Nothing for a null path.
void EvaluateCameraPath(CAMERA* camera, CameraPath* path, int32_t f);

// Places `destination` from `source` (they may be the same camera): evaluates the source's
// animation at the model's current frame; copies eye, target, up, right, lens ratio, Z2 to Z4,
// roll, lens and the frame-height flag; with frame >= 0 moves the eye (and the target, for a
// track named "target") to the tracks' evaluated positions; then recomputes right and up from
// the eye, target and roll. When a camera path was evaluated, the roll and lens come from it
// and the lens ratio is recomputed from its field of view; otherwise `roll` and `lens` are
// stored.
void EvaluateCamera(CAMERA* destination, CAMERA* source, double roll, double lens, int32_t frame);
// The same with the source's animation evaluated at `modelFrame` instead of the model's
// current frame.
void EvaluateCameraAt(CAMERA* destination, CAMERA* source, double roll, double lens, int32_t frame,
                      int32_t modelFrame);

// The camera's share of regenerate: evaluation at no frame; then a path with exactly one lens
// key sets the lens ratio to that field of view (degrees: lens ratio 0.5 / tan(fov / 2)), and
// one with exactly one roll key sets the camera's roll to it (right and up follow). Returns 0.
[[nodiscard]] int regenerateCamera(CAMERA* camera);
