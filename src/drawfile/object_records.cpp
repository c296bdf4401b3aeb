/*
 * Stores and loads the fields that object records share, in one of two layouts picked by
 * recordTypeCode. Without a type code, each base level has a wrapper record that dbobjRead and
 * objectRead parse on the spot. For typed records those two take nothing from the stream: the
 * sub-records go through readCommonRecord afterwards, which finds the field by tag, so their order
 * is free. Wire, surface and motion track data is reached through recordFormatHooks, and a null
 * hook is passed over.
 */
#include "drawfile/object_records.h"

#include <cmath>

#include "drawfile/record_formats.h"
#include "model/entity.h"
#include "model/tree.h"
#include "model/wire.h"
#include "runtime/memory.h"

namespace {
bool isTyped(const RTC* record) { return recordTypeCode(record) != kNoTypeCode; }

char** stringField(DBOBJ* r, int index) {
  return index == 0 ? &r->name : index == 1 ? &r->second : &r->third;
}

// Classes whose common record is 1029 (curves) or 1024 (texts and hatches).
bool usesWireCommon(const RTC* r) {
  // The exact class is compared, so a class derived from one of these does not count and gets the
  // common record 1030.
  return r->cls == &WIRE_class || r->cls == &XPLINE_class || r->cls == &ELARC_class;
}
bool usesTextCommon(const RTC* r) { return r->cls == &TEXT2_class || r->cls == &HATCH_class; }

void readIdWidthColour(IOstream* s, DBOBJ* record) {
  // All three numbers are read before the type is tested, so the stream ends at the same place for
  // records without width and colour, whose values are dropped.
  record->identifier = getVarUInt(s);
  uint32_t width = getVarUInt(s);
  uint32_t colour = getVarUInt(s);
  if (isA(record, &object_class)) {
    object* e = static_cast<object*>(record);
    e->lineWidth = static_cast<float>(decodeLineWidth(width));
    e->colour = colour;
  }
}
}  // namespace

// Example: 0.25 x 16384 = 4096, which decodeLineWidth turns back into 0.25. Values are clamped
// before the cast because converting a double outside the int32_t range is undefined.
uint32_t encodeLineWidth(double width) {
  double scaled = std::floor(width * 16384.0 + 0.5);
  if (!(scaled >= -2147483648.0)) scaled = -2147483648.0;  // also NaN
  if (scaled > 2147483647.0) scaled = 2147483647.0;
  return static_cast<uint32_t>(static_cast<int32_t>(scaled));
}

double decodeLineWidth(uint32_t stored) { return static_cast<int32_t>(stored) * (1.0 / 16384.0); }

void readRecordString(IOstream* s, DBOBJ* record, int index) {
  // The new text is read first; if that fails, the record still owns its old string.
  char* text = getString(s);
  char** field = stringField(record, index);
  rtFree(*field);
  *field = text;
}

int dbobjWrite(IOstream* s, RTC* instance) {
  DBOBJ* r = static_cast<DBOBJ*>(instance);
  uint32_t nameTag = nameTagOf(r);
  // The identifier is left out here for typed records, since writeCommonRecord stores it.
  if (isTyped(r)) {
    putStringRecord(s, nameTag, r->name);
    putStringRecord(s, kTagSecond, r->second);
    putStringRecord(s, kTagThird, r->third);
    return 0;
  }
  RecordFrame wrapper;
  beginRecord(s, &wrapper, 0);
  putVarUInt(s, r->identifier);
  putStringRecord(s, nameTag, r->name);
  putStringRecord(s, kTagSecond, r->second);
  putStringRecord(s, kTagThird, r->third);
  endRecord(s);
  return 0;
}

int dbobjRead(IOstream* s, RTC* instance) {
  DBOBJ* r = static_cast<DBOBJ*>(instance);
  // A typed record gets its missing strings before any sub-record is read; readRecordString
  // replaces them later as their tags turn up.
  if (isTyped(r)) return fillMissingStrings(r) == 0 ? 0 : kStreamOutOfMemory;
  uint32_t nameTag = nameTagOf(r);
  RecordFrame wrapper;
  openRecord(s, &wrapper);
  r->identifier = getVarUInt(s);
  // index lives outside the loop, so a sub-record with any other tag goes to the string chosen
  // last, or to the name at first.
  int index = 0;
  forEachSubrecord(s, [&](uint32_t tag) {
    if (tag == nameTag) index = 0;
    if (tag == kTagSecond) index = 1;
    if (tag == kTagThird) index = 2;
    if (r->cls->slot(kSlotSetString).setString == dbobjSetString) {
      // What dbobjSetString would do, without copying the string once more.
      readRecordString(s, r, index);
    } else {
      // A class with its own setter must receive the text through it. The text is released before
      // the result is tested, because failStream does not return.
      char* text = getString(s);
      int failed = callSetString(r, index, text);
      streamRelease(s, text);
      if (failed != 0) failStream(s, kStreamOutOfMemory);
    }
  });
  closeRecord(s);
  // The strings the file does not hold become empty ones (see setRecordBeingRead).
  if (fillMissingStrings(r) != 0) failStream(s, kStreamOutOfMemory);
  return 0;
}

