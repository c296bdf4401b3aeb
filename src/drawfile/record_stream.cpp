#include "drawfile/record_stream.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>

#include "drawfile/lzw_stream.h"
#include "runtime/input_file.h"
#include "runtime/memory.h"
#include "runtime/stored_record.h"

namespace {
// Each table has room for one entry per level, from RTC down to the class itself: RTC, IOstream,
// IOrec and IOrecStd make four for the last.
ClassRecord* iostreamAncestors[2] = {};
ClassRecord* iorecAncestors[3] = {};
ClassRecord* iorecStdAncestors[4] = {};

int iostreamConstruct(RTC* instance) {
  IOstream* s = static_cast<IOstream*>(instance);
  s->current = nullptr;
  s->error = 0;
  s->depth = 0;
  // The maximum stands for an unknown end; the open functions lower it when the input's size is
  // known.
  s->endLimit = std::numeric_limits<uint32_t>::max();
  return 0;
}

int iorecConstruct(RTC* instance) {
  IOrec* s = static_cast<IOrec*>(instance);
  s->file = nullptr;
  s->version = -1;
  s->mode = kStreamReading;
  s->description = nullptr;
  s->descriptionOnly = 0;
  return 0;
}

void iorecDestroy(RTC* instance) {
  IOrec* s = static_cast<IOrec*>(instance);
  if (s->file != nullptr) std::fclose(s->file);
  s->file = nullptr;
}

// Callers clear errno before the library call, so a value found here belongs to that call. A short
// read at a plain end of file leaves it 0 and is reported as kStreamIoUnknown.
[[noreturn]] void failIo(IOstream* stream) {
  failStream(stream, errno != 0 ? errno : kStreamIoUnknown);
}

void stdReadBytes(IOstream* stream, void* buffer, uint32_t count) {
  if (count == 0) return;
  IOrec* s = static_cast<IOrec*>(stream);
  if (s->file == nullptr) failStream(stream, EBADF);
  errno = 0;
  std::size_t n = fread_unlocked(buffer, 1, count, s->file);
  // The position advances by the bytes really moved, also on a short read, so stdTell still agrees
  // with the file when the failure is thrown.
  s->filePosition += static_cast<uint32_t>(n);
  if (n != count) failIo(stream);
}

void stdWriteBytes(IOstream* stream, const void* buffer, uint32_t count) {
  if (count == 0) return;
  IOrec* s = static_cast<IOrec*>(stream);
  if (s->file == nullptr) failStream(stream, EBADF);
  errno = 0;
  std::size_t n = fwrite_unlocked(buffer, 1, count, s->file);
  s->filePosition += static_cast<uint32_t>(n);
  if (n != count) failIo(stream);
}

// An origin other than 0 counts from filePosition. With offset -4, origin 1 at position 100 gives
// 96, while origin 0 reads the same bits as position 4294967292; this lets endRecord and
// closeRecord pass positions above 2 GiB through the signed parameter.
void stdSeek(IOstream* stream, int32_t offset, int origin) {
  IOrec* s = static_cast<IOrec*>(stream);
  if (s->file == nullptr) failStream(stream, EBADF);
  errno = 0;
  // Offsets are positions of a 32-bit stream: from the start they are unsigned.
  long target = origin == 0 ? static_cast<long>(static_cast<uint32_t>(offset))
                            : static_cast<long>(s->filePosition) + offset;
  if (target < 0 || std::fseek(s->file, target, SEEK_SET) != 0) failIo(stream);
  s->filePosition = static_cast<uint32_t>(target);
}

uint32_t stdTell(IOstream* stream) { return static_cast<IOrec*>(stream)->filePosition; }

void* heapAllocate(IOstream* stream, uint32_t size) {
  if (size == 0) return nullptr;
  void* p = rtAlloc(size);
  if (p == nullptr) failStream(stream, kStreamOutOfMemory);
  return p;
}

void heapRelease(IOstream*, void* pointer) { rtFree(pointer); }

void giveBuffer(IOrec* stream) {
  // setvbuf is only valid before the first transfer on a file, so the open functions call this
  // right after opening.
  if (stream->file != nullptr) std::setvbuf(stream->file, nullptr, _IOFBF, 8192);
}

uint32_t clampedSize(uint64_t size) {
  return size < std::numeric_limits<uint32_t>::max() ? static_cast<uint32_t>(size)
                                                     : std::numeric_limits<uint32_t>::max();
}

// A regular file read from the start ends at its size; pipes and devices stay unbounded.
void limitToFileSize(IOrec* stream) {
  struct stat info;
  if (stream->mode == kStreamReading && fstat(fileno(stream->file), &info) == 0 &&
      S_ISREG(info.st_mode)) {
    stream->endLimit = clampedSize(static_cast<uint64_t>(info.st_size));
  }
}
}  // namespace

