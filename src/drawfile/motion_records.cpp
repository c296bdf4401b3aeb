/*
 * Reads and writes animation tracks and key lists as tagged, length-prefixed records, and turns
 * the numbers stored in them back into pointers. Reading hangs each track on its entity at once
 * but leaves links and key targets as plain numbers, since the track or entity meant may come
 * later in the stream. Once the model is loaded, resolveMotionReferences looks those numbers up,
 * breaks parent loops and rebuilds the child lists. Before writing, numberMotionTracks has to run,
 * because links are stored as track numbers. Each reader must take the same fields in the same
 * order as its writer.
 */
#include "drawfile/motion_records.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/entity.h"
#include "model/motion_track.h"
#include "model/tree.h"
#include "runtime/memory.h"

namespace {

// ---- Reading ----

void readKey(IOstream* s, Key& key) {
  // The float fields are stored as f64, so a key takes at least 1 + 5 * 8 = 41 bytes;
  // kStoredKeyBytes must follow any change here.
  key.frame = getVarUInt(s);
  key.tension = static_cast<float>(getF64(s));
  key.continuity = static_cast<float>(getF64(s));
  key.bias = static_cast<float>(getF64(s));
  key.easeFrom = static_cast<float>(getF64(s));
  key.easeTo = static_cast<float>(getF64(s));
}

// Copies three raw 32-bit words, 12 bytes, so Vec3f must stay three packed floats.
void readPoint(IOstream* s, Vec3f& p) { getU32Array(s, &p, 3); }

void readMatrix(IOstream* s, Matrix43& m) { getF64Array(s, &m.m[0][0], 12); }

// Reads { vu count, vu second, keys } into the list, replacing what it held. The count is
// checked against the bytes left before the array is allocated.
template <class K, class ReadElement>
void readKeyList(IOstream* s, KeyList<K>& list, uint32_t storedBytes, ReadElement readElement) {
  // storedBytes is the least one key can take: 100 position keys of 53 bytes need 5300 bytes left
  // in the record. Both numbers are read before the old list is freed, so a failure here leaves
  // that list intact.
  const uint32_t count = getCount(s, storedBytes);
  const int32_t second = static_cast<int32_t>(getVarUInt(s));
  FreeKeyList(list);
  list.flags = second;
  if (count > static_cast<uint32_t>(INT32_MAX) ||
      !AllocateKeyList(list, static_cast<int32_t>(count))) {
    failStream(s, kStreamOutOfMemory);
  }
  for (int32_t i = 0; i < list.count; ++i) readElement(list.keys[i]);
}

// linkNumbers holds next, previous, parent and first child, in the order writeTrack puts them. A
// missing link is stored as 0xFFFFFFFF, and the cast turns it back into -1.
void readTrackNumbers(IOstream* s, MotionTrack* t) {
  t->number = static_cast<int32_t>(getVarUInt(s));
  for (int32_t& link : t->linkNumbers) link = static_cast<int32_t>(getVarUInt(s));
  t->length = static_cast<int32_t>(getVarUInt(s));
  t->second = static_cast<int32_t>(getVarUInt(s));
  readPoint(s, t->pivot);
}

// ---- Writing ----

void writeKey(IOstream* s, const Key& key) {
  putVarUInt(s, key.frame);
  putF64(s, key.tension);
  putF64(s, key.continuity);
  putF64(s, key.bias);
  putF64(s, key.easeFrom);
  putF64(s, key.easeTo);
}

void writePoint(IOstream* s, const Vec3f& p) { putU32Array(s, &p, 3); }

void writeMatrix(IOstream* s, const Matrix43& m) { putF64Array(s, &m.m[0][0], 12); }

// An empty list leaves no record at all, so a reader never touches the matching list. Otherwise
// endRecord goes back to fill in the length, which is why the stream must be able to seek.
template <class K, class WriteElement>
void writeKeyList(IOstream* s, uint32_t tag, const KeyList<K>& list, WriteElement writeElement) {
  if (list.count <= 0 || list.keys == nullptr) return;
  RecordFrame frame;
  beginRecord(s, &frame, tag);
  putVarUInt(s, static_cast<uint32_t>(list.count));
  putVarUInt(s, static_cast<uint32_t>(list.flags));
  for (int32_t i = 0; i < list.count; ++i) writeElement(list.keys[i]);
  endRecord(s);
}

// -1 becomes 0xFFFFFFFF, which takes five varint bytes. A linked track that has no number yet is
// written the same way as no link.
uint32_t numberOf(const MotionTrack* t) {
  return static_cast<uint32_t>(t != nullptr ? t->number : -1);
}

void writeTrack(IOstream* s, const MotionTrack* t) {
  RecordFrame frame, part;
  beginRecord(s, &frame, kTagTrack);
  if (t->name != nullptr) {
    putStringRecord(s, kTagTrackName, t->name);
  }
  // The frame can be used again for the matrices because endRecord has already taken it off the
  // stream's stack of open records.
  beginRecord(s, &part, kTagTrackNumbers);
  putVarUInt(s, numberOf(t));
  // Sibling links count only under a parent; a root track stores -1 for both, whatever its
  // pointers hold.
  putVarUInt(s, numberOf(t->parent != nullptr ? t->next : nullptr));
  putVarUInt(s, numberOf(t->parent != nullptr ? t->previous : nullptr));
  putVarUInt(s, numberOf(t->parent));
  putVarUInt(s, numberOf(t->children));
  putVarUInt(s, static_cast<uint32_t>(t->length));
  putVarUInt(s, static_cast<uint32_t>(t->second));
  writePoint(s, t->pivot);
  endRecord(s);
  beginRecord(s, &part, kTagTrackMatrices);
  writeMatrix(s, t->base.forward);
  writeMatrix(s, t->base.inverse);
  endRecord(s);
  writeKeyList(s, kTagPositionKeys, t->positions, [&](const PositionKey& k) {
    writeKey(s, k.key);
    writePoint(s, k.point);
  });
  writeKeyList(s, kTagRotationKeys, t->rotations, [&](const RotationKey& k) {
    writeKey(s, k.key);
    putF64(s, k.angle);
    writePoint(s, k.axis);
    writeMatrix(s, k.cumulative.forward);
    writeMatrix(s, k.cumulative.inverse);
  });
  writeKeyList(s, kTagScaleKeys, t->scales, [&](const ScaleKey& k) {
    writeKey(s, k.key);
    writePoint(s, k.scale);
  });
  writeKeyList(s, kTagObjectKeys, t->objects, [&](const ObjectKey& k) {
    writeKey(s, k.key);
    putVarUInt(s, k.target != nullptr ? k.target->identifier : UINT32_MAX);
  });
  endRecord(s);
}

// ---- Resolution ----

struct Collected {
  std::vector<MotionTrack*> tracks;
  std::vector<object*> entities;
};

// The class test must come before the cast, as the walk also hands over records that are not
// entities. Tracks are gathered entity by entity, from the head of each chain, and this order
// later decides which of several equal numbers wins.
int collectStep(DBOBJ* record, void* argument) {
  auto* c = static_cast<Collected*>(argument);
  if (!isA(record, &object_class)) return 0;
  object* e = static_cast<object*>(record);
  c->entities.push_back(e);
  for (MotionTrack* t = e->tracks; t != nullptr; t = t->chainNext) c->tracks.push_back(t);
  return 0;
}

Collected collect(MODEL* model) {
  Collected c;
  walkTree(model, collectStep, &c, 0);
  return c;
}

}  // namespace

