#include "import/reader_3ds.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "import/import_material.h"
#include "import/import_mesh.h"
#include "import/import_result.h"
#include "import/import_scene.h"
#include "import/keyframer_3ds.h"
#include "import/keyframer_scene.h"
#include "math/matrix.h"
#include "model/animation.h"
#include "model/camera.h"
#include "model/light.h"
#include "model/mesh3.h"
#include "runtime/memory.h"

namespace {

constexpr double kDegree = k3dsDegree;
// The half angle of view a short lens is held to: the lens ratio 0.5 / tan(angle) must stay
// positive and finite, and tan passes infinity at 90 degrees.
constexpr double kMaxHalfAngle = 89.5;

// A failure inside the reader, carrying its result code up to Read3ds.
struct ReadFailure {
  int code;
};
// Throws rather than returns, so that it can leave nested walks and their handlers at once;
// whatever those hold must therefore sit in a unique_ptr.
[[noreturn]] void fail(int code) { throw ReadFailure{code}; }

// A header is six bytes, a 16-bit id and a 32-bit length that counts the header too, so data()
// lies at start + 6 and an empty chunk has data() == end.
struct Chunk {
  uint16_t id;
  long start;  // of the header
  long end;    // start + length, never beyond the parent or the file
  long data() const { return start + 6; }
};

// Three deleters because each kind of memory has its own release call: import meshes, model
// records and plain runtime blocks. They run when a ReadFailure unwinds through the owner.
struct MeshDeleter {
  void operator()(ImportMesh* m) const { FreeImportMesh(m); }
};
struct RecordDeleter {
  void operator()(void* r) const { deleteRecord(r); }
};
struct MemoryDeleter {
  void operator()(void* p) const { rtFree(p); }
};

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Each byte is widened to uint32_t before its shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// Takes the bits as they are, so infinities and NaN from the file come through; callers that
// divide by a value or clamp it have to allow for them.
float f32(const uint8_t* p) { return std::bit_cast<float>(le32(p)); }

// The file, read through a position of its own so that seeks happen only where needed.
class ChunkFile {
 public:
  static constexpr int kMostFloats = 24;  // the longest run of values a chunk holds
  ChunkFile(std::FILE* f, long size) : file_(f), size_(size) {}
  long size() const { return size_; }
  long position() const { return position_; }
  void seek(long to) { position_ = to; }

  // Reads n bytes at the position inside [.., end): a value that would run past its chunk is
  // a broken file.
  void read(void* out, size_t n, long end) {
    // The position must not lie beyond `end`: the difference is converted to an unsigned size, and
    // a negative one would pass as huge. Chunk ends never exceed their parent's, which keeps this
    // true.
    if (n > size_t(end - position_)) fail(kImportBadFormat);
    // filePosition_ mirrors where the stream really stands, so consecutive reads need no fseek.
    // Code that moves the stream without going through here would break that match.
    if (filePosition_ != position_) {
      if (std::fseek(file_, position_, SEEK_SET) != 0) fail(kImportBadFormat);
      filePosition_ = position_;
    }
    if (n > 0 && std::fread(out, 1, n, file_) != n) fail(kImportBadFormat);
    position_ += long(n);
    filePosition_ = position_;
  }
  uint16_t u16(long end) {
    uint8_t b[2];
    read(b, 2, end);
    return le16(b);
  }
  float f32v(long end) {
    uint8_t b[4];
    read(b, 4, end);
    return f32(b);
  }
  void floats(float* out, int n, long end) {
    uint8_t b[4 * kMostFloats];
    if (n > kMostFloats) fail(kImportBadFormat);
    read(b, size_t(4 * n), end);
    for (int i = 0; i < n; ++i) out[i] = f32(b + 4 * i);
  }
  // A zero-ended string inside the chunk: the first size - 1 characters are kept, the rest up
  // to the zero byte (or the chunk's end) passed over.
  void string(char* out, size_t size, long end) {
    // `size` must be at least 1, for the closing zero. With an 80-byte buffer 79 characters are
    // kept, and a longer name still leaves the position behind its own zero byte, where the next
    // value starts.
    size_t kept = 0;
    while (position_ < end) {
      uint8_t c;
      read(&c, 1, end);
      if (c == 0) break;
      if (kept + 1 < size) out[kept++] = char(c);
    }
    out[kept] = '\0';
  }

