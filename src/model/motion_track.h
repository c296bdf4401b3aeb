// Motion tracks: the keyframe data that animates an entity. Every entity may hold a chain of
// tracks (object::tracks, newest first when read from a file); tracks form a hierarchy of their
// own through parent and child links, which may cross entities.
//
// Ownership: an entity owns the tracks of its chain; a track owns its name and its key arrays.
// Parent, child and sibling links and object keys' targets are not owned. Object keys change target
// only through setObjectKeyTarget, which keeps an index of the keys that refer to each entity, so
// that an entity's death redirects them (see deleteTrackChain).
//
// Evaluation of tracks at a frame is in model/animation.h.
#pragma once
#include <cstdint>

#include "math/keys.h"

struct object;
struct DBOBJ;

struct MotionTrack {
  MotionTrack* next;  // sibling links in the parent's circular children list
  MotionTrack* previous;
  object* owner;           // the entity whose chain holds the track
  MotionTrack* parent;     // or null
  MotionTrack* children;   // head of the circular list of child tracks, or null
  MotionTrack* chainNext;  // next track of the owner's chain
  char* name;              // owned, or null; "target" moves a camera's target
  int32_t number;          // the number files refer to the track by; -1 when made
  TransformPair base;      // identity when made
  TransformPair world;     // the evaluated transform of the last frame
  int32_t length;          // number of frames of the track
  int32_t lastFrame;       // -1 when made
  KeyList<PositionKey> positions;
  Vec3f pivot;
  KeyList<RotationKey> rotations;
  KeyList<ScaleKey> scales;
  KeyList<ObjectKey> objects;
  int32_t second;  // stored and written, not used
  // When the owner is hidden (3D Studio keyframers); drawing files hold none.
  KeyList<HideKey> hides;
  // Working state of the evaluation: the objects and weight the owner would be blended between
  // at the last frame (object keys). Nothing is drawn from it.
  object* blendFrom;
  object* blendTo;
  float blendWeight;
  // Numbers of the four links (next, previous, parent, first child) as a file gave them, until
  // the load resolves them.
  int32_t linkNumbers[4];
};

// A zeroed track with the name copied (null keeps no name), the owner set, number -1, last
// frame -1 and identity transforms; not yet in any chain. Null when out of memory.
MotionTrack* newTrack(const char* name, object* owner);
// Puts the track at the head of its owner's chain.
void pushTrack(object* owner, MotionTrack* track);
// Puts the child at the end of the parent's children and sets its parent. The child must not
// be linked anywhere and must not be an ancestor of the parent.
void linkTrack(MotionTrack* parent, MotionTrack* child);
// Takes the track out of its parent's children and clears its parent; nothing without a parent.
void unlinkTrack(MotionTrack* track);
// The first track, depth first through the tree from `root` (the root's own chain first),
// whose number is `number`; null when none.
MotionTrack* findTrackById(DBOBJ* root, int32_t number);
// Frees one track that is in no chain and no hierarchy: its name, its key arrays (object keys
// leave the index first) and the track.
void freeTrack(MotionTrack* track);

// Changes the target of an object key held by `holder`, keeping the index of keys per target.
// Every key with a target must be set through here (readers, copies, tools).
void setObjectKeyTarget(MotionTrack* holder, ObjectKey* key, object* target);
// Number of object keys that currently have a target (tests).
std::size_t indexedObjectKeys();

// The object destroy method's share: every object key anywhere that refers to the entity is
// made to refer to the entity that holds the key; then each track of the chain, from the
// first, loses its children and its parent and is freed. The chain becomes empty.
void deleteTrackChain(object* entity);
// Copies the source's chain into new tracks of the destination: same values, name and key
// arrays duplicated, owner the destination, last frame -1, no sibling, parent or child links,
// same order. 0, or 8 when out of memory (the destination keeps what was copied so far).
[[nodiscard]] int copyTrackChain(object* source, object* destination);
