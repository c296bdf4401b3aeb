#include "image/animator_reader.h"

#include <algorithm>
#include <cstring>

#include "image/image_result.h"
#include "runtime/memory.h"

namespace {
// The palette starts at byte 32 and takes 256 entries of three bytes: 32 + 768 = 800. The pixels
// follow at once.
constexpr std::size_t kStillHeader = 800;
constexpr std::size_t kAnimationHeader = 128;
constexpr std::size_t kFrameHeader = 16;
constexpr std::size_t kChunkHeader = 6;
// A chunk of six bytes (black) can fill a whole picture; beyond this many pixels per byte of
// file the header is taken as damaged rather than allowed to ask for a huge picture.
constexpr uint64_t kAnimationPixelsPerByte = 4096;

enum ChunkType : uint16_t {
  kWordDelta = 7,
  kColour256 = 4,
  kColour64 = 11,
  kLineDelta = 12,
  kBlack = 13,
  kByteRun = 15,
  kCopy = 16,
};

struct AnimatorReader : ImageReader {
  bool still;
  uint64_t stillPixels;  // a still: where its pixels start, so its rows can be read again
  int32_t width;
  int32_t height;
  uint32_t palette[256];  // packed red, green, blue
  // Animation: the file's bytes (owned when they came from a file), the frames, and the picture
  // as packed colours.
  const uint8_t* data;
  uint8_t* ownedData;
  uint64_t end;         // reads stop here: the real data, or less when the header says so
  uint64_t claimedEnd;  // the file size the header gives
  uint32_t frameCount;
  uint64_t firstFrame;
  uint32_t* picture;
  uint32_t nextFrame;  // the index of the frame that follows the one last applied
  uint64_t nextAt;     // where that frame starts
  bool restart;        // the last frame ran past the claimed file size
  uint32_t applied;
  // Pixels the black chunks may still fill in this decode: six bytes of chunk fill the whole
  // picture, so without a bound a small file could ask for the picture's area many times over.
  uint64_t fillsLeft;
};

// Scales 0..63 to 0..252 and puts red in the lowest byte: the bytes 63, 0, 1 give 0x0400FC. The
// mask keeps stray high bits out of the neighbouring colour.
uint32_t sixBits(const uint8_t* p) {
  return (p[0] & 63u) * 4 | ((p[1] & 63u) * 4) << 8 | ((p[2] & 63u) * 4) << 16;
}

uint32_t eightBits(const uint8_t* p) {
  return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
}

// Bytes of one chunk's data; reading past them gives nothing.
struct ChunkData {
  const uint8_t* p;
  std::size_t left;
  bool byte(uint8_t* v) {
    if (left == 0) return false;
    *v = *p++;
    --left;
    return true;
  }
  // Takes both bytes or neither, so a single byte left over stays unread.
  bool word(uint16_t* v) {
    if (left < 2) return false;
    *v = getU16(p);
    p += 2;
    left -= 2;
    return true;
  }
};

// Writes through the picture as one run of pixels, so a run or a skip that passes a row's end
// goes on in the next row; nothing is written beyond the last pixel.
class Painter {
 public:
  explicit Painter(AnimatorReader* r)
      : r_(r), size_(static_cast<uint64_t>(r->width) * static_cast<uint64_t>(r->height)) {}
  // A row below the picture parks the position at the end, where put writes nothing. Decoders can
  // therefore go on parsing such rows without checks of their own.
  void moveTo(uint64_t row, uint64_t column) {
    at_ = row < static_cast<uint64_t>(r_->height) ? row * r_->width + column : size_;
  }
  void skip(uint64_t n) { at_ += n; }
  void put(uint8_t index) {
    if (at_ < size_) r_->picture[at_] = r_->palette[index];
    ++at_;
  }
  // Leaves the running position alone, unlike put.
  void set(uint64_t at, uint8_t index) {
    if (at < size_) r_->picture[at] = r_->palette[index];
  }