 private:
  std::FILE* file_;
  long size_;
  long position_ = 0;
  long filePosition_ = 0;
};

class Reader {
 public:
  Reader(std::FILE* f, long size, ImportSink* sink) : in_(f, size), sink_(sink) {}
  int run();

 private:
  // A chunk header at the position, inside `parent_end`; false (and the walk of that level
  // ends) when the header or the chunk does not fit.
  bool header(Chunk& c, long parentEnd);
  template <class Handler>
  void walk(long from, long end, Handler handle);

  void editor(const Chunk& parent);
  void namedObject(const Chunk& parent);
  void triangleMesh(const Chunk& parent, ImportMesh* mesh);
  void faceList(const Chunk& parent, ImportMesh* mesh);
  void mappingData(const Chunk& c, ImportMesh* mesh);
  void light(const Chunk& parent, const char* name);
  void camera(const Chunk& parent, const char* name);
  void material(const Chunk& parent);
  void mapChunk(const Chunk& c, double* amount, MapParams& map);
  void mapParams(long from, long end, MapParams& map);
  void colour(long end, double out[3]);
  double percentage(long end);
  void handOver(DBOBJ* object, const char* name);
  void keyframer();
  // The import callback for the meshes of a named object: hands each on and notes it.
  static int recordMesh(DBOBJ* object, ImportContext* context, const char* name,
                        MaterialRef* material);

