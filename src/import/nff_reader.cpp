#include "import/nff_reader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "import/import_material.h"
#include "import/import_mesh.h"
#include "import/import_result.h"
#include "import/import_scene.h"
#include "import/nff_material_table.h"
#include "import/token_reader.h"
#include "import/vertex_weld.h"
#include "model/mesh3.h"
#include "model/surface.h"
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
    if (code == kTokenEnd && lastPolygon_) {
      const int r = mesh_ != nullptr ? build() : 0;
      if (r == 0) reportTables();
      return r;
    }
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
      const float version = ReadNumber(t_);
      if (version > 2.0f && version != 3.0f) FailToken(t_, kTokenBadHeader);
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
    tableFirst_ = 0;
    tableCount_ = 0;
    materialTable();
    if (ExpectKeyword(t_, "shading", true)) {
      if (t_->type != kTokenIdentifier) FailToken(t_, kTokenIdentifierExpected);
      NextToken(t_);
    }
    if (tableCount_ == 0) materialTable();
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
    // Texture coordinates ("uv", version 3.0) keep the file's vertices as they are: welding
    // would join the two sides of a texture seam, which share their places.
    bool weld = weld_;
    for (int32_t i = 0; i < n; ++i) {
      Vec3f p;
      p.x = ReadNumber(t_);
      p.y = ReadNumber(t_);
      p.z = ReadNumber(t_);
      if (i == 0 && IsKeyword(t_, "uv")) weld = false;
      if (weld) {
        mesh_->vertexRemap[i] = welder_.weld(p, mesh_->vertices, stored);
        if (mesh_->vertexRemap[i] < 0) outOfMemory();
      } else {
        mesh_->vertices[stored] = p;
        mesh_->vertexRemap[i] = stored++;
      }
      // The attributes are words; a number after the coordinates begins the next vertex.
      for (int attribute = 0; attribute < 2 && t_->type == kTokenIdentifier; ++attribute) {
        if (ExpectKeyword(t_, "norm", true)) {
          for (int k = 0; k < 3; ++k) ReadNumber(t_);
        } else if (ExpectKeyword(t_, "uv", true)) {
          if (mesh_->texVertices == nullptr && AllocTexVertices(mesh_) != 0) outOfMemory();
          MeshTexCoord& uv = mesh_->texVertices[mesh_->vertexRemap[i]];
          uv.u = ReadNumber(t_);
          uv.v = ReadNumber(t_);
        }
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
    bool coloured = false;
    if (onPolygonLine() && t_->type == kTokenHex) {
      polygon.colour = packedColour(uint32_t(t_->intValue), t_->digitCount);
      coloured = true;
      NextToken(t_);
    }
    // The entry of the object's material table (version 3.0); it colours a polygon that gives
    // no colour of its own.
    uint32_t entry = 0;
    if (onPolygonLine() && IsKeyword(t_, "matid")) {
      NextToken(t_);
      if (t_->type != kTokenInteger) FailToken(t_, kTokenIntegerExpected);
      const int32_t id = t_->intValue;
      if (id >= 0 && uint32_t(id) < tableCount_) {
        entry = tableFirst_ + uint32_t(id) + 1;
        const NffTableMaterial& m = tables_[entry - 1];
        if (!coloured) polygon.colour = PackUnitColour(m.diffuse[0], m.diffuse[1], m.diffuse[2]);
      } else {
        ++unknownEntries_;
      }
      NextToken(t_);
    }
    if (onPolygonLine() && IsKeyword(t_, "both")) NextToken(t_);
    const char* texture = nullptr;
    if (onPolygonLine() && t_->type == kTokenIdentifier && t_->text[0] == '_') texture = t_->text;
    if (texture != nullptr || entry != 0) {
      polygon.material = FindMaterialRef(texture != nullptr ? texture : "", entry);
      if (polygon.material == nullptr) outOfMemory();
    }
    if (texture != nullptr) NextToken(t_);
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
    if (result == 0) {
      ImportSink withTables{finishMesh, sink_->context, sink_->objects};
      building_ = this;
      result = BuildMeshObjects(mesh_, tables_.empty() ? sink_ : &withTables, 0);
      building_ = nullptr;
    }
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

  // Material tables (version 3.0): the entries of every table the file names, in order; the
  // current object's table is entries tableFirst_ .. tableFirst_ + tableCount_ - 1.
  std::vector<NffTableMaterial> tables_;
  uint32_t tableFirst_ = 0;
  uint32_t tableCount_ = 0;
  uint32_t unknownEntries_ = 0;  // polygons whose entry the table does not have

 public:
  // Warnings about the tables, once the file is read.
  void reportTables() const {
    if (unknownEntries_ > 0) {
      const std::string text = std::to_string(unknownEntries_) +
                               " polygons name material table entries that are not there";
      ReportImportWarning(sink_, text.c_str());
    }
  }

 private:
  // "mtable NAME": the table beside the scene; one that cannot be read leaves the object's
  // polygons their own colours, with a warning.
  void materialTable() {
    if (!ExpectKeyword(t_, "mtable", true)) return;
    if (t_->type != kTokenIdentifier && t_->type != kTokenString) {
      FailToken(t_, kTokenIdentifierExpected);
    }
    const char* path =
        sink_ != nullptr && sink_->context != nullptr ? sink_->context->path : nullptr;
    const size_t before = tables_.size();
    std::string reason;
    try {
      if (path == nullptr) {
        reason = std::string(t_->text) + " is not looked up for a scene read from memory";
      } else if (ReadNffMaterialTable(path, t_->text, &tables_, &reason)) {
        tableFirst_ = uint32_t(before);
        tableCount_ = uint32_t(tables_.size() - before);
      }
    } catch (const std::bad_alloc&) {
      outOfMemory();
    }
    if (!reason.empty()) ReportImportWarning(sink_, reason.c_str());
    NextToken(t_);
  }

  // Gives a mesh whose faces name a table entry that entry's specular level, shininess and
  // transparency, and its exact colour when the faces took theirs from it.
  static int finishMesh(DBOBJ* object, ImportContext* context, const char* name,
                        MaterialRef* material) {
    NffReader* r = building_;
    if (material != nullptr && material->tableEntry > 0 &&
        material->tableEntry <= r->tables_.size() && isA(object, &MESH3_class)) {
      MESH3* mesh = static_cast<MESH3*>(object);
      const NffTableMaterial& m = r->tables_[material->tableEntry - 1];
      SurfaceRecord* s = mesh->surface;
      if (mesh->colour == PackUnitColour(m.diffuse[0], m.diffuse[1], m.diffuse[2])) {
        for (int k = 0; k < 3; ++k) s->colour[k] = std::clamp(m.diffuse[k], 0.0f, 1.0f);
      }
      s->specular = std::clamp(std::max({m.specular[0], m.specular[1], m.specular[2]}), 0.0f, 1.0f);
      s->shininess = std::clamp(m.shininess, 0.0f, 100.0f);
      s->transparency = std::clamp(1.0f - m.opacity, 0.0f, 1.0f);
    }
    return r->sink_->callback(object, context, name, material);
  }
  static NffReader* building_;
};

NffReader* NffReader::building_ = nullptr;

}  // namespace

int ReadNffFrom(TokenReadFn read, void* source, int64_t inputSize, int32_t options,
                ImportSink* sink) {
  Tokenizer* t = NewTokenizer(read, source);
  if (t == nullptr) return kImportReaderMemory;
  t->lineComments = 1;
  return RunTokenReader(t, [&](Tokenizer* tokens) {
    return NffReader(tokens, inputSize, (options & kImportWeldVertices) != 0, sink);
  });
}

int ReadNff(std::FILE* file, int32_t options, ImportSink* sink) {
  return ReadNffFrom(ReadTokenFile, file, TokenFileSize(file), options, sink);
}
