// The import mesh: the intermediate record into which every scene reader (3D Studio binary and
// ASCII, NFF) collects one object of its file, and the building of MESH3 records from it.
//
// A reader makes an ImportMesh, fills its vertices, faces (AddFace), face materials
// (FindMaterialRef) and face words, then calls BuildMeshObjects: the faces are cut into
// connected pieces (when the reader asked for it with split 1), each piece's faces are grouped
// by material (and, for colour-per-face records, by colour), and one MESH3 per group is handed
// to the sink's callback (import_scene.h).
//
// Ownership: the record owns its arrays (all from rtAlloc); FreeImportMesh releases them. The
// material references belong to the import's reference list (FreeMaterialRefs), never to a
// record. Meshes handed to the callback belong to the callback from then on.
//
// Inputs: corner indices and counts come from untrusted files; AddFace checks every corner
// against the vertex count, so a record stays consistent whatever the reader passes. The
// readers check counts against their input before allocating.
//
// Results: 0, or 12 when out of memory; a nonzero callback result is passed on as it is.
#pragma once
#include <cstdint>

#include "math/matrix.h"
#include "math/mesh_part.h"

struct MaterialDef;
struct ImportSink;
struct MESH3;
struct SurfaceRecord;

// Room for a name of 79 characters and its end.
constexpr int kImportNameSize = 80;

// Edge flags of a face: which of its edges are visible.
enum ImportEdgeFlag : uint32_t {
  kEdgeCAVisible = 1,
  kEdgeBCVisible = 2,
  kEdgeABVisible = 4,
};

// A material as the faces of an import name it. One list per import, newest first.
struct MaterialRef {
  char name[kImportNameSize];
  MaterialRef* next;
  int32_t flag;             // always 0
  MaterialDef* definition;  // set after reading when a definition has this name, else null
  uint32_t number;          // 1, 2, ... in the order the references were made
  // NFF files with material tables: 1 + the entry of the reader's tables the faces name, 0 for
  // none. Faces with one name and different entries are different materials.
  uint32_t tableEntry;
};

struct ImportFace {
  int32_t a, b, c;  // corners, or all three -1 for a face with a corner out of range
  uint32_t edgeFlags;
};

struct ImportMesh {
  char name[kImportNameSize];
  int32_t colourPerFace;  // 1: face words hold colours and faces are grouped by them (NFF)
  int32_t vertexCount;
  Vec3f* vertices;            // in the file's axes
  int32_t* vertexRemap;       // NFF only: file vertex number -> stored vertex (rtAlloc, or null)
  MeshTexCoord* texVertices;  // vertexCount entries, or null
  Vec3f* vertexNormals;       // vertexCount unit normals in the file's axes, or null
  // Piece labels, one per vertex, -1 for a vertex in no piece. While faces are added they hold
  // the working numbers of the piece labelling; FinishPieceLabels turns them into the dense
  // labels 0 .. labelCount - 1 (BuildMeshObjects does so first).
  int32_t* labels;
  int32_t labelCount;  // number of pieces
  int32_t faceCount;
  ImportFace* faces;
  MaterialRef** faceMaterials;  // faceCount entries (null: no material)
  uint32_t* faceWords;          // smoothing-group bits, or a packed colour (colour per face)
  int32_t mappingKind;          // 0 none, 1 planar, 2 cylindrical, 3 spherical
  float uTiling, vTiling;
  Matrix43 mapping;         // file mapping space -> model space, see the 3D Studio reader
  Matrix43 inverseMapping;  // all zeros when the mapping cannot be inverted
  // Kept from the file; nothing reads them.
  float localAxes[12];
  int32_t hidden;
  int32_t castShadows;
  // Working state of the piece labelling (see FinishPieceLabels).
  int32_t* labelParents;  // vertexCount entries, in the block of `labels`
  int32_t labelNumbers;   // working numbers handed out so far
};

// A record with `name` (cut to 79 characters), all fields zero or empty, identity local axes
// and cast-shadows 1. Positive counts allocate the vertex, label, face, face-material and
// face-word arrays. Null when out of memory (nothing is left allocated).
ImportMesh* NewImportMesh(const char* name, int32_t vertexCount, int32_t faceCount);
// Vertex count n with the vertex and label arrays (labels -1, no pieces), replacing any
// vertices, texture vertices and labels the record had. 0, or 12 with the count 0.
[[nodiscard]] int AllocVertices(ImportMesh* record, int32_t n);
// Texture vertices for the record's vertex count (zeroed). 0, or 12 (none).
[[nodiscard]] int AllocTexVertices(ImportMesh* record);
// Vertex normals for the record's vertex count (zeroed); the meshes built from the record are
// drawn with them. 0, or 12 (none).
[[nodiscard]] int AllocVertexNormals(ImportMesh* record);
// Face count n with the face, face-material and face-word arrays allocated and zeroed; on
// failure the arrays are released, the count is 0 and the result is 12.
[[nodiscard]] int AllocFaces(ImportMesh* record, int32_t n);
// Releases the arrays and the record; null does nothing.
void FreeImportMesh(ImportMesh* record);