void readValueKeys(IOstream* s, KeyList<ValueKey>& list) {
  readKeyList(s, list, kStoredValueKeyBytes, [&](ValueKey& k) {
    readKey(s, k.key);
    k.value = static_cast<float>(getF64(s));
  });
}

void readColourKeys(IOstream* s, KeyList<ColourKey>& list) {
  readKeyList(s, list, kStoredColourKeyBytes, [&](ColourKey& k) {
    readKey(s, k.key);
    for (float& c : k.rgba) c = static_cast<float>(getF64(s));
  });
}

void readMotionTrack(IOstream* s, object* entity) {
  MotionTrack* t = newTrack(nullptr, entity);
  if (t == nullptr) failStream(s, kStreamOutOfMemory);
  pushTrack(entity, t);  // from here the entity owns whatever the walk builds
  forEachSubrecord(
      s,
      [&](uint32_t tag) {
        switch (tag) {
          case kTagTrackName: {
            // getString throws on failure, so the old name is released only once its replacement
            // exists; a repeated name record thus neither leaks nor leaves a dangling pointer.
            char* name = getString(s);
            rtFree(t->name);
            t->name = name;
            break;
          }
          case kTagTrackNumbers:
            readTrackNumbers(s, t);
            break;
          case kTagTrackMatrices:
            readMatrix(s, t->base.forward);
            readMatrix(s, t->base.inverse);
            break;
          case kTagPositionKeys:
            readKeyList(s, t->positions, kStoredPositionKeyBytes, [&](PositionKey& k) {
              readKey(s, k.key);
              readPoint(s, k.point);
            });
            break;
          case kTagRotationKeys:
            readKeyList(s, t->rotations, kStoredRotationKeyBytes, [&](RotationKey& k) {
              readKey(s, k.key);
              k.angle = static_cast<float>(getF64(s));
              readPoint(s, k.axis);
              readMatrix(s, k.cumulative.forward);
              readMatrix(s, k.cumulative.inverse);
            });
            break;
          case kTagScaleKeys:
            readKeyList(s, t->scales, kStoredScaleKeyBytes, [&](ScaleKey& k) {
              readKey(s, k.key);
              readPoint(s, k.scale);
            });
            break;
          case kTagObjectKeys:
            // The old keys leave the target index before their array is replaced.
            for (int32_t i = 0; i < t->objects.count; ++i) {
              setObjectKeyTarget(t, &t->objects.keys[i], nullptr);
            }
            readKeyList(s, t->objects, kStoredObjectKeyBytes, [&](ObjectKey& k) {
              readKey(s, k.key);
              // Only the number is kept here; the pointer is set by resolveMotionReferences when
              // all entities exist.
              k.targetNumber = static_cast<int32_t>(getVarUInt(s));
            });
            break;
          default:
            break;
        }
      },
      Subrecords::kAtLeastOne);
}

