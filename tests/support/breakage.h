// Damaged input made from a valid one, every way a reader must survive: each variant is given
// to the reader in its own allocation that ends exactly where the bytes end, with an
// inaccessible page right after it, so that reading even one byte too far faults (in every
// build, not only under AddressSanitizer) instead of landing in the rest of a larger buffer.
//
//   breakEveryWay(validBytes, drawingLengthFields(validBytes), [](const uint8_t* data,
//                                                                  std::size_t size) {
//     RecordPtr<MODEL> model = makeRecord<MODEL>(&MODEL_class);
//     return loadDrawingFromMemory(data, size, model.get());
//   });
//
// The variants: every proper prefix (the reader must fail on each: a valid input of a framed
// format ends where its outermost frame says), the whole input with one byte appended, and
// each length field set to 0, to its maximum and to its parent's size + 1 (any result; the
// reader must only return). Untrusted-input readers of every format use it; each format gives
// the positions of its length fields.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "drawfile/record_stream.h"

// Bytes in an allocation of their own that ends at an inaccessible page.
class ExactBytes {
 public:
  ExactBytes(const uint8_t* data, std::size_t size);
  explicit ExactBytes(const std::vector<uint8_t>& bytes) : ExactBytes(bytes.data(), bytes.size()) {}
  ~ExactBytes();
  ExactBytes(const ExactBytes&) = delete;
  ExactBytes& operator=(const ExactBytes&) = delete;
  const uint8_t* data() const { return data_; }
  uint8_t* data() { return data_; }
  std::size_t size() const { return size_; }

 private:
  void* mapping_ = nullptr;
  std::size_t mappingSize_ = 0;
  uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// A little-endian length field: where it is, how wide, and the size of what encloses it (the
// parent record's payload, or the whole input for a top-level record).
struct LengthField {
  std::size_t offset;
  int width;  // bytes: 1, 2 or 4
  uint64_t parentSize;
};

// The reader under test: returns its result code (0 for success).
using InputReaderFn = std::function<int32_t(const uint8_t* data, std::size_t size)>;

struct BreakageSummary {
  std::size_t variants = 0;  // inputs tried
  std::size_t accepted = 0;  // of those past the prefixes, read with result 0
};

// Tries every variant (see above) under SCOPED_TRACE; a prefix that reads as success fails the
// test, except the longest `acceptedPrefixTail` ones (a compressed body may hold every record
// before its last few bytes). Returns how many variants there were and how many the reader
// accepted.
BreakageSummary breakEveryWay(const std::vector<uint8_t>& validBytes,
                              const std::vector<LengthField>& lengthFields,
                              const InputReaderFn& read, std::size_t acceptedPrefixTail = 0);

// Runs body(stream) on a reading record stream over the caller's bytes themselves (a
// MemoryReader reads a copy, which would hide a read past their end) inside a trap; returns
// the failure's code, 0 when the body completes. 8 when the stream cannot be made.
int32_t readRecordsFrom(const uint8_t* data, std::size_t size,
                        const std::function<void(IOrec* stream)>& body);

// The length fields of records (varint tag, u32 length, payload) from `begin` on: every record
// of the top-level sequence, and recursively those of each payload that is itself a sequence
// of records exactly filling it. A payload that holds values before its sub-records is not
// entered; the fields it hides are not listed.
std::vector<LengthField> recordLengthFields(const std::vector<uint8_t>& bytes, std::size_t begin);
// The same for a plain version-112 drawing file (after its 12-byte header).
std::vector<LengthField> drawingLengthFields(const std::vector<uint8_t>& file);
