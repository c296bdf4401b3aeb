// Where an image reader takes its bytes from: an open file or bytes held in memory. Both are
// untrusted; the source knows its total size, so readers can check every size and count they
// read against what remains before they allocate.
//
// Ownership: a source does not own its file or its bytes; they must outlive it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct ImageSource {
  std::FILE* file = nullptr;       // file source, or null
  const uint8_t* bytes = nullptr;  // memory source
  uint64_t size = 0;               // total bytes of the source
  uint64_t position = 0;           // next byte to read, counted from the source's start
  long base = 0;                   // file source: the file offset of the source's start
  int error = 0;                   // the error number of a failed file operation, else 0
};

ImageSource memorySource(const uint8_t* bytes, std::size_t size);
// A source over an open file from its current position to its end. 0, or the error number
// when the file cannot be measured.
[[nodiscard]] int fileSource(std::FILE* file, ImageSource* source);
// Opens a regular file for binary reading with an 8192-byte stream buffer; 0, or the error
// number, or kNotRegularFile (runtime/input_file.h) for a FIFO, a device or a socket, which
// is refused at once instead of blocking.
[[nodiscard]] int openImageFile(const char* path, std::FILE** file);

// Copies up to n bytes from the current position and advances; returns the count copied.
std::size_t sourceRead(ImageSource* source, void* buffer, std::size_t n);
// All n bytes or false (the position then stands at the end of the data).
bool sourceReadAll(ImageSource* source, void* buffer, std::size_t n);
// Moves to `position` (clamped to the size); false when the file cannot seek.
bool sourceSeek(ImageSource* source, uint64_t position);
inline uint64_t sourceRemaining(const ImageSource* source) {
  return source->position < source->size ? source->size - source->position : 0;
}
// n bytes at the current position, advancing past them: straight from memory, or read into
// scratch (which must hold n bytes) from a file. Null when fewer than n bytes remain.
const uint8_t* sourceSpan(ImageSource* source, std::size_t n, uint8_t* scratch);

// Little-endian fields; false when the data ends first.
bool readU8(ImageSource* source, uint8_t* value);
bool readU16(ImageSource* source, uint16_t* value);
bool readU32(ImageSource* source, uint32_t* value);

inline uint16_t getU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t getU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
