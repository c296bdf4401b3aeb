/*
 * Turns meshes and surface materials into nested tagged records and back. Reading runs from
 * mesh3Read through readMeshParts to readPart, which fills one part whose vertices must come
 * first, since later arrays are checked against them; grids get their edges and faces generated
 * afterwards. Writing picks a compact grid record when gridClosure recognises one and a free mesh
 * otherwise. Surfaces take a separate route: the common reader calls readEntitySurface through a
 * hook set by installMeshRecordFormats. Values inside a record carry no tags, so each reader must
 * take them in the order its writer puts them.
 */
#include "drawfile/mesh_records.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "drawfile/object_records.h"
#include "drawfile/record_formats.h"
#include "math/mesh_utils.h"
#include "model/camera.h"
#include "model/mesh3.h"
#include "model/patterns.h"
#include "model/tree.h"
#include "runtime/memory.h"

namespace {

// ---- Helpers ----

// Bytes that each stored element takes at least, for the checks against the record's rest.
constexpr uint32_t kPointBytes = 12;        // pt: three u32 words
constexpr uint32_t kTexCoordBytes = 8;      // two u32 words
// A varint takes at least one byte: three corners, the face value and the packed edge flags.
constexpr uint32_t kFaceByVertexBytes = 5;  // five varints
constexpr uint32_t kEdgeBytes = 3;          // three varints
constexpr uint32_t kFaceByEdgeBytes = 3;    // three varints
constexpr uint32_t kRampEntryBytes = 40;    // f64 position, 4 f64 colour

template <class T>
T* allocArray(IOstream* stream, uint64_t count) {
  // A failed allocation unwinds through failStream, so callers use the result without a null
  // check.
  void* p = rtAllocArray(count, sizeof(T));
  if (p == nullptr) failStream(stream, kStreamOutOfMemory);
  return static_cast<T*>(p);
}

// For arrays the reader fills element by element before anything reads them (up to the count
// it keeps): no zero fill first.
template <class T>
T* allocFilledArray(IOstream* stream, uint64_t count) {
  void* p = rtAllocArrayUninit(count, sizeof(T));
  if (p == nullptr) failStream(stream, kStreamOutOfMemory);
  return static_cast<T*>(p);
}

void requireIndex(IOstream* stream, uint32_t index, uint32_t count) {
  // With a count of 0 no index passes, so an array that refers to another must be read after it.
  if (index >= count) failStream(stream, kLoadBadData);
}

// A value x 100 (or the value) truncated towards zero, as the signed 32-bit word written by vu.
uint32_t truncated(double value) {
  // Only NaN differs from itself; it is stored as 0.
  if (!(value == value)) return 0;
  double t = std::trunc(value);
  // Saturate before the cast, because converting a double outside the int32_t range is undefined.
  // 3e9 becomes 0x7FFFFFFF, while -12.7 becomes -12 and is stored as 0xFFFFFFF4.
  if (t >= 2147483647.0) return 0x7FFFFFFFu;
  if (t <= -2147483648.0) return 0x80000000u;
  return static_cast<uint32_t>(static_cast<int32_t>(t));
}
float signedValue(uint32_t stored) { return float(static_cast<int32_t>(stored)); }
// Undoes truncated(x * 100) except for the digits cut off: 0.125 is written as 12 and read back as
// 0.12. The word 0xFFFFFFF4 gives -0.12.
float hundredths(uint32_t stored) { return float(static_cast<int32_t>(stored) * 0.01); }

MODEL* targetModel(IOstream* stream) { return streamTarget(stream); }

// Reads the rest of the innermost open record through a buffer, so large arrays are not read
// one stream call per byte. It never reads past the record's end: a value that would run
// beyond it fails with 222, as closing the record would.
class RecordBuffer {
 public:
  // Reads nothing yet. After the first value the stream itself stands ahead of what has been
  // handed out, so the element count must be read before the buffer is used, and the stream must
  // not be read directly until the record is finished.
  explicit RecordBuffer(IOstream* stream) : stream_(stream) {}
  uint8_t byte() {
    // refill either leaves at least one byte or unwinds, so the read below is within the buffer.
    if (pos_ == len_) refill();
    return buffer_[pos_++];
  }
  // The varint form of getVarUInt: at most five bytes, bits beyond 32 dropped.
  uint32_t varUInt() {
    if (len_ - pos_ >= 5) {
      // All five possible bytes are in the buffer: no refill check per byte.
      const uint8_t* b = buffer_ + pos_;
      // Seven bits per byte, lowest group first: 0xAC 0x02 gives 0x2C + (2 << 7) = 300 with two
      // bytes used.
      uint32_t value = b[0] & 0x7Fu;
      int used = 1;
      if (b[0] & 0x80) {
        value |= uint32_t(b[1] & 0x7F) << 7, used = 2;
        if (b[1] & 0x80) {
          value |= uint32_t(b[2] & 0x7F) << 14, used = 3;
          if (b[2] & 0x80) {
            value |= uint32_t(b[3] & 0x7F) << 21, used = 4;
            // Only the low four bits of the fifth byte survive the shift by 28, and its
            // continuation bit is not looked at.
            if (b[3] & 0x80) value |= uint32_t(b[4] & 0x7F) << 28, used = 5;
          }
        }
      }
      pos_ += uint32_t(used);
      return value;
    }
    uint32_t value = 0;
    // Slow form for the last few buffered bytes, where a value may continue after a refill or be
    // the last one in the record. Shifts run 0, 7, 14, 21, 28, so it stops after five bytes and
    // gives the same result as the fast form.
    for (int shift = 0; shift < 35; shift += 7) {
      uint8_t b = byte();
      value |= static_cast<uint32_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) break;
    }
    return value;
  }
  // `count` bytes as they stand, copied from the buffer in runs.
  void bytes(void* out, uint32_t count) {
    auto* p = static_cast<uint8_t*>(out);
    while (count > 0) {
      if (pos_ == len_) refill();
      // Each pass copies at least one byte. From an empty buffer, 24000 bytes in a longer record
      // are copied as 16384 and then 7616.
      const uint32_t n = len_ - pos_ < count ? len_ - pos_ : count;
      std::memcpy(p, buffer_ + pos_, n);
      pos_ += n;
      p += n;
      count -= n;
    }
  }

