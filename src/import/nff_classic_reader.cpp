#include "import/nff_classic_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "import/import_material.h"
#include "import/import_mesh.h"
#include "import/import_result.h"
#include "import/import_scene.h"
#include "import/nff_shapes.h"
#include "import/token_reader.h"
#include "import/vertex_weld.h"
#include "math/matrix.h"
#include "math/polygon_triangulation.h"
#include "model/camera.h"
#include "model/light.h"
#include "model/mesh3.h"
#include "runtime/memory.h"
#include "runtime/record_ptr.h"

namespace {

// Edge flags of a fan's triangles: its diagonals stay hidden.
constexpr uint32_t kFirstOfFan = kEdgeABVisible | kEdgeBCVisible;
constexpr uint32_t kMiddleOfFan = kEdgeBCVisible;
constexpr uint32_t kLastOfFan = kEdgeBCVisible | kEdgeCAVisible;
constexpr uint32_t kWholeTriangle = kEdgeABVisible | kEdgeBCVisible | kEdgeCAVisible;

// Values beyond this cannot be placed about a centre without leaving the float range.
constexpr double kLargestPlace = 1e37;
// Normals of welded vertices may differ by this much in each component.
constexpr float kNormalTolerance = 1e-4f;
// The most triangles the shapes may take for each byte of the file.
constexpr uint64_t kShapeTrianglesPerByte = 8;

// The smallest number of bytes that k numbers take: one each and a separator between.
constexpr int64_t bytesForNumbers(int64_t k) { return k > 0 ? 2 * k - 1 : 0; }

// A growable array from rtAlloc: the model's budget counts it.
template <class T>
class Pool {
 public:
  Pool() = default;
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  ~Pool() { rtFree(data_); }
  T* data() const { return data_; }
  size_t size() const { return size_; }
  T& operator[](size_t i) const { return data_[i]; }
  T& back() const { return data_[size_ - 1]; }
  // Room for `more` elements behind the last; false when out of memory.
  bool reserve(size_t more) {
    if (room_ - size_ >= more) return true;
    size_t room = room_ > 0 ? room_ : 64;
    while (room - size_ < more) {
      if (room > SIZE_MAX / 2 / sizeof(T)) return false;
      room *= 2;
    }
    T* grown = static_cast<T*>(rtAllocArrayUninit(room, sizeof(T)));
    if (grown == nullptr) return false;
    if (size_ > 0) std::memcpy(static_cast<void*>(grown), data_, size_ * sizeof(T));
    rtFree(data_);
    data_ = grown;
    room_ = room;
    return true;
  }
  bool push(const T& value) {
    if (!reserve(1)) return false;
    data_[size_++] = value;
    return true;
  }
  // Drops the elements from `n` on.
  void resize(size_t n) { size_ = std::min(n, size_); }
  // Takes the first n elements (within the room reserved) as written by someone else.
  void adopt(size_t n) { size_ = std::min(n, room_); }

