// DBOBJ, the base of every stored record, and `object`, the base of every entity (a record
// that has a place in space: containers, curves, meshes, cameras, lights).
#pragma once
#include <cstdint>

#include "runtime/iterator.h"
#include "runtime/stored_record.h"

struct MotionTrack;

struct object : DBOBJ {
  MotionTrack* tracks;                       // first motion track of the entity's chain; owned
  float minX, minY, minZ, maxX, maxY, maxZ;  // bounding box, see updateExtents
  float lineWidth;  // drawing width of the entity's lines, in drawing units
  uint32_t colour;  // palette index; stored, not drawn
};

extern ClassRecord DBOBJ_class;
extern ClassRecord object_class;

// Methods shared by many classes (listed in their class records).
[[nodiscard]] int dbobjSetString(DBOBJ* record, int index, const char* text);
[[nodiscard]] int dbobjCopyTo(DBOBJ* source, DBOBJ* destination);
[[nodiscard]] int objectCopyTo(DBOBJ* source, DBOBJ* destination);
void objectUpdateExtents(object* entity);

// Sets the box of an entity to the empty box.
void setEmptyBox(object* entity);

// Calls through the stored-record slots; each tests for null where the slot may be empty.
[[nodiscard]] int callSetString(DBOBJ* record, int index,
                                const char* text);  // 13 when the slot is empty
[[nodiscard]] int callReplaceReference(DBOBJ* record, PATT* oldPattern,
                                       PATT* newPattern);         // 0 when empty
[[nodiscard]] int callCopyTo(DBOBJ* source, DBOBJ* destination);  // 0 when empty
void callUpdateExtents(object* entity);
int callTraverse(object* entity, ITERBASE* iterator);  // 0 when empty
