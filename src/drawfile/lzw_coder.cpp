#include "drawfile/lzw_coder.h"

#include <algorithm>
#include <cstring>

#include "runtime/memory.h"

namespace {
constexpr uint32_t kMagic = 0x4C5A5743;  // "CWZL"
constexpr uint16_t kNone = 0xFFFF;
constexpr std::size_t kIoBytes = 1024;
// The callback of a coder that belongs to no stream: reads nothing, discards what is written.
std::size_t noTransfer(void*, std::size_t, std::size_t, void*) { return 0; }
}  // namespace

struct LzwCoder {
  uint32_t magic;
  int maxWidth;
  uint16_t* prefix;    // prefix code of each entry's string; kNone for single-byte codes
  uint16_t* length;    // length of each entry's string
  uint8_t* suffix;     // last byte of each entry's string
  uint16_t* hashHead;  // encoder: first entry of each bucket
  uint16_t* hashNext;  // encoder: next entry of the same bucket
  // Decoder: the last 8 bytes of each entry's string (the last byte in the top byte), and the
  // entry whose string is this one cut back to the largest multiple of 8 bytes below its
  // length (kNone below 9 bytes). Strings are built 8 bytes per step through them.
  uint64_t* tail;
  uint16_t* jump;
  uint8_t* first;  // decoder: the first byte of each entry's string
  int tableSize;
  int hashShift;
  int initialWidth;
  int width;
  int threshold;  // width grows when the next free code reaches it
  uint32_t mask;
  int highest;
  int bitCount;        // bits held in bitBuffer
  uint64_t bitBuffer;  // decoder: bits not yet used; encoder: bits not yet written
  int clearCode;
  int endCode;
  int next;      // next free code
  int previous;  // decoder: previous code, -1 after a reset; encoder: pending code, -1 for none
  int direction;
  uint8_t* strings;  // decoder: the current code's string in [0, stringLength)
  int stringLength;
  int pendingAt;          // decoder: first byte of the string not yet delivered
  bool held;              // decoder: `strings` holds the string of the previous code
  uint8_t previousFirst;  // decoder: first byte of the previous code's string
  LzwTransfer transfer;
  void* context;
  uint8_t* io;
  std::size_t ioAt;
  std::size_t ioEnd;
  bool done;
  bool earlyChange;
  bool bitReversed;
  bool keepFullTable;  // decoder: a full table gains no entries until a clear
};

