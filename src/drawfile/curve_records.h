// Record formats of curves, hatches and texts (WIRE, XPLINE, ELARC, HATCH, TEXT2): their own
// parts, the polyline lists they share, and the common sub-records 1025 (polyline list) and
// 1026 (line pattern by name) that the common dispatcher hands to this family.
//
//   WIRE, untyped:  rec 0 { f32 curve step, [rec 1026 { str line pattern }], [rec 1025 { list }] }
//   typed classes:  [rec 1026], [rec 1025], then the common record 1029 (XPLINE, ELARC) or 1024
//                   (HATCH, TEXT2: reference vector first), then the class's own part:
//   XPLINE          rec kind { pt, pt, ... }            (kind 0, 1 or 2; points = length / 12)
//   ELARC           rec 9 { pt A, pt B, pt C, f64 D1, f64 D2, vu arc flags }
//   HATCH           rec 8 { f64 H1, f64 H2, [rec 0 { str hatch pattern }], [rec 1..4 { list }] }
//   TEXT2           rec 5 { pt insert, f64 T1..T6, vu text flags, rec 0 { str text },
//                           rec 1 { str font, empty for none } }
//   polyline list:  vu n, then per polyline vu m and m pt; read back each polyline goes in front,
//                   so the writer stores them last first and a list reads back in its order.
//
// Pattern names are looked up among the patterns of the stream's target model (a text whose
// font is not found takes "DEFAULT"). Input is untrusted: counts are checked against the bytes
// left before anything is built, and failures unwind as StreamFailure (222 for a record shorter
// than its fields or a hatch or text record with nothing after its fixed fields, 8 for memory);
// what was read belongs to the record being read.
#pragma once
#include <cstdint>

#include "drawfile/record_stream.h"

struct PolylineNode;

enum CurveTag : uint32_t {
  kTagWirePart = 0,  // the untyped WIRE's own record
  kTagTextRecord = 5,
  kTagHatchRecord = 8,
  kTagArcRecord = 9,
  kTagHatchPatternName = 0,  // inside rec 8; rec 1 to 4 hold L1 to L4
  kTagTextString = 0,        // inside rec 5
  kTagTextFont = 1,
};

// Reads a polyline list into *list (in front of what it holds) / writes one.
void readPolylineList(IOstream* stream, PolylineNode** list);
void writePolylineList(IOstream* stream, const PolylineNode* list);

// Stores the read and write methods of the five classes and the curve sub-record hook. Called by
// installRecordFormats.
void installCurveRecordFormats();
