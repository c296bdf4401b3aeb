// Turning a 3D Studio keyframer (import/keyframer_3ds.h) into the model's own animation: every
// node becomes motion tracks of the entity it animates, with the file's keys in the model's
// axes, its pivot, and its parent's track as parent; the MODEL's animation length becomes the
// segment's and its current frame 0, so that the scene opens in the keyframer's pose.
//
// - An object node places its editor object: the first node that names an object takes that
//   object's meshes; each further node of the same object (an instance) places copies of them,
//   filed like the others. Every mesh of a node carries its own copy of the node's track, all
//   with the node's number and linked to the same parent, named by the node's instance name.
//   The track's base transform takes the vertices, which the editor section stores where the
//   editor showed them, back into the object's own space through the inverse of the object's
//   local axes (chunk 0x4160); the keys then place that space. So a node whose keys repeat the
//   local axes shows the object where the editor showed it.
// - A "$$$DUMMY" node, or a node whose object, camera or light the editor section does not
//   hold, is kept in a CONTAINER of the layer "default" that holds its track (it draws nothing;
//   its children follow it).
// - A camera node moves the camera's eye, its target node the camera's target (track
//   "target"); the roll and field-of-view keys become the camera's path, whose key count is
//   the animation length. A camera lacking either node gets a track without keys in its place.
// - Omni and spot lights move with their nodes (a spot's target with its target node); their
//   colour keys and, for spots, hotspot and falloff keys (degrees, lists C and D) become the
//   light's animation.
// - The ambient node is read and not kept.
// A node without position, rotation or scale keys stands still at the origin of its parent.
#pragma once
#include <string>
#include <vector>

#include "import/keyframer_3ds.h"

struct ImportSink;
struct MaterialRef;
struct MESH3;
struct CAMERA;
struct LIGHT;

// An object of the editor section, as the reader handed it over.
struct EditorObject {
  std::string name;
  struct Mesh {
    MESH3* mesh;
    MaterialRef* material;
  };
  std::vector<Mesh> meshes;  // the meshes built from its triangle mesh, in order
  float localAxes[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};  // rows x, y, z, origin
  CAMERA* camera = nullptr;
  LIGHT* light = nullptr;
};

// Applies a sound keyframer (ParseKeyframer found no damage) to the objects the editor section
// gave; new meshes and containers go to the sink's callback. Nothing without nodes or objects.
// 0, 12 when out of memory, or a code from the callback.
[[nodiscard]] int ApplyKeyframer(const Keyframer& keyframer,
                                 const std::vector<EditorObject>& objects, ImportSink* sink);