 private:
  void refill() {
    // Called only when the whole buffer has been consumed, since it overwrites the contents. The
    // length is capped by what the record still holds, so bytes of the next record are never
    // taken.
    uint32_t left = bytesLeftInRecord(stream_);
    if (left == 0) failStream(stream_, kStreamRecordOverrun);
    len_ = left < sizeof(buffer_) ? left : uint32_t(sizeof(buffer_));
    getBytes(stream_, buffer_, len_);
    pos_ = 0;
  }
  IOstream* stream_;
  uint8_t buffer_[16384];
  uint32_t pos_ = 0;
  uint32_t len_ = 0;
};

// ---- Mesh parts ----

// Which part sub-records have been read: each at most once, vertices before the others.
struct PartReadState {
  uint32_t tag;
  uint32_t seen = 0;
  // The shift needs sub below 32; readPart calls this only for tags up to kTagFacesByVertex (4).
  // After vertices and texture coordinates seen is 1 | 8 = 9, and a second record of either kind
  // fails.
  void enter(IOstream* stream, uint32_t sub) {
    if (seen & (1u << sub)) failStream(stream, kLoadBadData);
    if (sub == kTagVertices && seen != 0) failStream(stream, kLoadBadData);
    seen |= 1u << sub;
  }
};

void readVertices(IOstream* stream, MeshPart* part) {
  uint32_t n = getCount(stream, kPointBytes);
  part->vertices = allocFilledArray<MeshVertex>(stream, n);
  RecordBuffer in(stream);
  // The three little-endian words of a point are the position's floats as they stand, and the
  // vertex array is the points one after the other: read in runs of up to 2^20 points.
  static_assert(sizeof(MeshVertex) == kPointBytes);
  for (uint32_t i = 0; i < n;) {
    // The cap keeps run * 12 within 32 bits: 2^20 points are 12582912 bytes, whereas a product
    // over the whole count would wrap from 357913942 points on.
    const uint32_t run = n - i < (1u << 20) ? n - i : (1u << 20);
    in.bytes(part->vertices + i, run * kPointBytes);
    i += run;
  }
  // Set last, because the array starts uninitialised: a read that fails halfway does not publish a
  // count that covers unfilled points.
  part->vertexCount = n;
}

void readTexCoords(IOstream* stream, MeshPart* part) {
  uint32_t n = getVarUInt(stream);
  // One pair per vertex is required, and no count of its own is kept in the part, so vertexCount
  // must already be final here.
  if (n != part->vertexCount) failStream(stream, kLoadBadData);
  // The product is formed in 64 bits, so a huge count cannot wrap to a small size and pass the
  // check.
  requireBytes(stream, uint64_t(n) * kTexCoordBytes);
  part->texCoords = allocArray<MeshTexCoord>(stream, n);
  getU32Array(stream, part->texCoords, 2 * n);
}

void readEdges(IOstream* stream, MeshPart* part) {
  uint32_t n = getCount(stream, kEdgeBytes);
  part->edges = allocArray<MeshEdge>(stream, n);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t a = getVarUInt(stream);
    uint32_t b = getVarUInt(stream);
    requireIndex(stream, a, part->vertexCount);
    requireIndex(stream, b, part->vertexCount);
    // Only the low 16 bits of the flags word are kept. Both ends were read in earlier statements,
    // which fixes the order of the three reads.
    part->edges[i] = MeshEdge{a, b, getVarUInt(stream) & 0xFFFFu};
    // Grows with each stored edge, so after a failure it counts exactly the edges that were filled
    // in.
    part->edgeCount = i + 1;
  }
}