  ChunkFile in_;
  ImportSink* sink_;
  bool broken_ = false;               // a walk ended at a chunk that did not fit
  int objects_ = 0;                   // objects handed to the sink
  std::vector<EditorObject> editor_;  // the named objects, in file order
  Chunk keyframer_{0, -1, -1};        // the first keyframer chunk, once found
  static Reader* building_;           // whose meshes recordMesh notes (one import at a time)
};

Reader* Reader::building_ = nullptr;

int Reader::recordMesh(DBOBJ* object, ImportContext* context, const char* name,
                       MaterialRef* material) {
  Reader* r = building_;
  const int result = r->sink_->callback(object, context, name, material);
  if (result == 0 && isA(object, &MESH3_class) && !r->editor_.empty()) {
    r->editor_.back().meshes.push_back(
        {static_cast<MESH3*>(static_cast<struct object*>(object)), material});
  }
  return result;
}

// On success the position is left at the chunk's data, which is why handlers can read at once
// without seeking. Fewer than six bytes left over count as a normal end of the level; a length
// below 6 or past the parent marks the file as broken.
bool Reader::header(Chunk& c, long parentEnd) {
  const long at = in_.position();
  if (parentEnd - at < 6) return false;
  uint8_t b[6];
  in_.read(b, 6, parentEnd);
  const uint32_t length = le32(b + 2);
  if (length < 6 || length > uint64_t(parentEnd - at)) {
    broken_ = true;
    return false;
  }
  // The conversion to long cannot overflow, since the length was just found to be no larger than
  // the room left in the parent, itself a long.
  c = Chunk{le16(b), at, at + long(length)};
  return true;
}

template <class Handler>
void Reader::walk(long from, long end, Handler handle) {
  // The handler may stop anywhere inside its chunk or walk its children: the seek to c.end puts
  // the position right again. As a chunk is at least six bytes long, each round moves forward and
  // the loop ends even on damaged input.
  in_.seek(from);
  for (;;) {
    Chunk c;
    if (!header(c, end)) return;
    handle(c);
    in_.seek(c.end);
    if (c.end >= end) return;
  }
}

// Reads one nested colour chunk, either three floats taken as they are or three bytes scaled to
// 0..1 (51 becomes 0.2). A colour is mandatory wherever this is called, so a missing or different
// chunk fails the import.
void Reader::colour(long end, double out[3]) {
  Chunk c;
  if (!header(c, end)) fail(kImportBadFormat);
  if (c.id == 0x0010) {
    float v[3];
    in_.floats(v, 3, c.end);
    for (int k = 0; k < 3; ++k) out[k] = v[k];
  } else if (c.id == 0x0011) {
    uint8_t v[3];
    in_.read(v, 3, c.end);
    for (int k = 0; k < 3; ++k) out[k] = v[k] / 255.0;
  } else {
    fail(kImportBadFormat);
  }
  in_.seek(c.end);
}

// Gives a fraction: the integer form is in hundredths, so 35 becomes 0.35, while the float form is
// taken unscaled. Unlike colour(), a missing or different chunk is not an error and yields 0.
double Reader::percentage(long end) {
  Chunk c;
  if (!header(c, end)) return 0;
  double value = 0;
  if (c.id == 0x0030) {
    value = int16_t(in_.u16(c.end)) * 0.01;
  } else if (c.id == 0x0031) {
    value = in_.f32v(c.end);
  }
  in_.seek(c.end);
  return value;
}

// Ownership passes with the call, whatever the result: the callback destroys the object itself
// when it fails, so callers release their pointer first and must not touch the object afterwards.
void Reader::handOver(DBOBJ* object, const char* name) {
  const int r = sink_->callback(object, sink_->context, name, nullptr);
  if (r != 0) fail(r);
  ++objects_;
}

int Reader::run() {
  Chunk root;
  if (!header(root, in_.size())) {
    // A file too short for its own main chunk: what is there is read, if it is one.
    if (in_.size() < 6) return kImportBadFormat;
    in_.seek(0);
    uint8_t b[6];
    in_.read(b, 6, in_.size());
    root = Chunk{le16(b), 0, in_.size()};
    if (le32(b + 2) < 6) return kImportBadFormat;
    broken_ = true;
  }
  if (root.id != kChunkMain && root.id != kChunkProject) return kImportBadFormat;
  walk(root.data(), root.end, [&](const Chunk& c) {
    if (c.id == 0x3D3D) editor(c);
    if (c.id == 0xB000 && keyframer_.start < 0) keyframer_ = c;  // read once the editor's is
  });
  if (broken_ && objects_ == 0) return kImportBadFormat;
  if (keyframer_.start >= 0) keyframer();
  return 0;
}

void Reader::keyframer() {
  // The chunk lies inside the file, so its bytes are no more than the file holds.
  std::vector<uint8_t> bytes(size_t(keyframer_.end - keyframer_.data()));
  in_.seek(keyframer_.data());
  in_.read(bytes.data(), bytes.size(), keyframer_.end);
  Keyframer kf;
  const std::string damage = ParseKeyframer(bytes.data(), bytes.size(), &kf);
  if (!damage.empty()) {
    const std::string text =
        "the keyframer is damaged (" + damage + "); the scene keeps its editor pose";
    ReportImportWarning(sink_, text.c_str());
    return;
  }
  const int r = ApplyKeyframer(kf, editor_, sink_);
  if (r != 0) fail(r);
}

void Reader::editor(const Chunk& parent) {
  BackgroundSettings& bg = ImportBackground();
  walk(parent.data(), parent.end, [&](const Chunk& c) {
    double unused[3];
    switch (c.id) {
      case 0x1100:
        in_.string(bg.imageName, sizeof bg.imageName, c.end);
        break;
      case 0x1101:
        bg.mode = kBackgroundImage;
        break;
      case 0x1200:
        colour(c.end, bg.colour);
        break;
      case 0x1201:
        bg.mode = kBackgroundSolid;
        break;
      case 0x2100:  // the scene's ambient light: must be a colour
        colour(c.end, bg.ambient);
        bg.hasAmbient = 1;
        break;
      case 0x2200: {  // fog: four values and a colour, not used
        float values[4];
        in_.floats(values, 4, c.end);
        colour(c.end, unused);
        break;
      }
      case 0x4000:
        namedObject(c);
        break;
      case 0xAFFF:
        material(c);
        break;
      default:
        break;
    }
  });
}

void Reader::namedObject(const Chunk& parent) {
  char name[kImportNameSize];
  in_.string(name, sizeof name, parent.end);
  editor_.emplace_back().name = name;
  std::unique_ptr<ImportMesh, MeshDeleter> mesh;
  walk(in_.position(), parent.end, [&](const Chunk& c) {
    switch (c.id) {
      case 0x4100:
        mesh.reset(NewImportMesh(name, 0, 0));
        if (mesh == nullptr) fail(kImportReaderMemory);
        triangleMesh(c, mesh.get());
        break;
      case 0x4600:
        light(c, name);
        break;
      case 0x4700:
        camera(c, name);
        break;
      default:  // 0x4010 hidden, 0x4012 no shadows, and the rest: no effect
        break;
    }
  });
  if (mesh != nullptr) {
    std::copy_n(mesh->localAxes, 12, editor_.back().localAxes);
    ImportSink recording{recordMesh, sink_->context, sink_->objects};
    building_ = this;
    const int r = BuildMeshObjects(mesh.get(), &recording, 0);
    building_ = nullptr;
    if (r != 0) fail(r);
    if (mesh->labelCount > 0) ++objects_;
  }
  ReportImportProgress(sink_, parent.end);
}

void Reader::triangleMesh(const Chunk& parent, ImportMesh* mesh) {
  walk(parent.data(), parent.end, [&](const Chunk& c) {
    switch (c.id) {
      case 0x4110: {
        if (mesh->vertices != nullptr) break;  // only the first vertex list counts
        const uint32_t n = in_.u16(c.end);
        // Checks the count against the chunk before allocating: 1000 vertices need 12000 bytes,
        // three floats each. The read below fills the vertex array directly, so a vertex must stay
        // three packed floats.
        if (12 * uint64_t(n) > uint64_t(c.end - in_.position())) fail(kImportBadFormat);
        if (AllocVertices(mesh, int32_t(n)) != 0) fail(kImportReaderMemory);
        in_.read(mesh->vertices, 12 * size_t(n), c.end);
        if constexpr (std::endian::native == std::endian::big) {
          auto* w = reinterpret_cast<uint32_t*>(mesh->vertices);
          for (size_t i = 0; i < 3 * size_t(n); ++i) w[i] = le32(reinterpret_cast<uint8_t*>(w + i));
        }
        break;
      }
      case 0x4120:
        faceList(c, mesh);
        break;
      // The count is compared with the vertices known at this moment, so the vertex list has to
      // come before the texture coordinates for them to take effect.
      case 0x4140: {
        const uint32_t n = in_.u16(c.end);
        if (8 * uint64_t(n) > uint64_t(c.end - in_.position())) fail(kImportBadFormat);
        // Coordinates that do not match the vertices one to one are not used.
        if (int32_t(n) != mesh->vertexCount || n == 0) break;
        if (AllocTexVertices(mesh) != 0) fail(kImportReaderMemory);
        in_.read(mesh->texVertices, 8 * size_t(n), c.end);
        if constexpr (std::endian::native == std::endian::big) {
          auto* w = reinterpret_cast<uint32_t*>(mesh->texVertices);
          for (size_t i = 0; i < 2 * size_t(n); ++i) w[i] = le32(reinterpret_cast<uint8_t*>(w + i));
        }
        break;
      }
      case 0x4160:
        in_.floats(mesh->localAxes, 12, c.end);
        break;
      case 0x4170:
        mappingData(c, mesh);
        break;
      default:
        break;
    }
  });
}

void Reader::faceList(const Chunk& parent, ImportMesh* mesh) {
  const uint32_t n = in_.u16(parent.end);
  if (8 * uint64_t(n) > uint64_t(parent.end - in_.position())) fail(kImportBadFormat);
  if (AllocFaces(mesh, int32_t(n)) != 0) fail(kImportReaderMemory);
  uint8_t block[8 * 1024];
  for (uint32_t done = 0; done < n;) {
    const uint32_t count = std::min<uint32_t>(n - done, sizeof block / 8);
    in_.read(block, 8 * size_t(count), parent.end);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* f = block + 8 * i;
      AddFace(mesh, int32_t(done + i), le16(f), le16(f + 2), le16(f + 4), le16(f + 6), 0);
    }
    done += count;
  }
  walk(in_.position(), parent.end, [&](const Chunk& c) {
    if (c.id == 0x4130) {
      char name[kImportNameSize];
      in_.string(name, sizeof name, c.end);
      const uint32_t k = in_.u16(c.end);
      if (2 * uint64_t(k) > uint64_t(c.end - in_.position())) fail(kImportBadFormat);
      MaterialRef* ref = FindMaterialRef(name);
      if (ref == nullptr) fail(kImportReaderMemory);
      uint8_t indices[2 * 4096];
      for (uint32_t done = 0; done < k;) {
        const uint32_t count = std::min<uint32_t>(k - done, sizeof indices / 2);
        in_.read(indices, 2 * size_t(count), c.end);
        for (uint32_t i = 0; i < count; ++i) {
          const uint16_t face = le16(indices + 2 * i);
          if (face < mesh->faceCount) mesh->faceMaterials[face] = ref;  // others: ignored
        }
        done += count;
      }
    } else if (c.id == 0x4150) {
      // One word per face; a chunk that holds fewer gives the words it holds, and the faces
      // after them stay in no smoothing group (their words are 0).
      const uint64_t held = uint64_t(c.end - in_.position()) / 4;
      const int32_t words = int32_t(std::min<uint64_t>(held, uint64_t(mesh->faceCount)));
      in_.read(mesh->faceWords, 4 * size_t(words), c.end);
      if constexpr (std::endian::native == std::endian::big) {
        for (int32_t i = 0; i < words; ++i) {
          mesh->faceWords[i] = le32(reinterpret_cast<uint8_t*>(mesh->faceWords + i));
        }
      }
    }
  });
  MaterialRef* fallback = nullptr;
  for (int32_t i = 0; i < mesh->faceCount; ++i) {
    if (mesh->faceMaterials[i] != nullptr) continue;
    if (fallback == nullptr) fallback = FindMaterialRef("Default");
    if (fallback == nullptr) fail(kImportReaderMemory);
    mesh->faceMaterials[i] = fallback;
  }
}

