#include "import/nff_reader.h"

#include <cstring>

#include "import/import_mesh.h"
#include "import/import_result.h"
#include "import/import_scene.h"
#include "import/vertex_weld.h"
#include "runtime/memory.h"

namespace {

// Edge flags of the triangles of a fan: the first shows a-b and b-c, the middle ones b-c, the
// last b-c and c-a, so that the polygon's diagonals stay hidden.
constexpr uint32_t kFirstOfFan = kEdgeABVisible | kEdgeBCVisible;
constexpr uint32_t kMiddleOfFan = kEdgeBCVisible;
constexpr uint32_t kLastOfFan = kEdgeBCVisible | kEdgeCAVisible;
constexpr uint32_t kWholeTriangle = kEdgeABVisible | kEdgeBCVisible | kEdgeCAVisible;

// Smallest number of bytes that k numbers take: one each and a separator (or sign) between.
constexpr int64_t bytesForNumbers(int64_t k) { return k > 0 ? 2 * k - 1 : 0; }

struct NffPolygon {
  uint32_t first;  // of its indices in the index pool
  int32_t count;
  uint32_t colour;  // packed: red bits 0..7, green 8..15, blue 16..23
  MaterialRef* material;
};

// 0xRGB gives each digit as the high half of its byte; any other length is 0xRRGGBB.
uint32_t packedColour(uint32_t value, int32_t digits) {
  uint32_t r, g, b;
  if (digits == 3) {
    r = (value >> 8 & 0xF) << 4;
    g = (value >> 4 & 0xF) << 4;
    b = (value & 0xF) << 4;
  } else {
    r = value >> 16 & 0xFF;
    g = value >> 8 & 0xFF;
    b = value & 0xFF;
  }
  return r | g << 8 | b << 16;
}

class NffReader {
 public:
  NffReader(Tokenizer* t, int64_t inputSize, bool weld, ImportSink* sink)
      : t_(t), inputSize_(inputSize < 0 ? INT64_MAX / 4 : inputSize), weld_(weld), sink_(sink) {}
  ~NffReader() {
    FreeImportMesh(mesh_);
    rtFree(polygons_);
    rtFree(indices_);
  }

  // Parses to the end of the input; always leaves by a TokenFailure.
  [[noreturn]] void parse() {
    header();
    for (;;) object();
  }

  // The result of a parse that unwound with `code`.
  int finish(int32_t code) {
    if (buildResult_ != 0) return buildResult_;
    if (code == kTokenEnd && lastPolygon_) return mesh_ != nullptr ? build() : 0;
    if (code == kTokenOutOfMemory) return kImportReaderMemory;
    return kImportBadFormat;
  }

 private:
  [[noreturn]] void outOfMemory() { throw TokenFailure{kTokenOutOfMemory}; }

  // The current token must be an integer count; a negative count is refused.
  int32_t count() {
    if (t_->type != kTokenInteger) FailToken(t_, kTokenIntegerExpected);
    if (t_->intValue < 0) FailToken(t_, kTokenBadCharacter);
    return t_->intValue;
  }
  // Refuses, before anything is allocated, `numbers` numbers from the current token on that the
  // rest of the input cannot hold.
  void needNumbers(int64_t numbers) {
    if (bytesForNumbers(numbers) > TokenBytesLeft(t_, inputSize_)) {
      FailToken(t_, kTokenBadCharacter);
    }
  }

  void viewLines() {
    while (IsKeyword(t_, "viewdir") || IsKeyword(t_, "viewpos")) {
      NextToken(t_);
      for (int k = 0; k < 3; ++k) ReadNumber(t_);
    }
  }

  void header() {
    NextToken(t_);
    if (IsKeyword(t_, "s8")) {
      NextToken(t_);
      viewLines();
      return;
    }
    if (t_->type != kTokenIdentifier) FailToken(t_, kTokenIdentifierExpected);
    if (std::strcmp(t_->text, "nff") != 0) FailToken(t_, kTokenBadHeader);
    NextToken(t_);
    if (ExpectKeyword(t_, "version", true)) {
      if (ReadNumber(t_) > 2.0f) FailToken(t_, kTokenBadHeader);
      viewLines();
    }
  }