void readFacesByEdge(IOstream* stream, MeshPart* part) {
  uint32_t n = getCount(stream, kFaceByEdgeBytes);
  part->faces = allocArray<MeshFace>(stream, n);
  for (uint32_t i = 0; i < n; ++i) {
    MeshFace face{};
    for (uint32_t& edge : face.edges) {
      edge = getVarUInt(stream);
      // Checked against the edges read so far, so a record with faces is only accepted after the
      // edge record.
      requireIndex(stream, edge, part->edgeCount);
    }
    part->faces[i] = face;
    part->faceCount = i + 1;
  }
}

// Faces by vertex: edges are found or added through a temporary bucket table (a power of two
// of heads, at least half the 3n edges a part may have, so a bucket is found by a mask; 3n
// chain links), freed on every way out.
void readFacesByVertex(IOstream* stream, MeshPart* part) {
  const uint32_t n = getCount(stream, kFaceByVertexBytes);
  const uint64_t slots = 3 * uint64_t(n);
  // For 100 faces slots is 300 and the loop stops at 256, the first power of two not below 150.
  // With no faces one bucket remains, so the table is never empty. The cap of 2^31 lets the number
  // fit the 32-bit argument of addFace.
  uint64_t buckets = 1;
  while (buckets < slots / 2 && buckets < (uint64_t{1} << 31)) buckets *= 2;
  part->faces = allocFilledArray<MeshFace>(stream, n);
  // Room for the worst case, in which no two faces share an edge; the surplus is given back by
  // ShrinkEdges at the end.
  part->edges = allocFilledArray<MeshEdge>(stream, slots);
  // Zeroed by writing rather than by calloc: fresh pages that are read first map the shared
  // zero page and fault a second time, with a flush of every processor's TLB, when written.
  uint32_t* heads = allocFilledArray<uint32_t>(stream, buckets);
  std::memset(heads, 0, buckets * sizeof(uint32_t));
  // Allocated directly rather than through allocFilledArray, which would unwind on failure before
  // heads could be freed.
  uint32_t* links = static_cast<uint32_t*>(rtAllocArrayUninit(slots, sizeof(uint32_t)));
  if (links == nullptr) {
    rtFree(heads);
    failStream(stream, kStreamOutOfMemory);
  }
  auto release = [&] {
    rtFree(heads);
    rtFree(links);
  };
  try {
    RecordBuffer in(stream);
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t v[3];
      for (uint32_t& index : v) {
        index = in.varUInt();
        requireIndex(stream, index, part->vertexCount);
      }
      addFace(part, v[0], v[1], v[2], links, heads, uint32_t(buckets));
      MeshFace& face = part->faces[part->faceCount - 1];
      face.value = in.varUInt();
      // One byte of flags per edge, lowest byte first: 0x030201 gives the three edges 1, 2 and 3.
      // The top byte is ignored.
      uint32_t packed = in.varUInt();
      // A shared edge takes the flags of the later face.
      for (int k = 0; k < 3; ++k) part->edges[face.edges[k]].flags = (packed >> (8 * k)) & 0xFFu;
    }
  } catch (const StreamFailure&) {
    // Only the two temporary tables are freed here. The face and edge arrays already hang on the
    // part, which the mesh owns, and go with it.
    release();
    throw;
  }
  release();
  if (part->faceCount != n) failStream(stream, kLoadBadData);
  // Without memory for the smaller copy the larger array is kept.
  (void)ShrinkEdges(part, slots);
}