ClassRecord IOstream_class = {-1,
                              sizeof(IOstream),
                              "IOstream",
                              &RTC_class,
                              iostreamAncestors,
                              iostreamConstruct,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              {}};
ClassRecord IOrec_class = {-2,
                           sizeof(IOrec),
                           "IOrec",
                           &IOstream_class,
                           iorecAncestors,
                           iorecConstruct,
                           iorecDestroy,
                           nullptr,
                           nullptr,
                           nullptr,
                           {}};
// The six entries fill the stream slots in the order read, write, seek, tell, allocate, release.
// IOstream and IOrec leave theirs empty, so a stream that moves bytes needs a class that supplies
// them.
ClassRecord IOrecStd_class = {
    -3,
    sizeof(IOrecStd),
    "IOrecStd",
    &IOrec_class,
    iorecStdAncestors,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    {ReadBytesFn(stdReadBytes), WriteBytesFn(stdWriteBytes), SeekFn(stdSeek), TellFn(stdTell),
     AllocateFn(heapAllocate), ReleaseFn(heapRelease)}};

// Zero is replaced because runTrapped returns 0 for success. The open frames are not popped here:
// code that traps a failure and goes on using the stream must first put current and depth back, as
// the frames lived on stack levels that are now gone.
void failStream(IOstream* stream, int32_t code) {
  if (code == 0) code = kStreamIoUnknown;
  stream->error = code;
  throw StreamFailure{code};
}

void streamReadBytes(IOstream* s, void* buffer, uint32_t count) {
  s->cls->slot(kSlotReadBytes).readBytes(s, buffer, count);
}
void streamWriteBytes(IOstream* s, const void* buffer, uint32_t count) {
  s->cls->slot(kSlotWriteBytes).writeBytes(s, buffer, count);
}
void streamSeek(IOstream* s, int32_t offset, int origin) {
  s->cls->slot(kSlotSeek).seek(s, offset, origin);
}
uint32_t streamTell(IOstream* s) { return s->cls->slot(kSlotTell).tell(s); }
void* streamAllocate(IOstream* s, uint32_t size) {
  return s->cls->slot(kSlotAllocate).allocate(s, size);
}
void streamRelease(IOstream* s, void* pointer) { s->cls->slot(kSlotRelease).release(s, pointer); }

IOrecStd* newStdStream() { return newObjectAs<IOrecStd>(&IOrecStd_class); }

void openRecFile(IOrec* stream, const char* path, int32_t mode) {
  stream->mode = mode;
  errno = 0;
  int32_t openError = 0;
  stream->file = mode == kStreamWriting ? std::fopen(path, "wb") : openInputFile(path, &openError);
  stream->filePosition = 0;
  // The error reported by openInputFile takes precedence; errno is consulted only when it gave
  // none or when fopen failed.
  if (stream->file == nullptr && openError != 0) failStream(stream, openError);
  if (stream->file == nullptr) failIo(stream);
  giveBuffer(stream);
  limitToFileSize(stream);
}

void openRecMemory(IOrec* stream, const void* data, std::size_t size) {
  stream->mode = kStreamReading;
  errno = 0;
  // fmemopen needs a non-empty buffer; an empty input reads as an empty file.
  stream->file =
      size == 0 ? std::fopen("/dev/null", "rb") : fmemopen(const_cast<void*>(data), size, "rb");
  stream->filePosition = 0;
  if (stream->file == nullptr) failIo(stream);
  giveBuffer(stream);
  // A memory stream has no file descriptor for limitToFileSize to query, so the limit comes from
  // the size argument. For an empty input it is 0, and a nonzero count then fails before anything
  // is allocated.
  stream->endLimit = clampedSize(size);
}