  void object() {
    if (t_->type != kTokenIdentifier) FailToken(t_, kTokenIdentifierExpected);
    mesh_ = NewImportMesh(t_->text, 0, 0);
    if (mesh_ == nullptr) outOfMemory();
    mesh_->colourPerFace = 1;
    lastPolygon_ = false;
    NextToken(t_);
    if (ExpectKeyword(t_, "shading", true)) {
      if (t_->type != kTokenIdentifier) FailToken(t_, kTokenIdentifierExpected);
      NextToken(t_);
    }
    vertices();
    polygons();
    buildResult_ = build();
    if (buildResult_ != 0) throw TokenFailure{kTokenOutOfMemory};
  }

  void vertices() {
    const int32_t n = count();
    NextToken(t_);
    needNumbers(3 * int64_t(n));
    if (n > 0) {
      if (AllocVertices(mesh_, n) != 0) outOfMemory();
      mesh_->vertexRemap = static_cast<int32_t*>(rtAllocArray(size_t(n), sizeof(int32_t)));
      if (mesh_->vertexRemap == nullptr) outOfMemory();
      if (weld_ && !welder_.reserve(n)) outOfMemory();
    }
    int32_t stored = 0;
    for (int32_t i = 0; i < n; ++i) {
      Vec3f p;
      p.x = ReadNumber(t_);
      p.y = ReadNumber(t_);
      p.z = ReadNumber(t_);
      if (weld_) {
        mesh_->vertexRemap[i] = welder_.weld(p, mesh_->vertices, stored);
        if (mesh_->vertexRemap[i] < 0) outOfMemory();
      } else {
        mesh_->vertices[stored] = p;
        mesh_->vertexRemap[i] = stored++;
      }
      if (ExpectKeyword(t_, "norm", true)) {
        for (int k = 0; k < 3; ++k) ReadNumber(t_);
      }
    }
    mesh_->vertexCount = stored;
    fileVertices_ = n;
  }

  void polygons() {
    const int32_t m = count();
    NextToken(t_);
    needNumbers(m);  // each polygon has at least its count
    polygonCount_ = 0;
    indexCount_ = 0;
    if (m > 0) {
      polygons_ = static_cast<NffPolygon*>(rtAllocArray(size_t(m), sizeof(NffPolygon)));
      if (polygons_ == nullptr) outOfMemory();
    }
    for (int32_t k = 0; k < m; ++k) {
      // The count and then its indices, without moving past the last index.
      const int32_t n = count();
      needNumbers(1 + int64_t(n));
      reserveIndices(uint32_t(n));
      NffPolygon& polygon = polygons_[k];
      polygon = NffPolygon{indexCount_, n, 0, nullptr};
      for (int32_t j = 0; j < n; ++j) {
        NextToken(t_);
        if (t_->type != kTokenInteger) FailToken(t_, kTokenIntegerExpected);
        indices_[indexCount_++] = t_->intValue;
      }
      polygonCount_ = k + 1;
      lastPolygon_ = k == m - 1;
      NextToken(t_);
      attributes(polygon);
    }
  }

  void reserveIndices(uint32_t n) {
    if (indexRoom_ - indexCount_ >= n) return;
    uint32_t room = indexRoom_ > 0 ? indexRoom_ : 1024;
    while (room - indexCount_ < n) room *= 2;
    auto* grown = static_cast<int32_t*>(rtAllocArray(room, sizeof(int32_t)));
    if (grown == nullptr) outOfMemory();
    if (indexCount_ > 0) std::memcpy(grown, indices_, indexCount_ * sizeof(int32_t));
    rtFree(indices_);
    indices_ = grown;
    indexRoom_ = room;
  }

  // An attribute stands on the line of the polygon's indices; a word on a later line begins
  // the next object, whatever it is called.
  bool onPolygonLine() const { return t_->lineStart == 0; }

