/*
 * Saves and loads wires, polylines, arcs, hatches and texts through one read and one write
 * function per class. Each function calls the parent's method first and returns its nonzero code
 * at once, so the parent's part comes first in the stream and both directions must keep the same
 * order. Errors inside a class's own part unwind through failStream instead of being returned.
 * Patterns are stored by name and looked up again on reading. installCurveRecordFormats must have
 * run before a stream meets these classes.
 */
#include "drawfile/curve_records.h"

#include <vector>

#include "drawfile/container_records.h"
#include "drawfile/object_records.h"
#include "drawfile/record_formats.h"
#include "model/patterns.h"
#include "model/wire.h"
#include "runtime/memory.h"

namespace {

// Chooses between the two wire layouts. wireWrite and wireRead must both branch on it, or the
// reader would expect a record that was not written.
bool isTyped(const RTC* r) { return recordTypeCode(r) != kNoTypeCode; }

void writePoint(IOstream* s, float x, float y, float z) {
  const float p[3] = {x, y, z};
  putU32Array(s, p, 3);
}
void writePoint(IOstream* s, const Vec3f& p) { writePoint(s, p.x, p.y, p.z); }
void readPoint(IOstream* s, Vec3f& p) { getU32Array(s, &p, 3); }

// Reads a point and links it as a new node at *tail (the end of an open list being read); fails
// the stream with 8. The point is read before the node is made, so a read that fails leaves
// nothing that the list does not own.
PointNode* appendPoint(IOstream* s, PointNode**& tail) {
  float p[3];
  getU32Array(s, p, 3);
  PointNode* node = static_cast<PointNode*>(rtAlloc(sizeof(PointNode)));
  if (node == nullptr) failStream(s, kStreamOutOfMemory);
  node->x = p[0];
  node->y = p[1];
  node->z = p[2];
  *tail = node;
  // The tail moves to the new node's own link, so the next call appends after it without walking
  // the list.
  tail = &node->next;
  return node;
}

// Returns the address of the null link that ends the list, which for an empty list is the head
// itself, so the first append also sets the head. The list must be open: the walk has no other
// stop.
PointNode** tailOf(PointNode** list) {
  PointNode** tail = list;
  while (*tail != nullptr) tail = &(*tail)->next;
  return tail;
}

template <class T>
T* findPatternNamed(IOstream* s, const char* name, const ClassRecord* cls) {
  return static_cast<T*>(findTargetPattern(s, name, cls));
}

// Reads a str and returns the pattern of that name and class (null when none).
template <class T>
T* readPatternReference(IOstream* s, const ClassRecord* cls) {
  char* name = getString(s);
  T* pattern = findPatternNamed<T>(s, name, cls);
  // The name serves only the lookup; the caller keeps the pattern pointer, so the string is given
  // back here.
  streamRelease(s, name);
  return pattern;
}

// Used for both layouts: wireRead calls it for an untyped wire, and the common dispatcher reaches
// it through the hook for a typed one. It reads nothing for other tags, and a pattern name that is
// not found sets the line pattern to null.
void readWireSubrecord(IOstream* s, object* entity, uint32_t tag) {
  WIRE* w = static_cast<WIRE*>(entity);
  if (tag == kTagWireData) readPolylineList(s, &w->polylines);
  if (tag == kTagLinePattern) w->linePattern = readPatternReference<LINEPATT>(s, &LINEPATT_class);
}

// The line pattern and polyline records of a wire, those present.
void writeWireSubrecords(IOstream* s, WIRE* w) {
  if (w->linePattern != nullptr) putStringRecord(s, kTagLinePattern, w->linePattern->name);
  if (w->polylines != nullptr) {
    RecordFrame f;
    beginRecord(s, &f, kTagWireData);
    writePolylineList(s, w->polylines);
    endRecord(s);
  }
}

int wireWrite(IOstream* s, RTC* instance) {
  int r = callParentWrite(s, instance, &WIRE_class);
  if (r != 0) return r;
  WIRE* w = static_cast<WIRE*>(instance);
  if (!isTyped(w)) {
    RecordFrame f;
    beginRecord(s, &f, kTagWirePart);
    putF32(s, w->curveStep);
    writeWireSubrecords(s, w);
    endRecord(s);
    return 0;
  }
  writeWireSubrecords(s, w);
  // Only a TEXT2 hands over a reference vector, as a pointer to its first component; other typed
  // wires pass null.
  const double* vector = nullptr;
  if (isA(w, &TEXT2_class)) vector = &static_cast<TEXT2*>(w)->reference.x;
  writeCommonRecord(s, w, w->curveStep, vector);
  return 0;
}

int wireRead(IOstream* s, RTC* instance) {
  int r = callParentRead(s, instance, &WIRE_class);
  if (r != 0) return r;
  WIRE* w = static_cast<WIRE*>(instance);
  // A typed class's wire fields come through the common dispatcher.
  if (isTyped(w)) return 0;
  RecordFrame f;
  openRecord(s, &f);
  // The curve step is a fixed field ahead of the sub-records, so it has to be taken before the
  // loop starts reading tags.
  w->curveStep = getF32(s);
  forEachSubrecord(s, [&](uint32_t tag) { readWireSubrecord(s, w, tag); });
  closeRecord(s);
  return 0;
}

// ---- XPLINE ----

int xplineWrite(IOstream* s, RTC* instance) {
  int r = callParentWrite(s, instance, &XPLINE_class);
  if (r != 0) return r;
  XPLINE* x = static_cast<XPLINE*>(instance);
  RecordFrame f;
  // The kind is not stored as a field: it is the record's tag, and xplineRead takes it back from
  // there.
  beginRecord(s, &f, static_cast<uint32_t>(x->kind));
  for (const PointNode* p = x->controlPoints; p != nullptr; p = p->next) {
    writePoint(s, p->x, p->y, p->z);
    // The control points may form a ring. This ends the loop after the last distinct point: A, B,
    // C linked back to A gives three points, 36 bytes.
    if (p->next == x->controlPoints) break;
  }
  endRecord(s);
  return 0;
}

int xplineRead(IOstream* s, RTC* instance) {
  int r = callParentRead(s, instance, &XPLINE_class);
  if (r != 0) return r;
  XPLINE* x = static_cast<XPLINE*>(instance);
  forEachSubrecord(
      s, x,
      [&](uint32_t tag) {
        // Only the kinds up to kXplineFilled are taken; returning false reports that the tag is
        // not this class's.
        if (tag > kXplineFilled) return false;
        // The points the record holds whole; a part of a point at the end is skipped.
        uint32_t count = bytesLeftInRecord(s) / 12;
        // New points go behind those the entity already holds. A record of 40 bytes gives 40 / 12
        // = 3 points, and its last 4 bytes are left unread.
        PointNode** tail = tailOf(&x->controlPoints);
        for (uint32_t i = 0; i < count; ++i) appendPoint(s, tail);
        // Runs only once every point is linked, since it works on the whole list through its head.
        if (tag == kXplineFilled) prepareFilledPolygon(&x->controlPoints);
        x->kind = static_cast<int32_t>(tag);
        return true;
      },
      Subrecords::kAtLeastOne);
  return 0;
}

// ---- ELARC ----

int elarcWrite(IOstream* s, RTC* instance) {
  int r = callParentWrite(s, instance, &ELARC_class);
  if (r != 0) return r;
  ELARC* a = static_cast<ELARC*>(instance);
  RecordFrame f;
  // The fixed part is three points of 12 bytes and two doubles of 8, 52 bytes in all, followed by
  // the flags in a variable length. No field carries a tag, so elarcRead must take them in exactly
  // this order.
  beginRecord(s, &f, kTagArcRecord);
  writePoint(s, a->a);
  writePoint(s, a->b);
  writePoint(s, a->c);
  putF64(s, a->d1);
  putF64(s, a->d2);
  putVarUInt(s, a->flags);
  endRecord(s);
  return 0;
}

int elarcRead(IOstream* s, RTC* instance) {
  int r = callParentRead(s, instance, &ELARC_class);
  if (r != 0) return r;
  ELARC* a = static_cast<ELARC*>(instance);
  forEachSubrecord(
      s, a,
      [&](uint32_t tag) {
        if (tag != kTagArcRecord) return false;
        readPoint(s, a->a);
        readPoint(s, a->b);
        readPoint(s, a->c);
        a->d1 = getF64(s);
        a->d2 = getF64(s);
        a->flags = getVarUInt(s);
        return true;
      },
      Subrecords::kAtLeastOne);
  return 0;
}

// ---- HATCH ----

PolylineNode** hatchList(HATCH* h, uint32_t tag) {
  // Ties tags 1 to 4 to the list heads for both directions. The writer asks only for these four
  // and may dereference the result; the reader relies on null to pass over other tags.
  switch (tag) {
    case 1:
      return &h->l1;
    case 2:
      return &h->l2;
    case 3:
      return &h->l3;
    case 4:
      return &h->l4;
    default:
      return nullptr;
  }
}

int hatchWrite(IOstream* s, RTC* instance) {
  int r = callParentWrite(s, instance, &HATCH_class);
  if (r != 0) return r;
  HATCH* h = static_cast<HATCH*>(instance);
  RecordFrame f;
  beginRecord(s, &f, kTagHatchRecord);
  putF64(s, h->h1);
  putF64(s, h->h2);
  if (h->hatchPattern != nullptr) putStringRecord(s, kTagHatchPatternName, h->hatchPattern->name);
  // The record holds at least one sub-record after H1 and H2: a hatch with nothing else stores
  // its empty outer contours.
  const bool bare = h->hatchPattern == nullptr && h->l1 == nullptr && h->l2 == nullptr &&
                    h->l3 == nullptr && h->l4 == nullptr;
  for (uint32_t tag = 1; tag <= 4; ++tag) {
    PolylineNode* list = *hatchList(h, tag);
    // Empty lists are left out. A hatch with only l3 writes just record 3, while a bare one writes
    // record 1 holding a count of 0.
    if (list == nullptr && !(bare && tag == 1)) continue;
    RecordFrame sub;
    beginRecord(s, &sub, tag);
    writePolylineList(s, list);
    endRecord(s);
  }
  endRecord(s);
  return 0;
}

void readHatchRecord(IOstream* s, HATCH* h) {
  h->h1 = getF64(s);
  h->h2 = getF64(s);
  forEachSubrecord(
      s,
      [&](uint32_t tag) {
        if (tag == kTagHatchPatternName) {
          h->hatchPattern = readPatternReference<HATCHPATT>(s, &HATCHPATT_class);
        } else if (PolylineNode** list = hatchList(h, tag)) {
          // A tag that occurs twice adds to the same list, the later polylines in front of the
          // earlier ones.
          readPolylineList(s, list);
        }
      },
      Subrecords::kAtLeastOne);
}

int hatchRead(IOstream* s, RTC* instance) {
  int r = callParentRead(s, instance, &HATCH_class);
  if (r != 0) return r;
  HATCH* h = static_cast<HATCH*>(instance);
  forEachSubrecord(
      s, h,
      [&](uint32_t tag) {
        if (tag != kTagHatchRecord) return false;
        readHatchRecord(s, h);
        return true;
      },
      Subrecords::kAtLeastOne);
  return 0;
}

// ---- TEXT2 ----

int text2Write(IOstream* s, RTC* instance) {
  int r = callParentWrite(s, instance, &TEXT2_class);
  if (r != 0) return r;
  TEXT2* t = static_cast<TEXT2*>(instance);
  RecordFrame f;
  beginRecord(s, &f, kTagTextRecord);
  writePoint(s, t->insert);
  putF64Array(s, t->t, 6);
  putVarUInt(s, t->textFlags);
  putStringRecord(s, kTagTextString, t->text);
  // The font record is written even when the text has no font, so a record from this writer always
  // brings readTextRecord to its font branch.
  putStringRecord(s, kTagTextFont, t->font != nullptr ? t->font->name : "");
  endRecord(s);
  return 0;
}

void readTextRecord(IOstream* s, TEXT2* t) {
  readPoint(s, t->insert);
  getF64Array(s, t->t, 6);
  t->textFlags = getVarUInt(s);
  forEachSubrecord(
      s,
      [&](uint32_t tag) {
        if (tag == kTagTextString) {
          char* text = getString(s);
          // The new string is read before the old one is freed, so a failed read leaves the text
          // with a valid string. The text then owns the new one, unlike the font name below, which
          // is released after the lookup.
          rtFree(t->text);
          t->text = text;
        } else if (tag == kTagTextFont) {
          char* name = getString(s);
          t->font = findPatternNamed<FONTPATT>(s, name, &FONTPATT_class);
          streamRelease(s, name);
          // The fallback belongs to the font record: a text record without one leaves the font as
          // it was. If "DEFAULT" is missing too, the font stays null.
          if (t->font == nullptr)
            t->font = findPatternNamed<FONTPATT>(s, "DEFAULT", &FONTPATT_class);
        }
      },
      Subrecords::kAtLeastOne);
}

int text2Read(IOstream* s, RTC* instance) {
  int r = callParentRead(s, instance, &TEXT2_class);
  if (r != 0) return r;
  TEXT2* t = static_cast<TEXT2*>(instance);
  forEachSubrecord(
      s, t,
      [&](uint32_t tag) {
        if (tag != kTagTextRecord) return false;
        readTextRecord(s, t);
        return true;
      },
      Subrecords::kAtLeastOne);
  return 0;
}

}  // namespace