void Reader::mappingData(const Chunk& c, ImportMesh* mesh) {
  const uint16_t type = in_.u16(c.end);
  float v[21];  // tiling u, v; icon position; icon scale; matrix; planar w, h; cylinder h
  in_.floats(v, 21, c.end);
  // Shifted up by one: type 0 in the file is stored as 1.
  mesh->mappingKind = int32_t(type) + 1;
  mesh->uTiling = v[0];
  mesh->vTiling = v[1];
  // The icon scale is applied on two axes and multiplied by the planar height on the third: a
  // scale of 0.5 gives s = 100, and with a height of 2 the third factor is 200.
  const double s = double(v[5]) * 200.0;
  const double h = v[19];
  auto matrix = [](std::initializer_list<double> rows) {
    Matrix43 m{};
    auto it = rows.begin();
    for (auto& row : m.m) {
      for (double& e : row) e = *it++;
    }
    return m;
  };
  const Matrix43 A = matrix({1, 0, 0, 0, 0, -1, 0, 1, 0, 0, 0, 0});
  const Matrix43 S = matrix({s, 0, 0, 0, s, 0, 0, 0, h * s, 0, 0, 0});
  Matrix43 M{};
  // v[6] to v[14] fill the first three rows and v[15] to v[17] the fourth, the row in which T
  // holds the icon position.
  for (int i = 0; i < 12; ++i) M.m[i / 3][i % 3] = v[6 + i];
  const Matrix43 T = matrix({1, 0, 0, 0, 1, 0, 0, 0, 1, v[2], v[3], v[4]});
  const Matrix43 B = matrix({1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0});
  Matrix43 m;
  // The order of the product matters. A and B are quarter turns about the x axis that undo each
  // other, enclosing the steps done in the file's axes. Multiply is given m as both result and
  // operand, so it must go on allowing that.
  Multiply(m, A, S);
  Multiply(m, m, M);
  Multiply(m, m, T);
  Multiply(m, m, B);
  mesh->mapping = m;
  mesh->inverseMapping = Matrix43{};  // stays zero when the mapping has no inverse
  InvertMatrix(mesh->inverseMapping, m);
}