void readPart(IOstream* stream, MeshPart* part, uint32_t tag) {
  uint64_t ringLength = 0, ringCount = 0;
  if (tag == kTagEdgeMesh || tag == kTagGridMesh) {
    part->rows = getVarUInt(stream);
    part->columns = getVarUInt(stream);
  }
  if (tag == kTagGridMesh) {
    uint32_t closure = getVarUInt(stream);
    // An open direction has one more vertex than it has steps, a closed one has equally many. Rows
    // 4, columns 3 and closure 1 give a ring length of 4 and 4 rings. The sums are 64-bit so that
    // a stored 0xFFFFFFFF plus one does not wrap to 0.
    ringLength = uint64_t(part->rows) + ((closure & 1) ? 0 : 1);
    ringCount = uint64_t(part->columns) + ((closure & 2) ? 0 : 1);
  }
  PartReadState state{tag};
  forEachSubrecord(stream, [&](uint32_t sub) {
    // Only known tags are held to the once-each and vertices-first rules; higher ones fall through
    // to the default case and are skipped, however often they occur.
    if (sub <= kTagFacesByVertex) state.enter(stream, sub);
    switch (sub) {
      case kTagVertices:
        readVertices(stream, part);
        break;
      case kTagEdges:
        if (tag != kTagEdgeMesh) failStream(stream, kLoadBadData);
        readEdges(stream, part);
        break;
      case kTagFacesByEdge:
        if (tag != kTagEdgeMesh) failStream(stream, kLoadBadData);
        readFacesByEdge(stream, part);
        break;
      case kTagTexCoords:
        readTexCoords(stream, part);
        break;
      case kTagFacesByVertex:
        if (tag != kTagFreeMesh) failStream(stream, kLoadBadData);
        readFacesByVertex(stream, part);
        break;
      default:
        break;
    }
  });
  // This waits until the sub-records are done, because the grid has to fit the vertices read
  // there. Explicit edges or faces in a grid part have already been refused above.
  if (tag == kTagGridMesh) {
    if (ringLength > UINT32_MAX || ringCount > UINT32_MAX) failStream(stream, kLoadBadData);
    int r = GenerateGrid(part, uint32_t(ringLength), uint32_t(ringCount));
    if (r == kGridOutOfMemory) failStream(stream, kStreamOutOfMemory);
    if (r != kGridOk) failStream(stream, kLoadBadData);
  }
}

void writeVertices(IOstream* stream, const MeshPart* part) {
  RecordFrame frame;
  beginRecord(stream, &frame, kTagVertices);
  putVarUInt(stream, part->vertexCount);
  for (uint32_t i = 0; i < part->vertexCount; ++i)
    putU32Array(stream, &part->vertices[i].position, 3);
  endRecord(stream);
}

void writeTexCoords(IOstream* stream, const MeshPart* part) {
  // Absence of the record is how a part without texture coordinates is stored; the reader then
  // allocates none.
  if (part->texCoords == nullptr) return;
  RecordFrame frame;
  beginRecord(stream, &frame, kTagTexCoords);
  putVarUInt(stream, part->vertexCount);
  putU32Array(stream, part->texCoords, 2 * part->vertexCount);
  endRecord(stream);
}

void writeFacesByVertex(IOstream* stream, const MeshPart* part) {
  RecordFrame frame;
  beginRecord(stream, &frame, kTagFacesByVertex);
  putVarUInt(stream, part->faceCount);
  for (uint32_t i = 0; i < part->faceCount; ++i) {
    const MeshFace& face = part->faces[i];
    uint32_t c[3];
    // Faces hold edge indices, not vertices, so the corners are worked out here and the reader
    // rebuilds the edges from them.
    FaceCorners(*part, face, c);
    for (uint32_t v : c) putVarUInt(stream, v);
    putVarUInt(stream, face.value);
    const MeshEdge* e = part->edges;
    // The masks keep one edge's higher flag bits out of its neighbour's byte: 0x1FF is stored as
    // 0xFF. Both faces at a shared edge write the same flags, so it makes no difference that the
    // later one wins on reading.
    putVarUInt(stream, (e[face.edges[0]].flags & 0xFFu) | (e[face.edges[1]].flags & 0xFFu) << 8 |
                           (e[face.edges[2]].flags & 0xFFu) << 16);
  }
  endRecord(stream);
}

// ---- Surface records ----

enum SurfaceTag : uint32_t {
  kTagBaseValues = 1026,
  kTagSlotTexture = 1027,
  kTagSlotBump = 1028,
  kTagSlotReflection = 1034,
  kTagSmoothingAngle = 1035,
  // Inside a map slot record:
  kTagMatrices = 1025,
  kTagSlotKind = 1029,
  kTagRamp = 1030,
  kTagImageParameters = 1031,
  kTagTextureName = 1032,
  kTagProcedural = 1033,
  kTagImageOffsets = 1036,
  kTagDerivedTextureName = 1037,
};

// Bits of the stored application word W2.
constexpr uint32_t kW2Rotation = 0x3;
constexpr uint32_t kW2MirrorU = 0x4;
constexpr uint32_t kW2MirrorV = 0x8;
// Sits in the high byte of W2, so in tintFlags. It tells readMapSlot that the angle was given as a
// number, and it is removed again before an image slot is finished.
constexpr uint32_t kW2ExplicitAngle = 0x800;

const char* const kNoTextureName = "<NONE>";

void getMatrix(IOstream* stream, Matrix43& m) { getF64Array(stream, &m.m[0][0], 12); }
void putMatrix(IOstream* stream, const Matrix43& m) { putF64Array(stream, &m.m[0][0], 12); }