  void attributes(NffPolygon& polygon) {
    if (onPolygonLine() && t_->type == kTokenHex) {
      polygon.colour = packedColour(uint32_t(t_->intValue), t_->digitCount);
      NextToken(t_);
    }
    if (onPolygonLine() && IsKeyword(t_, "both")) NextToken(t_);
    if (onPolygonLine() && t_->type == kTokenIdentifier && t_->text[0] == '_') {
      polygon.material = FindMaterialRef(t_->text);
      if (polygon.material == nullptr) outOfMemory();
      NextToken(t_);
    }
    if (onPolygonLine() && IsKeyword(t_, "rot")) {
      NextToken(t_);
      ReadNumber(t_);
    }
    if (onPolygonLine() && IsKeyword(t_, "scale")) {
      NextToken(t_);
      ReadNumber(t_);
    }
    if (onPolygonLine() && IsKeyword(t_, "id")) {
      NextToken(t_);
      ReadInteger(t_);
    }
    if (onPolygonLine() && IsKeyword(t_, "trans")) {
      NextToken(t_);
      ReadNumber(t_);
      ReadNumber(t_);
    }
    if (onPolygonLine() && t_->type == kTokenIdentifier && t_->text[0] == '-') NextToken(t_);
  }

  // Fan-triangulates the pending object's polygons and builds its meshes: 0, or the result of
  // building (12) or of the sink's callback, which is the reader's result.
  int build() {
    int64_t triangles = 0;
    for (int32_t k = 0; k < polygonCount_; ++k) {
      if (polygons_[k].count >= 3) triangles += polygons_[k].count - 2;
    }
    int result = AllocFaces(mesh_, int32_t(triangles));
    int32_t face = 0;
    for (int32_t k = 0; k < polygonCount_ && result == 0; ++k) {
      const NffPolygon& polygon = polygons_[k];
      const int32_t* idx = indices_ + polygon.first;
      for (int32_t j = 1; j + 1 < polygon.count; ++j, ++face) {
        const uint32_t flags = polygon.count == 3       ? kWholeTriangle
                               : j == 1                 ? kFirstOfFan
                               : j == polygon.count - 2 ? kLastOfFan
                                                        : kMiddleOfFan;
        AddFace(mesh_, face, corner(idx[0]), corner(idx[j]), corner(idx[j + 1]), flags, 1);
        mesh_->faceMaterials[face] = polygon.material;
        mesh_->faceWords[face] = polygon.colour;
      }
    }
    rtFree(polygons_);
    polygons_ = nullptr;
    polygonCount_ = 0;
    indexCount_ = 0;
    if (result == 0) result = BuildMeshObjects(mesh_, sink_, 0);
    FreeImportMesh(mesh_);
    mesh_ = nullptr;
    return result;
  }

  // The stored vertex of a file vertex index; -1 (no triangle) outside the object's vertices.
  int32_t corner(int32_t index) const {
    return index >= 0 && index < fileVertices_ ? mesh_->vertexRemap[index] : -1;
  }

  Tokenizer* t_;
  int64_t inputSize_;
  bool weld_;
  ImportSink* sink_;
  VertexWelder welder_;
  ImportMesh* mesh_ = nullptr;  // the object being read
  int32_t fileVertices_ = 0;
  NffPolygon* polygons_ = nullptr;
  int32_t polygonCount_ = 0;
  int32_t* indices_ = nullptr;  // the indices of all polygons of the object
  uint32_t indexCount_ = 0;
  uint32_t indexRoom_ = 0;
  bool lastPolygon_ = false;  // the object's final polygon is being finished
  int buildResult_ = 0;
};

}  // namespace

int ReadNffFrom(TokenReadFn read, void* source, int64_t inputSize, int32_t options,
                ImportSink* sink) {
  Tokenizer* t = NewTokenizer(read, source);
  if (t == nullptr) return kImportReaderMemory;
  t->lineComments = 1;
  int result = kImportBadFormat;
  {
    NffReader reader(t, inputSize, (options & kImportWeldVertices) != 0, sink);
    try {
      reader.parse();
    } catch (const TokenFailure& failure) {
      result = reader.finish(failure.code);
    }
  }
  FreeTokenizer(t);
  return result;
}

int ReadNff(std::FILE* file, int32_t options, ImportSink* sink) {
  return ReadNffFrom(ReadTokenFile, file, TokenFileSize(file), options, sink);
}
