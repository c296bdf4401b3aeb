// The parts every object record shares: the DBOBJ part (identifier and three strings) and the
// object part (motion tracks, line width, colour) in their typed and untyped forms, the common
// record (1030, 1029 or 1024) and the common dispatcher for the sub-records of typed objects.
//
// Typed classes (recordTypeCode >= 0) store their strings as sub-records rec N {str},
// rec 1032 {str}, rec 1034 {str} and their identifier, width and colour in the common record,
// written by the class's own part. Untyped classes store a wrapper rec 0 for each base part.
//
// Read methods unwind with the stream codes (222 when a record is shorter than its fields, 8
// when a string cannot be stored); the record being read is untrusted.
#pragma once
#include <cstdint>

#include "drawfile/record_stream.h"

struct DBOBJ;
struct object;

// Slot 7 and 8 methods of DBOBJ and object.
[[nodiscard]] int dbobjWrite(IOstream* stream, RTC* instance);
[[nodiscard]] int dbobjRead(IOstream* stream, RTC* instance);
[[nodiscard]] int objectWrite(IOstream* stream, RTC* instance);
[[nodiscard]] int objectRead(IOstream* stream, RTC* instance);

// Line widths are stored as the nearest integer of width x 16384 (half up), as a signed varint.
uint32_t encodeLineWidth(double width);
double decodeLineWidth(uint32_t stored);

// Writes the record's common record: 1029 for WIRE, XPLINE and ELARC, 1024 for TEXT2 and HATCH
// (vector and curve step as given), 1030 for every other class.
void writeCommonRecord(IOstream* stream, DBOBJ* record, double curveStep = 0.0,
                       const double* textVector = nullptr);

// The common dispatcher: handles one open sub-record of a typed record by its tag (name tag,
// 1024, 1029, 1030, 1032, 1034, and through the hooks 1025, 1026, 1027, 1031); other tags do
// nothing. The rest of the sub-record is left for closeRecord to skip.
void readCommonRecord(IOstream* stream, DBOBJ* record, uint32_t tag);

// The sub-record loop of a typed record (forEachSubrecord of record_stream.h) with the common
// fallback: handle(tag) returns true for the tags of the record's own format; every other
// sub-record goes to readCommonRecord.
//   forEachSubrecord(stream, camera, [&](uint32_t tag) {
//     if (tag != kTagCameraRecord) return false;
//     readCameraRecord(stream, camera);
//     return true;
//   }, Subrecords::kAtLeastOne);
template <class Handle>
void forEachSubrecord(IOstream* stream, DBOBJ* record, Handle&& handle,
                      Subrecords rule = Subrecords::kAny) {
  forEachSubrecord(
      stream,
      [&](uint32_t tag) {
        if (!handle(tag)) readCommonRecord(stream, record, tag);
      },
      rule);
}

// Read and write methods of typed classes that have no format of their own: the base parts,
// then every sub-record through the common dispatcher; the write side writes the base parts and
// the common record.
[[nodiscard]] int typedRecordRead(IOstream* stream, RTC* instance);
[[nodiscard]] int typedRecordWrite(IOstream* stream, RTC* instance);

// Replaces the record's string `index` (0 name, 1 second, 2 third) by an owned string read from
// the stream.
void readRecordString(IOstream* stream, DBOBJ* record, int index);
