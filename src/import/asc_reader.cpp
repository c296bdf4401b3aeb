#include "import/asc_reader.h"

#include <cstring>

#include "import/import_mesh.h"
#include "import/import_result.h"
#include "import/token_reader.h"
#include "runtime/memory.h"

namespace {

// The shortest vertex and face lines the grammar accepts: "Vertex 0 X 0Y 0Z 0" and
// "Face 0 A 0B 0C 0".
constexpr int64_t kShortestVertex = 18;
constexpr int64_t kShortestFace = 16;

constexpr uint32_t kAllEdges = kEdgeABVisible | kEdgeBCVisible | kEdgeCAVisible;
constexpr int kSmoothingRounds = 2;
constexpr int kSmoothingGroups = 32;

class AscReader {
 public:
  AscReader(Tokenizer* t, int64_t inputSize, ImportSink* sink)
      : t_(t), inputSize_(inputSize < 0 ? INT64_MAX / 64 : inputSize), sink_(sink) {}
  ~AscReader() { FreeImportMesh(mesh_); }

  // Parses to the end of the input; always leaves by a TokenFailure.
  [[noreturn]] void parse() {
    NextToken(t_);
    for (;;) {
      if (header()) {
        vertices();
        faces();
        buildResult_ = build();
        if (buildResult_ != 0) throw TokenFailure{kTokenOutOfMemory};
      }
    }
  }

  // The result of a parse that unwound with `code`.
  int finish(int32_t code) {
    if (buildResult_ != 0) return buildResult_;
    if (code == kTokenEnd && lastFace_) {
      if (mesh_ == nullptr) return 0;
      storePendingFace();
      return build();
    }
    if (code == kTokenOutOfMemory) return kImportReaderMemory;
    return kImportBadFormat;
  }

 private:
  [[noreturn]] void outOfMemory() { throw TokenFailure{kTokenOutOfMemory}; }

  void skipPage() {
    if (ExpectKeyword(t_, "Page", true)) ReadInteger(t_);
  }

  // "Vertex list" or "Face list": the word, then "list" or "List".
  void listHeading(const char* word) {
    ExpectKeyword(t_, word, false);
    if (!ExpectKeyword(t_, "list", false)) ExpectKeyword(t_, "List", false);
  }

  // Finds the next object block and reads its heading. False when the block is not a mesh (the
  // search then goes on from the current token).
  bool header() {
    for (;;) {
      if (!IsKeyword(t_, "Named")) {
        NextToken(t_);
        continue;
      }
      NextToken(t_);
      if (t_->type != kTokenIdentifier) FailToken(t_, kTokenIdentifierExpected);
      const bool isObject = IsKeyword(t_, "object");
      NextToken(t_);
      if (isObject) break;
    }
    char name[kAscNameLength + 1];
    std::strncpy(name, t_->text, kAscNameLength);
    name[kAscNameLength] = 0;
    NextToken(t_);
    skipPage();
    if (t_->type != kTokenIdentifier) FailToken(t_, kTokenIdentifierExpected);
    if (!ExpectKeyword(t_, "Tri-mesh", false)) return false;
    if (!ExpectKeyword(t_, "Vertices", false)) FailToken(t_, kTokenBadCharacter);
    const int32_t n = ReadInteger(t_);
    if (!ExpectKeyword(t_, "Faces", false)) FailToken(t_, kTokenBadCharacter);
    const int32_t f = ReadInteger(t_);
    // Counts the rest of the input cannot hold are refused before anything is allocated.
    if (n < 0 || f < 0 ||
        n * kShortestVertex + f * kShortestFace > TokenBytesLeft(t_, inputSize_)) {
      FailToken(t_, kTokenBadCharacter);
    }
    skipPage();
    ExpectKeyword(t_, "Mapped", true);
    mesh_ = NewImportMesh(name, n, f);
    if (mesh_ == nullptr) outOfMemory();
    skipPage();
    ExpectKeyword(t_, "Hidden", true);
    skipPage();
    listHeading("Vertex");
    lastFace_ = false;
    return true;
  }

  void vertices() {
    for (int32_t i = 0; i < mesh_->vertexCount; ++i) {
      skipPage();
      if (!ExpectKeyword(t_, "Vertex", false)) FailToken(t_, kTokenBadCharacter);
      ReadInteger(t_);
      Vec3f& v = mesh_->vertices[i];
      ExpectKeyword(t_, "X", false);
      v.x = ReadNumber(t_);
      ExpectKeyword(t_, "Y", false);
      v.y = ReadNumber(t_);
      ExpectKeyword(t_, "Z", false);
      v.z = ReadNumber(t_);
      // U and V: a value not given is the last one read, in any vertex before.
      bool mapped = false;
      if (ExpectKeyword(t_, "U", true)) {
        lastU_ = ReadNumber(t_);
        mapped = true;
      }
      if (ExpectKeyword(t_, "V", true)) {
        lastV_ = ReadNumber(t_);
        mapped = true;
      }
      if (mapped) {
        if (mesh_->texVertices == nullptr && AllocTexVertices(mesh_) != 0) outOfMemory();
        mesh_->texVertices[i] = MeshTexCoord{lastU_, lastV_};
      }
    }
    skipPage();
    listHeading("Face");
  }