uint32_t w2Of(const ImageApplication& a) { return uint32_t(a.flags) | uint32_t(a.tintFlags) << 8; }
// The low byte goes to flags and the next to tintFlags: 0x0805 is split into 0x05 and 0x08, and
// w2Of joins them again.
void setW2(ImageApplication& a, uint32_t w2) {
  a.flags = uint8_t(w2 & 0xFF);
  a.tintFlags = uint8_t((w2 >> 8) & 0xFF);
}

MATRPATT* findMaterial(IOstream* stream, const char* name) {
  return static_cast<MATRPATT*>(findPattern(targetModel(stream), name, &MATRPATT_class));
}

// Reads a string and looks it up as a material; the string is released on every way out.
MATRPATT* readMaterialName(IOstream* stream) {
  char* name = getString(stream);
  MATRPATT* found = findMaterial(stream, name);
  streamRelease(stream, name);
  return found;
}

void readRamp(IOstream* stream, MapSlot& slot, int slotIndex) {
  releaseRamp(&slot.ramp);
  // Cleared at once, since the reads below may unwind and the slot must not keep a pointer it has
  // released.
  slot.ramp = nullptr;
  int32_t number = static_cast<int32_t>(getVarUInt(stream));
  // A negative number selects a built-in ramp and nothing follows it; -2 arrives as the word
  // 0xFFFFFFFE. Otherwise the number itself is not used, and a count with the entries comes next.
  if (number < 0) {
    slot.ramp = findBuiltinRamp(slotIndex == kSlotBump ? kPresetsBump : kPresetsTexture, number);
    return;
  }
  uint32_t n = getCount(stream, kRampEntryBytes);
  // newRamp takes a signed count, so larger values are refused before the cast could turn them
  // negative.
  if (n > uint32_t(std::numeric_limits<int32_t>::max())) failStream(stream, kLoadBadData);
  if (newRamp(&slot.ramp, int32_t(n)) != 0) failStream(stream, kStreamOutOfMemory);
  for (uint32_t i = 0; i < n; ++i) {
    RampEntry& e = slot.ramp->entries[i];
    e.position = getF64(stream);
    for (float& c : e.colour) c = float(getF64(stream));
  }
}

void readMapSlot(IOstream* stream, MapSlot& slot, int slotIndex) {
  // State carried between sub-records: the texture name depends on both of these, so it has to
  // come after the image parameters and after any derived name.
  bool haveImageParameters = false;
  MATRPATT* derivedTexture = nullptr;
  ImageApplication& a = slot.image;
  ProceduralParameters& p = slot.procedural;
  forEachSubrecord(
      stream,
      [&](uint32_t sub) {
        switch (sub) {
          case kTagMatrices:
            // A pair already present is overwritten in place, so a repeated record does not leak
            // the first allocation.
            if (slot.mapping == nullptr) {
              slot.mapping = static_cast<TransformPair*>(rtAlloc(sizeof(TransformPair)));
              if (slot.mapping == nullptr) failStream(stream, kStreamOutOfMemory);
            }
            getMatrix(stream, slot.mapping->forward);
            getMatrix(stream, slot.mapping->inverse);
            break;
          case kTagSlotKind:
            slot.source = static_cast<int32_t>(getVarUInt(stream));
            slot.amount = hundredths(getVarUInt(stream));
            slot.coordKind = static_cast<int32_t>(getVarUInt(stream));
            break;
          case kTagRamp:
            readRamp(stream, slot, slotIndex);
            break;
          case kTagImageParameters:
            a.kind = int16_t(getVarUInt(stream) & 0xFFFF);
            setW2(a, getVarUInt(stream) & 0xFFFF);
            a.uTiling = float(getF64(stream));
            a.vTiling = float(getF64(stream));
            getMatrix(stream, a.textureMatrix);
            for (float& c : a.keyColour) c = float(getF64(stream));
            haveImageParameters = true;
            break;
          case kTagImageOffsets:
            a.uOffset = float(getF64(stream));
            a.vOffset = float(getF64(stream));
            a.angle = float(getF64(stream));
            a.blur = float(getF64(stream));
            // The image parameters record replaces all W2 bits, so the mark set here lasts only if
            // that record came earlier or carries the bit itself.
            setW2(a, w2Of(a) | kW2ExplicitAngle);
            break;
          case kTagDerivedTextureName:
            derivedTexture = readMaterialName(stream);
            break;
          case kTagTextureName:
            if (!haveImageParameters) failStream(stream, kLoadBadData);
            // A derived material that was found wins, and the plain name is then left unread. If
            // it was not found, the plain name is tried instead.
            a.texture = derivedTexture != nullptr ? derivedTexture : readMaterialName(stream);
            if (a.texture == nullptr) slot.source = kMapNone;
            break;
          case kTagProcedural: {
            double r1 = getF64(stream), r2 = getF64(stream), r3 = getF64(stream);
            p.r[0] = float(r1);
            p.r[1] = float(r2);
            p.r[2] = float(r3);
            // All three must be non-zero; otherwise enabled keeps the value it had.
            if (r1 != 0 && r2 != 0 && r3 != 0) p.enabled = 1;
            p.r[3] = float(getF64(stream));
            p.r[4] = float(getF64(stream));
            p.r[5] = hundredths(getVarUInt(stream));
            p.b1 = uint8_t(getVarUInt(stream) & 0xFF);
            p.b2 = uint8_t(getVarUInt(stream) & 0xFF);
            break;
          }
          default:
            break;
        }
      },
      Subrecords::kAtLeastOne);

  // Sources from 2 up need a ramp. This is checked after all sub-records, because the ramp may
  // come before or after the slot kind.
  if (slot.source >= 2 && slot.ramp == nullptr) slot.source = kMapNone;
  if (slot.source == kMapImage) {
    uint32_t w2 = w2Of(a);
    if (w2 & kW2ExplicitAngle) {
      setW2(a, w2 & ~kW2ExplicitAngle);
    } else {
      // Without a stored angle the low two bits count quarter turns, taken negatively: a value of
      // 3 gives -270.
      a.angle = -float((w2 & kW2Rotation) * 90);
    }
    w2 = w2Of(a);
    // Runs last because it combines values from two different sub-records: tiling and mirror bits
    // from the parameters, offsets and possibly the angle from the offsets record.
    buildTextureMatrix(a.textureMatrix, a.uTiling, a.vTiling, a.angle, (w2 & kW2MirrorU) != 0,
                       (w2 & kW2MirrorV) != 0, a.uOffset, a.vOffset);
  } else {
    a.texture = nullptr;  // only image maps hold a texture
  }
}

