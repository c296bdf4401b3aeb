// Where the entities of a model stand at an animation frame: the one answer that the renderer,
// the model dump and the exporters share, so that each draws or writes the same pose.
//
// An entity is placed by the first track of its chain when that track has keys (position,
// rotation, scale or object keys): its world transform at the frame maps the entity's stored
// coordinates (a mesh's vertices) to where the model shows them then. A 3D Studio keyframer
// instance is such an entity; so is a drawing's mesh that carries a motion track. An entity
// without a placing track stands as stored, at every frame. Visibility keys of the first track
// hide it at some frames (hidden instances are not drawn).
//
// Frames are the model's frame numbers, as its current frame holds them: below 0 every entity
// stands as stored (the pose before any animation step, as a drawing opens); from the model's
// animation length on, the last frame (length - 1) holds. A model whose animation length is
// below 1 has no animation: everything stands as stored.
//
// Evaluation caches its results in the tracks (model/animation.h), so asking for the same frame
// again costs little; it runs on the calling thread and changes nothing but those caches.
#pragma once
#include <cstdint>

#include "math/matrix.h"

struct object;
struct CAMERA;
struct LIGHT;
struct MODEL;

struct EntityPose {
  bool placed = false;  // world applies; false: the entity stands as stored (world is identity)
  bool hidden = false;  // hidden at this frame: not drawn
  TransformPair world;  // stored coordinates -> model coordinates at the frame
};

// True when the entity's first track places it (it may move from frame to frame), or hides it.
// A mesh for which this is false is drawn as stored at every frame.
bool entityMoves(const object* entity);
// The entity's pose at `frame` (see above). Null gives the stored pose.
EntityPose entityPoseAt(object* entity, int32_t frame);

// The frame the model's evaluation uses for `frame`: -1 (stored pose) for a frame below 0 or a
// model without animation, else the frame held to 0 .. animation length - 1.
int32_t poseFrame(const MODEL* model, int32_t frame);

// Places `out` (a copy of `camera`, or the camera itself) where the view draws `camera` at
// `frame`: eye and target on their tracks, roll and field of view from the camera path, right
// and up recomputed; a camera that is not animated keeps its stored view (right and up
// recomputed from eye, target and roll). The camera must belong to a model.
void placeCameraAt(CAMERA* out, CAMERA* camera, int32_t frame);

// The light's position (and, for a spot light, its target) at `frame`: on their tracks when the
// light has them, else as stored.
void lightAt(LIGHT* light, int32_t frame, Vec3f* position, Vec3f* target);
