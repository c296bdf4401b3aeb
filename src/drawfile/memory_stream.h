// Record streams over bytes in memory, for tests, fuzz targets and tools: write records into a
// byte vector, read records from one. The bytes read are the caller's and untrusted.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "drawfile/record_stream.h"

using ByteVector = std::vector<uint8_t>;

// Runs write(stream) on a new writing stream (backed by memory) and returns
// every byte written. When a failure unwinds from write, its code goes to *code (if given) and
// the bytes written so far are returned; *code is 0 on success.
ByteVector writeRecordBytes(const std::function<void(IOstream*)>& write, int32_t* code = nullptr);

// Fixture writers for hand-made records (tests build damaged or unusual drawings with them):
// rec tag { body() }, and the class-name record rec 127 { str name } (putStringRecord of
// record_stream.h writes rec tag { str text }).
void putRecord(IOstream* stream, uint32_t tag, const std::function<void()>& body);
void putClassNameRecord(IOstream* stream, const char* className);

// A reading IOrecStd over a private copy of the bytes. The stream is null only when out of
// memory (no stream, or none that opens over the bytes). The reader deletes its stream unless
// release() took it (e.g. after switchToLzw replaced it, assign the new one to `stream` first).
class MemoryReader {
 public:
  explicit MemoryReader(ByteVector bytes);
  MemoryReader(const uint8_t* data, std::size_t size);
  ~MemoryReader();
  MemoryReader(const MemoryReader&) = delete;
  MemoryReader& operator=(const MemoryReader&) = delete;
  IOrec* release();

  IOrec* stream = nullptr;

 private:
  ByteVector bytes_;
};

// Compresses bytes as one LZW code stream (the body of a compressed drawing) and back. The
// decoder stops at the end code, at the end of the input or at damaged data.
ByteVector lzwPack(const ByteVector& plain);
ByteVector lzwUnpack(const uint8_t* data, std::size_t size, std::size_t limit = SIZE_MAX);