void readPolylineList(IOstream* s, PolylineNode** list) {
  // Every polyline holds at least its point count, every point twelve bytes.
  const uint32_t n = getCount(s, 1);
  for (uint32_t i = 0; i < n; ++i) {
    // The polyline is linked before its points are read, so a failure midway leaves it in the
    // caller's list with the points read so far. Pushing in front also reverses the stored order:
    // C, B, A in the stream becomes A, B, C.
    if (pushPolyline(list, nullptr) != 0) failStream(s, kStreamOutOfMemory);
    const uint32_t m = getCount(s, 12);
    // Taken after the push, when *list is the new polyline.
    PointNode** tail = &(*list)->points;
    for (uint32_t k = 0; k < m; ++k) appendPoint(s, tail);
  }
}

void writePolylineList(IOstream* s, const PolylineNode* list) {
  // The count comes first and the list links only forward, so the nodes are gathered before
  // anything is written. A null list writes just a count of 0.
  std::vector<const PolylineNode*> polylines;
  for (const PolylineNode* p = list; p != nullptr; p = p->next) polylines.push_back(p);
  putVarUInt(s, static_cast<uint32_t>(polylines.size()));
  // Last first: the reader puts each polyline in front.
  for (auto it = polylines.rbegin(); it != polylines.rend(); ++it) {
    const PointNode* first = (*it)->points;
    // The reader takes exactly this many points, so the count must agree with the loop below,
    // which writes a ring once around and an open list up to its null.
    putVarUInt(s, static_cast<uint32_t>(countPoints(first)));
    for (const PointNode* p = first; p != nullptr; p = p->next) {
      writePoint(s, p->x, p->y, p->z);
      if (p->next == first) break;
    }
  }
}

// These are plain assignments, so calling it again before each load or save changes nothing.
void installCurveRecordFormats() {
  WIRE_class.write = wireWrite;
  WIRE_class.read = wireRead;
  XPLINE_class.write = xplineWrite;
  XPLINE_class.read = xplineRead;
  ELARC_class.write = elarcWrite;
  ELARC_class.read = elarcRead;
  HATCH_class.write = hatchWrite;
  HATCH_class.read = hatchRead;
  TEXT2_class.write = text2Write;
  TEXT2_class.read = text2Read;
  recordFormatHooks.readWireSubrecord = readWireSubrecord;
}
