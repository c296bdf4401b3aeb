// The record formats of the version-112 drawing: which classes have a type code, the hooks
// through which the formats of other record families plug into the shared readers, and the
// installation of every class's write and read methods (slots 7 and 8).
//
// How a record family adds its format (meshes, cameras, lights, patterns, curves, ...):
//  1. In its own source (e.g. drawfile/mesh_records.cpp) write `int mesh3Write(IOstream*, RTC*)`
//     and `int mesh3Read(IOstream*, RTC*)`. A write method begins with
//     callParentWrite(stream, instance, &MESH3_class), then writes its own sub-records and the
//     common record (writeCommonRecord). A read method begins with callParentRead(...), then
//     walks the remaining sub-records with forEachSubrecord(stream, record, handle)
//     (object_records.h): handle(tag) reads the tags of its own format and returns true, every
//     other tag goes to readCommonRecord, and the loop pairs openRecord with closeRecord and
//     checks every length against its parent.
//  2. Give it an install function (`void installMeshRecordFormats()`) that stores the methods in
//     the class records and fills the hooks below that the family provides, and add one call to
//     it in installRecordFormats() (record_formats.cpp), after the base formats.
// A typed class without methods of its own reads its common sub-records (name, strings,
// identifier, width, colour) through a generic reader and skips the rest.
#pragma once
#include <cstdint>

#include "drawfile/record_stream.h"

struct DBOBJ;
struct object;
struct PATT;
struct MODEL;

// Type codes: the tag a child is written with (-1: no code, the child is written with tag 126).
enum TypeCode : int32_t {
  kNoTypeCode = -1,
  kCodeText = 5,
  kCodeMesh = 6,
  kCodeHatch = 8,
  kCodeArc = 9,
  kCodePattern = 10,
  kCodeViewport = 11,
  kCodeLight = 12,
  kCodeCamera = 13,
  kCodeContainer = 16,
  kCodeLayer = 17,
  kCodeModel = 18,
};

// Record tags of the drawing format shared by several readers.
enum RecordTag : uint32_t {
  kTagName = 119,           // name of most classes (and of the MODEL and plain containers)
  kTagVersionMarker = 125,  // from here on the stream's version is 113
  kTagNamedChild = 126,
  kTagModel = 1024,  // the model record; the name of LAYERs and patterns; text/hatch common
  kTagWireData = 1025,
  kTagLinePattern = 1026,
  kTagSurface = 1027,
  kTagWireCommon = 1029,
  kTagCommon = 1030,
  kTagMotionTrack = 1031,
  kTagSecond = 1032,
  kTagDescription = 1033,
  kTagThird = 1034,
};

// The type code of a record's class (exact class: MATRPMMF has none though MATRPATT has one).
int32_t recordTypeCode(const RTC* record);
// The tag under which a typed record stores its name: 1024 for LAYER and patterns, else 119.
uint32_t nameTagOf(const RTC* record);

// Hooks filled by the record families that own the formats; null means "not available here":
// the reader then skips the record (or sub-record) and the writer writes nothing for it.
struct RecordFormatHooks {
  // Tag 10 in a container: the pattern record is open; returns the new pattern (owned by the
  // caller) or null to skip the record. Failures unwind.
  DBOBJ* (*readPatternRecord)(IOstream* stream);
  // Tag 12 in a container: the light record is open; returns a new LIGHT or SPOTLITE.
  DBOBJ* (*readLightRecord)(IOstream* stream);
  // Writes one pattern of the MODEL's table as a child record of the model record.
  void (*writePatternRecord)(IOstream* stream, PATT* pattern);
  // Common sub-records owned by other families, called by readCommonRecord with the
  // sub-record open: 1025 and 1026 (curves), 1027 (surface records), 1031 (a motion track).
  void (*readWireSubrecord)(IOstream* stream, object* entity, uint32_t tag);
  void (*readSurfaceSubrecord)(IOstream* stream, object* entity);
  void (*readMotionTrack)(IOstream* stream, object* entity);
  // Writes the entity's motion tracks as records 1031 (object part of every entity).
  void (*writeMotionTracks)(IOstream* stream, object* entity);
  // After a version-112 load: resolves track and object links over the model and returns the
  // largest track length (the model's animation length).
  int32_t (*resolveTracks)(MODEL* model);
  // Reads the sequential body of versions below 112 into the stream's target model.
  void (*readLegacyBody)(IOstream* stream, MODEL* model);
};
extern RecordFormatHooks recordFormatHooks;

// Installs every class's write and read methods and the hooks. Idempotent; called at start-up
// after the record classes are registered (and by tests and tools that read or write drawings).
void installRecordFormats();

// The drawing format version of a stream (IOrec's field) and its target model.
int32_t streamVersion(IOstream* stream);
void setStreamVersion(IOstream* stream, int32_t version);
MODEL* streamTarget(IOstream* stream);