void readBaseValues(IOstream* stream, SurfaceRecord* s) {
  // Must mirror the base values part of writeSurfaceRecord value by value. Some words are
  // hundredths, so 25 means 0.25, while f4, f6 and shininess are whole signed numbers; mixing the
  // two forms would scale a value by 100.
  for (int i = 0; i < 4; ++i) s->colour[i] = float(getF64(stream));
  s->shadingFlags = getVarUInt(stream);
  s->ambient = hundredths(getVarUInt(stream));
  s->transparency = hundredths(getVarUInt(stream));
  s->diffuse = hundredths(getVarUInt(stream));
  s->f4 = signedValue(getVarUInt(stream));
  s->f5 = hundredths(getVarUInt(stream));
  s->f6 = signedValue(getVarUInt(stream));
  s->specular = hundredths(getVarUInt(stream));
  s->shininess = signedValue(getVarUInt(stream));
  s->f9 = hundredths(getVarUInt(stream));
  s->reflection = hundredths(getVarUInt(stream));
  double e = getF64(stream);
  s->e = float(e >= 1.0 ? e : 1.0);  // never below 1 (a stored NaN becomes 1 as well)
}

void writeMapSlot(IOstream* stream, const MapSlot& slot, uint32_t tag) {
  RecordFrame frame, sub;
  beginRecord(stream, &frame, tag);
  beginRecord(stream, &sub, kTagSlotKind);
  putVarUInt(stream, uint32_t(slot.source));
  putVarUInt(stream, truncated(double(slot.amount) * 100));
  putVarUInt(stream, uint32_t(slot.coordKind));
  endRecord(stream);
  if (slot.mapping != nullptr) {
    beginRecord(stream, &sub, kTagMatrices);
    putMatrix(stream, slot.mapping->forward);
    putMatrix(stream, slot.mapping->inverse);
    endRecord(stream);
  }
  if (slot.ramp != nullptr) {
    beginRecord(stream, &sub, kTagRamp);
    if (isBuiltinRamp(slot.ramp)) {
      // For a built-in ramp the references field is written as its number, which readRamp can only
      // recognise while it is negative.
      putVarUInt(stream, uint32_t(slot.ramp->references));
    } else {
      // Zero is not negative, so it tells readRamp that a count and the ramp's own entries follow.
      putVarUInt(stream, 0);
      putVarUInt(stream, uint32_t(slot.ramp->count));
      for (int32_t i = 0; i < slot.ramp->count; ++i) {
        const RampEntry& e = slot.ramp->entries[i];
        putF64(stream, e.position);
        for (float c : e.colour) putF64(stream, c);
      }
    }
    endRecord(stream);
  }
  if (slot.source == kMapImage) {
    const ImageApplication& a = slot.image;
    beginRecord(stream, &sub, kTagImageParameters);
    putVarUInt(stream, uint32_t(uint16_t(a.kind)));
    // The angle goes out as a number in the offsets record below, so the bit is added to the
    // written word only; the slot in memory is left unchanged.
    putVarUInt(stream, w2Of(a) | kW2ExplicitAngle);
    putF64(stream, a.uTiling);
    putF64(stream, a.vTiling);
    putMatrix(stream, a.textureMatrix);
    for (float c : a.keyColour) putF64(stream, c);
    endRecord(stream);
    beginRecord(stream, &sub, kTagImageOffsets);
    putF64(stream, a.uOffset);
    putF64(stream, a.vOffset);
    putF64(stream, a.angle);
    putF64(stream, a.blur);
    endRecord(stream);
    const char* name = a.texture != nullptr ? a.texture->name : kNoTextureName;
    if (a.texture != nullptr && a.texture->cls != &MATRPATT_class) {
      // A derived material (such as an image file's bytes): older readers see "<NONE>".
      putStringRecord(stream, kTagDerivedTextureName, name);
      name = kNoTextureName;
    }
    // Comes last: the reader refuses a texture name before the image parameters, and it honours a
    // derived name only if that was read earlier.
    putStringRecord(stream, kTagTextureName, name);
  } else if (slot.source >= 2) {
    const ProceduralParameters& p = slot.procedural;
    beginRecord(stream, &sub, kTagProcedural);
    // Five values go out at full precision, but the sixth as hundredths, matching the reader's
    // case for this tag.
    for (int i = 0; i < 5; ++i) putF64(stream, p.r[i]);
    putVarUInt(stream, truncated(double(p.r[5]) * 100));
    putVarUInt(stream, p.b1);
    putVarUInt(stream, p.b2);
    endRecord(stream);
  }
  endRecord(stream);
}

}  // namespace

