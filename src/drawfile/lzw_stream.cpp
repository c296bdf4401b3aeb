#include "drawfile/lzw_stream.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include "runtime/memory.h"

namespace {
ClassRecord* iorecLzwAncestors[4] = {};

std::size_t fileTransfer(void* buffer, std::size_t size, std::size_t count, void* context) {
  IOrecLzw* s = static_cast<IOrecLzw*>(context);
  if (s == nullptr || s->file == nullptr) return 0;
  std::size_t n = size * count;
  if (s->mode == kStreamReading) return fread_unlocked(buffer, 1, n, s->file);
  errno = 0;
  std::size_t written = fwrite_unlocked(buffer, 1, n, s->file);
  if (written != n) failStream(s, errno != 0 ? errno : kStreamIoUnknown);
  return written;
}

LzwShared& sharedFor(int mode) {
  return mode == kStreamWriting ? lzwSharedEncoder() : lzwSharedDecoder();
}

int lzwStreamConstruct(RTC* instance) {
  IOrecLzw* s = static_cast<IOrecLzw*>(instance);
  s->coder = nullptr;
  s->position = 0;
  s->ahead = nullptr;
  s->aheadAt = s->aheadEnd = 0;
  return 0;
}

void lzwStreamDestroy(RTC* instance) {
  IOrecLzw* s = static_cast<IOrecLzw*>(instance);
  rtFree(s->ahead);
  s->ahead = nullptr;
  if (s->coder == nullptr) return;
  LzwShared& shared = sharedFor(s->mode);
  // Finishing a writing coder writes its last bits; a file failure then is kept in the stream.
  try {
    if (s->coder == shared.coder) {
      lzwFinish(s->coder);
    } else {
      lzwFree(s->coder);
    }
  } catch (const StreamFailure& failure) {
    s->error = failure.code;
  }
  if (s->coder == shared.coder) {
    lzwAttach(s->coder, nullptr, nullptr);
    shared.inUse = false;
  }
  s->coder = nullptr;
}

// Delivers up to count decoded bytes (fewer only at the end of the data), through the
// read-ahead buffer; adds them to the position.
uint32_t takeDecoded(IOrecLzw* s, uint8_t* out, uint32_t count) {
  uint32_t done = 0;
  while (done < count) {
    if (s->aheadAt < s->aheadEnd) {
      uint32_t n = s->aheadEnd - s->aheadAt;
      if (n > count - done) n = count - done;
      std::memcpy(out + done, s->ahead + s->aheadAt, n);
      s->aheadAt += n;
      done += n;
      continue;
    }
    if (count - done >= kLzwReadAhead || s->ahead == nullptr) {
      // Large requests go straight to the caller.
      uint32_t n = static_cast<uint32_t>(lzwRead(s->coder, out + done, count - done));
      done += n;
      break;
    }
    s->aheadAt = 0;
    s->aheadEnd = static_cast<uint32_t>(lzwRead(s->coder, s->ahead, kLzwReadAhead));
    if (s->aheadEnd == 0) break;
  }
  s->position += done;
  return done;
}

void lzwReadBytes(IOstream* stream, void* buffer, uint32_t count) {
  IOrecLzw* s = static_cast<IOrecLzw*>(stream);
  if (count == 0) return;
  if (takeDecoded(s, static_cast<uint8_t*>(buffer), count) != count)
    failStream(s, kStreamShortTransfer);
}

void lzwWriteBytes(IOstream* stream, const void* buffer, uint32_t count) {
  IOrecLzw* s = static_cast<IOrecLzw*>(stream);
  if (count == 0) return;
  if (lzwWrite(s->coder, count, buffer) == nullptr) failStream(s, kStreamShortTransfer);
  s->position += count;
}

void lzwSeek(IOstream* stream, int32_t offset, int origin) {
  IOrecLzw* s = static_cast<IOrecLzw*>(stream);
  if (s->mode != kStreamReading || (origin != 0 && origin != 1)) failStream(s, kStreamBadSeek);
  uint64_t target =
      origin == 0 ? static_cast<uint32_t>(offset) : static_cast<int64_t>(s->position) + offset;
  if (origin == 1 && offset < 0) failStream(s, kStreamBadSeek);
  if (target < s->position) failStream(s, kStreamBadSeek);
  uint8_t scrap[256];
  while (s->position < target) {
    uint64_t left = target - s->position;
    uint32_t piece =
        left < sizeof scrap ? static_cast<uint32_t>(left) : static_cast<uint32_t>(sizeof scrap);
    if (takeDecoded(s, scrap, piece) != piece) break;
  }
  if (s->position != target) failStream(s, kStreamBadSeek);
}

uint32_t lzwTell(IOstream* stream) { return static_cast<IOrecLzw*>(stream)->position; }

void* lzwAllocate(IOstream* stream, uint32_t size) {
  if (size == 0) return nullptr;
  void* p = rtAlloc(size);
  if (p == nullptr) failStream(stream, kStreamOutOfMemory);
  return p;
}

void lzwRelease(IOstream*, void* pointer) { rtFree(pointer); }
}  // namespace

ClassRecord IOrecLzw_class = {
    -3,
    sizeof(IOrecLzw),
    "IOrecLzw",
    &IOrec_class,
    iorecLzwAncestors,
    lzwStreamConstruct,
    lzwStreamDestroy,
    nullptr,
    nullptr,
    nullptr,
    {ReadBytesFn(lzwReadBytes), WriteBytesFn(lzwWriteBytes), SeekFn(lzwSeek), TellFn(lzwTell),
     AllocateFn(lzwAllocate), ReleaseFn(lzwRelease)}};

void switchToLzw(IOrec** slot) {
  IOrec* old = *slot;
  if (isA(old, &IOrecLzw_class)) return;
  IOrecLzw* s = static_cast<IOrecLzw*>(streamAllocate(old, sizeof(IOrecLzw)));
  if (constructObject(s, &IOrecLzw_class) != 0) {
    destroyChain(s);
    streamRelease(old, s);
    failStream(old, kStreamOutOfMemory);
  }
  copyFields(s, old);
  // Decoded positions start again at 0. Every code takes at least 9 bits and decodes to at most
  // 4096 bytes, so the rest of the input can decode to at most 4096 bytes per byte left.
  s->endLimit = std::numeric_limits<uint32_t>::max();
  if (old->endLimit != std::numeric_limits<uint32_t>::max() && old->endLimit >= old->filePosition) {
    uint64_t bound = static_cast<uint64_t>(old->endLimit - old->filePosition) * kLzwMaxExpansion;
    if (bound < s->endLimit) s->endLimit = static_cast<uint32_t>(bound);
  }
  int mode = s->mode;
  LzwShared& shared = sharedFor(mode);
  if (shared.coder != nullptr && !shared.inUse) {
    shared.inUse = true;
    s->coder = shared.coder;
    lzwAttach(s->coder, fileTransfer, s);
  } else {
    s->coder = lzwCreate(fileTransfer, s, 9, 12, mode == kStreamWriting ? kLzwEncode : kLzwDecode,
                         false, false);
  }
  if (s->coder != nullptr && mode == kStreamReading) {
    s->ahead = static_cast<uint8_t*>(rtAlloc(kLzwReadAhead));
    if (s->ahead == nullptr) {
      lzwStreamDestroy(s);
      s->coder = nullptr;
    }
  }
  if (s->coder == nullptr) {
    s->file = nullptr;
    destroyChain(s);
    streamRelease(old, s);
    failStream(old, kStreamOutOfMemory);
  }
  old->file = nullptr;
  deleteObject(old);
  *slot = s;
}
