// Record formats of meshes (MESH3) and of surface records, in the version-112 drawing.
//
// MESH3 record part (after the base parts): rec 1027 { surface record }, rec 6 { parts }, then
// the common record. Parts: rec 51 (vertices and faces by vertex: a free mesh), rec 52 (a grid
// whose edges and faces are generated on reading), rec 61 (explicit edges and faces by edge;
// read, never written). The surface record (also a camera's background) holds the base values,
// up to three map slots (matrices, colour ramp, image or procedural parameters) and the
// smoothing angle.
//
// Input is untrusted. Failures unwind with the stream codes: 13 for content that breaks the
// format (a sub-record a part type may not hold, a repeated or misplaced part sub-record, an
// index at or above its array's count, texture coordinates that do not match the vertices, a
// grid that does not fit its vertices, a texture name before the image parameters); 222 for a
// count that cannot fit in what remains of its record (checked before anything is allocated);
// 8 for memory. Every array a failed read made is freed with the mesh.
#pragma once
#include "drawfile/record_stream.h"

struct MESH3;
struct SurfaceRecord;
struct MeshPart;
struct object;

// Record tags of the mesh format.
enum MeshRecordTag : uint32_t {
  kTagMeshParts = 6,
  kTagFreeMesh = 51,
  kTagGridMesh = 52,
  kTagEdgeMesh = 61,
  kTagVertices = 0,
  kTagEdges = 1,
  kTagFacesByEdge = 2,
  kTagTexCoords = 3,
  kTagFacesByVertex = 4,
};

// Slot 7 and 8 methods of MESH3: the base parts, the common record (1030), rec 1027 and rec 6.
int mesh3Write(IOstream* stream, RTC* instance);
int mesh3Read(IOstream* stream, RTC* instance);
// Stores the MESH3 methods in its class record and the surface hook of the common dispatcher
// (rec 1027 of a MESH3, and of a CAMERA for its background). Called by installRecordFormats.
void installMeshRecordFormats();
// The hook: reads an open rec 1027 into the entity's surface record; other entities skip it.
void readEntitySurface(IOstream* stream, object* entity);

// Reads the content of an open rec 6 and appends its parts to the mesh.
void readMeshParts(IOstream* stream, MESH3* mesh);
// Writes rec 6 with every part: grids as rec 52, everything else as rec 51.
void writeMeshParts(IOstream* stream, const MESH3* mesh);

// Reads the content of an open surface record (rec 1027) into an existing surface. Texture
// names are looked up in the stream's target model; a name that matches no material switches
// the slot off.
void readSurfaceRecord(IOstream* stream, SurfaceRecord* surface);
// Writes rec 1027 { surface record }.
void writeSurfaceRecord(IOstream* stream, const SurfaceRecord* surface);

// The grid closure of a part (bit 0: closed along the rows, bit 1: along the columns) when the
// part is a grid the reader regenerates exactly; -1 when it must be written as a free mesh.
int gridClosure(const MeshPart* part);