 private:
  T* data_ = nullptr;
  size_t size_ = 0;
  size_t room_ = 0;
};

struct Fill {
  float colour[3];
  float kd, ks, shine, transmittance, refraction;
  bool operator==(const Fill&) const = default;
};
constexpr Fill kGreyFill{{0.5f, 0.5f, 0.5f}, 1, 0, 0, 0, 1};

enum ShapeKind : uint8_t { kPolygon, kPatch, kSphere, kCone, kSolid };
// Numbers each kind keeps in the number pool: per vertex for polygons and patches, in all for
// the others (a solid keeps its centre and three scales).
constexpr uint32_t kNumbersOf[] = {3, 6, 4, 8, 6};

struct Shape {
  ShapeKind kind;
  uint8_t solid;     // RegularSolid of a solid
  uint32_t fill;     // index into the fills
  size_t first;      // of its numbers in the pool
  uint32_t count;    // vertices of a polygon or patch
  int32_t segments;  // of a sphere or cone, once chosen
};

struct View {
  Vec3d from{0, 0, 0}, at{0, 1, 0}, up{0, 0, 1};
  double angle = 45;
  double width = 512, height = 512;
};

struct Light {
  Vec3d position;
  float colour[3];
  bool coloured;  // the file gives its colour
};

enum Warning : int {
  kUnknownWord,
  kShortPolygon,
  kFlatSphere,
  kFlatCone,
  kSameEyeAndTarget,
  kFlatSolid,
  kTrailingWords,
  kTextureName,
  kTessellationLine,
  kCoarser,
  kWarningCount,
};

Vec3d sub(const Vec3d& a, const Vec3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(const Vec3d& a, const Vec3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3d cross(const Vec3d& a, const Vec3d& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length(const Vec3d& a) { return std::sqrt(dot(a, a)); }
Vec3d unit(const Vec3d& a) {
  const double l = length(a);
  return l > 0 && std::isfinite(l) ? Vec3d{a.x / l, a.y / l, a.z / l} : Vec3d{0, 0, 0};
}
Vec3f toFloat(const Vec3d& a) { return {float(a.x), float(a.y), float(a.z)}; }
// The file's z-up axes turned to the model's y-up axes.
Vec3f toModel(const Vec3d& a) { return {float(a.x), float(a.z), float(-a.y)}; }
bool placeable(double v) { return std::fabs(v) < kLargestPlace; }

float clampUnit(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The scene's name: the file name without its folder and extension ("balls" for
// "spd/balls.nff"), "scene" when there is none.
std::string sceneName(const ImportSink* sink) {
  const char* path = sink != nullptr && sink->context != nullptr ? sink->context->path : nullptr;
  std::string name = path != nullptr ? path : "";
  const size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name.empty() ? std::string("scene") : name;
}

class ClassicReader;
ClassicReader* building = nullptr;  // the reader whose meshes the sink below finishes

class ClassicReader {
 public:
  ClassicReader(Tokenizer* t, int64_t inputSize, int32_t options, ImportSink* sink)
      : t_(t),
        inputSize_(inputSize < 0 ? INT64_MAX / 4 : inputSize),
        sink_(sink),
        pixels_(NffTessellationPixels()),
        weld_((options & kImportWeldVertices) != 0) {}

  // Parses to the end of the input; always leaves by a TokenFailure.
  [[noreturn]] void parse() {
    NextToken(t_);
    for (;;) entity();
  }

  // The result of a parse that unwound with `code`: at the end of the input, outside an
  // entity, the scene is built.
  int finish(int32_t code) {
    if (code == kTokenOutOfMemory) return kImportReaderMemory;
    if (code != kTokenEnd || inEntity_) return kImportBadFormat;
    return build();
  }

 private:
  [[noreturn]] void outOfMemory() { throw TokenFailure{kTokenOutOfMemory}; }

  // ---- Tokens ----

  // The value of the current number token without moving on: the last number of an entity is
  // taken this way, so that the entity is whole before the next token (or the end) comes.
  float last() {
    if (t_->type == kTokenFloat) return t_->floatValue;
    if (t_->type == kTokenInteger) return float(t_->intValue);
    FailToken(t_, kTokenNumberExpected);
  }
  bool isNumber() const { return t_->type == kTokenFloat || t_->type == kTokenInteger; }
  bool onSameLine() const { return t_->lineStart == 0; }
  // The entity is whole: on to the next token.
  void done() {
    inEntity_ = false;
    NextToken(t_);
  }
  // Passes over what is left of the entity's line.
  void restOfLine() {
    if (onSameLine()) warn(kTrailingWords);
    while (onSameLine()) NextToken(t_);
  }
  // Reads k numbers, the last without moving on.
  void numbers(float* out, int k) {
    for (int i = 0; i + 1 < k; ++i) out[i] = ReadNumber(t_);
    out[k - 1] = last();
  }
  void needNumbers(int64_t k) {
    if (bytesForNumbers(k) > TokenBytesLeft(t_, inputSize_)) FailToken(t_, kTokenBadCharacter);
  }
  void warn(Warning w) { ++warnings_[w]; }

  // ---- Entities ----

  void entity() {
    if (t_->type != kTokenIdentifier) FailToken(t_, kTokenIdentifierExpected);
    const std::string word = t_->text;
    const bool known = IsClassicNffEntity(word.c_str());
    if (!known) {
      if (unknown_.empty()) unknown_ = word.substr(0, 40);
      warn(kUnknownWord);
    }
    // The input may end right after a word that needs nothing behind it.
    inEntity_ = known && word != "v" && word != "tess";
    NextToken(t_);
    inEntity_ = true;
    if (word == "v") {
      view();
      return;  // its lines follow
    }
    if (word == "b") {
      background();
    } else if (word == "l") {
      light();
    } else if (word == "f") {
      fill();
    } else if (word == "s") {
      sphere();
    } else if (word == "c") {
      cone();
    } else if (word == "p" || word == "pp") {
      polygon(word == "pp");
    } else if (word == "tess") {
      warn(kTessellationLine);
      inEntity_ = false;
      while (onSameLine()) NextToken(t_);
      return;
    } else if (word == "tet" || word == "oct" || word == "hex" || word == "dod") {
      solid(word == "tet"   ? kTetrahedron
            : word == "oct" ? kOctahedron
            : word == "hex" ? kCube
                            : kDodecahedron);
    } else {
      inEntity_ = false;
      while (onSameLine()) NextToken(t_);
      return;
    }
    restOfLine();
  }

  void view() {
    if (!views_.push(View{})) outOfMemory();
    inEntity_ = false;
    for (;;) {
      View& v = views_.back();
      float n[3];
      int k = 0;
      if (IsKeyword(t_, "from") || IsKeyword(t_, "at") || IsKeyword(t_, "up")) {
        k = 3;
      } else if (IsKeyword(t_, "angle") || IsKeyword(t_, "hither") || IsKeyword(t_, "yon")) {
        k = 1;
      } else if (IsKeyword(t_, "resolution")) {
        k = 2;
      } else {
        return;
      }
      const char first = t_->text[0], second = t_->text[1];
      inEntity_ = true;
      NextToken(t_);
      numbers(n, k);
      const Vec3d p{n[0], k == 3 ? n[1] : 0, k == 3 ? n[2] : 0};
      if (first == 'f') v.from = p;
      if (first == 'a' && second == 't') v.at = p;
      if (first == 'u') v.up = p;
      if (first == 'a' && second == 'n') v.angle = n[0];
      if (first == 'r') {
        v.width = n[0];
        v.height = n[1];
      }
      done();
      restOfLine();
    }
  }

  void background() {
    float c[3];
    numbers(c, 3);
    BackgroundSettings& b = ImportBackground();
    b.mode = kBackgroundSolid;
    for (int k = 0; k < 3; ++k) b.colour[k] = clampUnit(c[k]);
    done();
  }

  void light() {
    float p[3];
    numbers(p, 3);
    if (!lights_.push(Light{{p[0], p[1], p[2]}, {1, 1, 1}, false})) outOfMemory();
    done();
    if (isNumber() && onSameLine()) {
      inEntity_ = true;
      float c[3];
      numbers(c, 3);
      for (int k = 0; k < 3; ++k) lights_.back().colour[k] = clampUnit(c[k]);
      lights_.back().coloured = true;
      done();
    }
  }

  // "f" sets the fill of the shapes that follow; it joins the fills once a shape uses it.
  void fill() {
    float c[3];
    numbers(c, 3);
    fill_ = Fill{{clampUnit(c[0]), clampUnit(c[1]), clampUnit(c[2])}, 1, 0, 0, 0, 1};
    fillIndex_ = -1;
    done();
    float* more[5] = {&fill_.kd, &fill_.ks, &fill_.shine, &fill_.transmittance, &fill_.refraction};
    for (float* value : more) {
      if (!isNumber() || !onSameLine()) break;
      *value = last();
      NextToken(t_);
    }
    if (t_->type == kTokenIdentifier && onSameLine()) {
      warn(kTextureName);
      NextToken(t_);
    }
  }

  uint32_t currentFill() {
    if (fillIndex_ < 0) {
      fill_.kd = clampUnit(fill_.kd);
      fill_.ks = clampUnit(fill_.ks);
      fill_.shine = std::clamp(fill_.shine, 0.0f, 100.0f);
      fill_.transmittance = clampUnit(fill_.transmittance);
      for (size_t i = 0; i < fills_.size() && fillIndex_ < 0; ++i) {
        if (fills_[i] == fill_) fillIndex_ = int64_t(i);
      }
      if (fillIndex_ < 0) {
        if (!fills_.push(fill_)) outOfMemory();
        fillIndex_ = int64_t(fills_.size() - 1);
      }
    }
    return uint32_t(fillIndex_);
  }

  // Keeps a shape whose numbers are the last `n` of the pool.
  void keep(ShapeKind kind, uint32_t count, uint8_t solid = 0) {
    const size_t n = kind <= kPatch ? size_t(count) * kNumbersOf[kind] : kNumbersOf[kind];
    if (!shapes_.push(Shape{kind, solid, currentFill(), numbers_.size() - n, count, 0})) {
      outOfMemory();
    }
  }
  void pushNumbers(const float* v, int n) {
    if (!numbers_.reserve(size_t(n))) outOfMemory();
    for (int i = 0; i < n; ++i) numbers_.push(v[i]);
  }

  void sphere() {
    float s[4];
    numbers(s, 4);
    if (s[3] == 0 || !placeable(s[0]) || !placeable(s[1]) || !placeable(s[2]) ||
        !placeable(std::fabs(s[0]) + std::fabs(s[3])) ||
        !placeable(std::fabs(s[1]) + std::fabs(s[3])) ||
        !placeable(std::fabs(s[2]) + std::fabs(s[3]))) {
      warn(kFlatSphere);
    } else {
      pushNumbers(s, 4);
      keep(kSphere, 0);
    }
    done();
  }

  void cone() {
    float c[8];
    numbers(c, 8);
    const Vec3d base{c[0], c[1], c[2]}, apex{c[4], c[5], c[6]};
    const double height = length(sub(apex, base));
    bool fits = true;
    for (int k = 0; k < 3; ++k) {
      fits = fits && placeable(std::fabs(c[k]) + std::fabs(c[3])) &&
             placeable(std::fabs(c[4 + k]) + std::fabs(c[7]));
    }
    const bool bothZero = c[3] == 0 && c[7] == 0;
    const bool mixed = (c[3] < 0 && c[7] > 0) || (c[3] > 0 && c[7] < 0);
    if (!fits || bothZero || mixed || !(height > 0) || !std::isfinite(height)) {
      warn(kFlatCone);
    } else {
      pushNumbers(c, 8);
      keep(kCone, 0);
    }
    done();
  }

  void polygon(bool patch) {
    if (t_->type != kTokenInteger) FailToken(t_, kTokenIntegerExpected);
    const int64_t n = t_->intValue;
    if (n < 0) FailToken(t_, kTokenBadCharacter);
    const int per = int(kNumbersOf[patch ? kPatch : kPolygon]);
    if (n == 0) {
      warn(kShortPolygon);
      done();
      return;
    }
    NextToken(t_);
    needNumbers(per * n);
    const size_t start = numbers_.size();
    if (!numbers_.reserve(size_t(per * n))) outOfMemory();
    for (int64_t i = 0; i + 1 < per * n; ++i) numbers_.push(ReadNumber(t_));
    numbers_.push(last());
    if (n < 3) {
      warn(kShortPolygon);
      numbers_.resize(start);
    } else {
      keep(patch ? kPatch : kPolygon, uint32_t(n));
    }
    done();
  }

  void solid(RegularSolid which) {
    float s[4];
    numbers(s, 4);
    const float values[6] = {s[0], s[1], s[2], s[3], s[3], s[3]};
    pushNumbers(values, 6);
    keep(kSolid, 0, uint8_t(which));
    done();
    // "hex" and "oct" may scale each axis apart.
    // (The input may end after any of them: solids are checked when the scene is built.)
    float* kept = &numbers_[numbers_.size() - 6];
    for (int axis = 4; axis < 6 && isNumber() && onSameLine(); ++axis) {
      kept[axis] = last();
      NextToken(t_);
    }
  }

  // Leaves out the solids of size 0 or beyond the float range.
  void dropFlatSolids() {
    size_t kept = 0;
    for (size_t i = 0; i < shapes_.size(); ++i) {
      const Shape& s = shapes_[i];
      bool fits = true;
      if (s.kind == kSolid) {
        const float* n = &numbers_[s.first];
        for (int k = 0; k < 3; ++k) {
          fits = fits && n[3 + k] != 0 && placeable(std::fabs(n[k]) + std::fabs(n[3 + k]));
        }
      }
      if (fits) {
        shapes_[kept++] = s;
      } else {
        warn(kFlatSolid);
      }
    }
    shapes_.resize(kept);
  }

  // ---- Building ----
  // Out of memory while building unwinds to build() with this.
  struct BuildFailure {
    int code;
  };

  int build();
  void handOverViewsAndLights();
  void chooseSegments();
  void buildFill(uint32_t fill, const uint32_t* shapes, uint32_t count);
  void addPolygon(ImportMesh* mesh, const Vec3d* points, const Vec3d* normals, uint32_t n,
                  uint32_t colour);
  int32_t weldVertex(ImportMesh* mesh, const Vec3d& point, const Vec3d& normal);
  void reportWarnings() const;
  void handOver(DBOBJ* object, const char* name) {
    const int r = sink_->callback(object, sink_->context, name, nullptr);
    if (r != 0) throw BuildFailure{r};
  }
  static int finishMesh(DBOBJ* object, ImportContext* context, const char* name,
                        MaterialRef* material);

  Tokenizer* t_;
  int64_t inputSize_;
  ImportSink* sink_;
  bool inEntity_ = false;  // an entity is being read: the input may not end here

  Pool<View> views_;
  Pool<Light> lights_;
  Pool<Fill> fills_;
  Pool<Shape> shapes_;
  Pool<float> numbers_;
  Fill fill_ = kGreyFill;
  int64_t fillIndex_ = -1;  // of fill_ among the fills, -1 before a shape uses it

  int warnings_[kWarningCount] = {};
  std::string unknown_;  // the first unknown word
  int32_t pixels_;
  bool weld_;
  int32_t coarserPixels_ = 0;  // the picture the shapes were cut for when it had to shrink
  uint64_t budget_ = 0;

  // Working state of building one fill's mesh.
  VertexWelder* welder_ = nullptr;  // a new one for every mesh
  Pool<Vec3f> places_;              // the welded places
  Pool<int32_t> firstAt_;           // per place: its newest vertex, -1 none
  Pool<int32_t> nextAt_;            // per vertex: the vertex before it at its place, -1 none
  Pool<Vec3d> corners_;             // of the polygon being cut
  Pool<Vec3d> normals_;             // at its corners
  Pool<int32_t> vertices_;          // its corners' vertices
  Pool<uint32_t> cuts_;             // the triangles of its ear clipping
  int32_t vertexCount_ = 0;         // vertices of the mesh so far
  int32_t faceCount_ = 0;
  const Fill* finishing_ = nullptr;  // the fill of the mesh being handed over
};

// The most vertices of one place a new vertex is compared with: a place that many faces meet at
// with as many normals gets further vertices without welding, so that no input costs more than
// linear time.
constexpr int kMostNormalsAtAPlace = 16;

int ClassicReader::finishMesh(DBOBJ* object, ImportContext* context, const char* name,
                              MaterialRef* material) {
  ClassicReader* r = building;
  if (r->finishing_ != nullptr && isA(object, &MESH3_class)) {
    SurfaceRecord* s = static_cast<MESH3*>(object)->surface;
    const Fill& f = *r->finishing_;
    for (int k = 0; k < 3; ++k) s->colour[k] = f.colour[k];
    s->colour[3] = 0;
    s->diffuse = f.kd;
    s->specular = f.ks;
    s->shininess = f.shine;
    s->transparency = f.transmittance;
  }
  return r->sink_->callback(object, context, name, material);
}

int ClassicReader::build() {
  try {
    dropFlatSolids();
    handOverViewsAndLights();
    chooseSegments();
    // The shapes of each fill, in file order; the fills in the order they were first used.
    Pool<uint32_t> start, order;
    if (!start.reserve(fills_.size() + 1) || !order.reserve(shapes_.size())) {
      return kImportReaderMemory;
    }
    for (size_t f = 0; f <= fills_.size(); ++f) start.push(0);
    for (size_t i = 0; i < shapes_.size(); ++i) ++start[shapes_[i].fill + 1];
    for (size_t f = 0; f < fills_.size(); ++f) start[f + 1] += start[f];
    for (size_t i = 0; i < shapes_.size(); ++i) order.push(0);
    {
      Pool<uint32_t> cursor;
      if (!cursor.reserve(fills_.size())) return kImportReaderMemory;
      for (size_t f = 0; f < fills_.size(); ++f) cursor.push(start[f]);
      for (size_t i = 0; i < shapes_.size(); ++i) order[cursor[shapes_[i].fill]++] = uint32_t(i);
    }
    for (size_t f = 0; f < fills_.size(); ++f) {
      buildFill(uint32_t(f), order.data() + start[f], start[f + 1] - start[f]);
    }
  } catch (const BuildFailure& failure) {
    building = nullptr;
    return failure.code;
  }
  reportWarnings();
  return 0;
}

void ClassicReader::handOverViewsAndLights() {
  const std::string name = sceneName(sink_);
  for (size_t i = 0; i < views_.size(); ++i) {
    const View& v = views_[i];
    const Vec3d look = sub(v.at, v.from);
    if (!(length(look) > 0) || !std::isfinite(length(look))) {
      warn(kSameEyeAndTarget);
      continue;
    }
    RecordPtr<CAMERA> camera = makeRecord<CAMERA>(&CAMERA_class);
    if (camera == nullptr || callSetString(camera.get(), 0, name.c_str()) != 0 ||
        callSetString(camera.get(), 2, name.c_str()) != 0) {
      throw BuildFailure{kImportReaderMemory};
    }
    CAMERA* c = camera.get();
    c->identifier = 0xFFFFFFFFu;
    c->eye = toModel(v.from);
    c->target = toModel(v.at);
    // The angle spans the picture's narrower side: at the file's resolution the picture shows
    // exactly the field the file gives, from row to row or column to column.
    const double half = std::clamp(std::isfinite(v.angle) ? v.angle / 2 : 22.5, 0.005, 89.5);
    c->lensRatio = 0.5 / std::tan(DegToRad(half));
    c->frameHeight = v.width >= v.height ? 1 : 0;
    c->lens = 1200.0 / half;
    // The roll that keeps the file's up vector upwards in the picture.
    const Vec3f forward = toModel(look), up = toModel(v.up);
    const Vec3d right = cross(Vec3d{forward.x, forward.y, forward.z}, Vec3d{up.x, up.y, up.z});
    c->roll = 0;
    if (length(right) > 0 && std::isfinite(length(right))) {
      c->right = toFloat(unit(right));
      c->roll = RollOfCamera(c->eye, c->target, c->right);
    }
    handOver(camera.release(), name.c_str());
  }
  // A light without a colour is white of an intensity the reader may choose: 1 / sqrt(n) for n
  // lights keeps a scene of many about as bright as one of a single light.
  const float white = lights_.size() > 0 ? float(1 / std::sqrt(double(lights_.size()))) : 1;
  for (size_t i = 0; i < lights_.size(); ++i) {
    if (!lights_[i].coloured) {
      for (float& c : lights_[i].colour) c = white;
    }
    const std::string lightName = "light " + std::to_string(i + 1);
    RecordPtr<LIGHT> light = makeRecord<LIGHT>(&LIGHT_class);
    if (light == nullptr || callSetString(light.get(), 0, lightName.c_str()) != 0 ||
        callSetString(light.get(), 2, lightName.c_str()) != 0) {
      throw BuildFailure{kImportReaderMemory};
    }
    light->identifier = 0xFFFFFFFFu;
    light->position = toModel(lights_[i].position);
    for (int k = 0; k < 3; ++k) light->rgba[k] = lights_[i].colour[k];
    handOver(light.release(), lightName.c_str());
  }
}

void ClassicReader::chooseSegments() {
  // The scene's bounds, for the picture that shows all of it.
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  auto take = [&](const float* p, double r) {
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], double(p[k]) - std::fabs(r));
      hi[k] = std::max(hi[k], double(p[k]) + std::fabs(r));
    }
  };
  for (size_t i = 0; i < shapes_.size(); ++i) {
    const Shape& s = shapes_[i];
    const float* n = &numbers_[s.first];
    if (s.kind == kPolygon || s.kind == kPatch) {
      for (uint32_t v = 0; v < s.count; ++v) take(n + v * kNumbersOf[s.kind], 0);
    } else if (s.kind == kSphere) {
      take(n, n[3]);
    } else if (s.kind == kCone) {
      take(n, n[3]);
      take(n + 4, n[7]);
    } else {
      take(n, std::max({std::fabs(n[3]), std::fabs(n[4]), std::fabs(n[5])}));
    }
  }
  double diagonal = 0;
  for (int k = 0; k < 3; ++k) diagonal += hi[k] > lo[k] ? (hi[k] - lo[k]) * (hi[k] - lo[k]) : 0;
  diagonal = std::sqrt(diagonal);
  // The first view that can be shown.
  const View* view = nullptr;
  for (size_t i = 0; i < views_.size() && view == nullptr; ++i) {
    if (length(sub(views_[i].at, views_[i].from)) > 0) view = &views_[i];
  }
  const double tanHalf =
      view != nullptr ? std::tan(DegToRad(std::clamp(
                            std::isfinite(view->angle) ? view->angle / 2 : 22.5, 0.005, 89.5)))
                      : 0;
  // The distance from the eye to the nearest point of a sphere about c of radius r, and at
  // least a tenth of the radius (an eye inside or on the shape sees it from that close).
  auto distance = [&](const float* c, double r) {
    const Vec3d d = sub(Vec3d{c[0], c[1], c[2]}, view->from);
    return std::max(length(d) - std::fabs(r), std::fabs(r) / 10);
  };
  const uint64_t budget = std::max<uint64_t>(
      kMostShapeTriangles,
      inputSize_ < INT64_MAX / 4 ? kShapeTrianglesPerByte * uint64_t(inputSize_) : 0);
  for (double pixels = pixels_;; pixels /= 2) {
    uint64_t triangles = 0;
    for (size_t i = 0; i < shapes_.size(); ++i) {
      Shape& s = shapes_[i];
      if (s.kind != kSphere && s.kind != kCone) continue;
      const float* n = &numbers_[s.first];
      const double radius = s.kind == kSphere ? n[3] : std::max(std::fabs(n[3]), std::fabs(n[7]));
      double pixel = diagonal > 0 ? diagonal / pixels : HUGE_VAL;
      if (view != nullptr) {
        double d = distance(n, n[3]);
        if (s.kind == kCone) d = std::min(d, distance(n + 4, n[7]));
        pixel = std::min(pixel, 2 * d * tanHalf / pixels);
      }
      s.segments = CircleSegments(radius, pixel);
      triangles +=
          s.kind == kSphere ? SphereTriangles(s.segments) : ConeTriangles(s.segments, n[3], n[7]);
    }
    if (triangles <= budget || pixels < 16) {
      if (pixels < pixels_) {
        coarserPixels_ = int32_t(pixels);
        budget_ = budget;
        warn(kCoarser);
      }
      return;
    }
  }
}

int32_t ClassicReader::weldVertex(ImportMesh* mesh, const Vec3d& point, const Vec3d& normal) {
  const Vec3f p = toFloat(point), n = toFloat(normal);
  if (!weld_) {
    const int32_t k = vertexCount_++;
    mesh->vertices[k] = p;
    mesh->vertexNormals[k] = n;
    return k;
  }
  int32_t places = int32_t(places_.size());
  const int32_t at = welder_->weld(p, places_.data(), places);
  if (at < 0) throw BuildFailure{kImportReaderMemory};
  if (size_t(places) > places_.size()) {
    places_.adopt(size_t(places));  // the welder stored the new place
    firstAt_[size_t(at)] = -1;
  }
  int tried = 0;
  for (int32_t k = firstAt_[size_t(at)]; k >= 0 && tried < kMostNormalsAtAPlace;
       k = nextAt_[size_t(k)], ++tried) {
    const Vec3f& m = mesh->vertexNormals[k];
    if (std::fabs(m.x - n.x) <= kNormalTolerance && std::fabs(m.y - n.y) <= kNormalTolerance &&
        std::fabs(m.z - n.z) <= kNormalTolerance) {
      return k;
    }
  }
  const int32_t k = vertexCount_++;
  mesh->vertices[k] = places_[size_t(at)];
  mesh->vertexNormals[k] = n;
  nextAt_[size_t(k)] = firstAt_[size_t(at)];
  firstAt_[size_t(at)] = k;
  return k;
}

// Adds the triangles of one polygon: a fan when it is convex, else the ears clipped from it
// (a fan again when it has too many corners or no ear can be found). Edges that are not sides
// of the polygon stay hidden.
void ClassicReader::addPolygon(ImportMesh* mesh, const Vec3d* points, const Vec3d* normals,
                               uint32_t n, uint32_t colour) {
  if (!vertices_.reserve(n) || !cuts_.reserve(3 * size_t(n))) {
    throw BuildFailure{kImportReaderMemory};
  }
  vertices_.resize(0);
  for (uint32_t i = 0; i < n; ++i) vertices_.push(weldVertex(mesh, points[i], normals[i]));
  const int32_t* v = vertices_.data();
  auto add = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t flags) {
    AddFace(mesh, faceCount_, v[a], v[b], v[c], flags, 0);
    mesh->faceWords[faceCount_++] = colour;
  };
  // Newell's normal, and whether every corner turns its way.
  Vec3d plane{0, 0, 0};
  for (uint32_t i = 0; i < n; ++i) {
    const Vec3d c = cross(points[i], points[(i + 1) % n]);
    plane = {plane.x + c.x, plane.y + c.y, plane.z + c.z};
  }
  plane = unit(plane);
  bool convex = true;
  for (uint32_t i = 0; i < n && convex; ++i) {
    const Vec3d in = sub(points[i], points[(i + n - 1) % n]);
    const Vec3d out = sub(points[(i + 1) % n], points[i]);
    convex = dot(cross(in, out), plane) >= -1e-9 * length(in) * length(out);
  }
  uint32_t made = 0;
  if (!convex && n <= uint32_t(kMostEarClipCorners) &&
      ClipEars(points, n, plane, nullptr, nullptr, cuts_.data(), &made) == kEarClipOk) {
    auto side = [n](uint32_t a, uint32_t b) { return (a + 1) % n == b || (b + 1) % n == a; };
    const uint32_t* t = cuts_.data();
    for (uint32_t k = 0; k < made; ++k, t += 3) {
      const uint32_t flags = (side(t[0], t[1]) ? kEdgeABVisible : 0u) |
                             (side(t[1], t[2]) ? kEdgeBCVisible : 0u) |
                             (side(t[2], t[0]) ? kEdgeCAVisible : 0u);
      add(t[0], t[1], t[2], flags);
    }
    return;
  }
  for (uint32_t j = 1; j + 1 < n; ++j) {
    const uint32_t flags = n == 3       ? kWholeTriangle
                           : j == 1     ? kFirstOfFan
                           : j == n - 2 ? kLastOfFan
                                        : kMiddleOfFan;
    add(0, j, j + 1, flags);
  }
}

void ClassicReader::buildFill(uint32_t fill, const uint32_t* shapes, uint32_t count) {
  uint64_t vertices = 0, triangles = 0, welded = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const Shape& s = shapes_[shapes[i]];
    const float* n = &numbers_[s.first];
    if (s.kind == kPolygon || s.kind == kPatch) {
      welded += s.count;
      triangles += s.count - 2;
    } else if (s.kind == kSolid) {
      const SolidShape& solid = SolidOf(RegularSolid(s.solid));
      welded += uint64_t(solid.faceCount) * solid.cornersPerFace;
      triangles += uint64_t(solid.faceCount) * (solid.cornersPerFace - 2);
    } else if (s.kind == kSphere) {
      vertices += SphereVertices(s.segments);
      triangles += SphereTriangles(s.segments);
    } else {
      vertices += ConeVertices(s.segments);
      triangles += ConeTriangles(s.segments, n[3], n[7]);
    }
  }
  vertices += welded;
  if (vertices > uint64_t(INT32_MAX) || triangles > uint64_t(INT32_MAX)) {
    throw BuildFailure{kImportReaderMemory};
  }
  const std::string name = "material " + std::to_string(fill + 1);
  struct MeshDeleter {
    void operator()(ImportMesh* m) const { FreeImportMesh(m); }
  };
  std::unique_ptr<ImportMesh, MeshDeleter> mesh(
      NewImportMesh(name.c_str(), int32_t(vertices), int32_t(triangles)));
  if (mesh == nullptr || AllocVertexNormals(mesh.get()) != 0) {
    throw BuildFailure{kImportReaderMemory};
  }
  ImportMesh* m = mesh.get();
  m->colourPerFace = 1;
  places_.resize(0);
  firstAt_.resize(0);
  nextAt_.resize(0);
  VertexWelder welder;
  welder_ = &welder;
  if (weld_ && (!welder.reserve(int32_t(welded)) || !places_.reserve(welded) ||
                !firstAt_.reserve(welded) || !nextAt_.reserve(vertices))) {
    throw BuildFailure{kImportReaderMemory};
  }
  // The pools are only indexed below their room; their sizes are kept by hand.
  if (weld_) {
    for (uint64_t k = 0; k < welded; ++k) firstAt_.push(-1);
    for (uint64_t k = 0; k < vertices; ++k) nextAt_.push(-1);
  }
  vertexCount_ = 0;
  faceCount_ = 0;
  const Fill& f = fills_[fill];
  const uint32_t colour = PackUnitColour(f.colour[0], f.colour[1], f.colour[2]);
  for (uint32_t i = 0; i < count; ++i) {
    const Shape& s = shapes_[shapes[i]];
    const float* n = &numbers_[s.first];
    if (s.kind == kPolygon || s.kind == kPatch) {
      if (!corners_.reserve(s.count) || !normals_.reserve(s.count)) {
        throw BuildFailure{kImportReaderMemory};
      }
      corners_.resize(0);
      normals_.resize(0);
      const uint32_t per = kNumbersOf[s.kind];
      for (uint32_t v = 0; v < s.count; ++v)
        corners_.push({n[per * v], n[per * v + 1], n[per * v + 2]});
      Vec3d plane{0, 0, 0};
      for (uint32_t v = 0; v < s.count; ++v) {
        const Vec3d c = cross(corners_[v], corners_[(v + 1) % s.count]);
        plane = {plane.x + c.x, plane.y + c.y, plane.z + c.z};
      }
      plane = unit(plane);
      for (uint32_t v = 0; v < s.count; ++v) {
        Vec3d normal = plane;
        if (s.kind == kPatch) {
          const Vec3d given = unit({n[per * v + 3], n[per * v + 4], n[per * v + 5]});
          if (length(given) > 0) normal = given;
        }
        normals_.push(normal);
      }
      addPolygon(m, corners_.data(), normals_.data(), s.count, colour);
    } else if (s.kind == kSolid) {
      const SolidShape& solid = SolidOf(RegularSolid(s.solid));
      const uint32_t per = solid.cornersPerFace;
      if (!corners_.reserve(per) || !normals_.reserve(per)) {
        throw BuildFailure{kImportReaderMemory};
      }
      for (uint32_t face = 0; face < solid.faceCount; ++face) {
        corners_.resize(0);
        normals_.resize(0);
        for (uint32_t k = 0; k < per; ++k) {
          const Vec3d& c = solid.corners[solid.faces[face * per + k]];
          corners_.push({n[0] + c.x * n[3], n[1] + c.y * n[4], n[2] + c.z * n[5]});
        }
        Vec3d plane{0, 0, 0};
        for (uint32_t k = 0; k < per; ++k) {
          const Vec3d c = cross(corners_[k], corners_[(k + 1) % per]);
          plane = {plane.x + c.x, plane.y + c.y, plane.z + c.z};
        }
        for (uint32_t k = 0; k < per; ++k) normals_.push(unit(plane));
        addPolygon(m, corners_.data(), normals_.data(), per, colour);
      }
    } else if (s.kind == kSphere) {
      EmitSphere(m, {n[0], n[1], n[2]}, n[3], s.segments, colour, &vertexCount_, &faceCount_);
    } else {
      EmitCone(m, {n[0], n[1], n[2]}, n[3], {n[4], n[5], n[6]}, n[7], s.segments, colour,
               &vertexCount_, &faceCount_);
    }
  }
  m->vertexCount = vertexCount_;
  ImportSink finishing{finishMesh, sink_->context, sink_->objects};
  building = this;
  finishing_ = &f;
  const int r = BuildMeshObjects(m, &finishing, 0);
  building = nullptr;
  finishing_ = nullptr;
  if (r != 0) throw BuildFailure{r};
}

