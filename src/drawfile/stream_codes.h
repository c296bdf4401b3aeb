// Result codes of the record streams, the LZW coder and the drawing loader, with their tables
// (runtime/result_table.h). The numbers are fixed by the file format's readers and are what
// the document and `scenora --info` report.
#pragma once
#include <cstdint>

#include "runtime/input_file.h"
#include "runtime/result_table.h"

enum StreamCode : int32_t {
  kStreamOk = 0,
  // A read that got fewer bytes than asked while the system reported no error: the file ends
  // before its records do. (Any failure whose library error number is 0 unwinds with it.)
  kStreamIoUnknown = 1,
  kStreamOutOfMemory = 8,
  // The LZW coder delivered or accepted fewer bytes than asked.
  kStreamShortTransfer = -1,
  // An invalid seek on a compressed stream (backwards, bad origin, or while writing).
  kStreamBadSeek = 155,
  // A record was read past its end, or a count or length read from a record cannot fit in the
  // bytes that remain of it.
  kStreamRecordOverrun = 222,
  // A named object's record did not begin with its class-name record (tag 127).
  kStreamNoClassName = -10,
  // A class-name record named a class that no registered class has (or one that may not
  // appear where it was found).
  kStreamUnknownClass = -11,
};

// A stream also passes on the I/O library's error number of a failed open, read or write, the
// refusal of a path that is not a regular file (runtime/input_file.h), and the runtime's codes
// of the read methods it runs.
inline constexpr ResultEntry kStreamResultEntries[] = {
    SCENORA_RESULT_ENTRY(kStreamOk, "success"),
    SCENORA_RESULT_ENTRY(kStreamIoUnknown, "the file ends early"),
    SCENORA_RESULT_ENTRY(kStreamOutOfMemory, "out of memory"),
    SCENORA_RESULT_ENTRY(kStreamShortTransfer, "compressed data ends early"),
    SCENORA_RESULT_ENTRY(kStreamBadSeek, "invalid seek in a compressed stream"),
    SCENORA_RESULT_ENTRY(kStreamRecordOverrun, "record runs past its end"),
    SCENORA_RESULT_ENTRY(kStreamNoClassName, "object record without its class name"),
    SCENORA_RESULT_ENTRY(kStreamUnknownClass, "record of an unknown class"),
    SCENORA_RESULT_ENTRY(kNotRegularFile, "not a regular file"),
};
inline constexpr ResultTable kStreamResults{"record stream", kStreamResultEntries, &kModelResults,
                                            true};

enum LoadCode : int32_t {
  kLoadOk = 0,
  kLoadOutOfMemory = 8,
  // The version-112 body does not start with the model record (tag 1024).
  kLoadNotModelRecord = 11,
  // A layer or container of a body below version 112 with more than one hatch section.
  kLoadExtraHatchSections = kLoadNotModelRecord,
  // Bad header, a saved view outside the MODEL, a record content check, records nested too
  // deeply, or a body form this program cannot read.
  kLoadBadData = 13,
};

// What loadDrawing returns: the loader's own codes, then the streams' and the runtime's.
inline constexpr ResultEntry kLoadResultEntries[] = {
    SCENORA_RESULT_ENTRY(kLoadOk, "success"),
    SCENORA_RESULT_ENTRY(kLoadOutOfMemory, "out of memory"),
    SCENORA_RESULT_ENTRY(
        kLoadNotModelRecord,
        "drawing does not start with its model record, or has more than one hatch section"),
    SCENORA_RESULT_ENTRY(kLoadBadData, "bad data"),
};
inline constexpr ResultTable kLoadResults{"drawing loader", kLoadResultEntries, &kStreamResults};
