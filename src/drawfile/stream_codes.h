// Result codes of the record streams, the LZW coder and the drawing loader. The numbers are
// fixed by the file format's readers and are what the document and `scenora --info` report.
#pragma once
#include <cstdint>

enum StreamCode : int32_t {
  kStreamOk = 0,
  // An I/O failure whose library error number is 0 still unwinds with a nonzero code.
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

enum LoadCode : int32_t {
  kLoadOk = 0,
  kLoadOutOfMemory = 8,
  // The version-112 body does not start with the model record (tag 1024).
  kLoadNotModelRecord = 11,
  // Bad header, a saved view outside the MODEL, a record content check, records nested too
  // deeply, or a body form this program cannot read.
  kLoadBadData = 13,
};