// tmpfile opens for both writing and reading, but stdio requires a seek or flush between the two,
// so seek before reading back. endLimit keeps its earlier value, leaving the open record as the
// effective bound.
void openRecTemporary(IOrec* stream) {
  stream->mode = kStreamWriting;
  errno = 0;
  stream->file = std::tmpfile();
  stream->filePosition = 0;
  if (stream->file == nullptr) failIo(stream);
  giveBuffer(stream);
}

// Primitives. Words are little-endian on disk; this program runs on little-endian machines, so
// they are transferred as laid out in memory.
static_assert(std::endian::native == std::endian::little);

namespace {
// The position of a plain or compressed stream is a field of its own; only other streams need
// the tell slot. Record framing asks for it several times a record.
inline uint32_t tellOf(IOstream* s) {
  if (s->cls == &IOrecStd_class) return static_cast<IOrec*>(s)->filePosition;
  if (s->cls == &IOrecLzw_class) return static_cast<IOrecLzw*>(s)->position;
  return streamTell(s);
}

// The next `count` bytes of a plain stream when its stdio buffer holds them all, else null
// (another stream, or a buffer that must be refilled first). Taking them is skipBuffered's.
inline const uint8_t* bufferedBytes(IOstream* s, uint32_t count) {
#ifdef __GLIBC__
  if (s->cls != &IOrecStd_class) return nullptr;
  FILE* f = static_cast<IOrec*>(s)->file;
  if (f == nullptr || f->_IO_read_end - f->_IO_read_ptr < static_cast<std::ptrdiff_t>(count)) {
    return nullptr;
  }
  return reinterpret_cast<const uint8_t*>(f->_IO_read_ptr);
#else
  (void)s;
  (void)count;
  return nullptr;
#endif
}

// Takes `count` bytes that bufferedBytes handed out.
inline void skipBuffered(IOstream* s, uint32_t count) {
#ifdef __GLIBC__
  IOrec* r = static_cast<IOrec*>(s);
  r->file->_IO_read_ptr += count;
  r->filePosition += count;
#else
  (void)s;
  (void)count;
#endif
}

// Small reads (varint bytes, words) from a plain stream take the bytes from the stdio buffer
// directly; every other stream goes through its readBytes slot.
inline void readSmall(IOstream* s, void* buffer, uint32_t count) {
  if (const uint8_t* b = bufferedBytes(s, count)) {
    std::memcpy(buffer, b, count);
    return skipBuffered(s, count);
  }
  if (s->cls != &IOrecStd_class || static_cast<IOrec*>(s)->file == nullptr) {
    return streamReadBytes(s, buffer, count);
  }
  IOrec* r = static_cast<IOrec*>(s);
  uint8_t* p = static_cast<uint8_t*>(buffer);
  for (uint32_t i = 0; i < count; ++i) {
    int c = getc_unlocked(r->file);
    if (c == EOF) {
      r->filePosition += i;
      errno = ferror(r->file) ? EIO : 0;
      failIo(s);
    }
    p[i] = static_cast<uint8_t>(c);
  }
  r->filePosition += count;
}

// A varint from bytes given one at a time: at most five bytes carry a 32-bit value; bits beyond
// 32 are dropped.
template <class NextByte>
inline uint32_t decodeVarUInt(NextByte next) {
  uint32_t value = 0;
  for (int shift = 0; shift < 35; shift += 7) {
    const uint8_t b = next();
    value |= static_cast<uint32_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) break;
  }
  return value;
}
}  // namespace

void putU32(IOstream* s, uint32_t value) { streamWriteBytes(s, &value, 4); }

uint32_t getU32(IOstream* s) {
  uint32_t value = 0;
  readSmall(s, &value, 4);
  return value;
}

