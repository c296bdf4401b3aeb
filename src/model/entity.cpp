/*
 * Supplies what stored records share: three owned strings and, for entities, a track chain and a
 * bounding box. Each class record lists its methods in slots; the call functions at the end look a
 * method up by the record's class and settle what an empty slot means. Copying runs from the base
 * class outwards, and the box comes from sending an iterator through the entity's own traverse
 * method.
 */
#include "model/entity.h"

#include "model/motion_track.h"
#include "model/tree.h"
#include "runtime/buffer.h"
#include "runtime/memory.h"

namespace {
ClassRecord* dbobjAncestors[3] = {};
ClassRecord* objectAncestors[4] = {};

// Returns the field's address, so that a caller can replace the string as well as read it. An
// index outside 0 to 2 gives null, which dbobjSetString reports as kInvalid.
char** stringSlot(DBOBJ* record, int index) {
  switch (index) {
    case 0:
      return &record->name;
    case 1:
      return &record->second;
    case 2:
      return &record->third;
    default:
      return nullptr;
  }
}

int dbobjConstruct(RTC* instance) {
  DBOBJ* r = static_cast<DBOBJ*>(instance);
  // A record constructed to be read gets its strings from the reader (fillMissingStrings).
  if (isRecordBeingRead(r)) return 0;
  // Three separate allocations, since each string is later replaced and freed on its own.
  r->name = rtStrdup("");
  if (r->name == nullptr) return kOutOfMemory;
  r->second = rtStrdup("");
  if (r->second == nullptr) return kOutOfMemory;
  r->third = rtStrdup("");
  if (r->third == nullptr) return kOutOfMemory;
  return 0;
}

void dbobjDestroy(RTC* instance) {
  DBOBJ* r = static_cast<DBOBJ*>(instance);
  // Detach first: unlinking a pattern asks the model for references by name and class.
  detachRecord(r);
  forgetObject(r);
  rtFree(r->name);
  rtFree(r->second);
  rtFree(r->third);
  r->name = r->second = r->third = nullptr;
}

int objectConstruct(RTC* instance) {
  setEmptyBox(static_cast<object*>(instance));
  return 0;
}

void objectDestroy(RTC* instance) { deleteTrackChain(static_cast<object*>(instance)); }
}  // namespace

ClassRecord DBOBJ_class = {-2,
                           sizeof(DBOBJ),
                           "DBOBJ",
                           &DLIST_class,
                           dbobjAncestors,
                           dbobjConstruct,
                           dbobjDestroy,
                           nullptr,
                           nullptr,
                           nullptr,
                           {SetStringFn(dbobjSetString), nullptr, CopyToFn(dbobjCopyTo)}};

ClassRecord object_class = {-3,
                            sizeof(object),
                            "object",
                            &DBOBJ_class,
                            objectAncestors,
                            objectConstruct,
                            objectDestroy,
                            nullptr,
                            nullptr,
                            nullptr,
                            {SetStringFn(dbobjSetString), nullptr, CopyToFn(objectCopyTo),
                             UpdateExtentsFn(objectUpdateExtents), nullptr}};

int dbobjSetString(DBOBJ* record, int index, const char* text) {
  char** slot = stringSlot(record, index);
  if (slot == nullptr) return kInvalid;
  // Copying before freeing keeps the old string when memory runs out, and lets text point at the
  // very string being replaced.
  char* copy = rtStrdup(text);
  if (copy == nullptr) return kOutOfMemory;
  rtFree(*slot);
  *slot = copy;
  return 0;
}

int dbobjCopyTo(DBOBJ* source, DBOBJ* destination) {
  for (int i = 0; i < 3; ++i) {
    if (dbobjSetString(destination, i, *stringSlot(source, i)) != 0) return kOutOfMemory;
  }
  return 0;
}

int objectCopyTo(DBOBJ* source, DBOBJ* destination) {
  // Naming object_class, not the record's own class, moves the chain on to dbobjCopyTo; for a
  // camera, its own class would lead back to this method.
  if (callParentCopy(source, destination, &object_class) != 0) return kOutOfMemory;
  object* s = static_cast<object*>(source);
  object* d = static_cast<object*>(destination);
  int r = copyTrackChain(s, d);
  if (r != 0) return r;
  d->minX = s->minX;
  d->minY = s->minY;
  d->minZ = s->minZ;
  d->maxX = s->maxX;
  d->maxY = s->maxY;
  d->maxZ = s->maxZ;
  d->lineWidth = s->lineWidth;
  d->colour = s->colour;
  return 0;
}

// The empty box is inside out, with min at kEmptyBoxMin and max at its negative, so that taking in
// a first point leaves a box of just that point.
void setEmptyBox(object* e) {
  e->minX = e->minY = e->minZ = static_cast<float>(kEmptyBoxMin);
  e->maxX = e->maxY = e->maxZ = static_cast<float>(-kEmptyBoxMin);
}

// Lines reach half their width beyond their points, so the box grows by that much on each side:
// points from x 0 to 10 with line width 2 give -1 to 11. A change of line width or shape therefore
// needs a new call.
void objectUpdateExtents(object* entity) {
  CLIPITER clip;
  (void)constructObject(&clip, &CLIPITER_class);  // an iterator's fields only: nothing to fail
  clip.mode = kIterExtents;
  callTraverse(entity, &clip);
  double half = entity->lineWidth / 2.0;
  entity->minX = static_cast<float>(clip.minX - half);
  entity->minY = static_cast<float>(clip.minY - half);
  entity->minZ = static_cast<float>(clip.minZ - half);
  entity->maxX = static_cast<float>(clip.maxX + half);
  entity->maxY = static_cast<float>(clip.maxY + half);
  entity->maxZ = static_cast<float>(clip.maxZ + half);
}

int callSetString(DBOBJ* record, int index, const char* text) {
  SetStringFn f = record->cls->slot(kSlotSetString).setString;
  return f != nullptr ? f(record, index, text) : kInvalid;
}

int callReplaceReference(DBOBJ* record, PATT* oldPattern, PATT* newPattern) {
  ReplaceReferenceFn f = record->cls->slot(kSlotReplaceReference).replaceReference;
  return f != nullptr ? f(record, oldPattern, newPattern) : 0;
}

// The method is chosen by the source's class and casts both records to it, so the destination must
// be of that class or one derived from it.
int callCopyTo(DBOBJ* source, DBOBJ* destination) {
  CopyToFn f = source->cls->slot(kSlotCopyTo).copyTo;
  return f != nullptr ? f(source, destination) : 0;
}

void callUpdateExtents(object* entity) {
  UpdateExtentsFn f = entity->cls->slot(kSlotUpdateExtents).updateExtents;
  if (f != nullptr) f(entity);
}

int callTraverse(object* entity, ITERBASE* iterator) {
  TraverseFn f = entity->cls->slot(kSlotTraverse).traverse;
  return f != nullptr ? f(entity, iterator) : 0;
}
