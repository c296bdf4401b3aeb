// Keys and key lists: the keyframe data of motion tracks, camera paths and light animations.
//
// A key list owns its array (rtAllocArray; released with FreeKeyList). Frames are unsigned
// numbers as files store them; the list's flag word carries the loop bit and, for the rotation
// and scale lists of a track, the inheritance bits. Nothing here reads files; readers check
// counts against the bytes left before they allocate.
#pragma once
#include <cstdint>

#include "math/matrix.h"

struct object;

// Common head of every key: the frame and the spline parameters.
struct Key {
  uint32_t frame;
  float tension;     // K1
  float continuity;  // K2
  float bias;        // K3
  float easeFrom;    // K4
  float easeTo;      // K5
};

struct PositionKey {
  Key key;
  Vec3f point;
};

// A rotation by `angle` radians about `axis`, with the cumulative rotation of all keys up to
// and including this one (the rotation the track has reached at the key's frame).
struct RotationKey {
  Key key;
  float angle;
  Vec3f axis;
  TransformPair cumulative;
};

struct ScaleKey {
  Key key;
  Vec3f scale;
};

// A morph target. `target` is not owned; set it only through setObjectKeyTarget
// (model/motion_track.h), which keeps the index that redirects keys when a target dies.
// `targetNumber` is the identifier a file gave, until the load resolves it.
struct ObjectKey {
  Key key;
  object* target;
  int32_t targetNumber;
};

struct ValueKey {
  Key key;
  float value;
};

struct ColourKey {
  Key key;
  float rgba[4];
};

// A visibility key: from its frame on, the entity is hidden if it was shown and shown if it was
// hidden. Before the first key it is shown.
struct HideKey {
  Key key;
};

// Bit of a key list's flag word: frames beyond the last key wrap round.
constexpr int32_t kKeyListLoops = 2;
// Bits of the rotation and scale lists' flag words that switch off inheritance from the
// parent track, per axis: X, Z and Y.
constexpr int32_t kInheritOffX = 128;
constexpr int32_t kInheritOffZ = 256;
constexpr int32_t kInheritOffY = 512;
constexpr int32_t kInheritOffAny = kInheritOffX | kInheritOffZ | kInheritOffY;

template <class K>
struct KeyList {
  int32_t count;
  int32_t flags;  // the list's second integer
  K* keys;        // owned, count elements, or null
};

// Allocates `count` zeroed keys into an empty list; false when out of memory (list unchanged).
bool AllocateKeys(void** keys, int32_t* countField, int32_t count, std::size_t elementSize);
template <class K>
bool AllocateKeyList(KeyList<K>& list, int32_t count) {
  return AllocateKeys(reinterpret_cast<void**>(&list.keys), &list.count, count, sizeof(K));
}
// Frees the array and zeroes count (the flags stay).
void FreeKeyArray(void** keys, int32_t* countField);
template <class K>
void FreeKeyList(KeyList<K>& list) {
  FreeKeyArray(reinterpret_cast<void**>(&list.keys), &list.count);
}
// Makes `out` an independent copy of `source` (same count, flags and keys). False when out of
// memory; `out` is then empty. `out` must not own an array.
bool DuplicateKeys(void** out, int32_t* outCount, const void* keys, int32_t count,
                   std::size_t elementSize);
template <class K>
bool DuplicateKeyList(KeyList<K>& out, const KeyList<K>& source) {
  out.flags = source.flags;
  return DuplicateKeys(reinterpret_cast<void**>(&out.keys), &out.count, source.keys, source.count,
                       sizeof(K));
}
