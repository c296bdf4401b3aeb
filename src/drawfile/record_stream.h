// Record streams: the framed binary streams that carry a drawing to and from a file.
//
// Classes of the object runtime: IOstream (byte stream with record framing and the error trap),
// IOrec (bound to a stdio file), IOrecStd (bytes go to the file as they are) and IOrecLzw
// (bytes go through the LZW coder, see lzw_stream.h). Every value is written and read through
// the primitives below; groups of values are wrapped in records: tag (varint), payload length
// (u32), payload. Records nest to any depth.
//
// Failure: every primitive and framing call reports failure by throwing StreamFailure carrying
// the code (stream_codes.h), after storing the code in the stream's `error` field. There are no
// error returns along the way. The owner of a region catches where it owns memory, releases,
// and rethrows the same failure; only the loader and the readers that skip unknown classes end
// a failure (runTrapped). Nothing else throws across module boundaries.
//
// Input is untrusted: every record length is checked against what remains of the enclosing
// record when the record is opened, and every count or length read from a record (strings,
// arrays, see getCount) is checked against what remains of the current record before anything
// is allocated; both fail with 222. A record or count that fits its record but runs past the
// end of the input is a short read instead (the input ends early: 1 plain, -1 compressed, as
// a read at the end of the input gives). Records nest at most kMaxRecordDepth deep (13 beyond).
//
// Ownership: a stream owns its file and closes it when destroyed (deleteObject). Memory from
// streamAllocate belongs to the caller and goes back through streamRelease (it is rtAlloc'd, so
// objects built in it may be deleted with deleteObject).
#pragma once
#include <cstdint>
#include <cstdio>

#include "drawfile/stream_codes.h"
#include "runtime/class_record.h"

struct MODEL;

// A record being read or written; lives on the caller's stack while the record is open.
struct RecordFrame {
  uint32_t start;   // position of the first payload byte
  uint32_t end;     // start + length
  uint32_t length;  // payload bytes
  uint32_t tag;
  RecordFrame* enclosing;
};

struct IOstream : RTC {
  RecordFrame* current;  // innermost open record, or null
  int32_t error;         // 0 while no failure is pending; else the code of the last failure
  int32_t depth;         // number of open records
  // The end of the input: its size when reading a file or memory, a bound of what the rest of
  // a compressed input can decode to, UINT32_MAX when unknown. Counts are checked against it
  // as well as against the open record, so a hostile length of the outermost record cannot
  // make a reader allocate more than the input can hold.
  uint32_t endLimit;
};

enum StreamMode : int32_t { kStreamReading = 0, kStreamWriting = 1 };

struct IOrec : IOstream {
  FILE* file;         // owned, or null
  int32_t version;    // drawing format version; -1 until the loader sets it
  int32_t mode;       // StreamMode
  MODEL* target;      // the model being read into; readers find patterns through it
  void* description;  // description buffer: never used by this program (null)
  int32_t descriptionOnly;
  uint32_t filePosition;         // IOrecStd: the file's position, kept so that tell needs no call
  struct ModelLinkIndex* links;  // while the MODEL record is read: its name index; not owned
};

struct IOrecStd : IOrec {};

extern ClassRecord IOstream_class;
extern ClassRecord IOrec_class;
extern ClassRecord IOrecStd_class;

// The exception a stream failure unwinds with. The code is never 0.
struct StreamFailure {
  int32_t code;
};

constexpr int32_t kMaxRecordDepth = 512;

// Stores the code in the stream (1 instead of 0) and throws StreamFailure.
[[noreturn]] void failStream(IOstream* stream, int32_t code);

// Runs body() as a trap region: a StreamFailure thrown inside is caught and its code returned
// (failStream has already left it in the failing stream's `error`); 0 when the body completes.
// Regions nest. The region names no stream, so a body may replace its stream (switchToLzw).
template <class Body>
[[nodiscard]] int32_t runTrapped(Body&& body) {
  try {
    body();
  } catch (const StreamFailure& failure) {
    return failure.code;
  }
  return 0;
}

// Calls through the stream slots (10 to 15).
void streamReadBytes(IOstream* stream, void* buffer, uint32_t count);
void streamWriteBytes(IOstream* stream, const void* buffer, uint32_t count);
void streamSeek(IOstream* stream, int32_t offset, int origin);  // origin 0 start, 1 current
uint32_t streamTell(IOstream* stream);
void* streamAllocate(IOstream* stream, uint32_t size);  // null for 0; fails with 8
void streamRelease(IOstream* stream, void* pointer);

// Creating and opening. newStdStream returns null when out of memory. The open calls fail the
// stream (throw) with the library's error number; the mode is StreamMode. openRecMemory reads
// `size` bytes that the caller keeps alive while the stream is open (fuzzing, tests).
IOrecStd* newStdStream();
void openRecFile(IOrec* stream, const char* path, int32_t mode);
void openRecMemory(IOrec* stream, const void* data, std::size_t size);
// Opens an anonymous temporary file for writing and reading back (writers of tests and tools).
void openRecTemporary(IOrec* stream);

