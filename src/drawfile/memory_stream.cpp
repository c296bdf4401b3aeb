/*
 * Lets record code run on bytes in memory instead of files. Writers fill an open_memstream buffer
 * that writeRecordBytes copies into a vector, while MemoryReader keeps its own copy of the input
 * and opens a reading stream over it. The LZW pair joins the coder to memory through two callbacks
 * that share a Cursor: one hands out input, the other appends output.
 */
#include "drawfile/memory_stream.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drawfile/lzw_coder.h"

ByteVector writeRecordBytes(const std::function<void(IOstream*)>& write, int32_t* code) {
  ByteVector out;
  IOrecStd* s = newStdStream();
  if (s == nullptr) {
    if (code != nullptr) *code = kStreamOutOfMemory;
    return out;
  }
  // A stream in memory: seeking back to patch record lengths costs no system call.
  char* buffer = nullptr;
  std::size_t size = 0;
  int32_t r = runTrapped([&] {
    s->mode = kStreamWriting;
    errno = 0;
    s->file = open_memstream(&buffer, &size);
    if (s->file == nullptr) failStream(s, errno != 0 ? errno : kStreamIoUnknown);
    write(s);
  });
  // fflush makes open_memstream bring buffer and size up to date. This runs after a failed write
  // too, so the bytes written up to the failure are returned.
  if (s->file != nullptr && std::fflush(s->file) == 0 && buffer != nullptr) {
    out.assign(buffer, buffer + size);
  }
  deleteObject(s);  // closes the stream
  // The buffer may be freed only after the stream is closed, as closing still uses it. If the
  // stream never opened it is null and free does nothing.
  std::free(buffer);
  if (code != nullptr) *code = r;
  return out;
}

void putRecord(IOstream* s, uint32_t tag, const std::function<void()>& body) {
  RecordFrame frame;
  beginRecord(s, &frame, tag);
  body();
  endRecord(s);
}

void putClassNameRecord(IOstream* s, const char* className) {
  putStringRecord(s, kClassNameTag, className);
}

MemoryReader::MemoryReader(ByteVector bytes) : bytes_(std::move(bytes)) {
  IOrecStd* s = newStdStream();
  if (s == nullptr) return;
  // A stream that could not be opened over the bytes is no stream: null, as without memory.
  if (runTrapped([&] { openRecMemory(s, bytes_.data(), bytes_.size()); }) != 0) {
    deleteObject(s);
    return;
  }
  stream = s;
}

MemoryReader::MemoryReader(const uint8_t* data, std::size_t size)
    : MemoryReader(ByteVector(data, data + size)) {}

MemoryReader::~MemoryReader() { deleteObject(stream); }

IOrec* MemoryReader::release() {
  IOrec* s = stream;
  stream = nullptr;
  return s;
}

namespace {
struct Cursor {
  const uint8_t* data;
  std::size_t size;
  std::size_t at;
  ByteVector* out;
};

std::size_t readCursor(void* buffer, std::size_t size, std::size_t count, void* context) {
  Cursor* c = static_cast<Cursor*>(context);
  std::size_t n = size * count;
  // With size 10 and at 8, a request for 4 bytes yields 2; at the end it yields 0. Since at never
  // passes size, the subtraction cannot wrap.
  if (n > c->size - c->at) n = c->size - c->at;
  std::memcpy(buffer, c->data + c->at, n);
  c->at += n;
  return n;
}

std::size_t appendCursor(void* buffer, std::size_t size, std::size_t count, void* context) {
  Cursor* c = static_cast<Cursor*>(context);
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  c->out->insert(c->out->end(), p, p + size * count);
  return size * count;
}
}  // namespace

ByteVector lzwPack(const ByteVector& plain) {
  ByteVector out;
  Cursor cursor{nullptr, 0, 0, &out};
  LzwCoder* coder = lzwCreate(appendCursor, &cursor, 9, 12, kLzwEncode, false, false);
  if (coder == nullptr) return out;
  if (!plain.empty()) lzwWrite(coder, plain.size(), plain.data());
  lzwFree(coder);  // finishes the stream first
  return out;
}

ByteVector lzwUnpack(const uint8_t* data, std::size_t size, std::size_t limit) {
  ByteVector out;
  Cursor cursor{data, size, 0, nullptr};
  LzwCoder* coder = lzwCreate(readCursor, &cursor, 9, 12, kLzwDecode, false, false);
  if (coder == nullptr) return out;
  uint8_t piece[4096];
  while (out.size() < limit) {
    // A limit of 5000 asks for 4096 bytes, then 904, so the output never exceeds the limit.
    std::size_t want = limit - out.size() < sizeof piece ? limit - out.size() : sizeof piece;
    std::size_t n = lzwRead(coder, piece, want);
    out.insert(out.end(), piece, piece + n);
    if (n < want) break;
  }
  lzwFree(coder);
  return out;
}