void writeValueKeys(IOstream* s, uint32_t tag, const KeyList<ValueKey>& list) {
  writeKeyList(s, tag, list, [&](const ValueKey& k) {
    writeKey(s, k.key);
    putF64(s, k.value);
  });
}

void writeColourKeys(IOstream* s, uint32_t tag, const KeyList<ColourKey>& list) {
  writeKeyList(s, tag, list, [&](const ColourKey& k) {
    writeKey(s, k.key);
    for (float c : k.rgba) putF64(s, c);
  });
}

// The chain is linked forwards only, hence the vector to walk it backwards. A chain A, B, C is
// written C, B, A, and pushing each at the head on reading gives A, B, C again.
void writeMotionTracks(IOstream* s, object* entity) {
  std::vector<const MotionTrack*> chain;
  for (const MotionTrack* t = entity->tracks; t != nullptr; t = t->chainNext) chain.push_back(t);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) writeTrack(s, *it);
}

int32_t resolveMotionReferences(MODEL* model) {
  if (model == nullptr) return 0;
  Collected c = collect(model);
  // Without a track there is nothing to resolve: a drawing of a million records and no motion
  // builds no index of every entity by identifier.
  if (c.tracks.empty()) return 0;
  std::unordered_map<int32_t, MotionTrack*> byNumber;
  std::unordered_map<uint32_t, object*> byIdentifier;
  // emplace keeps the entry already present, so the first track collected owns a duplicated
  // number; identifiers work the same way.
  for (MotionTrack* t : c.tracks) byNumber.emplace(t->number, t);
  for (object* e : c.entities) byIdentifier.emplace(e->identifier, e);
  // Tracks numbered -1 are in the map too, so negative numbers must be refused before the lookup,
  // or "no link" would find one of them.
  auto track = [&](int32_t number) -> MotionTrack* {
    if (number < 0) return nullptr;
    auto it = byNumber.find(number);
    return it != byNumber.end() ? it->second : nullptr;
  };

  // Parents first, without any list links; a parent that is the track itself is dropped.
  for (MotionTrack* t : c.tracks) {
    // Old links are cleared on every track before linkTrack runs, since it builds the lists
    // afresh.
    t->next = t->previous = t->children = nullptr;
    t->parent = track(t->linkNumbers[2]);
    if (t->parent == t) t->parent = nullptr;
  }
  // Cut every loop of parents: walking up from each track, a track met again on the same walk
  // loses its parent.
  std::unordered_map<const MotionTrack*, int> state;  // 1 on the current walk, 2 done
  for (MotionTrack* start : c.tracks) {
    std::vector<MotionTrack*> walk;
    MotionTrack* t = start;
    while (t != nullptr && state[t] == 0) {
      state[t] = 1;
      walk.push_back(t);
      t = t->parent;
    }
    // With parents A to B, B to C and C to A, the walk from A holds A, B, C and meets A again, so
    // C loses its parent and becomes the root. Meeting a track in state 2 only joins an earlier
    // walk and cuts nothing. Each track is walked once.
    if (t != nullptr && state[t] == 1) walk.back()->parent = nullptr;
    for (MotionTrack* w : walk) state[w] = 2;
  }
  // Children lists: the file's order (first child, then next siblings) while it agrees with
  // the parents, then any child not yet placed.
  std::unordered_set<const MotionTrack*> placed;
  for (MotionTrack* p : c.tracks) {
    // The insert must be tested last: a track refused for having another parent must stay unplaced
    // for the loop below. It also ends a sibling chain that runs in a circle.
    for (MotionTrack* ch = track(p->linkNumbers[3]);
         ch != nullptr && ch->parent == p && placed.insert(ch).second;
         ch = track(ch->linkNumbers[0])) {
      linkTrack(p, ch);
    }
  }
  for (MotionTrack* t : c.tracks) {
    if (t->parent != nullptr && placed.insert(t).second) linkTrack(t->parent, t);
  }

  int32_t longest = 0;
  for (MotionTrack* t : c.tracks) {
    for (int32_t i = 0; i < t->objects.count; ++i) {
      ObjectKey& key = t->objects.keys[i];
      object* target = nullptr;
      if (key.targetNumber >= 0) {
        auto it = byIdentifier.find(static_cast<uint32_t>(key.targetNumber));
        if (it != byIdentifier.end()) target = it->second;
      }
      // Called for a null target as well, so a key whose number finds no entity ends up without
      // one.
      setObjectKeyTarget(t, &key, target);
    }
    if (t->length > longest) longest = t->length;
  }
  return longest;
}

void numberMotionTracks(MODEL* model) {
  if (model == nullptr) return;
  Collected c = collect(model);
  // Starting at -1 makes 0 the first number given when no track has one.
  int32_t highest = -1;
  for (MotionTrack* t : c.tracks) {
    if (t->number > highest) highest = t->number;
  }
  std::unordered_set<int32_t> seen;
  for (MotionTrack* t : c.tracks) {
    // The first holder of a number keeps it. Tracks numbered 3, -1, 3 become 3, 4, 5: new numbers
    // start above the highest found, so they cannot clash with one met later in the loop.
    if (t->number >= 0 && seen.insert(t->number).second) continue;
    t->number = ++highest;
  }
}