// The high bit marks that another byte follows. 300 is written as 0xAC 0x02: the low seven bits,
// 44, with the mark, then 2. The loop tests at its end so that 0 still writes one byte, and 32
// bits never need more than the five bytes reserved.
void putVarUInt(IOstream* s, uint32_t value) {
  uint8_t bytes[5];
  uint32_t n = 0;
  do {
    uint8_t b = value & 0x7F;
    value >>= 7;
    if (value != 0) b |= 0x80;
    bytes[n++] = b;
  } while (value != 0);
  streamWriteBytes(s, bytes, n);
}

uint32_t getVarUInt(IOstream* s) {
  // Decoded in the stdio buffer when it holds the five bytes a varint may take.
  if (const uint8_t* b = bufferedBytes(s, 5)) {
    uint32_t used = 0;
    const uint32_t value = decodeVarUInt([&] { return b[used++]; });
    skipBuffered(s, used);
    return value;
  }
  return decodeVarUInt([s] {
    uint8_t b = 0;
    readSmall(s, &b, 1);
    return b;
  });
}

void putF64(IOstream* s, double value) { streamWriteBytes(s, &value, 8); }

double getF64(IOstream* s) {
  double value = 0;
  readSmall(s, &value, 8);
  return value;
}

void putF32(IOstream* s, double value) {
  float single = static_cast<float>(value);
  streamWriteBytes(s, &single, 4);
}

float getF32(IOstream* s) {
  float value = 0;
  readSmall(s, &value, 4);
  return value;
}

void putU32Array(IOstream* s, const void* words, uint32_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(words);
  // The offset is computed in size_t because four times a large 32-bit count would wrap.
  for (uint32_t i = 0; i < count; ++i) streamWriteBytes(s, p + 4 * static_cast<std::size_t>(i), 4);
}

void getU32Array(IOstream* s, void* words, uint32_t count) {
  uint8_t* p = static_cast<uint8_t*>(words);
  for (uint32_t i = 0; i < count; ++i) readSmall(s, p + 4 * static_cast<std::size_t>(i), 4);
}

void putF64Array(IOstream* s, const double* values, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) putF64(s, values[i]);
}

void getF64Array(IOstream* s, double* values, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) values[i] = getF64(s);
}

void putBytes(IOstream* s, const void* bytes, uint32_t count) { streamWriteBytes(s, bytes, count); }
void getBytes(IOstream* s, void* bytes, uint32_t count) { streamReadBytes(s, bytes, count); }

void putString(IOstream* s, const char* text) {
  if (text == nullptr) text = "";
  std::size_t n = std::strlen(text);
  putVarUInt(s, static_cast<uint32_t>(n));
  putBytes(s, text, static_cast<uint32_t>(n));
}

// The stored text has no terminator, so one extra byte is allocated for it. If the bytes cannot be
// read the buffer is released here, since the caller never receives the pointer.
char* getString(IOstream* s) {
  uint32_t n = getCount(s, 1);
  char* text = static_cast<char*>(streamAllocate(s, n + 1));
  try {
    getBytes(s, text, n);
  } catch (const StreamFailure&) {
    streamRelease(s, text);
    throw;
  }
  text[n] = '\0';
  return text;
}

int32_t shortReadCode(IOstream* s) {
  return s->cls == &IOrecLzw_class ? kStreamShortTransfer : kStreamIoUnknown;
}

void failShortRead(IOstream* s) { failStream(s, shortReadCode(s)); }

void requireEnd(IOstream* s) {
  if (s->current != nullptr && s->current->end > s->endLimit) failShortRead(s);
}

uint32_t bytesLeftInRecord(IOstream* s) {
  // A record's length may claim more than the input holds; what remains is bounded by both,
  // so a reader never allocates for data that cannot be there.
  uint32_t end = s->endLimit;
  if (s->current != nullptr && s->current->end < end) end = s->current->end;
  uint32_t at = tellOf(s);
  return at >= end ? 0 : end - at;
}

bool moreInRecord(IOstream* s) { return s->current != nullptr && tellOf(s) < s->current->end; }

void requireBytes(IOstream* s, uint64_t bytes) {
  // More than the record holds is a record too short for its content; more than the input
  // holds, within a record that claims them, is an input that ends early.
  const uint32_t at = tellOf(s);
  if (s->current != nullptr && bytes > uint64_t(s->current->end) - std::min(at, s->current->end)) {
    failStream(s, kStreamRecordOverrun);
  }
  if (bytes > uint64_t(s->endLimit) - std::min(at, s->endLimit)) failShortRead(s);
}

