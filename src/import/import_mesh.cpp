#include "import/import_mesh.h"

#include <cstring>

#include "import/import_result.h"
#include "runtime/memory.h"
#include "runtime/pointer_index.h"

namespace {

// The import's material references, newest first, and how many were made.
MaterialRef* refList = nullptr;
uint32_t refsMade = 0;
// The references of refList by name: the pairs of name and table entry in the list are
// distinct, so the one the index finds is the first of the list with that pair.
PointerIndex refsByName{};

uint64_t refHash(const void* ref) { return hashText(static_cast<const MaterialRef*>(ref)->name); }

void copyName(char* out, const char* name, std::size_t size) {
  std::size_t n = name != nullptr ? strnlen(name, size - 1) : 0;
  if (n > 0) std::memcpy(out, name, n);
  out[n] = '\0';
}

void releaseVertices(ImportMesh* r) {
  rtFree(r->vertices);
  rtFree(r->texVertices);
  rtFree(r->vertexNormals);
  rtFree(r->labels);
  r->vertices = nullptr;
  r->texVertices = nullptr;
  r->vertexNormals = nullptr;
  r->labels = nullptr;
  r->labelParents = nullptr;
  r->vertexCount = 0;
  r->labelCount = 0;
  r->labelNumbers = 0;
}

void releaseFaces(ImportMesh* r) {
  rtFree(r->faces);
  rtFree(r->faceMaterials);
  rtFree(r->faceWords);
  r->faces = nullptr;
  r->faceMaterials = nullptr;
  r->faceWords = nullptr;
  r->faceCount = 0;
}

// ---- Piece labelling ----
//
// Each piece carries a working number, handed out in the order pieces are made. Joining two
// pieces keeps the number of the piece the literal rule keeps (its "t" side) and retires the
// other; since the literal rule closes the gap a retired label leaves, a surviving piece's
// final label is the rank of its working number among the survivors.

int32_t rootOf(ImportMesh* r, int32_t number) {
  int32_t* parent = r->labelParents;
  while (parent[number] != number) {
    parent[number] = parent[parent[number]];  // path halving
    number = parent[number];
  }
  return number;
}

int32_t pieceOf(ImportMesh* r, int32_t vertex) {
  int32_t n = r->labels[vertex];
  return n < 0 ? -1 : rootOf(r, n);
}

// Merge(s, t, u) of the literal rule, on the pieces of s and t (u shares t's piece).
void mergePieces(ImportMesh* r, int32_t s, int32_t t, int32_t u) {
  const int32_t ls = pieceOf(r, s);
  const int32_t lt = pieceOf(r, t);
  if (lt < 0) {
    r->labels[t] = ls;
    r->labels[u] = ls;
  } else if (ls < 0) {
    r->labels[s] = lt;
  } else if (ls != lt) {
    r->labelParents[ls] = lt;
    --r->labelCount;
  }
}

}  // namespace

ImportMesh* NewImportMesh(const char* name, int32_t vertexCount, int32_t faceCount) {
  auto* r = static_cast<ImportMesh*>(rtAlloc(sizeof(ImportMesh)));
  if (r == nullptr) return nullptr;
  copyName(r->name, name, sizeof r->name);
  r->localAxes[0] = r->localAxes[4] = r->localAxes[8] = 1.0f;  // x, y, z axes; origin 0
  r->castShadows = 1;
  if ((vertexCount > 0 && AllocVertices(r, vertexCount) != 0) ||
      (faceCount > 0 && AllocFaces(r, faceCount) != 0)) {
    FreeImportMesh(r);
    return nullptr;
  }
  return r;
}

int AllocVertices(ImportMesh* r, int32_t n) {
  releaseVertices(r);
  if (n <= 0) return 0;
  r->vertices = static_cast<Vec3f*>(rtAllocArray(size_t(n), sizeof(Vec3f)));
  r->labels = static_cast<int32_t*>(rtAllocArray(2 * size_t(n), sizeof(int32_t)));
  if (r->vertices == nullptr || r->labels == nullptr) {
    releaseVertices(r);
    return kImportReaderMemory;
  }
  r->labelParents = r->labels + n;
  for (int32_t i = 0; i < n; ++i) r->labels[i] = -1;
  r->vertexCount = n;
  return 0;
}

int AllocTexVertices(ImportMesh* r) {
  rtFree(r->texVertices);
  r->texVertices = nullptr;
  if (r->vertexCount <= 0) return 0;
  r->texVertices =
      static_cast<MeshTexCoord*>(rtAllocArray(size_t(r->vertexCount), sizeof(MeshTexCoord)));
  return r->texVertices != nullptr ? 0 : kImportReaderMemory;
}

int AllocVertexNormals(ImportMesh* r) {
  rtFree(r->vertexNormals);
  r->vertexNormals = nullptr;
  if (r->vertexCount <= 0) return 0;
  r->vertexNormals = static_cast<Vec3f*>(rtAllocArray(size_t(r->vertexCount), sizeof(Vec3f)));
  return r->vertexNormals != nullptr ? 0 : kImportReaderMemory;
}

