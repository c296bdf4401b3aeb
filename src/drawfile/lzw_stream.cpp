#include "drawfile/lzw_stream.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "runtime/memory.h"

// The decoding side of a reading stream. Blocks are filled in order by the decoder (the thread,
// or the reader itself without one) and read in order by the reader: block number k lives in
// slot k % kLzwBlocks; `produced` blocks are filled, `consumed` of them are read through. The
// counters and the end flag change under the mutex; a block's bytes and length are written
// before it counts as produced and read only after, so the mutex orders them too.
struct LzwDecoding {
  LzwCoder* coder = nullptr;
  std::mutex mutex;
  std::condition_variable changed;
  std::thread worker;
  uint64_t produced = 0;
  uint64_t consumed = 0;
  bool ended = false;  // a block came out short: the data ends with it
  bool stop = false;
  uint32_t at = 0;  // reader's offset in block `consumed`
  // The reader's own: the length of block `consumed` once it has seen the block produced, 0
  // before. Bytes below it are read without the mutex: the decoder writes that slot again only
  // after the reader has counted the block consumed.
  uint32_t ready = 0;
  uint32_t length[kLzwBlocks] = {};
  uint8_t blocks[kLzwBlocks][kLzwBlock];
};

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
  s->decoding = nullptr;
  return 0;
}

// Decodes the next block (the caller knows its slot is free).
void decodeBlock(LzwDecoding* d, uint32_t slot) {
  const uint32_t n = static_cast<uint32_t>(lzwRead(d->coder, d->blocks[slot], kLzwBlock));
  std::lock_guard<std::mutex> lock(d->mutex);
  d->length[slot] = n;
  ++d->produced;
  if (n < kLzwBlock) d->ended = true;
  d->changed.notify_all();
}

void decodeAhead(LzwDecoding* d) {
  for (;;) {
    uint32_t slot;
    {
      std::unique_lock<std::mutex> lock(d->mutex);
      d->changed.wait(lock, [d] { return d->stop || d->produced - d->consumed < kLzwBlocks; });
      if (d->stop || d->ended) return;
      slot = static_cast<uint32_t>(d->produced % kLzwBlocks);
    }
    decodeBlock(d, slot);
  }
}

// Starts decoding ahead of the reader in `memory` (rtAlloc'd, sizeof(LzwDecoding)).
LzwDecoding* startDecoding(void* memory, LzwCoder* coder) {
  LzwDecoding* d = new (memory) LzwDecoding;
  d->coder = coder;
  try {
    d->worker = std::thread(decodeAhead, d);
  } catch (const std::system_error&) {
    // No thread: takeDecoded decodes each block when it needs it.
  }
  return d;
}

void stopDecoding(IOrecLzw* s) {
  LzwDecoding* d = s->decoding;
  if (d == nullptr) return;
  if (d->worker.joinable()) {
    {
      std::lock_guard<std::mutex> lock(d->mutex);
      d->stop = true;
    }
    d->changed.notify_all();
    d->worker.join();
  }
  d->~LzwDecoding();
  rtFree(d);
  s->decoding = nullptr;
}

void lzwStreamDestroy(RTC* instance) {
  IOrecLzw* s = static_cast<IOrecLzw*>(instance);
  stopDecoding(s);  // before the coder and the file are let go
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

// Delivers up to count decoded bytes (fewer only at the end of the data) from the ring of
// decoded blocks; adds them to the position.
uint32_t takeDecoded(IOrecLzw* s, uint8_t* out, uint32_t count) {
  LzwDecoding* d = s->decoding;
  uint32_t done = 0;
  while (done < count) {
    const uint32_t slot = static_cast<uint32_t>(d->consumed % kLzwBlocks);
    if (d->at == d->ready) {
      // The rest of a block seen produced needs no lock; a new block waits for the decoder.
      std::unique_lock<std::mutex> lock(d->mutex);
      if (d->produced == d->consumed && !d->ended && !d->worker.joinable()) {
        lock.unlock();
        decodeBlock(d, static_cast<uint32_t>(d->produced % kLzwBlocks));
        lock.lock();
      }
      d->changed.wait(lock, [d] { return d->produced > d->consumed || d->ended; });
      if (d->produced == d->consumed) break;  // ended, and every block read
      d->ready = d->length[slot];
    }
    uint32_t n = d->ready - d->at;
    if (n > count - done) n = count - done;
    std::memcpy(out + done, d->blocks[slot] + d->at, n);
    d->at += n;
    done += n;
    if (d->at == d->ready) {
      std::lock_guard<std::mutex> lock(d->mutex);
      ++d->consumed;
      d->at = 0;
      d->ready = 0;
      d->changed.notify_all();
    }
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
    // The data ends before the target: the input ended early, as for a read.
    if (takeDecoded(s, scrap, piece) != piece) failStream(s, kStreamShortTransfer);
  }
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

void switchToLzw(IOrec** stream) {
  IOrec* old = *stream;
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
    // Not zeroed: the constructor sets every field but the blocks, which are written before read.
    void* memory = rtAllocUninit(sizeof(LzwDecoding));
    if (memory == nullptr) {
      lzwStreamDestroy(s);
      s->coder = nullptr;
    } else {
      s->decoding = startDecoding(memory, s->coder);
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
  *stream = s;
}