uint32_t getCount(IOstream* s, uint32_t elementBytes) {
  uint32_t count = getVarUInt(s);
  // The product is formed in 64 bits: 536870913 elements of 8 bytes need 4294967304 bytes, which
  // in 32 bits would wrap to 8 and pass the check.
  requireBytes(s, static_cast<uint64_t>(count) * elementBytes);
  return count;
}

void beginRecord(IOstream* s, RecordFrame* frame, uint32_t tag) {
  putVarUInt(s, tag);
  // The length is not known yet. It takes four fixed bytes, unlike the varint tag, so endRecord
  // can overwrite it without moving the payload.
  putU32(s, 0);
  frame->start = frame->end = streamTell(s);
  frame->length = 0;
  frame->tag = tag;
  frame->enclosing = s->current;
  s->current = frame;
  ++s->depth;
}

// Goes back to fill in the length, so the output must be seekable. For tag 2052 begun at position
// 100, the tag takes two bytes, the length sits at 102 and start is 106; with 24 payload bytes,
// end is 130, 24 is written at 102 and the position returns to 130.
void endRecord(IOstream* s) {
  RecordFrame* frame = s->current;
  frame->end = streamTell(s);
  frame->length = frame->end - frame->start;
  streamSeek(s, static_cast<int32_t>(frame->start - 4), 0);
  putU32(s, frame->length);
  streamSeek(s, static_cast<int32_t>(frame->end), 0);
  s->current = frame->enclosing;
  --s->depth;
}

void openRecord(IOstream* s, RecordFrame* frame) {
  uint32_t tag = getVarUInt(s);
  uint32_t length = getU32(s);
  uint32_t start = tellOf(s);
  // A record must fit in the one that encloses it (or in a 32-bit stream at the top level):
  // a damaged length fails here instead of sending the reader far past its parent.
  uint64_t end = static_cast<uint64_t>(start) + length;
  if (s->current != nullptr ? end > s->current->end : end > std::numeric_limits<uint32_t>::max()) {
    failStream(s, kStreamRecordOverrun);
  }
  // A record that fits its parent but runs past the end of the input: the input was cut short
  // (or claims more than a compressed rest can decode to). So every record inside another lies
  // within the input, and what remains of it bounds every count read inside it. The outermost
  // record's reader checks its tag first (the loader: is it a drawing at all?), then its end.
  if (s->current != nullptr && end > s->endLimit) failShortRead(s);
  if (s->depth >= kMaxRecordDepth) failStream(s, kLoadBadData);
  frame->tag = tag;
  frame->length = length;
  frame->start = start;
  frame->end = static_cast<uint32_t>(end);
  frame->enclosing = s->current;
  s->current = frame;
  ++s->depth;
}

void closeRecord(IOstream* s) {
  RecordFrame* frame = s->current;
  uint32_t at = tellOf(s);
  if (at > frame->end) failStream(s, kStreamRecordOverrun);
  if (at < frame->end) streamSeek(s, static_cast<int32_t>(frame->end), 0);
  s->current = frame->enclosing;
  --s->depth;
}

void putStringRecord(IOstream* s, uint32_t tag, const char* text) {
  RecordFrame frame;
  beginRecord(s, &frame, tag);
  putString(s, text);
  endRecord(s);
}

void writeObject(IOstream* s, RTC* instance, uint32_t tag) {
  RecordFrame outer;
  beginRecord(s, &outer, tag);
  putStringRecord(s, kClassNameTag, instance->cls->name);
  int r = writeObjectBody(s, instance);
  // A failure skips endRecord, so the length in the output stays 0 and the record is unfinished.
  if (r != 0) failStream(s, r);
  endRecord(s);
}