void Reader::light(const Chunk& parent, const char* name) {
  float position[3];
  in_.floats(position, 3, parent.end);
  double rgb[3];
  colour(parent.end, rgb);
  bool spot = false, off = false;
  float target[3] = {0, 0, 0}, hotspot = 0, falloff = 0, multiplier = 1;
  walk(in_.position(), parent.end, [&](const Chunk& c) {
    switch (c.id) {
      case 0x4610:
        in_.floats(target, 3, c.end);
        hotspot = in_.f32v(c.end);
        falloff = in_.f32v(c.end);
        spot = true;
        break;
      case 0x4620:  // switched off
        off = true;
        break;
      case 0x465B: {  // the light's multiplier; a short chunk or a value not finite leaves 1
        if (c.end - in_.position() < 4) break;
        const float m = in_.f32v(c.end);
        if (std::isfinite(m)) multiplier = m;
        break;
      }
      default:
        break;
    }
  });
  if (spot) {
    if (!(falloff > 0)) falloff = 180;
    if (!(hotspot > 0)) hotspot = 0.7f * falloff;
  }
  std::unique_ptr<LIGHT, RecordDeleter> l(spot ? newObjectAs<LIGHT>(&SPOTLITE_class)
                                               : newObjectAs<LIGHT>(&LIGHT_class));
  if (l == nullptr || callSetString(l.get(), 0, name) != 0 ||
      callSetString(l.get(), 2, name) != 0) {
    fail(kImportReaderMemory);
  }
  l->identifier = 0xFFFFFFFFu;
  l->position = Vec3f{position[0], position[2], -position[1]};
  for (int k = 0; k < 3; ++k) l->rgba[k] = float(rgb[k]);
  l->off = off ? 1 : 0;
  l->multiplier = multiplier;
  if (spot) {
    SPOTLITE* s = static_cast<SPOTLITE*>(l.get());
    s->target = Vec3f{target[0], target[2], -target[1]};
    s->s1 = 0;
    s->s2 = float(std::cos(hotspot / 2.0 * kDegree));
    s->s3 = float(std::cos(falloff / 2.0 * kDegree));
  }
  LIGHT* kept = l.get();
  handOver(l.release(), name);
  editor_.back().light = kept;
}