// The first reference of the import's list with exactly this name (byte comparison, the name
// cut to 79 characters), else a new reference put at the front of the list. Null when out of
// memory.
MaterialRef* FindMaterialRef(const char* name);
// The same for the pair of a name and a table entry (MaterialRef::tableEntry); entry 0 is the
// reference FindMaterialRef(name) gives.
MaterialRef* FindMaterialRef(const char* name, uint32_t tableEntry);
// The import's reference list, newest first.
MaterialRef* MaterialRefs();
// Releases every reference of the list (their definitions belong to the definition list).
void FreeMaterialRefs();

// Stores face `index` (below the face count) with corners a, b, c (all three -1 when any is
// not in 0 .. vertex count - 1), edge flags, no material and face word 0, and labels its
// piece: with split 0 every valid face joins piece 0; with split 1 faces that share a vertex
// join one piece. Pieces and their labels come out exactly as if every merge of two pieces
// relabelled the whole label array and closed the gap (each label in use keeps its place among
// the others); the work is done with a union-find over working numbers, so large objects cost
// linear time. A record uses one split value for all its faces.
void AddFace(ImportMesh* record, int32_t index, int32_t a, int32_t b, int32_t c, uint32_t flags,
             int split);
// Turns the working numbers into the dense labels 0 .. labelCount - 1. Faces may still be
// added afterwards. Idempotent.
void FinishPieceLabels(ImportMesh* record);

// The faces and vertices of one piece, and of one group of a piece, as indices into the
// record's arrays, in the order BuildMeshObjects establishes.
struct ImportPiece {
  const int32_t* faces;  // in face order
  uint32_t faceCount;
  const int32_t* vertices;  // in order of first appearance (corners a, b, c, face by face)
  uint32_t vertexCount;
};
struct ImportGroup {
  MaterialRef* material;
  uint32_t colour;       // with colour per face
  const int32_t* faces;  // the piece's faces of this group, in the piece's face order
  uint32_t faceCount;
  uint32_t groupsInPiece;  // how many groups the piece has
};
// Working memory of one BuildMeshObjects call, shared by all its BuildMeshPart calls.
struct MeshBuildScratch {
  uint32_t* marks;          // vertexCount entries, all 0 between calls
  const int32_t* position;  // vertexCount entries: a vertex's place in its piece's list
  uint32_t* edgeHeads;      // 3 x face count bucket heads
  uint32_t* edgeLinks;      // 3 x face count chain links
  int32_t* groupVertices;   // vertexCount entries
};

// Builds the MESH3 of one group: its vertices in the piece's vertex order turned to the
// model's axes ((x, y, z) -> (x, z, -y), texture (u, v) -> (u, -v), normals like positions),
// its faces with the edges they make (a shared edge once; edges no face marks visible are
// hidden), smoothing bits or colour 1 as face values, the object's name as third string,
// identifier 0xFFFFFFFF, the packed colour c in the colour field and the surface colour
// (colour per face) or 0, and the mapping of SetupMapping. *mesh is null when the group has
// no faces. 0, or 12 (nothing left allocated).
[[nodiscard]] int BuildMeshPart(ImportMesh* record, const ImportPiece& piece,
                                const ImportGroup& group, MeshBuildScratch& scratch, MESH3** out);
// Builds every mesh of the record and hands each to the sink's callback with the record and
// its group's material reference, piece by piece in label order and group by group in the
// order the groups first appear among a piece's faces. Stops at the first nonzero result. The
// record stays the caller's. keyframes is always 0.
[[nodiscard]] int BuildMeshObjects(ImportMesh* record, ImportSink* sink, int keyframes);

// The texture-coordinate kind and mapping of a new mesh's surface from the record (the mesh's
// only part is `part`): procedural planar, cylindrical or spherical mapping with the record's
// matrices, or the explicit coordinates; explicit coordinates that the procedural mapping
// reproduces (up to whole numbers) are dropped in favour of it. 0, or 12.
[[nodiscard]] int SetupMapping(SurfaceRecord* surface, MeshPart* part, const ImportMesh* record);
// True when every vertex of the part, taken through the texture slot's inverse mapping and
// MapPoint, lands within 0.01 of its stored texture coordinate (both taken modulo 1).
bool MappingMatchesUV(const SurfaceRecord* surface, const MeshPart* part);
// The texture coordinate of point p under the coordinate kind (2 planar, 3 cylindrical,
// 4 spherical) with the given tilings; other kinds give (0, 0).
void MapPoint(const Vec3d& p, int32_t kind, double uTiling, double vTiling, double* u, double* v);