// ---- Public entry points ----

void readMeshParts(IOstream* stream, MESH3* mesh) {
  // A mesh with no parts is written as an empty record, which has to be accepted here because
  // kAtLeastOne below asks for a sub-record.
  if (stream->current == nullptr || stream->current->length == 0) return;
  forEachSubrecord(
      stream,
      [&](uint32_t sub) {
        if (sub == kTagFreeMesh || sub == kTagGridMesh || sub == kTagEdgeMesh) {
          MeshPart* part = newMeshPart();
          if (part == nullptr) failStream(stream, kStreamOutOfMemory);
          appendMeshPart(mesh, part);  // owned by the mesh from here, also when reading fails
          readPart(stream, part, sub);
        }
      },
      Subrecords::kAtLeastOne);
}

int gridClosure(const MeshPart* part) {
  // Widened to 64 bits so that products of two large 32-bit counts do not wrap at 2^32 and match
  // by accident.
  const uint64_t S = part->rows, C = part->columns, V = part->vertexCount;
  if (S == 0 && C == 0) return -1;
  int closure;
  // The vertex count tells the closure. With S = 4 and C = 3, 12 vertices mean closed both ways
  // and 20 mean open both ways; closed one way only gives 16 (closure 1) or 15 (closure 2).
  if (V == S * C) {
    closure = 3;
  } else if (V == (S + 1) * (C + 1)) {
    closure = 0;
  } else {
    closure = 2;
    // When S equals C both half-closed forms have the same vertex count, so the edges decide: if
    // edge S - 1 ends where edge 0 starts, the first S edges form a ring along the rows.
    if (S >= 1 && part->edgeCount >= S && part->edges[S - 1].second == part->edges[0].first) {
      closure = 1;
    }
  }
  const uint64_t L = S + ((closure & 1) ? 0 : 1);
  const uint64_t R = C + ((closure & 2) ? 0 : 1);
  // Only a part whose topology the reader regenerates as it is may be stored as a grid.
  if (L == 0 || R == 0 || L * R != V) return -1;
  // For S = 4 and C = 3 this asks for 4 + 3 * 13 = 43 edges and 24 faces. A part that was edited
  // away from these counts goes out as a free mesh.
  if (part->edgeCount != S + C * (3 * S + 1) || part->faceCount != 2 * S * C) return -1;
  return closure;
}

void writeMeshParts(IOstream* stream, const MESH3* mesh) {
  RecordFrame parts;
  beginRecord(stream, &parts, kTagMeshParts);
  for (const MeshPart* part = mesh->parts; part != nullptr; part = part->next) {
    RecordFrame frame;
    const int closure = gridClosure(part);
    if (closure >= 0) {
      beginRecord(stream, &frame, kTagGridMesh);
      putVarUInt(stream, part->rows);
      putVarUInt(stream, part->columns);
      putVarUInt(stream, uint32_t(closure));
      // Vertices go first in both branches, because the reader checks the texture coordinate count
      // and the face corners against them.
      writeVertices(stream, part);
      writeTexCoords(stream, part);
    } else {
      beginRecord(stream, &frame, kTagFreeMesh);
      writeVertices(stream, part);
      writeFacesByVertex(stream, part);
      writeTexCoords(stream, part);
    }
    endRecord(stream);
  }
  endRecord(stream);
}

