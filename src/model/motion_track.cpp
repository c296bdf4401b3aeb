#include "model/motion_track.h"

#include <new>
#include <unordered_map>

#include "model/entity.h"
#include "model/tree.h"
#include "runtime/memory.h"

namespace {

// Keys that refer to each entity, with the track that holds each key. An entity that dies
// looks itself up here instead of walking every model for keys (which would make deleting a
// large model quadratic).
using KeysOfTarget = std::unordered_map<ObjectKey*, MotionTrack*>;
// The map is allocated once and not destroyed, so tracks freed while the program exits still find
// it. It stores key addresses, so a key array must not move while its keys have targets.
std::unordered_map<const object*, KeysOfTarget>& keyIndex() {
  static auto* index = new std::unordered_map<const object*, KeysOfTarget>();
  return *index;
}

void forgetKey(ObjectKey* key) {
  if (key->target == nullptr) return;
  auto& index = keyIndex();
  auto it = index.find(key->target);
  if (it != index.end()) {
    it->second.erase(key);
    // An emptied inner map is erased too, so that a later entity at the same address starts
    // without an entry.
    if (it->second.empty()) index.erase(it);
  }
  key->target = nullptr;
}

void releaseObjectKeys(MotionTrack* track) {
  for (int i = 0; i < track->objects.count; ++i) forgetKey(&track->objects.keys[i]);
  FreeKeyList(track->objects);
}

void unlinkChildren(MotionTrack* track) {
  while (track->children != nullptr) unlinkTrack(track->children);
}

struct FindTrack {
  int32_t number;
  MotionTrack* found;
};

int findTrackStep(DBOBJ* record, void* argument) {
  auto* search = static_cast<FindTrack*>(argument);
  if (!isA(record, &object_class)) return 0;
  for (MotionTrack* t = static_cast<object*>(record)->tracks; t != nullptr; t = t->chainNext) {
    if (t->number == search->number) {
      search->found = t;
      return 1;
    }
  }
  return 0;
}

// Copies one track's values into a new track of `owner`; null when out of memory.
MotionTrack* copyTrack(const MotionTrack* source, object* owner) {
  MotionTrack* t = newTrack(source->name, owner);
  if (t == nullptr) return nullptr;
  t->number = source->number;
  t->base = source->base;
  t->world = source->world;
  t->length = source->length;
  t->pivot = source->pivot;
  t->second = source->second;
  t->positions.flags = source->positions.flags;
  t->rotations.flags = source->rotations.flags;
  t->scales.flags = source->scales.flags;
  t->objects.flags = source->objects.flags;
  t->hides.flags = source->hides.flags;
  for (int i = 0; i < 4; ++i) t->linkNumbers[i] = source->linkNumbers[i];
  bool ok = DuplicateKeyList(t->positions, source->positions) &&
            DuplicateKeyList(t->rotations, source->rotations) &&
            DuplicateKeyList(t->scales, source->scales) &&
            DuplicateKeyList(t->objects, source->objects) &&
            DuplicateKeyList(t->hides, source->hides);
  // The duplicated object keys carry the source's targets; index them for the new holder.
  for (int i = 0; i < t->objects.count; ++i) {
    ObjectKey& key = t->objects.keys[i];
    object* target = key.target;
    key.target = nullptr;
    setObjectKeyTarget(t, &key, target);
  }
  if (!ok) {
    freeTrack(t);
    return nullptr;
  }
  return t;
}

}  // namespace

MotionTrack* newTrack(const char* name, object* owner) {
  auto* t = static_cast<MotionTrack*>(rtAlloc(sizeof(MotionTrack)));
  if (t == nullptr) return nullptr;
  if (name != nullptr) {
    t->name = rtStrdup(name);
    if (t->name == nullptr) {
      rtFree(t);
      return nullptr;
    }
  }
  t->owner = owner;
  t->number = -1;
  t->lastFrame = -1;
  SetIdentity(t->base);
  SetIdentity(t->world);
  for (int& n : t->linkNumbers) n = -1;
  return t;
}

