// Meshes (class MESH3): the polygon-mesh entity, the one class the renderer draws. A mesh is a
// chain of mesh parts (math/mesh_part.h) and a surface record (model/surface.h).
//
// Ownership: the mesh owns its surface (made by construct) and every part with its arrays.
// Results: 0, 8 out of memory.
//
// Traverse (slot 14) hands over, per part in chain order: in extents mode (kIterExtents) every
// vertex as a moveTo; otherwise every visible edge as moveTo + lineTo; then, with kIterFaces,
// every face as a triangle of its corners in corner order. A renderer that wants the triangles
// without the edges sets mode kIterFaces | kIterExtents (and passes over the vertex points that
// mode hands over as well), or reads mesh->parts directly and generates normals per part with
// GenerateNormals (below).
#pragma once
#include "math/mesh_part.h"
#include "math/mesh_utils.h"
#include "model/entity.h"
#include "model/surface.h"

struct MESH3 : object {
  SurfaceRecord* surface;  // owned; never null after a successful construct
  MeshPart* parts;         // owned chain, in stored order
};

extern ClassRecord MESH3_class;

int mesh3ReplaceReference(DBOBJ* record, PATT* oldPattern, PATT* newPattern);
int mesh3CopyTo(DBOBJ* source, DBOBJ* destination);
int mesh3Traverse(object* entity, ITERBASE* iterator);

// ---- Parts ----

// A new zeroed part (not chained), or null when out of memory.
MeshPart* newMeshPart();
// Frees the part's arrays and the part itself (not the chain after it).
void freeMeshPart(MeshPart* part);
// Frees every part of the chain and sets *first to null.
void freeMeshParts(MeshPart** first);
// Appends a part at the end of the mesh's chain.
void appendMeshPart(MESH3* mesh, MeshPart* part);
// Copies every part of the chain starting at `first`; the copies are chained in reverse order.
// 0, or 8 with *destination null and nothing left allocated.
[[nodiscard]] int copyParts(MeshPart** destination, const MeshPart* first);

// Vertex normals of a part as its surface asks for them (shading flags, smoothing angle); see
// GenerateNormals in math/mesh_utils.h for the outputs, the callback and the results. The
// renderer passes no callback, a null counter and both flags 0.
[[nodiscard]] int GenerateNormals(MeshPart* part, const SurfaceRecord* surface, MeshNormals* out,
                                  NormalProgressFn progress, void* argument, int32_t* counter,
                                  int flatOnly, int angleFlag);
