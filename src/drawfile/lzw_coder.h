// Variable-width LZW coder (8-bit symbols, clear and end codes after the literals, codes packed
// least significant bit first). The drawing stream uses initial width 9 and maximum width 12;
// image readers may pass other initial widths (the clear code is 2^(initial width - 1)).
//
// Stream form written and expected for drawings: a clear code first; after a clear the width is
// the initial one; the width grows when the next free code reaches 2^width; the encoder writes
// a clear as soon as the next free code is the highest code (4095), so entry 4095 is never
// defined by it (the decoder redefines it on every code if a stream goes on without a clear);
// the end code closes the stream, padded with zero bits to a byte. Nothing written gives the end
// code alone (0x01 0x01 at width 9).
//
// Data comes and goes through a transfer callback, 1024 bytes at a time. Input is untrusted: a
// truncated stream, a code above the next free code or a string that would not fit the string
// buffer ends the data as the end code would; lzwRead then delivers fewer bytes than asked.
// A callback may throw (the record stream's failure); the coder stays consistent and can be
// finished or freed afterwards.
//
// Memory: all tables are allocated once per coder and reused across streams. Besides the prefix,
// length and suffix tables, the decoder keeps each entry's last 8 bytes, a link 8 bytes back and
// its first byte (about 90 KB for 12-bit codes in all), so that it builds strings 8 bytes a step
// and writes them straight into the caller's buffer.
//
// Ownership: lzwCreate returns a coder owned by the caller, released by lzwFree. The two shared
// coders (one decoder, one encoder) are created once at start-up and live for the whole run.
#pragma once
#include <cstddef>
#include <cstdint>

// Transfers size * count bytes: decoding reads up to that many into buffer and returns the
// number read (0 at the end of the input); encoding writes them and returns the number written.
using LzwTransfer = std::size_t (*)(void* buffer, std::size_t size, std::size_t count,
                                    void* context);

enum LzwDirection : int { kLzwDecode = 0, kLzwEncode = 1 };

struct LzwCoder;

// Null when a table cannot be allocated or the parameters are refused: the maximum width must be
// 12 or 16, the initial width from 2 to 9 and not above the maximum, the direction 0 or 1.
// earlyChange makes every width threshold one lower; bitReversed packs codes most significant
// bit first and reverses the bits of every byte. Both are off for drawings.
// keepFullTable (decoder, GIF images): once every code is defined the table stays as it is
// until the next clear code, instead of the last entry being rewritten on every code.
LzwCoder* lzwCreate(LzwTransfer transfer, void* context, int initialWidth, int maxWidth,
                    int direction, bool earlyChange, bool bitReversed, bool keepFullTable = false);
// Decoder: delivers up to count bytes; fewer only at the end of the data. 0 for a non-decoder.
std::size_t lzwRead(LzwCoder* coder, void* buffer, std::size_t count);
// Encoder: codes count bytes; returns buffer, or null when the coder is not an encoder.
const void* lzwWrite(LzwCoder* coder, std::size_t count, const void* buffer);
// Encoder: writes the pending code, the end code and the last bits, hands the buffer to the
// callback, and resets. Decoder: resets for a new stream.
void lzwFinish(LzwCoder* coder);
// lzwFinish, then frees everything. Null does nothing.
void lzwFree(LzwCoder* coder);
// Gives the coder another transfer callback and context (the shared coders change streams);
// a null callback reads nothing and discards what is written.
void lzwAttach(LzwCoder* coder, LzwTransfer transfer, void* context);
int lzwDirection(const LzwCoder* coder);  // -1 for a block without the magic

// The shared coders of compressed record streams. Creating them twice does nothing; 0 or 8.
[[nodiscard]] int lzwCreateSharedCoders();
void lzwFreeSharedCoders();  // at exit, for leak checks
struct LzwShared {
  LzwCoder* coder;  // null until created
  bool inUse;
};
LzwShared& lzwSharedDecoder();
LzwShared& lzwSharedEncoder();