void readSurfaceRecord(IOstream* stream, SurfaceRecord* s) {
  bool slotRead[kSlotCount] = {};
  forEachSubrecord(
      stream,
      [&](uint32_t sub) {
        // Inside the surface record tag 1027 means the texture slot, although the record around it
        // bears the same tag; only the nesting tells them apart.
        int slot = sub == kTagSlotTexture      ? kSlotTexture
                   : sub == kTagSlotBump       ? kSlotBump
                   : sub == kTagSlotReflection ? kSlotReflection
                                               : -1;
        if (sub == kTagBaseValues) {
          readBaseValues(stream, s);
        } else if (sub == kTagSmoothingAngle) {
          s->smoothingAngle = float(getF64(stream));
        } else if (slot >= 0 && !slotRead[slot]) {
          slotRead[slot] = true;  // later occurrences are skipped
          readMapSlot(stream, s->slots[slot], slot);
        }
      },
      Subrecords::kAtLeastOne);
}

void writeSurfaceRecord(IOstream* stream, const SurfaceRecord* s) {
  RecordFrame frame, sub;
  beginRecord(stream, &frame, kTagSlotTexture);  // rec 1027 holds the whole surface record
  beginRecord(stream, &sub, kTagBaseValues);
  for (float c : s->colour) putF64(stream, c);
  putVarUInt(stream, s->shadingFlags);
  putVarUInt(stream, truncated(double(s->ambient) * 100));
  putVarUInt(stream, truncated(double(s->transparency) * 100));
  putVarUInt(stream, truncated(double(s->diffuse) * 100));
  putVarUInt(stream, truncated(s->f4));
  putVarUInt(stream, truncated(double(s->f5) * 100));
  putVarUInt(stream, truncated(s->f6));
  putVarUInt(stream, truncated(double(s->specular) * 100));
  putVarUInt(stream, truncated(s->shininess));
  putVarUInt(stream, truncated(double(s->f9) * 100));
  putVarUInt(stream, truncated(double(s->reflection) * 100));
  putF64(stream, s->e);
  endRecord(stream);
  const uint32_t slotTags[kSlotCount] = {kTagSlotTexture, kTagSlotBump, kTagSlotReflection};
  for (int i = 0; i < kSlotCount; ++i) {
    // A slot that is off gets no record, and on reading a slot without a record stays as it was.
    if (s->slots[i].source != kMapNone) writeMapSlot(stream, s->slots[i], slotTags[i]);
  }
  beginRecord(stream, &sub, kTagSmoothingAngle);
  putF64(stream, s->smoothingAngle);
  endRecord(stream);
  endRecord(stream);
}

// ---- MESH3 ----

int mesh3Write(IOstream* stream, RTC* instance) {
  // The parent part reports failure by return code and nothing more is written then; the record
  // writers below unwind instead.
  int r = callParentWrite(stream, instance, &MESH3_class);
  if (r != 0) return r;
  MESH3* mesh = static_cast<MESH3*>(instance);
  writeCommonRecord(stream, mesh);
  if (mesh->surface != nullptr) writeSurfaceRecord(stream, mesh->surface);
  // Written even when the mesh has no parts; readMeshParts accepts the empty record.
  writeMeshParts(stream, mesh);
  return 0;
}

int mesh3Read(IOstream* stream, RTC* instance) {
  int r = callParentRead(stream, instance, &MESH3_class);
  if (r != 0) return r;
  MESH3* mesh = static_cast<MESH3*>(instance);
  // A typed record always holds its class name and common record: at least one sub-record.
  // The surface (1027) comes back through readEntitySurface from the common reader.
  forEachSubrecord(
      stream, mesh,
      [&](uint32_t sub) {
        // False leaves the sub-record to the common reader, true says that it was consumed here.
        if (sub != kTagMeshParts) return false;
        readMeshParts(stream, mesh);
        return true;
      },
      Subrecords::kAtLeastOne);
  return 0;
}

void readEntitySurface(IOstream* stream, object* entity) {
  SurfaceRecord* surface = nullptr;
  if (isA(entity, &MESH3_class)) surface = static_cast<MESH3*>(entity)->surface;
  if (isA(entity, &CAMERA_class)) surface = static_cast<CAMERA*>(entity)->background;
  // An entity of another class, or one without a surface, reads nothing and leaves the record's
  // content untouched.
  if (surface != nullptr) readSurfaceRecord(stream, surface);
}

// Has to run before the first MESH3 is read or written, since both directions reach this code only
// through the pointers stored here.
void installMeshRecordFormats() {
  MESH3_class.write = mesh3Write;
  MESH3_class.read = mesh3Read;
  recordFormatHooks.readSurfaceSubrecord = readEntitySurface;
}