// Primitives (little-endian; varints 7 bits per byte, least significant group first).
void putU32(IOstream* stream, uint32_t value);
uint32_t getU32(IOstream* stream);
void putVarUInt(IOstream* stream, uint32_t value);
uint32_t getVarUInt(IOstream* stream);
void putF64(IOstream* stream, double value);
double getF64(IOstream* stream);
void putF32(IOstream* stream, double value);  // rounded to single
float getF32(IOstream* stream);
void putU32Array(IOstream* stream, const void* words, uint32_t count);
void getU32Array(IOstream* stream, void* words, uint32_t count);
void putF64Array(IOstream* stream, const double* values, uint32_t count);
void getF64Array(IOstream* stream, double* values, uint32_t count);
void putBytes(IOstream* stream, const void* bytes, uint32_t count);
void getBytes(IOstream* stream, void* bytes, uint32_t count);
// putString of null writes the empty string. getString returns an owned NUL-terminated copy
// (free with streamRelease); its length is checked against the current record first.
void putString(IOstream* stream, const char* text);
char* getString(IOstream* stream);

// Bytes that remain in the innermost open record and in the input (0 past either end). An open
// record lies within the input (openRecord), so inside one this is what remains of the record.
uint32_t bytesLeftInRecord(IOstream* stream);
// True while the stream is before the end of the innermost open record.
bool moreInRecord(IOstream* stream);
// Fails with 222 unless `bytes` bytes remain in the innermost open record, and as a short read
// unless they remain in the input (outside any record, only the input bounds them).
void requireBytes(IOstream* stream, uint64_t bytes);
// Reads a varint count of elements of `elementBytes` bytes each and checks that many elements
// as requireBytes does. Use before allocating an array.
uint32_t getCount(IOstream* stream, uint32_t elementBytes);
// The code of a read past the end of the stream's input: -1 for a compressed stream, which its
// decoder gives, and 1 (the I/O library sets no error number at the end of a file) otherwise.
[[nodiscard]] int32_t shortReadCode(IOstream* stream);
[[noreturn]] void failShortRead(IOstream* stream);
// Fails as a short read when the innermost open record runs past the end of the input.
void requireEnd(IOstream* stream);

// Record framing. openRecord fails with 222 for a record longer than what remains of its
// parent, and as a short read for one inside another that runs past the end of the input (the
// outermost record's reader checks its end against the input, with requireEnd, once its tag
// is known).
void beginRecord(IOstream* stream, RecordFrame* frame, uint32_t tag);  // writing
void endRecord(IOstream* stream);                                      // writing
void openRecord(IOstream* stream, RecordFrame* frame);                 // reading
void closeRecord(IOstream* stream);                                    // reading
// Writes rec tag { str text } (null writes the empty string).
void putStringRecord(IOstream* stream, uint32_t tag, const char* text);

// Sub-record loops: a reader walks the sub-records of its open record through forEachSubrecord
// instead of pairing openRecord and closeRecord itself.
//   forEachSubrecord(stream, [&](uint32_t tag) {
//     if (tag == kTagViewportValues) getF64Array(stream, v->v, 6);
//   });
// handle(tag) runs with the sub-record open and reads what it needs of it: what it leaves is
// skipped, reading past the sub-record's end fails with 222, and a sub-record whose length
// does not fit in its parent fails with 222 before handle runs. With kAtLeastOne, a record
// without any sub-record fails with 222 (typed records always hold at least their class name
// or common record). A stored record's loop that hands unknown tags to the common-record
// reader is the overload in object_records.h.
enum class Subrecords { kAny, kAtLeastOne };

template <class Handle>
void forEachSubrecord(IOstream* stream, Handle&& handle, Subrecords rule = Subrecords::kAny) {
  if (rule == Subrecords::kAtLeastOne && !moreInRecord(stream)) {
    failStream(stream, kStreamRecordOverrun);
  }
  while (moreInRecord(stream)) {
    RecordFrame sub;
    openRecord(stream, &sub);
    handle(sub.tag);
    closeRecord(stream);
  }
}

// Tag of the class-name record that begins a named object's record.
constexpr uint32_t kClassNameTag = 127;

// Object records. writeObject writes rec tag { rec 127 { class name }, body }. The write
// method's nonzero result fails the stream with that code.
void writeObject(IOstream* stream, RTC* instance, uint32_t tag);
// Reads a named object: the caller has opened its record. Fails with -10 when the next record
// is not a class-name record, with -11 when the class is unknown or `accept` (if given) refuses
// it, with 8 when construction fails; a failure after construction destroys the object first.
// Returns the new object (owned by the caller).
using AcceptClassFn = bool (*)(const ClassRecord* cls);
RTC* readNamedObject(IOstream* stream, AcceptClassFn accept = nullptr);
// Constructs an object of `cls` and reads its body (readObjectBody) from the rest of the open
// record: 8 when construction fails; a failure after construction destroys the object first.
// Returns the new object (owned by the caller).
RTC* readObjectOfClass(IOstream* stream, ClassRecord* cls);
// Calls the write (read) method of the parent level of `cls` in the instance's own ancestor
// table, if it has one; 0 otherwise. Every write and read method begins with this call.
[[nodiscard]] int callParentWrite(IOstream* stream, RTC* instance, const ClassRecord* cls);
[[nodiscard]] int callParentRead(IOstream* stream, RTC* instance, const ClassRecord* cls);
// writeObjectBody / readObjectBody (runtime/class_record.h) call the nearest write or read.