void pushTrack(object* owner, MotionTrack* track) {
  track->owner = owner;
  track->chainNext = owner->tracks;
  owner->tracks = track;
}

void linkTrack(MotionTrack* parent, MotionTrack* child) {
  if (parent == nullptr || child == nullptr) return;
  if (parent->children == nullptr) {
    parent->children = child;
    child->next = child->previous = child;
  } else {
    // The head's previous is the tail, so no walk is needed. With children A and B, adding C gives
    // B.next = C, C.next = A and A.previous = C.
    MotionTrack* head = parent->children;
    MotionTrack* last = head->previous;
    child->next = head;
    child->previous = last;
    last->next = child;
    head->previous = child;
  }
  child->parent = parent;
}

void unlinkTrack(MotionTrack* track) {
  if (track == nullptr) return;
  MotionTrack* parent = track->parent;
  if (parent != nullptr && track->next != nullptr) {
    // A track that is its own next is the only child, so the list becomes empty.
    if (track->next == track) {
      parent->children = nullptr;
    } else {
      track->previous->next = track->next;
      track->next->previous = track->previous;
      if (parent->children == track) parent->children = track->next;
    }
  }
  track->next = track->previous = nullptr;
  track->parent = nullptr;
}

MotionTrack* findTrackById(DBOBJ* root, int32_t number) {
  if (root == nullptr) return nullptr;
  FindTrack search = {number, nullptr};
  walkTree(root, findTrackStep, &search, 0);
  return search.found;
}

void freeTrack(MotionTrack* track) {
  if (track == nullptr) return;
  releaseObjectKeys(track);
  FreeKeyList(track->positions);
  FreeKeyList(track->rotations);
  FreeKeyList(track->scales);
  FreeKeyList(track->hides);
  rtFree(track->name);
  rtFree(track);
}

void setObjectKeyTarget(MotionTrack* holder, ObjectKey* key, object* target) {
  forgetKey(key);
  if (target == nullptr) return;
  try {
    // Index first, target second: if the insertion throws, the key is left without a target.
    keyIndex()[target][key] = holder;
    key->target = target;
  } catch (const std::bad_alloc&) {
    key->target = nullptr;  // an unindexed target could dangle later; keep none
  }
}

std::size_t indexedObjectKeys() {
  std::size_t n = 0;
  for (const auto& entry : keyIndex()) n += entry.second.size();
  return n;
}

void deleteTrackChain(object* entity) {
  // Keys elsewhere that blend into this entity now refer to the entity holding them.
  // One key at a time, looked up again after each move: redirecting a key removes it from this
  // entity's set (and the set once empty), and copying the set first could fail for memory
  // while an entity is being deleted.
  auto& index = keyIndex();
  for (auto it = index.find(entity); it != index.end(); it = index.find(entity)) {
    if (it->second.empty()) {  // left by an insertion that ran out of memory
      index.erase(it);
      break;
    }
    auto [key, holder] = *it->second.begin();
    object* redirect = holder->owner != entity ? holder->owner : nullptr;
    setObjectKeyTarget(holder, key, redirect);
  }
  while (entity->tracks != nullptr) {
    MotionTrack* t = entity->tracks;
    entity->tracks = t->chainNext;
    unlinkChildren(t);
    unlinkTrack(t);
    freeTrack(t);
  }
}

int copyTrackChain(object* source, object* destination) {
  // Starts at the end of any chain the destination already has, so the copies follow it in source
  // order.
  MotionTrack** tail = &destination->tracks;
  while (*tail != nullptr) tail = &(*tail)->chainNext;
  for (const MotionTrack* t = source->tracks; t != nullptr; t = t->chainNext) {
    MotionTrack* copy = copyTrack(t, destination);
    if (copy == nullptr) return kOutOfMemory;
    *tail = copy;
    tail = &copy->chainNext;
  }
  return 0;
}