int AllocFaces(ImportMesh* r, int32_t n) {
  releaseFaces(r);
  if (n <= 0) return 0;
  r->faces = static_cast<ImportFace*>(rtAllocArray(size_t(n), sizeof(ImportFace)));
  r->faceMaterials = static_cast<MaterialRef**>(rtAllocArray(size_t(n), sizeof(MaterialRef*)));
  r->faceWords = static_cast<uint32_t*>(rtAllocArray(size_t(n), sizeof(uint32_t)));
  if (r->faces == nullptr || r->faceMaterials == nullptr || r->faceWords == nullptr) {
    releaseFaces(r);
    return kImportReaderMemory;
  }
  r->faceCount = n;
  return 0;
}

void FreeImportMesh(ImportMesh* r) {
  if (r == nullptr) return;
  releaseVertices(r);
  releaseFaces(r);
  rtFree(r->vertexRemap);
  rtFree(r);
}

MaterialRef* FindMaterialRef(const char* name) { return FindMaterialRef(name, 0); }

MaterialRef* FindMaterialRef(const char* name, uint32_t tableEntry) {
  char wanted[kImportNameSize];
  copyName(wanted, name, sizeof wanted);
  const uint64_t hash = hashText(wanted);
  void* found = indexFind(refsByName, hash, [&wanted, tableEntry](void* ref) {
    const auto* m = static_cast<MaterialRef*>(ref);
    return m->tableEntry == tableEntry && std::strcmp(m->name, wanted) == 0;
  });
  if (found != nullptr) return static_cast<MaterialRef*>(found);
  if (!indexReserve(refsByName, 1, refHash)) return nullptr;
  auto* m = static_cast<MaterialRef*>(rtAlloc(sizeof(MaterialRef)));
  if (m == nullptr) return nullptr;
  std::memcpy(m->name, wanted, sizeof wanted);
  m->tableEntry = tableEntry;
  m->number = ++refsMade;
  m->next = refList;
  refList = m;
  indexInsert(refsByName, hash, m);
  return m;
}

MaterialRef* MaterialRefs() { return refList; }

void FreeMaterialRefs() {
  while (refList != nullptr) {
    MaterialRef* next = refList->next;
    rtFree(refList);
    refList = next;
  }
  refsMade = 0;
  indexRelease(refsByName);
}

void AddFace(ImportMesh* r, int32_t index, int32_t a, int32_t b, int32_t c, uint32_t flags,
             int split) {
  if (index < 0 || index >= r->faceCount) return;
  const uint32_t n = r->vertexCount > 0 ? uint32_t(r->vertexCount) : 0;
  if (uint32_t(a) >= n || uint32_t(b) >= n || uint32_t(c) >= n) a = b = c = -1;
  r->faces[index] = ImportFace{a, b, c, flags};
  r->faceMaterials[index] = nullptr;
  r->faceWords[index] = 0;
  if (a == -1) return;
  if (split == 0) {
    if (r->labelNumbers == 0) {
      r->labelParents[0] = 0;
      r->labelNumbers = 1;
    }
    r->labels[a] = r->labels[b] = r->labels[c] = rootOf(r, 0);
    r->labelCount = 1;
    return;
  }
  const int32_t la = pieceOf(r, a);
  const int32_t lb = pieceOf(r, b);
  const int32_t lc = pieceOf(r, c);
  if (lb == la && lc == la) {
    if (la == -1) {
      const int32_t number = r->labelNumbers++;
      r->labelParents[number] = number;
      r->labels[a] = r->labels[b] = r->labels[c] = number;
      ++r->labelCount;
    }
  } else if (lb == la) {
    mergePieces(r, c, a, b);
  } else if (lc == la) {
    mergePieces(r, b, a, c);
  } else if (lc == lb) {
    mergePieces(r, a, b, c);
  } else {
    mergePieces(r, a, b, b);
    mergePieces(r, c, b, b);
  }
}

void FinishPieceLabels(ImportMesh* r) {
  if (r->labels == nullptr) return;
  int32_t* parent = r->labelParents;
  const int32_t numbers = r->labelNumbers;
  // Every number points at its root; then each root's entry becomes -(rank + 1).
  for (int32_t i = 0; i < numbers; ++i) parent[i] = rootOf(r, i);
  int32_t rank = 0;
  for (int32_t i = 0; i < numbers; ++i) {
    if (parent[i] == i) parent[i] = -(rank++) - 1;
  }
  for (int32_t v = 0; v < r->vertexCount; ++v) {
    const int32_t n = r->labels[v];
    if (n < 0) continue;
    const int32_t root = parent[n] < 0 ? n : parent[n];
    r->labels[v] = -parent[root] - 1;
  }
  // The dense labels are working numbers of their own from now on.
  for (int32_t i = 0; i < rank; ++i) parent[i] = i;
  r->labelNumbers = rank;
  r->labelCount = rank;
}