void ClassicReader::reportWarnings() const {
  char line[256];
  auto report = [&](Warning w, const char* text) {
    if (warnings_[w] == 0) return;
    std::snprintf(line, sizeof line, text, warnings_[w]);
    ReportImportWarning(sink_, line);
  };
  if (warnings_[kUnknownWord] > 0) {
    std::snprintf(line, sizeof line, "%d lines of unknown entities (the first: '%s') skipped",
                  warnings_[kUnknownWord], unknown_.c_str());
    ReportImportWarning(sink_, line);
  }
  report(kShortPolygon, "%d polygons of fewer than 3 vertices left out");
  report(kFlatSphere, "%d spheres of radius 0 (or beyond the float range) left out");
  report(kFlatCone,
         "%d cones whose ends meet or whose radii are both 0 or of opposite signs "
         "left out");
  report(kFlatSolid, "%d solids of size 0 (or beyond the float range) left out");
  report(kSameEyeAndTarget, "%d views whose eye is their target left out");
  report(kTrailingWords, "%d lines held more than their entity takes; the rest was passed over");
  report(kTextureName, "%d fill lines name a texture, which is not loaded");
  if (warnings_[kTessellationLine] > 0) {
    std::snprintf(line, sizeof line,
                  "%d 'tess' lines ignored: spheres and cones are cut for a picture %d pixels "
                  "high (SCENORA_TESSELLATION)",
                  warnings_[kTessellationLine], pixels_);
    ReportImportWarning(sink_, line);
  }
  if (warnings_[kCoarser] > 0) {
    std::snprintf(line, sizeof line,
                  "spheres and cones cut for a picture %d pixels high, to stay within %llu "
                  "triangles",
                  coarserPixels_, static_cast<unsigned long long>(budget_));
    ReportImportWarning(sink_, line);
  }
}

}  // namespace

int32_t NffTessellationPixels() {
  const char* text = std::getenv("SCENORA_TESSELLATION");
  if (text == nullptr) return kDefaultTessellationPixels;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && v >= 16 && v <= 16384 ? int32_t(v)
                                                              : kDefaultTessellationPixels;
}

bool IsClassicNffEntity(const char* word) {
  static const char* const kWords[] = {"v",  "b",    "l",   "f",   "c",   "s",  "p",
                                       "pp", "tess", "tet", "oct", "hex", "dod"};
  for (const char* w : kWords) {
    if (std::strcmp(word, w) == 0) return true;
  }
  return false;
}

int ReadClassicNffFrom(TokenReadFn read, void* source, int64_t inputSize, int32_t options,
                       ImportSink* sink) {
  Tokenizer* t = NewTokenizer(read, source);
  if (t == nullptr) return kImportReaderMemory;
  t->hashComments = 1;
  t->pointNumbers = 1;
  return RunTokenReader(
      t, [&](Tokenizer* tokens) { return ClassicReader(tokens, inputSize, options, sink); });
}

int ReadClassicNff(std::FILE* file, int32_t options, ImportSink* sink) {
  return ReadClassicNffFrom(ReadTokenFile, file, TokenFileSize(file), options, sink);
}
