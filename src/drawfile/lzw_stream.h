// Compressed record streams (class IOrecLzw): the bytes of the record layer go through the LZW
// coder (lzw_coder.h), so readers above see the same byte sequence as in a plain file. Positions
// (tell, record frames) count uncompressed bytes from the switch on.
//
// Reading seeks only forwards (by decoding and discarding); writing cannot seek at all, so
// record lengths cannot be back-patched on a compressed stream: writers write a plain body and
// compress it whole (drawfile/drawing_writer.h). Failures: -1 when the coder delivers fewer
// bytes than asked, 155 for an invalid seek, the library's error number when the file fails.
#pragma once
#include "drawfile/lzw_coder.h"
#include "drawfile/record_stream.h"

struct IOrecLzw : IOrec {
  LzwCoder* coder;    // one of the shared coders (not owned) or a coder of its own
  uint32_t position;  // uncompressed bytes delivered or accepted so far
  // Reading: decoded bytes not yet delivered, so that the many small reads of the record layer
  // are served from memory and the coder decodes in long runs. Owned.
  uint8_t* ahead;
  uint32_t aheadAt;
  uint32_t aheadEnd;
};

// Most bytes one input byte of a compressed stream can decode to (a code of at least 9 bits
// stands for a string of at most 4096 bytes), rounded up.
constexpr uint64_t kLzwMaxExpansion = 4096;

// Bytes decoded ahead of the reader at most.
constexpr uint32_t kLzwReadAhead = 16384;

extern ClassRecord IOrecLzw_class;

// Replaces *stream by an IOrecLzw that takes over its file, fields and open records, and
// destroys the old stream. An IOrecLzw is used as it is. On failure (8 when no coder can be
// made) the old stream stays in place and the failure is thrown on it.
void switchToLzw(IOrec** stream);