namespace {
uint8_t reverseBits(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

bool valid(const LzwCoder* c) { return c != nullptr && c->magic == kMagic; }

void setWidth(LzwCoder* c, int width) {
  c->width = width;
  c->threshold = (1 << width) - (c->earlyChange ? 1 : 0);
  c->mask = (1u << width) - 1;
}

// Back to the state after a clear code: literals only.
void resetCodes(LzwCoder* c) {
  setWidth(c, c->initialWidth);
  c->next = c->clearCode + 2;
  c->previous = -1;
  if (c->direction == kLzwEncode) {
    std::memset(c->hashHead, 0xFF, sizeof(uint16_t) * static_cast<std::size_t>(c->tableSize));
  }
}

// The state of a new coder: codes reset and no bits, bytes or strings held.
void resetStream(LzwCoder* c) {
  resetCodes(c);
  c->bitCount = 0;
  c->bitBuffer = 0;
  c->ioAt = 0;
  c->ioEnd = 0;
  c->done = false;
  c->stringLength = 0;
  c->pendingAt = 0;
  c->held = false;
  c->previousFirst = 0;
}

// Adds entry `next` = string(prefixCode) + byte, then grows the width when the next free code
// reaches the threshold. At the highest code the entry is rewritten and `next` stays, unless
// the coder keeps a full table: then `next` passes the highest code and nothing more is added.
void addEntry(LzwCoder* c, int prefixCode, uint8_t byte) {
  int e = c->next;
  if (e > c->highest) return;
  c->prefix[e] = static_cast<uint16_t>(prefixCode);
  c->suffix[e] = byte;
  uint16_t prefixLength = c->length[prefixCode];
  c->length[e] = static_cast<uint16_t>(prefixLength + 1);
  c->tail[e] = (c->tail[prefixCode] >> 8) | (static_cast<uint64_t>(byte) << 56);
  c->jump[e] = prefixLength % 8 == 0 ? static_cast<uint16_t>(prefixCode) : c->jump[prefixCode];
  c->first[e] = c->first[prefixCode];
  if (c->next != c->highest || c->keepFullTable) ++c->next;
  if (c->next >= c->threshold && c->width < c->maxWidth) setWidth(c, c->width + 1);
}

// ---- decoding ----

bool fetchByte(LzwCoder* c, uint8_t* byte) {
  if (c->ioAt == c->ioEnd) {
    std::size_t n = c->transfer(c->io, kIoBytes, 1, c->context);
    if (n > kIoBytes) n = kIoBytes;
    c->ioAt = 0;
    c->ioEnd = n;
    if (n == 0) return false;
  }
  *byte = c->io[c->ioAt++];
  return true;
}

// The next code, or the end code when the input ends first.
[[gnu::always_inline]] inline int readCode(LzwCoder* c) {
  if (c->bitReversed) {
    // Most significant bit first, every byte's bits reversed.
    while (c->bitCount < c->width) {
      uint8_t b;
      if (!fetchByte(c, &b)) return c->endCode;
      c->bitBuffer = (c->bitBuffer << 8) | reverseBits(b);
      c->bitCount += 8;
    }
    c->bitCount -= c->width;
    return static_cast<int>((c->bitBuffer >> c->bitCount) & c->mask);
  }
  while (c->bitCount < c->width) {
    uint8_t b;
    if (c->ioAt + 4 <= c->ioEnd && c->bitCount <= 32) {
      // Four bytes at once while the buffer holds them.
      uint32_t word;
      std::memcpy(&word, c->io + c->ioAt, 4);
      c->ioAt += 4;
      c->bitBuffer |= static_cast<uint64_t>(word) << c->bitCount;
      c->bitCount += 32;
      break;
    }
    if (!fetchByte(c, &b)) return c->endCode;
    c->bitBuffer |= static_cast<uint64_t>(b) << c->bitCount;
    c->bitCount += 8;
  }
  int code = static_cast<int>(c->bitBuffer & c->mask);
  c->bitBuffer >>= c->width;
  c->bitCount -= c->width;
  return code;
}

// Writes the n bytes of the string of a defined code to dst, back to front, up to 8 bytes per
// step through the jump links. False when the links do not describe a string of that length
// (a damaged stream, or entry 4095 rewritten to refer to itself): each step checks the
// entry's length, so the walk never leaves dst.
[[gnu::always_inline]] inline bool walkJumps(const uint16_t* length, const uint64_t* tail,
                                             const uint16_t* jump, unsigned code, int n,
                                             uint8_t* dst) {
  unsigned at = code;
  int pos = n;
  while (pos > 0) {
    if (at == kNone || length[at] != pos) return false;
    int seg = ((pos - 1) & 7) + 1;
    uint64_t t = tail[at];
    if (pos >= 8) {
      std::memcpy(dst + pos - 8, &t, 8);  // bytes before the segment are rewritten later
    } else {
      for (int j = 0; j < seg; ++j) dst[j] = static_cast<uint8_t>(t >> (8 * (8 - seg + j)));
    }
    pos -= seg;
    at = jump[at];
  }
  return at == kNone;
}

bool buildString(LzwCoder* c, int code) {
  int n = c->length[code];
  if (n < 1 || n > c->tableSize ||
      !walkJumps(c->length, c->tail, c->jump, static_cast<unsigned>(code), n, c->strings)) {
    return false;
  }
  c->stringLength = n;
  return true;
}

void endData(LzwCoder* c) {
  c->done = true;
  c->stringLength = 0;
  c->pendingAt = 0;
  c->held = false;
}

// The string buffer takes the string of `code` as the current string.
void hold(LzwCoder* c, int code) {
  c->previous = code;
  c->previousFirst = c->strings[0];
  c->pendingAt = 0;
  c->held = true;
}

// After a clear code: the next code stands for one byte. A damaged stream may send a larger
// code here; its low byte is taken, and the literal of that byte becomes the previous code so
// that the table stays consistent.
void decodeAfterClear(LzwCoder* c) {
  resetCodes(c);
  int code = readCode(c);
  if (code == c->endCode) return endData(c);
  uint8_t byte = static_cast<uint8_t>(code & 0xFF);
  c->strings[0] = byte;
  c->stringLength = 1;
  hold(c, byte < c->clearCode ? byte : -1);
}

// Decodes one code into the string buffer (pendingAt = 0), or sets the done flag. Serves every
// state, including a full table without a clear, where entry 4095 is rewritten on every code
// and may refer to itself; the string buffer then carries the previous string.
void decodeOne(LzwCoder* c) {
  if (!c->held && c->previous >= 0) {
    // The previous string went straight to the caller; bring it back into the buffer.
    if (c->previous < c->clearCode) {
      c->strings[0] = static_cast<uint8_t>(c->previous);
      c->stringLength = 1;
    } else if (!buildString(c, c->previous)) {
      return endData(c);
    }
    c->held = true;
  }
  int code = readCode(c);
  if (code == c->endCode) return endData(c);
  if (code == c->clearCode) return decodeAfterClear(c);
  if (code < c->next) {
    if (code != c->previous || !c->held) {
      if (code < c->clearCode) {
        c->strings[0] = static_cast<uint8_t>(code);
        c->stringLength = 1;
      } else if (!buildString(c, code)) {
        return endData(c);
      }
    }
    if (c->previous >= 0) addEntry(c, c->previous, c->strings[0]);
  } else if (code == c->next && c->previous >= 0 && c->held) {
    // The code being defined: the previous string followed by its own first byte. The string
    // buffer still holds the previous string.
    if (c->stringLength >= c->tableSize) return endData(c);
    uint8_t first = c->strings[0];
    addEntry(c, c->previous, first);
    c->strings[c->stringLength++] = first;
  } else {
    return endData(c);
  }
  hold(c, code);
}

// ---- encoding ----

void flushIo(LzwCoder* c) {
  if (c->ioAt == 0) return;
  std::size_t n = c->ioAt;
  c->ioAt = 0;
  c->transfer(c->io, n, 1, c->context);
}

void putByte(LzwCoder* c, uint8_t b) {
  if (c->bitReversed) b = reverseBits(b);
  c->io[c->ioAt++] = b;
  if (c->ioAt == kIoBytes) flushIo(c);
}

void writeCode(LzwCoder* c, int code) {
  if (c->bitReversed) {
    c->bitBuffer = (c->bitBuffer << c->width) | static_cast<uint32_t>(code);
    c->bitCount += c->width;
    while (c->bitCount >= 8) {
      c->bitCount -= 8;
      putByte(c, static_cast<uint8_t>(c->bitBuffer >> c->bitCount));
    }
    c->bitBuffer &= (1u << c->bitCount) - 1;
    return;
  }
  c->bitBuffer |= static_cast<uint64_t>(code) << c->bitCount;
  c->bitCount += c->width;
  while (c->bitCount >= 8) {
    putByte(c, static_cast<uint8_t>(c->bitBuffer));
    c->bitBuffer >>= 8;
    c->bitCount -= 8;
  }
}

void writePadding(LzwCoder* c) {
  if (c->bitCount > 0) {
    if (c->bitReversed) {
      putByte(c, static_cast<uint8_t>(c->bitBuffer << (8 - c->bitCount)));
    } else {
      putByte(c, static_cast<uint8_t>(c->bitBuffer));
    }
  }
  c->bitBuffer = 0;
  c->bitCount = 0;
}

// After a code went out: a clear at the highest code, else the entry (code, byte).
void afterCode(LzwCoder* c, int code, uint8_t byte) {
  if (c->next == c->highest) {
    writeCode(c, c->clearCode);
    resetCodes(c);
    return;
  }
  int e = c->next;
  c->prefix[e] = static_cast<uint16_t>(code);
  c->suffix[e] = byte;
  c->length[e] = static_cast<uint16_t>(c->length[code] + 1);
  unsigned bucket = ((static_cast<unsigned>(byte) << c->hashShift) + static_cast<unsigned>(code)) &
                    static_cast<unsigned>(c->tableSize - 1);
  c->hashNext[e] = c->hashHead[bucket];
  c->hashHead[bucket] = static_cast<uint16_t>(e);
  ++c->next;
  // The decoder defines each entry one code later than the encoder, so the encoder grows when
  // the entry it added reaches the threshold (the decoder when its next free code does).
  if (e >= c->threshold && c->width < c->maxWidth) setWidth(c, c->width + 1);
}

void encodeBytes(LzwCoder* c, const uint8_t* p, std::size_t count) {
  int current = c->previous;
  for (std::size_t i = 0; i < count; ++i) {
    uint8_t byte = p[i];
    if (current < 0) {
      current = byte;
      continue;
    }
    unsigned bucket =
        ((static_cast<unsigned>(byte) << c->hashShift) + static_cast<unsigned>(current)) &
        static_cast<unsigned>(c->tableSize - 1);
    int match = -1;
    for (uint16_t e = c->hashHead[bucket]; e != kNone; e = c->hashNext[e]) {
      if (c->prefix[e] == current) {
        match = e;
        break;
      }
    }
    if (match >= 0) {
      current = match;
      continue;
    }
    c->previous = current;  // keeps the coder consistent should the callback throw
    writeCode(c, current);
    afterCode(c, current, byte);
    current = byte;
  }
  c->previous = current;
}

void finishEncoder(LzwCoder* c) {
  if (c->previous >= 0) {
    int last = c->previous;
    c->previous = -1;
    writeCode(c, last);
    // A dummy entry, as if another code followed, so the end code goes out in the width the
    // decoder will be using.
    afterCode(c, last, 0);
  }
  writeCode(c, c->endCode);
  writePadding(c);
  flushIo(c);
}
}  // namespace

LzwCoder* lzwCreate(LzwTransfer transfer, void* context, int initialWidth, int maxWidth,
                    int direction, bool earlyChange, bool bitReversed, bool keepFullTable) {
  if (maxWidth != 12 && maxWidth != 16) return nullptr;
  if (initialWidth < 2 || initialWidth > 9 || initialWidth > maxWidth) return nullptr;
  if (direction != kLzwDecode && direction != kLzwEncode) return nullptr;
  if (transfer == nullptr) return nullptr;
  LzwCoder* c = static_cast<LzwCoder*>(rtAlloc(sizeof(LzwCoder)));
  if (c == nullptr) return nullptr;
  std::size_t n = std::size_t{1} << maxWidth;
  c->prefix = static_cast<uint16_t*>(rtAllocArray(n, sizeof(uint16_t)));
  c->length = static_cast<uint16_t*>(rtAllocArray(n, sizeof(uint16_t)));
  c->suffix = static_cast<uint8_t*>(rtAlloc(n));
  c->hashHead = static_cast<uint16_t*>(rtAllocArray(n, sizeof(uint16_t)));
  c->hashNext = static_cast<uint16_t*>(rtAllocArray(n, sizeof(uint16_t)));
  c->strings = static_cast<uint8_t*>(rtAlloc(n));
  c->tail = static_cast<uint64_t*>(rtAllocArray(n, sizeof(uint64_t)));
  c->jump = static_cast<uint16_t*>(rtAllocArray(n, sizeof(uint16_t)));
  c->first = static_cast<uint8_t*>(rtAlloc(n));
  c->io = static_cast<uint8_t*>(rtAlloc(kIoBytes));
  if (c->prefix == nullptr || c->length == nullptr || c->suffix == nullptr ||
      c->hashHead == nullptr || c->hashNext == nullptr || c->strings == nullptr ||
      c->io == nullptr || c->tail == nullptr || c->jump == nullptr || c->first == nullptr) {
    lzwFree(c);  // no magic yet: frees the pieces only
    return nullptr;
  }
  c->magic = kMagic;
  c->maxWidth = maxWidth;
  c->tableSize = static_cast<int>(n);
  c->hashShift = maxWidth - 8;
  c->initialWidth = initialWidth;
  c->highest = c->tableSize - 1;
  c->clearCode = 1 << (initialWidth - 1);
  c->endCode = c->clearCode + 1;
  c->direction = direction;
  c->transfer = transfer;
  c->context = context;
  c->earlyChange = earlyChange;
  c->bitReversed = bitReversed;
  c->keepFullTable = keepFullTable && direction == kLzwDecode;
  // Whole-array fills (plain stores the compiler may widen), then the 256 single-byte strings;
  // the arrays come zeroed from rtAlloc. A coder is made for every stream, so this runs often.
  std::fill_n(c->prefix, n, kNone);
  std::fill_n(c->length, n, uint16_t{1});
  std::fill_n(c->hashHead, n, kNone);
  std::fill_n(c->hashNext, n, kNone);
  std::fill_n(c->jump, n, kNone);
  for (std::size_t i = 0; i < 256; ++i) {
    c->suffix[i] = static_cast<uint8_t>(i);
    c->tail[i] = static_cast<uint64_t>(i) << 56;
    c->first[i] = static_cast<uint8_t>(i);
  }
  c->suffix[c->clearCode] = static_cast<uint8_t>(c->clearCode);
  c->suffix[c->endCode] = static_cast<uint8_t>(c->endCode);
  c->tail[c->clearCode] = static_cast<uint64_t>(c->suffix[c->clearCode]) << 56;
  c->tail[c->endCode] = static_cast<uint64_t>(c->suffix[c->endCode]) << 56;
  c->first[c->clearCode] = c->suffix[c->clearCode];
  c->first[c->endCode] = c->suffix[c->endCode];
  resetStream(c);
  return c;
}

namespace {
// Hands out what the string buffer holds and has not been delivered.
std::size_t deliverPending(LzwCoder* c, uint8_t* out, std::size_t room) {
  std::size_t pending = static_cast<std::size_t>(c->stringLength - c->pendingAt);
  std::size_t n = pending < room ? pending : room;
  std::memcpy(out, c->strings + c->pendingAt, n);
  c->pendingAt += static_cast<int>(n);
  return n;
}

// The decoder's main loop while the table is not full and codes are packed least significant
// bit first: the state lives in locals (byte stores to the caller's buffer could alias the
// coder's fields), strings go straight to the caller when they fit, and every other case
// (clear, end, refill, full table, damaged data) goes through decodeOne's general path.
std::size_t decodeRun(LzwCoder* c, uint8_t* out, std::size_t count) {
  // Few live values, so that the loop's state stays in registers.
  uint16_t* const length = c->length;
  uint64_t* const tail = c->tail;
  uint16_t* const jump = c->jump;
  uint8_t* const firstByte = c->first;
  const uint8_t* in = c->io + c->ioAt;
  const uint8_t* const inEnd = c->io + c->ioEnd;
  uint8_t* dst = out;
  uint8_t* const dstEnd = out + count;
  uint64_t bits = c->bitBuffer;
  int bitCount = c->bitCount;
  int width = c->width;
  uint32_t mask = c->mask;
  int next = c->next;
  int previous = c->previous;
  uint64_t previousFirst = c->previousFirst;  // bytes held as words: no partial-width spills
  int previousLength = previous >= 0 ? length[previous] : 0;
  bool damaged = false;
  while (dst < dstEnd && next < c->highest) {
    if (inEnd - in >= 8) {
      // Topped up to 56 bits or more before every code, without a branch on the count. The
      // bits above the count already are the input's next bits, so or-ing them in again
      // changes nothing.
      uint64_t word;
      std::memcpy(&word, in, 8);
      bits |= word << bitCount;
      in += (63 - bitCount) >> 3;
      bitCount |= 56;
    } else if (bitCount < width) {
      if (inEnd - in < 4) break;
      uint32_t word;
      std::memcpy(&word, in, 4);
      in += 4;
      bits |= static_cast<uint64_t>(word) << bitCount;
      bitCount += 32;
    }
    int code = static_cast<int>(bits & mask);
    if (static_cast<unsigned>(code - c->clearCode) < 2) break;  // clear and end: decodeOne
    // A code below `next` is in the table; `next` itself is being defined: the previous
    // string followed by its own first byte. Either way the new entry is (previous, first).
    uint64_t first;
    int n;
    if (code < next) {
      first = firstByte[code];
      n = length[code];  // 1 for the literals
    } else if (code == next && previous >= 0) {
      first = previousFirst;
      n = previousLength + 1;
    } else {
      break;  // damaged: decodeOne ends the data
    }
    std::size_t room = static_cast<std::size_t>(dstEnd - dst);
    if (static_cast<std::size_t>(n) > room) break;  // goes through the string buffer
    bits >>= width;
    bitCount -= width;
    if (previous >= 0) {
      // addEntry on the local state (the decoder builds strings from length, tail, jump).
      length[next] = static_cast<uint16_t>(previousLength + 1);
      tail[next] = (tail[previous] >> 8) | (first << 56);
      jump[next] = previousLength % 8 == 0 ? static_cast<uint16_t>(previous) : jump[previous];
      firstByte[next] = firstByte[previous];
      ++next;  // below the highest code here
      if (next >= c->threshold && width < c->maxWidth) {
        ++width;
        c->threshold = (1 << width) - (c->earlyChange ? 1 : 0);
        mask = (1u << width) - 1;
      }
    }
    if (n <= 8 && room >= 8) {
      // One store: the string in the low bytes, the rest is overwritten by the next codes.
      uint64_t t = tail[code] >> (8 * (8 - n));
      std::memcpy(dst, &t, 8);
    } else if (!walkJumps(length, tail, jump, static_cast<unsigned>(code), n, dst)) {
      damaged = true;
      break;
    }
    previous = code;
    previousFirst = first;
    previousLength = n;
    dst += n;
  }
  // The general path expects nothing above the count.
  c->bitBuffer = bitCount > 0 ? bits & ((uint64_t{1} << bitCount) - 1) : 0;
  c->bitCount = bitCount;
  c->ioAt = static_cast<std::size_t>(in - c->io);
  c->width = width;
  c->mask = mask;
  c->next = next;
  c->previous = previous;
  c->previousFirst = static_cast<uint8_t>(previousFirst);
  std::size_t delivered = static_cast<std::size_t>(dst - out);
  if (delivered > 0) c->held = false;  // the previous string went to the caller
  if (damaged) endData(c);
  return delivered;
}
}  // namespace

std::size_t lzwRead(LzwCoder* c, void* buffer, std::size_t count) {
  if (!valid(c) || c->direction != kLzwDecode) return 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  std::size_t delivered = 0;
  while (delivered < count) {
    if (c->pendingAt < c->stringLength) {
      delivered += deliverPending(c, out + delivered, count - delivered);
      continue;
    }
    if (c->done) break;
    if (!c->bitReversed) {
      std::size_t n = decodeRun(c, out + delivered, count - delivered);
      delivered += n;
      if (c->done || delivered == count) continue;
    }
    // One code through the general path: clear and end codes, refills, a full table, a string
    // that does not fit, damaged data.
    decodeOne(c);
  }
  return delivered;
}

const void* lzwWrite(LzwCoder* c, std::size_t count, const void* buffer) {
  if (!valid(c) || c->direction != kLzwEncode) return nullptr;
  if (!c->done) {
    c->done = true;
    writeCode(c, c->clearCode);
  }
  encodeBytes(c, static_cast<const uint8_t*>(buffer), count);
  return buffer;
}

void lzwFinish(LzwCoder* c) {
  if (!valid(c)) return;
  if (c->direction == kLzwEncode) {
    // Reset first, so that a callback failure while flushing leaves a reusable coder.
    struct Reset {
      LzwCoder* c;
      ~Reset() { resetStream(c); }
    } reset{c};
    finishEncoder(c);
    return;
  }
  resetStream(c);
}

void lzwFree(LzwCoder* c) {
  if (c == nullptr) return;
  if (c->magic == kMagic) {
    try {
      lzwFinish(c);
    } catch (...) {
      // The callback's failure was the owner's to report; the memory goes anyway.
    }
  }
  c->magic = 0;
  rtFree(c->prefix);
  rtFree(c->length);
  rtFree(c->suffix);
  rtFree(c->hashHead);
  rtFree(c->hashNext);
  rtFree(c->tail);
  rtFree(c->jump);
  rtFree(c->first);
  rtFree(c->strings);
  rtFree(c->io);
  rtFree(c);
}

void lzwAttach(LzwCoder* c, LzwTransfer transfer, void* context) {
  if (!valid(c)) return;
  c->transfer = transfer != nullptr ? transfer : noTransfer;
  c->context = context;
}

int lzwDirection(const LzwCoder* c) { return valid(c) ? c->direction : -1; }

namespace {
LzwShared sharedDecoder{nullptr, false};
LzwShared sharedEncoder{nullptr, false};
}  // namespace

LzwShared& lzwSharedDecoder() { return sharedDecoder; }
LzwShared& lzwSharedEncoder() { return sharedEncoder; }

int lzwCreateSharedCoders() {
  if (sharedDecoder.coder == nullptr) {
    sharedDecoder.coder = lzwCreate(noTransfer, nullptr, 9, 12, kLzwDecode, false, false);
  }
  if (sharedEncoder.coder == nullptr) {
    sharedEncoder.coder = lzwCreate(noTransfer, nullptr, 9, 12, kLzwEncode, false, false);
  }
  return sharedDecoder.coder != nullptr && sharedEncoder.coder != nullptr ? 0 : 8;
}

void lzwFreeSharedCoders() {
  lzwFree(sharedDecoder.coder);
  lzwFree(sharedEncoder.coder);
  sharedDecoder = {nullptr, false};
  sharedEncoder = {nullptr, false};
}