int objectWrite(IOstream* s, RTC* instance) {
  int r = callParentWrite(s, instance, &object_class);
  if (r != 0) return r;
  object* e = static_cast<object*>(instance);
  // Typed records put their tracks straight among their sub-records; width and colour go out in
  // the common record.
  if (isTyped(e)) {
    if (recordFormatHooks.writeMotionTracks != nullptr) recordFormatHooks.writeMotionTracks(s, e);
    return 0;
  }
  RecordFrame wrapper;
  beginRecord(s, &wrapper, 0);
  // The wrapper keeps the width as a plain float, without the scaling of encodeLineWidth.
  putF32(s, e->lineWidth);
  putVarUInt(s, e->colour);
  if (recordFormatHooks.writeMotionTracks != nullptr) recordFormatHooks.writeMotionTracks(s, e);
  endRecord(s);
  return 0;
}

int objectRead(IOstream* s, RTC* instance) {
  int r = callParentRead(s, instance, &object_class);
  if (r != 0) return r;
  object* e = static_cast<object*>(instance);
  if (isTyped(e)) return 0;
  RecordFrame wrapper;
  openRecord(s, &wrapper);
  e->lineWidth = getF32(s);
  e->colour = getVarUInt(s);
  // Motion tracks in this wrapper are not loaded.
  forEachSubrecord(s, [](uint32_t) {});
  closeRecord(s);
  return 0;
}

void writeCommonRecord(IOstream* s, DBOBJ* record, double curveStep, const double* textVector) {
  float width = 0;
  uint32_t colour = 0;
  if (isA(record, &object_class)) {
    width = static_cast<object*>(record)->lineWidth;
    colour = static_cast<object*>(record)->colour;
  }
  RecordFrame f;
  // The vector goes before the identifier because readCommonRecord takes it first and then falls
  // through to the numbers all three records share.
  if (usesTextCommon(record)) {
    beginRecord(s, &f, kTagModel);
    double zero[3] = {0, 0, 0};
    putF64Array(s, textVector != nullptr ? textVector : zero, 3);
  } else {
    beginRecord(s, &f, usesWireCommon(record) ? kTagWireCommon : kTagCommon);
  }
  putVarUInt(s, record->identifier);
  putVarUInt(s, encodeLineWidth(width));
  putVarUInt(s, colour);
  // Records 1029 and 1024 end with the curve step and 1030 does not; the test relies on
  // beginRecord having put the tag into the frame.
  if (f.tag != kTagCommon) putF64(s, curveStep);
  endRecord(s);
}

void readCommonRecord(IOstream* s, DBOBJ* record, uint32_t tag) {
  bool entity = isA(record, &object_class);
  bool wire = isA(record, &WIRE_class);
  // The name tag depends on the record, so it is tested ahead of the switch and wins if it equals
  // one of the cases.
  if (tag == nameTagOf(record)) {
    readRecordString(s, record, 0);
    return;
  }
  switch (tag) {
    case kTagModel: {
      // The reference vector of a TEXT2 (three zeros for a HATCH).
      double vector[3];
      getF64Array(s, vector, 3);
      if (isA(record, &TEXT2_class)) {
        static_cast<TEXT2*>(record)->reference = {vector[0], vector[1], vector[2]};
      }
      [[fallthrough]];
    }
    case kTagWireCommon:
    case kTagCommon:
      readIdWidthColour(s, record);
      // When the record is no WIRE the step stays unread, and closing the sub-record skips it.
      if (tag != kTagCommon && wire) static_cast<WIRE*>(record)->curveStep = getF64(s);
      return;
    case kTagWireData:
    case kTagLinePattern:
      if (wire && recordFormatHooks.readWireSubrecord != nullptr) {
        recordFormatHooks.readWireSubrecord(s, static_cast<object*>(record), tag);
      }
      return;
    case kTagSurface:
      if (entity && recordFormatHooks.readSurfaceSubrecord != nullptr) {
        recordFormatHooks.readSurfaceSubrecord(s, static_cast<object*>(record));
      }
      return;
    case kTagMotionTrack:
      if (entity && recordFormatHooks.readMotionTrack != nullptr) {
        recordFormatHooks.readMotionTrack(s, static_cast<object*>(record));
      }
      return;
    case kTagSecond:
      readRecordString(s, record, 1);
      return;
    case kTagThird:
      readRecordString(s, record, 2);
      return;
    default:
      return;
  }
}

int typedRecordRead(IOstream* s, RTC* instance) {
  // The base parts of a typed record hold nothing outside the sub-records; reading them keeps
  // the chain for classes that add base levels of their own later.
  int r = isA(instance, &object_class) ? objectRead(s, instance) : dbobjRead(s, instance);
  if (r != 0) return r;
  // A handler that claims no tag sends every sub-record to readCommonRecord.
  forEachSubrecord(s, static_cast<DBOBJ*>(instance), [](uint32_t) { return false; });
  return 0;
}

int typedRecordWrite(IOstream* s, RTC* instance) {
  int r = isA(instance, &object_class) ? objectWrite(s, instance) : dbobjWrite(s, instance);
  if (r != 0) return r;
  writeCommonRecord(s, static_cast<DBOBJ*>(instance));
  return 0;
}