  // The current token must be the integer of a corner; it stays current.
  int32_t corner(const char* letter) {
    ExpectKeyword(t_, letter, false);
    if (t_->type != kTokenInteger) FailToken(t_, kTokenIntegerExpected);
    return t_->intValue;
  }

  void faces() {
    for (int32_t i = 0; i < mesh_->faceCount; ++i) {
      skipPage();
      if (!ExpectKeyword(t_, "Face", false)) FailToken(t_, kTokenBadCharacter);
      ReadInteger(t_);
      pending_.index = i;
      pending_.a = corner("A");
      NextToken(t_);
      pending_.b = corner("B");
      NextToken(t_);
      pending_.c = corner("C");
      pending_.flags = kAllEdges;
      if (i == mesh_->faceCount - 1) lastFace_ = true;
      facePending_ = true;
      NextToken(t_);
      edgeVisibility("AB", kEdgeABVisible);
      edgeVisibility("BC", kEdgeBCVisible);
      edgeVisibility("CA", kEdgeCAVisible);
      storePendingFace();
      for (int round = 0; round < kSmoothingRounds && t_->type == kTokenIdentifier; ++round) {
        skipPage();
        if (ExpectKeyword(t_, "Smoothing", true)) smoothing(i);
        skipPage();
        if (ExpectKeyword(t_, "Material", true) || ExpectKeyword(t_, "Mtl", true)) material(i);
      }
    }
  }

  // Stores the face whose corners were read, in smoothing group 1 without a material.
  void storePendingFace() {
    if (!facePending_) return;
    facePending_ = false;
    const PendingFace& p = pending_;
    AddFace(mesh_, p.index, p.a, p.b, p.c, p.flags, 0);
    mesh_->faceWords[p.index] = 1;
  }

  // "AB 0" hides the edge a-b (and so on); other numbers leave it. The value takes effect before
  // the next token is fetched, so that a file that ends right behind it keeps it.
  void edgeVisibility(const char* word, uint32_t edge) {
    if (!ExpectKeyword(t_, word, true)) return;
    if (t_->type != kTokenInteger) FailToken(t_, kTokenIntegerExpected);
    if (t_->intValue == 0) pending_.flags &= ~edge;
    NextToken(t_);
  }

  // Group g sets bit g - 1, held to bits 0 .. 31; at least one group must follow. Each group
  // is stored before the next token is fetched, as the edges' visibility.
  void smoothing(int32_t face) {
    uint32_t& word = mesh_->faceWords[face];
    word = 0;
    for (int read = 0; read == 0 || (t_->type == kTokenInteger && read < kSmoothingGroups);
         ++read) {
      if (t_->type != kTokenInteger) FailToken(t_, kTokenIntegerExpected);
      const int64_t bit = int64_t(t_->intValue) - 1;
      word |= 1u << (bit < 0 ? 0 : bit > 31 ? 31 : bit);
      NextToken(t_);
    }
  }

  void material(int32_t face) {
    if (t_->type != kTokenString && t_->type != kTokenIdentifier) {
      FailToken(t_, kTokenBadCharacter);
    }
    MaterialRef* ref = FindMaterialRef(t_->text);
    if (ref == nullptr) outOfMemory();
    mesh_->faceMaterials[face] = ref;
    NextToken(t_);
  }

  int build() {
    storePendingFace();
    const int result = BuildMeshObjects(mesh_, sink_, 0);
    FreeImportMesh(mesh_);
    mesh_ = nullptr;
    return result;
  }

  struct PendingFace {
    int32_t index, a, b, c;
    uint32_t flags;
  };

  Tokenizer* t_;
  int64_t inputSize_;
  ImportSink* sink_;
  ImportMesh* mesh_ = nullptr;  // the object being read
  PendingFace pending_{};
  bool facePending_ = false;
  // From the moment the final face of an object has been read until the next object's
  // heading is complete.
  bool lastFace_ = false;
  float lastU_ = 0, lastV_ = 0;
  int buildResult_ = 0;
};

}  // namespace

int ReadAscFrom(TokenReadFn read, void* source, int64_t inputSize, int32_t, ImportSink* sink) {
  Tokenizer* t = NewTokenizer(read, source);
  if (t == nullptr) return kImportReaderMemory;
  return RunTokenReader(t, [&](Tokenizer* tokens) { return AscReader(tokens, inputSize, sink); });
}

int ReadAsc(std::FILE* file, int32_t options, ImportSink* sink) {
  return ReadAscFrom(ReadTokenFile, file, TokenFileSize(file), options, sink);
}