 private:
  AnimatorReader* r_;
  uint64_t size_;
  uint64_t at_ = 0;
};

void applyColours(AnimatorReader* r, ChunkData d, bool sixBitValues) {
  uint16_t packets;
  if (!d.word(&packets)) return;
  uint32_t index = 0;
  for (uint16_t k = 0; k < packets; ++k) {
    uint8_t skip, count;
    if (!d.byte(&skip) || !d.byte(&count)) return;
    // The index carries on from packet to packet: skip 2, count 3 sets entries 2 to 4, and a
    // following skip 1, count 1 sets entry 6.
    index += skip;
    // A count byte cannot hold 256, so 0 stands for it.
    uint32_t n = count == 0 ? 256 : count;
    for (uint32_t i = 0; i < n; ++i, ++index) {
      if (d.left < 3) return;
      // Entries past 255 are dropped, but their bytes are still consumed so that the next packet
      // is read from the right place.
      if (index < 256) r->palette[index] = sixBitValues ? sixBits(d.p) : eightBits(d.p);
      d.p += 3;
      d.left -= 3;
    }
  }
}

void applyByteRun(AnimatorReader* r, ChunkData d) {
  Painter paint(r);
  for (int32_t y = 0; y < r->height && d.left > 0; ++y) {
    // The packet count is passed over, and so are zero bytes right after it.
    uint8_t b;
    d.byte(&b);
    while (d.left > 0 && d.p[0] == 0) d.byte(&b);
    // Each row is positioned afresh, so a run that spilled over the previous row's end does not
    // shift this one; its pixels are overwritten by this row's own.
    paint.moveTo(static_cast<uint64_t>(y), 0);
    // The row ends when its width is filled or its data runs out.
    for (int32_t x = 0; x < r->width;) {
      uint8_t count;
      if (!d.byte(&count)) return;
      // As a signed byte, 5 repeats the next byte five times and 0xFD (-3) copies three bytes. The
      // line and word deltas use the opposite signs. A zero count draws nothing and only uses up
      // its byte.
      int n = static_cast<int8_t>(count);
      if (n > 0) {
        uint8_t v;
        if (!d.byte(&v)) return;
        for (int i = 0; i < n; ++i) paint.put(v);
        x += n;
      } else if (n < 0) {
        for (int i = 0; i < -n; ++i) {
          uint8_t v;
          if (!d.byte(&v)) return;
          paint.put(v);
        }
        x -= n;
      }
    }
  }
}

// Changes only the pixels its packets name; the rest keep the previous frame's colours.
void applyLineDelta(AnimatorReader* r, ChunkData d) {
  uint16_t first, rows;
  if (!d.word(&first) || !d.word(&rows)) return;
  Painter paint(r);
  for (uint32_t i = 0; i < rows; ++i) {
    uint8_t packets;
    if (!d.byte(&packets)) return;
    paint.moveTo(static_cast<uint64_t>(first) + i, 0);
    for (uint8_t k = 0; k < packets; ++k) {
      uint8_t skip, size, v;
      if (!d.byte(&skip) || !d.byte(&size)) return;
      paint.skip(skip);
      // Skip 10, size 3 copies three bytes to columns 10 to 12; a size of 0xFE (-2) then repeats
      // one byte at columns 13 and 14. Size 0 only moves, which allows gaps wider than 255.
      int n = static_cast<int8_t>(size);
      if (n > 0) {
        for (int j = 0; j < n; ++j) {
          if (!d.byte(&v)) return;
          paint.put(v);
        }
      } else if (n < 0) {
        if (!d.byte(&v)) return;
        for (int j = 0; j < -n; ++j) paint.put(v);
      }
    }
  }
}

// Like the line delta, but sizes count pairs of pixels, and control words before a row's packets
// can skip rows or set its last pixel. Only rows that reach their packet count use up the line
// count; skip words do not.
void applyWordDelta(AnimatorReader* r, ChunkData d) {
  uint16_t lines;
  if (!d.word(&lines)) return;
  Painter paint(r);
  uint64_t y = 0;
  for (uint32_t line = 0; line < lines; ++line) {
    uint16_t word;
    for (;;) {
      if (!d.word(&word)) return;
      if ((word & 0xC000) == 0xC000) {  // skip -word rows
        // 0xFFFE is -2 as a signed word, so y moves down two rows. The two top bits limit a single
        // skip to 1..16384.
        y += static_cast<uint64_t>(-static_cast<int32_t>(static_cast<int16_t>(word)));
        continue;
      }
      // Packets write two pixels at a time, so this lets the last pixel of an odd-width row be set
      // alone.
      if ((word & 0xC000) == 0x8000) {  // the row's last pixel, then the packet count
        if (y < static_cast<uint64_t>(r->height)) {
          paint.set(y * r->width + static_cast<uint64_t>(r->width - 1),
                    static_cast<uint8_t>(word & 0xFF));
        }
        if (!d.word(&word)) return;
      }
      break;
    }
    paint.moveTo(y, 0);
    for (uint32_t k = 0; k < word; ++k) {
      uint8_t skip, size, pair[2];
      if (!d.byte(&skip) || !d.byte(&size)) return;
      paint.skip(skip);
      int n = static_cast<int8_t>(size);
      if (n > 0) {
        for (int j = 0; j < n; ++j) {
          if (!d.byte(&pair[0]) || !d.byte(&pair[1])) return;
          paint.put(pair[0]);
          paint.put(pair[1]);
        }
      } else if (n < 0) {
        if (!d.byte(&pair[0]) || !d.byte(&pair[1])) return;
        for (int j = 0; j < -n; ++j) {
          paint.put(pair[0]);
          paint.put(pair[1]);
        }
      }
    }
    ++y;
  }
}

// Applies one chunk; gives kImageBadFile when a black chunk would pass the decode's fills.
int applyChunk(AnimatorReader* r, uint16_t type, ChunkData d) {
  const std::size_t pixels = static_cast<std::size_t>(r->width) * r->height;
  switch (type) {
    case kColour256:
      applyColours(r, d, false);
      break;
    case kColour64:
      applyColours(r, d, true);
      break;
    case kBlack:
      if (r->fillsLeft < pixels) return kImageBadFile;
      r->fillsLeft -= pixels;
      for (std::size_t i = 0; i < pixels; ++i) r->picture[i] = r->palette[0];
      break;
    case kCopy:
      for (std::size_t i = 0; i < pixels && i < d.left; ++i) r->picture[i] = r->palette[d.p[i]];
      break;
    case kByteRun:
      applyByteRun(r, d);
      break;
    case kLineDelta:
      applyLineDelta(r, d);
      break;
    case kWordDelta:
      applyWordDelta(r, d);
      break;
    default:
      break;  // other chunk types are passed over
  }
  return 0;
}

// Applies the frame at r->nextAt and moves on to the next one.
int applyFrame(AnimatorReader* r) {
  const uint64_t at = r->nextAt;
  if (at > r->end || r->end - at < kFrameHeader) return kImageDataEnded;
  const uint8_t* h = r->data + at;
  const uint32_t size = getU32(h);
  const uint16_t magic = getU16(h + 4), chunks = getU16(h + 6);
  uint64_t next = at + kFrameHeader;
  if (magic == 0xF1FA && size != kFrameHeader) {
    if (size < kFrameHeader) return kImageBadFile;
    // The frame must lie within the real data; its chunks stay inside it.
    if (size > r->end - at) return kImageDataEnded;
    const uint64_t frameEnd = at + size;
    uint64_t pos = at + kFrameHeader;
    for (uint16_t c = 0; c < chunks && frameEnd - pos >= kChunkHeader; ++c) {
      const uint32_t chunkSize = getU32(r->data + pos);
      const uint16_t type = getU16(r->data + pos + 4);
      if (chunkSize < kChunkHeader) break;
      const uint64_t chunkEnd = chunkSize <= frameEnd - pos ? pos + chunkSize : frameEnd;
      const int result = applyChunk(
          r, type,
          {r->data + pos + kChunkHeader, static_cast<std::size_t>(chunkEnd - pos - kChunkHeader)});
      if (result != 0) return result;
      pos = chunkEnd;
    }
    next = at + size;
  }
  ++r->applied;
  ++r->nextFrame;
  r->nextAt = next;
  r->restart = next > r->claimedEnd;
  return 0;
}

// Leaves the applied count alone, as it runs over the reader's whole life.
void startOver(AnimatorReader* r) {
  std::memset(r->palette, 0, sizeof r->palette);
  std::memset(
      r->picture, 0,
      sizeof(uint32_t) * static_cast<std::size_t>(r->width) * static_cast<std::size_t>(r->height));
  r->nextFrame = 0;
  r->nextAt = r->firstFrame;
  r->restart = false;
}

int openStill(ImageSource* s, const uint8_t* h, AnimatorReader** out, ImageHeader* header) {
  const int32_t width = static_cast<int16_t>(getU16(h + 2));
  int32_t height = static_cast<int16_t>(getU16(h + 4));
  const uint32_t imageSize = getU32(h + 12);
  if (static_cast<uint64_t>(imageSize) < static_cast<uint64_t>(width) * height) {
    height = static_cast<int32_t>(imageSize / static_cast<uint32_t>(width));
  }
  if (static_cast<uint64_t>(width) * height > sourceRemaining(s)) return kImageDataEnded;
  AnimatorReader* r = newReaderState<AnimatorReader>(kAnimatorFormat, s);
  if (r == nullptr) return kImageOutOfMemory;
  r->still = true;
  r->stillPixels = s->position;
  r->width = width;
  r->height = height;
  for (int i = 0; i < 256; ++i) r->palette[i] = sixBits(h + 32 + 3 * i);
  header->width = width;
  header->height = height;
  header->depth = 8;
  *out = r;
  return 0;
}

bool isStill(const uint8_t* h) {
  const int32_t width = static_cast<int16_t>(getU16(h + 2));
  const int32_t height = static_cast<int16_t>(getU16(h + 4));
  // The width test must come before the division, which it guards against zero. Sizes of 0x8000
  // and above are negative here and refused.
  return getU16(h) == 0x9119 && h[10] == 8 && h[11] == 0 && width >= 1 && height >= 1 &&
         getU32(h + 12) / static_cast<uint32_t>(width) > 0;
}

int openAnimation(ImageSource* s, uint64_t start, AnimatorReader** out, ImageHeader* header) {
  const uint64_t size = s->size - start;
  if (size < kAnimationHeader) return kImageBadFile;
  uint8_t h[kAnimationHeader];
  // The probe for a still may already have read 800 bytes.
  sourceSeek(s, start);
  if (!sourceReadAll(s, h, sizeof h)) return kImageBadFile;
  const uint16_t magic = getU16(h + 4);
  if (magic != 0xAF11 && magic != 0xAF12) return kImageBadFile;
  const uint32_t frames = getU16(h + 6);
  const int32_t width = getU16(h + 8), height = getU16(h + 10);
  if (frames == 0 || !imageDimensionsValid(width, height)) return kImageBadFile;
  // A 128-byte file may ask for at most 524288 pixels: 640 x 480 passes, 1024 x 1024 does not.
  if (static_cast<uint64_t>(width) * height > size * kAnimationPixelsPerByte) return kImageBadFile;
  AnimatorReader* r = newReaderState<AnimatorReader>(kAnimatorFormat, s);
  if (r == nullptr) return kImageOutOfMemory;
  r->width = width;
  r->height = height;
  r->frameCount = frames;
  // Offsets count from the start of the animation, as data does. A value out of range is caught
  // when the frame is applied.
  r->firstFrame = magic == 0xAF11 ? kAnimationHeader : getU32(h + 80);
  r->claimedEnd = getU32(h);
  r->end = r->claimedEnd < size ? r->claimedEnd : size;
  r->picture = static_cast<uint32_t*>(rtAllocArray(
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height), sizeof(uint32_t)));
  if (s->file == nullptr) {
    r->data = s->bytes + start;
  } else {
    // The whole file is held in memory.
    r->ownedData = static_cast<uint8_t*>(rtAlloc(static_cast<std::size_t>(r->end)));
    r->data = r->ownedData;
    // Reading waits until both allocations have succeeded; a failed one is reported further down,
    // where close releases whichever was obtained.
    if (r->ownedData != nullptr && r->picture != nullptr &&
        (!sourceSeek(s, start) ||
         !sourceReadAll(s, r->ownedData, static_cast<std::size_t>(r->end)))) {
      int error = s->error != 0 ? s->error : kImageDataEnded;
      kAnimatorFormat.close(r);
      return error;
    }
  }
  if (r->picture == nullptr || r->data == nullptr) {
    kAnimatorFormat.close(r);
    return kImageOutOfMemory;
  }
  startOver(r);
  r->nextFrame = UINT32_MAX;  // nothing applied yet: the first request starts over
  header->width = width;
  header->height = height;
  header->depth = 24;
  *out = r;
  return 0;
}

