/*
 * Feeds a reader damaged variants of a valid input and counts what it accepts. Each variant is
 * copied into its own mapping that ends at an inaccessible page, so a read past the end faults at
 * once. The positions of the length fields to damage come from a recursive walk over the records.
 */
#include "support/breakage.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

// Rounds the size up to whole pages and adds a guard page. With 4096-byte pages, 5000 bytes take
// 8192 plus 4096, and the data starts at offset 3192 so that its last byte touches the guard. For
// size 0 the data pointer is the guard page itself.
ExactBytes::ExactBytes(const uint8_t* data, std::size_t size) : size_(size) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t dataPages = (size + page - 1) / page * page;
  mappingSize_ = dataPages + page;
  mapping_ =
      mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping_ == MAP_FAILED) std::abort();
  uint8_t* base = static_cast<uint8_t*>(mapping_);
  if (mprotect(base + dataPages, page, PROT_NONE) != 0) std::abort();
  data_ = base + dataPages - size;
  // An empty input may come with a null pointer, which memcpy must not be given.
  if (size > 0) std::memcpy(data_, data, size);
}

ExactBytes::~ExactBytes() { munmap(mapping_, mappingSize_); }

namespace {

// Writes the low byte first. The field must lie within the bytes, as no bound is checked here.
void storeLength(std::vector<uint8_t>& bytes, const LengthField& field, uint64_t value) {
  for (int i = 0; i < field.width; ++i)
    bytes[field.offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

int32_t readExactly(const InputReaderFn& read, const uint8_t* data, std::size_t size) {
  ExactBytes exact(data, size);
  return read(exact.data(), exact.size());
}

// Parses [begin, end) as a sequence of records; on success appends their length fields and
// those of every payload that parses the same way.
bool parseRecords(const std::vector<uint8_t>& bytes, std::size_t begin, std::size_t end,
                  std::vector<LengthField>* out) {
  struct Child {
    std::size_t begin, end;
  };
  // Collected locally, so that a range that turns out not to be records adds nothing to the
  // result.
  std::vector<LengthField> fields;
  std::vector<Child> children;
  std::size_t at = begin;
  while (at < end) {
    // A tag has at most four continuation bytes and one final byte.
    int varintBytes = 0;
    while (at < end && (bytes[at] & 0x80) != 0 && varintBytes < 4) ++at, ++varintBytes;
    if (at >= end || (bytes[at] & 0x80) != 0) return false;
    ++at;
    if (end - at < 4) return false;
    uint32_t length = 0;
    std::memcpy(&length, &bytes[at], 4);
    const std::size_t payload = at + 4;
    // Compared by subtraction, since adding a huge length to the position could overflow.
    if (length > end - payload) return false;
    fields.push_back({at, 4, end - begin});
    children.push_back({payload, payload + length});
    // For 05 02 00 00 00 AA BB the length field is at 1, the payload at 5 and the next record
    // would start at 7.
    at = payload + length;
  }
  out->insert(out->end(), fields.begin(), fields.end());
  // The result is ignored on purpose: a payload that is not a sequence of records is plain data,
  // not an error.
  for (const Child& c : children) parseRecords(bytes, c.begin, c.end, out);
  return true;
}

}  // namespace

BreakageSummary breakEveryWay(const std::vector<uint8_t>& validBytes,
                              const std::vector<LengthField>& lengthFields,
                              const InputReaderFn& read, std::size_t acceptedPrefixTail) {
  BreakageSummary summary;
  for (std::size_t size = 0; size < validBytes.size(); ++size) {
    ++summary.variants;
    const int32_t code = readExactly(read, validBytes.data(), size);
    // With 10 bytes and a tail of 3, sizes 0 to 6 must fail, while 7 to 9 may give any result.
    if (size + acceptedPrefixTail < validBytes.size()) {
      EXPECT_NE(code, 0) << "the first " << size << " of " << validBytes.size()
                         << " bytes read as a whole input";
    }
  }
  std::vector<uint8_t> longer = validBytes;
  longer.push_back(0x5a);
  {
    SCOPED_TRACE("one byte appended");
    ++summary.variants;
    if (readExactly(read, longer.data(), longer.size()) == 0) ++summary.accepted;
  }
  for (const LengthField& field : lengthFields) {
    // Shifting a 64-bit value by 64 is undefined, so a width of 8 is handled apart; a width of 2
    // gives 65535.
    const uint64_t maximum = field.width >= 8 ? UINT64_MAX : (uint64_t{1} << (8 * field.width)) - 1;
    for (uint64_t value : {uint64_t{0}, maximum, std::min(field.parentSize + 1, maximum)}) {
      SCOPED_TRACE("length at " + std::to_string(field.offset) + " set to " +
                   std::to_string(value));
      // A new copy each time, so that one field at a time is damaged.
      std::vector<uint8_t> changed = validBytes;
      storeLength(changed, field, value);
      ++summary.variants;
      if (readExactly(read, changed.data(), changed.size()) == 0) ++summary.accepted;
    }
  }
  return summary;
}

int32_t readRecordsFrom(const uint8_t* data, std::size_t size,
                        const std::function<void(IOrec* stream)>& body) {
  IOrecStd* stream = newStdStream();
  if (stream == nullptr) return kStreamOutOfMemory;
  const int32_t code = runTrapped([&] {
    openRecMemory(stream, data, size);
    body(stream);
  });
  // Stands outside the trap, so the stream is released after a trapped failure too.
  deleteObject(stream);
  return code;
}

std::vector<LengthField> recordLengthFields(const std::vector<uint8_t>& bytes, std::size_t begin) {
  std::vector<LengthField> fields;
  // A start past the end, or bytes that do not parse as records, gives an empty list.
  if (begin <= bytes.size()) parseRecords(bytes, begin, bytes.size(), &fields);
  return fields;
}

std::vector<LengthField> drawingLengthFields(const std::vector<uint8_t>& file) {
  return recordLengthFields(file, 12);
}