void Reader::camera(const Chunk& parent, const char* name) {
  std::unique_ptr<CAMERA, RecordDeleter> cam(newObjectAs<CAMERA>(&CAMERA_class));
  if (cam == nullptr || callSetString(cam.get(), 0, name) != 0 ||
      callSetString(cam.get(), 2, name) != 0) {
    fail(kImportReaderMemory);
  }
  cam->identifier = 0xFFFFFFFFu;
  float v[8];  // position, target, bank (degrees), lens (millimetres)
  in_.floats(v, 8, parent.end);
  double lens = v[7];
  if (!(lens >= 0.1)) lens = 0.1;
  if (lens > 100000) lens = 100000;
  cam->eye = Vec3f{v[0], v[2], -v[1]};
  cam->target = Vec3f{v[3], v[5], -v[4]};
  const double roll = v[6] * kDegree;
  cam->roll = std::isfinite(roll) ? roll : 0;
  cam->lens = lens;
  // Half the angle of view; a lens shorter than about 13.3 mm would reach 90 degrees or more,
  // where the ratio turns infinite or negative, so the angle is held just below it.
  const double halfAngle = std::min(1200.0 / lens, kMaxHalfAngle);
  cam->lensRatio = 0.5 / std::tan(DegToRad(halfAngle));
  EvaluateCamera(cam.get(), cam.get(), cam->roll, cam->lens, -1);
  CAMERA* kept = cam.get();
  handOver(cam.release(), name);
  editor_.back().camera = kept;
}

void Reader::mapParams(long from, long end, MapParams& map) {
  // Keeps the reciprocal, because SetupTextureSlot divides the tiling by it: a file scale of 2 is
  // stored as 0.5 and doubles the tiling. The result is never zero or infinite, which that
  // division relies on.
  auto scale = [](float value) {
    const float stored = 1.0f / value;
    // A scale of 0 (or one that is not a number) means no scaling.
    return value != 0 && std::isfinite(value) && std::isfinite(stored) && stored != 0 ? stored
                                                                                      : 1.0f;
  };
  walk(from, end, [&](const Chunk& c) {
    switch (c.id) {
      case 0xA300:
        in_.string(map.fileName, sizeof map.fileName, c.end);
        break;
      case 0xA351:
        map.tilingFlags = in_.u16(c.end);
        break;
      case 0xA353:
        map.blur = in_.f32v(c.end);
        break;
      case 0xA354:
        map.uScale = scale(in_.f32v(c.end));
        break;
      case 0xA356:
        map.vScale = scale(in_.f32v(c.end));
        break;
      case 0xA358:
        map.uOffset = in_.f32v(c.end);
        break;
      case 0xA35A:
        map.vOffset = in_.f32v(c.end);
        break;
      case 0xA35C:
        map.angle = in_.f32v(c.end);
        break;
      case 0xA360:
        in_.read(map.col1, 3, c.end);
        break;
      case 0xA362:
        in_.read(map.col2, 3, c.end);
        break;
      case 0xA364:
        in_.read(map.redTint, 3, c.end);
        break;
      case 0xA366:
        in_.read(map.greenTint, 3, c.end);
        break;
      case 0xA368:
        in_.read(map.blueTint, 3, c.end);
        break;
      default:
        break;
    }
  });
}