int animatorOpen(ImageSource* s, ImageReader** reader, ImageHeader* header) {
  const uint64_t start = s->position;
  AnimatorReader* r = nullptr;
  int result;
  uint8_t h[kStillHeader];
  // The order matters: h is examined only once it has been filled completely.
  if (sourceRemaining(s) >= kStillHeader && sourceReadAll(s, h, sizeof h) && isStill(h)) {
    result = openStill(s, h, &r, header);
  } else {
    result = openAnimation(s, start, &r, header);
  }
  if (result == 0) *reader = r;
  return result;
}

void putRgb(uint8_t* out, uint32_t c) {
  out[0] = static_cast<uint8_t>(c);
  out[1] = static_cast<uint8_t>(c >> 8);
  out[2] = static_cast<uint8_t>(c >> 16);
}

int animatorReadRows(ImageReader* reader, uint8_t* rgb, uint8_t*, int32_t frame) {
  AnimatorReader* r = static_cast<AnimatorReader*>(reader);
  const std::size_t pixels =
      static_cast<std::size_t>(r->width) * static_cast<std::size_t>(r->height);
  if (r->still) {
    if (!sourceSeek(r->source, r->stillPixels)) {
      return r->source->error != 0 ? r->source->error : kImageDataEnded;
    }
    uint8_t row[4096];
    for (std::size_t done = 0; done < pixels;) {
      std::size_t n = pixels - done < sizeof row ? pixels - done : sizeof row;
      if (!sourceReadAll(r->source, row, n))
        return r->source->error != 0 ? r->source->error : kImageDataEnded;
      for (std::size_t i = 0; i < n; ++i) putRgb(rgb + 3 * (done + i), r->palette[row[i]]);
      done += n;
    }
    return 0;
  }
  const uint32_t n = static_cast<uint32_t>(frame < 0 ? 0 : frame) % r->frameCount;
  // The frame shown last is shown again as it is; the next one is applied to it; any other
  // starts over from the first frame.
  const bool same = n + 1 == r->nextFrame;
  if (!same && (n != r->nextFrame || r->restart)) startOver(r);
  // As many whole-picture fills as the header's own size rule allows for the file (at least
  // one: the picture passed that rule when the file opened).
  r->fillsLeft = std::max<uint64_t>(r->end * kAnimationPixelsPerByte, pixels);
  while (r->nextFrame <= n) {
    int result = applyFrame(r);
    if (result != 0) {
      r->nextFrame = UINT32_MAX;  // the next request starts over
      return result;
    }
  }
  for (std::size_t i = 0; i < pixels; ++i) putRgb(rgb + 3 * i, r->picture[i]);
  return 0;
}

void animatorClose(ImageReader* reader) {
  AnimatorReader* r = static_cast<AnimatorReader*>(reader);
  if (r == nullptr) return;
  rtFree(r->picture);
  rtFree(r->ownedData);
  rtFree(r);
}
}  // namespace

const ImageFormat kAnimatorFormat = {"Animator", animatorOpen, animatorReadRows, animatorClose};

uint32_t animatorFramesApplied(const ImageReader* reader) {
  // The format's address identifies the reader's real type, so it must be compared before the
  // cast.
  return reader != nullptr && reader->format == &kAnimatorFormat
             ? static_cast<const AnimatorReader*>(reader)->applied
             : 0;
}