namespace {
// findClass through a small cache by name: a drawing names the same few classes over and over.
// The registry only grows at start-up and never loses a class, so a cached class stays right.
ClassRecord* findClassCached(const char* name) {
  static ClassRecord* cache[32] = {};
  uint32_t h = 2166136261u;
  for (const char* p = name; *p != '\0'; ++p) h = (h ^ static_cast<uint8_t>(*p)) * 16777619u;
  ClassRecord*& slot = cache[h % 32];
  // The hash only chooses the slot; the name comparison decides. Two names sharing a slot replace
  // each other, which costs a lookup but never gives a wrong class. Unknown names are not kept.
  // The table has no lock, so concurrent readers would need one.
  if (slot != nullptr && std::strcmp(slot->name, name) == 0) return slot;
  ClassRecord* cls = findClass(name);
  if (cls != nullptr) slot = cls;
  return cls;
}
}  // namespace

RTC* readNamedObject(IOstream* s, AcceptClassFn accept) {
  RecordFrame frame;
  openRecord(s, &frame);
  if (frame.tag != kClassNameTag) failStream(s, kStreamNoClassName);
  // Class names are short: read into a buffer here, and only a longer one is allocated.
  const uint32_t n = getCount(s, 1);
  char small[64];
  // A name of up to 63 bytes fits with its terminator; one of 64 is allocated.
  char* name = n < sizeof small ? small : static_cast<char*>(streamAllocate(s, n + 1));
  ClassRecord* cls = nullptr;
  try {
    getBytes(s, name, n);
    name[n] = '\0';
    // Closing the name record places the stream at the first byte of the object's body, where
    // readObjectOfClass continues.
    closeRecord(s);
  } catch (const StreamFailure&) {
    if (name != small) streamRelease(s, name);
    throw;
  }
  cls = findClassCached(name);
  // Released before the class is checked, because failStream would otherwise leave without freeing
  // a long name.
  if (name != small) streamRelease(s, name);
  if (cls == nullptr || (accept != nullptr && !accept(cls))) failStream(s, kStreamUnknownClass);
  return readObjectOfClass(s, cls);
}

RTC* readObjectOfClass(IOstream* s, ClassRecord* cls) {
  RTC* instance = static_cast<RTC*>(streamAllocate(s, cls->instanceSize));
  // Its strings come from the file: construction does not make empty ones first.
  setRecordBeingRead(instance);
  const int constructed = constructObject(instance, cls);
  // Cleared on success and failure alike, and before the body is read, since reading it may
  // construct further objects.
  setRecordBeingRead(nullptr);
  if (constructed != 0) {
    destroyChain(instance);
    streamRelease(s, instance);
    failStream(s, kStreamOutOfMemory);
  }
  try {
    int r = readObjectBody(s, instance);
    // Strings the file did not supply are filled in only after the body has been read.
    // isStoredRecord is tested first because the cast to DBOBJ holds only for such instances.
    if (r == 0 && isStoredRecord(instance) &&
        fillMissingStrings(reinterpret_cast<DBOBJ*>(instance)) != 0) {
      r = kStreamOutOfMemory;
    }
    // Thrown inside the try block so that a nonzero result takes the same cleanup path as a
    // failure thrown by the body.
    if (r != 0) failStream(s, r);
  } catch (const StreamFailure&) {
    destroyChain(instance);
    streamRelease(s, instance);
    throw;
  }
  return instance;
}

namespace {
// The table is indexed by depth, so the entry before the class's own depth is its parent; depth 0
// is the root and has none.
ClassRecord* parentOf(RTC* instance, const ClassRecord* cls) {
  if (cls->depth < 1) return nullptr;
  return instance->cls->ancestors[cls->depth - 1];
}
}  // namespace

// cls must be the class whose method is making the call, not the instance's class: from an
// inherited method, the latter could lead back to the same method without end. Only the direct
// parent is tried; if it has no method the result is 0, even when a higher level has one.
int callParentWrite(IOstream* s, RTC* instance, const ClassRecord* cls) {
  ClassRecord* parent = parentOf(instance, cls);
  return parent != nullptr && parent->write != nullptr ? parent->write(s, instance) : 0;
}

int callParentRead(IOstream* s, RTC* instance, const ClassRecord* cls) {
  ClassRecord* parent = parentOf(instance, cls);
  return parent != nullptr && parent->read != nullptr ? parent->read(s, instance) : 0;
}
