#include "import/keyframer_3ds.h"

#include <bit>
#include <cmath>
#include <unordered_map>

namespace {

// A damaged keyframer, with the damage in words.
struct Damage {
  const char* reason;
};
[[noreturn]] void damaged(const char* reason) { throw Damage{reason}; }

// Names are cut as the editor section's are, so that nodes find their objects.
constexpr size_t kMostNameBytes = 79;

// Bytes of the chunk being read, from `at` up to `end`; every read stays inside.
struct Cursor {
  const uint8_t* data;
  size_t at;
  size_t end;

  size_t left() const { return end - at; }
  const uint8_t* take(size_t n) {
    if (n > left()) damaged("a value that runs past its chunk");
    const uint8_t* p = data + at;
    at += n;
    return p;
  }
  uint16_t u16() {
    const uint8_t* p = take(2);
    return uint16_t(p[0] | p[1] << 8);
  }
  uint32_t u32() {
    const uint8_t* p = take(4);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  float f32() {
    const float v = std::bit_cast<float>(u32());
    if (!std::isfinite(v)) damaged("a value that is not a finite number");
    return v;
  }
  // A zero-ended string; the bytes past the first 79 are passed over. A string the chunk ends
  // before its zero byte ends with the chunk.
  std::string string() {
    std::string s;
    while (at < end) {
      const char c = char(data[at++]);
      if (c == '\0') break;
      if (s.size() < kMostNameBytes) s.push_back(c);
    }
    return s;
  }
};

struct ChunkHeader {
  uint16_t id;
  size_t data;  // first byte after the header
  size_t end;
};

// Calls handle(header) for every chunk in [from, end). A chunk that does not fit is damage;
// fewer than six bytes left over at the end are passed over.
template <class Handler>
void forEachChunk(const uint8_t* data, size_t from, size_t end, Handler handle) {
  size_t at = from;
  while (end - at >= 6) {
    Cursor c{data, at, end};
    const uint16_t id = c.u16();
    const uint32_t length = c.u32();
    if (length < 6 || length > end - at) damaged("a chunk that runs past its parent");
    handle(ChunkHeader{id, at + 6, at + length});
    at += length;
  }
}

int trackKindOf(uint16_t id) { return id >= 0xB020 && id <= 0xB029 ? int(id - 0xB020) : -1; }

// The number of values a key of the track holds after its spline values.
int valuesOf(int kind) {
  switch (kind) {
    case kKfPosition:
    case kKfScale:
    case kKfColour:
      return 3;
    case kKfRotation:
      return 4;
    case kKfFov:
    case kKfRoll:
    case kKfHotspot:
    case kKfFalloff:
      return 1;
    default:
      return 0;  // hide keys hold nothing, morph keys a name
  }
}

void readTrack(const uint8_t* data, const ChunkHeader& h, int kind, Keyframer* kf, KfTrack* t) {
  Cursor c{data, h.data, h.end};
  t->present = true;
  t->flags = c.u16();
  c.take(8);
  const uint32_t count = c.u32();
  // Every key holds at least its frame, its flags and its values (a morph key one byte more).
  const size_t smallest = 6 + 4 * size_t(valuesOf(kind)) + (kind == kKfMorph ? 1 : 0);
  if (count > c.left() / smallest) damaged("a key count beyond its chunk");
  t->keys.clear();
  t->keys.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    KfKey k{};
    k.frame = c.u32();
    k.flags = c.u16();
    float* spline[5] = {&k.tension, &k.continuity, &k.bias, &k.easeTo, &k.easeFrom};
    for (int b = 0; b < 5; ++b) {
      if ((k.flags & (1 << b)) != 0) *spline[b] = c.f32();
    }
    for (int v = 0; v < valuesOf(kind); ++v) k.value[v] = c.f32();
    k.morph = -1;
    if (kind == kKfMorph) {
      k.morph = int32_t(kf->morphNames.size());
      kf->morphNames.push_back(c.string());
    }
    if (!t->keys.empty() && k.frame < t->keys.back().frame) damaged("key frames out of order");
    t->keys.push_back(k);
  }
}

void readNode(const uint8_t* data, const ChunkHeader& h, Keyframer* kf, int32_t ordinal) {
  KfNode& n = kf->nodes.emplace_back();
  n.kind = h.id;
  n.id = ordinal;
  bool hasHeader = false;
  forEachChunk(data, h.data, h.end, [&](const ChunkHeader& c) {
    Cursor in{data, c.data, c.end};
    switch (c.id) {
      case 0xB030:
        n.id = in.u16();
        break;
      case 0xB010:
        n.name = in.string();
        n.flags1 = in.u16();
        n.flags2 = in.u16();
        n.parentId = in.u16();
        hasHeader = true;
        break;
      case 0xB011:
        n.instance = in.string();
        break;
      case 0xB013:
        for (float& v : n.pivot) v = in.f32();
        break;
      case 0xB014:
        for (float& v : n.box) v = in.f32();
        n.hasBox = true;
        break;
      case 0xB015:
        n.morphSmooth = in.f32();
        break;
      default: {
        const int kind = trackKindOf(c.id);
        if (kind >= 0) readTrack(data, c, kind, kf, &n.tracks[kind]);
        break;
      }
    }
  });
  if (!hasHeader) damaged("a node without its header");
}

// Parents by id, every chain of parents ending at a node without one.
void linkParents(Keyframer* kf) {
  std::unordered_map<int32_t, int32_t> byId;
  for (size_t i = 0; i < kf->nodes.size(); ++i) byId.emplace(kf->nodes[i].id, int32_t(i));
  for (KfNode& n : kf->nodes) {
    if (n.parentId == 0xFFFF) continue;
    auto it = byId.find(n.parentId);
    if (it == byId.end()) damaged("a parent that no node has");
    n.parent = it->second;
  }
  const size_t count = kf->nodes.size();
  for (size_t i = 0; i < count; ++i) {
    size_t steps = 0;
    for (int32_t p = kf->nodes[i].parent; p >= 0; p = kf->nodes[size_t(p)].parent) {
      if (++steps > count) damaged("parents that form a loop");
    }
  }
}

}  // namespace

std::string ParseKeyframer(const uint8_t* data, size_t size, Keyframer* out) {
  *out = Keyframer{};
  try {
    int32_t ordinal = 0;
    forEachChunk(data, 0, size, [&](const ChunkHeader& c) {
      Cursor in{data, c.data, c.end};
      switch (c.id) {
        case 0xB00A:
          out->revision = in.u16();
          out->sceneName = in.string();
          out->length = in.u32();
          out->hasHeader = true;
          break;
        case 0xB008:
          out->segmentStart = in.u32();
          out->segmentEnd = in.u32();
          out->hasSegment = true;
          if (out->segmentEnd < out->segmentStart) damaged("a segment that ends before it starts");
          break;
        case 0xB009:
          out->currentFrame = in.u32();
          out->hasCurrentFrame = true;
          break;
        default:
          if (c.id >= kKfAmbientNode && c.id <= kKfSpotNode) readNode(data, c, out, ordinal++);
          break;
      }
    });
    linkParents(out);
  } catch (const Damage& d) {
    return d.reason;
  }
  return "";
}

uint32_t KeyframerLastFrame(const Keyframer& keyframer) {
  if (keyframer.hasSegment) return keyframer.segmentEnd;
  if (keyframer.hasHeader) return keyframer.length;
  return 100;
}