void Reader::mapChunk(const Chunk& c, double* amount, MapParams& map) {
  // A map opens with its amount, unless its exporter left it out: then the map is used at
  // full strength and its first chunk is read as what it is (the name, the tiling, ...).
  Chunk first;
  if (!header(first, c.end)) {
    *amount = 0;  // an empty map
    return;
  }
  in_.seek(c.data());
  if (first.id == 0x0030 || first.id == 0x0031) {
    *amount = percentage(c.end);
    if (in_.position() < c.end) mapParams(in_.position(), c.end, map);
  } else {
    *amount = 1.0;
    mapParams(c.data(), c.end, map);
  }
}

void Reader::material(const Chunk& parent) {
  std::unique_ptr<MaterialDef, MemoryDeleter> d(NewMaterialDef());
  if (d == nullptr) fail(kImportReaderMemory);
  MaterialDef& m = *d;
  walk(parent.data(), parent.end, [&](const Chunk& c) {
    double amount = 0;
    auto map = [&](int index) {
      mapChunk(c, &amount, m.maps[index].map);
      m.maps[index].amount = float(amount);
    };
    switch (c.id) {
      case 0xA000:
        in_.string(m.name, sizeof m.name, c.end);
        break;
      case 0xA010:
        colour(c.end, m.ambient);
        break;
      case 0xA020:
        colour(c.end, m.diffuse);
        break;
      case 0xA030:
        colour(c.end, m.specular);
        break;
      case 0xA040:
        m.shininess = percentage(c.end) * 100;
        break;
      case 0xA041:
        m.shininessStrength = percentage(c.end);
        break;
      case 0xA050:
        m.transparency = percentage(c.end);
        break;
      case 0xA080:
        m.selfIlluminated = 1;
        break;
      case 0xA081:
        m.twoSided = 1;
        break;
      case 0xA100:
        m.shading = in_.u16(c.end);
        break;
      case 0xA200:
        map(kMapTexture);
        break;
      case 0xA204:
        map(kMapSpecular);
        break;
      case 0xA210:
        map(kMapOpacity);
        break;
      case 0xA220:
        mapChunk(c, &m.reflection, m.maps[kMapReflection].map);
        break;
      case 0xA230:
        map(kMapBump);
        break;
      case 0xA310:
        if (m.reflection == 0) m.reflection = 1.0;
        break;
      case 0xA33A:
        map(kMapTexture2);
        break;
      case 0xA33E:
        mapParams(c.data(), c.end, m.maps[kMapTexture].mask);
        break;
      case 0xA340:
        mapParams(c.data(), c.end, m.maps[kMapTexture2].mask);
        break;
      case 0xA342:
        mapParams(c.data(), c.end, m.maps[kMapOpacity].mask);
        break;
      case 0xA344:
        mapParams(c.data(), c.end, m.maps[kMapBump].mask);
        break;
      case 0xA348:
        mapParams(c.data(), c.end, m.maps[kMapSpecular].mask);
        break;
      default:
        break;
    }
  });
  AddMaterialDef(d.release());
}

}  // namespace

int Read3ds(std::FILE* file, int32_t /*options*/, ImportSink* sink) {
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  // Going back to the start is required: ChunkFile assumes the stream stands at 0 when it is
  // created.
  if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) return kImportBadFormat;
  Reader reader(file, size, sink);
  try {
    return reader.run();
  } catch (const ReadFailure& failure) {
    // Objects already given to the sink are left there; destroying them after a failure is the
    // driver's part.
    return failure.code;
  }
}
