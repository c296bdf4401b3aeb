// Compressed record streams (class IOrecLzw): the bytes of the record layer go through the LZW
// coder (lzw_coder.h), so readers above see the same byte sequence as in a plain file. Positions
// (tell, record frames) count uncompressed bytes from the switch on.
//
// Reading: a second thread decodes the body ahead of the reader into a bounded ring of blocks
// (kLzwBlocks of kLzwBlock bytes), so that decoding overlaps the parsing of the records and a
// compressed drawing loads in about the time of a plain one. The thread only decodes and reads
// the file; it allocates nothing and throws nothing, and it is stopped and joined before the
// stream lets go of its coder or file. Without a thread to be had, the reader decodes itself.
//
// Reading seeks only forwards (by decoding and discarding); writing cannot seek at all, so
// record lengths cannot be back-patched on a compressed stream: writers write a plain body and
// compress it whole (drawfile/drawing_writer.h). Failures: -1 when the coder delivers fewer
// bytes than asked (also while a seek skips forwards), 155 for an invalid seek (backwards, an
// unknown origin, while writing), the library's error number when the file fails.
#pragma once
#include "drawfile/lzw_coder.h"
#include "drawfile/record_stream.h"

struct LzwDecoding;

struct IOrecLzw : IOrec {
  LzwCoder* coder;    // one of the shared coders (not owned) or a coder of its own
  uint32_t position;  // uncompressed bytes delivered or accepted so far
  // Reading: the decoding thread and its ring of decoded blocks (lzw_stream.cpp). Owned.
  LzwDecoding* decoding;
};

// Most bytes one input byte of a compressed stream can decode to (a code of at least 9 bits
// stands for a string of at most 4096 bytes), rounded up.
constexpr uint64_t kLzwMaxExpansion = 4096;

// The ring of decoded blocks: at most kLzwBlocks x kLzwBlock bytes are decoded ahead.
constexpr uint32_t kLzwBlock = 65536;
constexpr uint32_t kLzwBlocks = 16;

extern ClassRecord IOrecLzw_class;

// Replaces *stream by an IOrecLzw that takes over its file, fields and open records, and
// destroys the old stream. An IOrecLzw is used as it is. On failure (8 when no coder can be
// made) the old stream stays in place and the failure is thrown on it.
void switchToLzw(IOrec** stream);
