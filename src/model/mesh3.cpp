/*
 * Implements a mesh entity that owns one surface record and a linked list of parts, each with its
 * own vertex, edge and face arrays. The class record leads to construction, copying, traversal and
 * pattern replacement; the part functions below it create, link, copy and free the list. Edge and
 * face indices refer to the arrays of their own part, so a part can be copied or freed without
 * touching its neighbours. Traversal walks the parts in list order and stops at the first nonzero
 * result.
 */
#include "model/mesh3.h"

#include <cstring>

#include "runtime/memory.h"

namespace {
ClassRecord* mesh3Ancestors[5] = {};

// The surface is made here so that a constructed mesh has one from the start;
// mesh3ReplaceReference passes it on without a test.
int mesh3Construct(RTC* instance) {
  MESH3* mesh = static_cast<MESH3*>(instance);
  mesh->surface = newSurface();
  return mesh->surface != nullptr ? 0 : kOutOfMemory;
}

void mesh3Destroy(RTC* instance) {
  MESH3* mesh = static_cast<MESH3*>(instance);
  freeSurface(&mesh->surface);
  freeMeshParts(&mesh->parts);
}

// A copy of one part: arrays duplicated (edges and faces hold indices, so they copy as they are).
MeshPart* copyPart(const MeshPart* s) {
  MeshPart* d = newMeshPart();
  if (d == nullptr) return nullptr;
  d->columns = s->columns;
  d->rows = s->rows;
  d->vertices = static_cast<MeshVertex*>(rtAllocArray(s->vertexCount, sizeof(MeshVertex)));
  d->edges = static_cast<MeshEdge*>(rtAllocArray(s->edgeCount, sizeof(MeshEdge)));
  d->faces = static_cast<MeshFace*>(rtAllocArray(s->faceCount, sizeof(MeshFace)));
  if (s->texCoords != nullptr) {
    d->texCoords = static_cast<MeshTexCoord*>(rtAllocArray(s->vertexCount, sizeof(MeshTexCoord)));
  }
  if (s->normals != nullptr) {
    d->normals = static_cast<Vec3f*>(rtAllocArray(s->vertexCount, sizeof(Vec3f)));
  }
  // The two optional arrays count as failed only when the source has them; a null there otherwise
  // just means the part has none.
  if (d->vertices == nullptr || d->edges == nullptr || d->faces == nullptr ||
      (s->texCoords != nullptr && d->texCoords == nullptr) ||
      (s->normals != nullptr && d->normals == nullptr)) {
    // Works on a half-built part because newMeshPart zeroes it: arrays that were not obtained are
    // null.
    freeMeshPart(d);
    return nullptr;
  }
  // The counts are set only once every array exists, so they never describe memory that is not
  // there.
  d->vertexCount = s->vertexCount;
  d->edgeCount = s->edgeCount;
  d->faceCount = s->faceCount;
  // Only the position is taken from each vertex; anything else a MeshVertex holds is left as
  // allocated.
  for (uint32_t i = 0; i < s->vertexCount; ++i) {
    d->vertices[i].position = s->vertices[i].position;
  }
  if (s->texCoords != nullptr) {
    std::memcpy(d->texCoords, s->texCoords, sizeof(MeshTexCoord) * s->vertexCount);
  }
  if (s->normals != nullptr) std::memcpy(d->normals, s->normals, sizeof(Vec3f) * s->vertexCount);
  if (s->edgeCount != 0) std::memcpy(d->edges, s->edges, sizeof(MeshEdge) * s->edgeCount);
  if (s->faceCount != 0) std::memcpy(d->faces, s->faces, sizeof(MeshFace) * s->faceCount);
  return d;
}

}  // namespace

ClassRecord MESH3_class = {
    -4,
    sizeof(MESH3),
    "MESH3",
    &object_class,
    mesh3Ancestors,
    mesh3Construct,
    mesh3Destroy,
    nullptr,
    nullptr,
    nullptr,
    {SetStringFn(dbobjSetString), ReplaceReferenceFn(mesh3ReplaceReference), CopyToFn(mesh3CopyTo),
     UpdateExtentsFn(objectUpdateExtents), TraverseFn(mesh3Traverse)}};

int mesh3ReplaceReference(DBOBJ* record, PATT* oldPattern, PATT* newPattern) {
  return surfaceReplaceReference(static_cast<MESH3*>(record)->surface, oldPattern, newPattern);
}

// Copies the parent's fields, then the surface, then the parts. The old parts are freed only after
// the surface copy has succeeded, so a failure before that leaves them in place; a failure in
// copyParts leaves the destination with no parts.
int mesh3CopyTo(DBOBJ* source, DBOBJ* destination) {
  if (callParentCopy(source, destination, &MESH3_class) != 0) return kOutOfMemory;
  MESH3* s = static_cast<MESH3*>(source);
  MESH3* d = static_cast<MESH3*>(destination);
  if (d->surface == nullptr) {
    d->surface = newSurface();
    if (d->surface == nullptr) return kOutOfMemory;
  }
  if (copySurface(d->surface, s->surface) != 0) return kOutOfMemory;
  freeMeshParts(&d->parts);
  return copyParts(&d->parts, s->parts);
}

int mesh3Traverse(object* entity, ITERBASE* it) {
  MESH3* mesh = static_cast<MESH3*>(entity);
  int r = iterVisit(it, mesh, 1, 0);
  if (r != 0) return iterVisit(it, mesh, 0, r);
  const bool extents = (it->mode & kIterExtents) != 0;
  const bool faces = (it->mode & kIterFaces) != 0;
  for (const MeshPart* part = mesh->parts; part != nullptr && r == 0; part = part->next) {
    if (extents) {
      // Extents take every vertex, including those that only hidden edges or no edge at all use.
      for (uint32_t i = 0; i < part->vertexCount && r == 0; ++i) {
        const Vec3f& p = part->vertices[i].position;
        r = iterMoveTo(it, p.x, p.y, p.z);
      }
    } else {
      for (uint32_t i = 0; i < part->edgeCount && r == 0; ++i) {
        const MeshEdge& e = part->edges[i];
        // Hidden edges are left out of the wireframe only; the faces they border are still handed
        // over below.
        if ((e.flags & kEdgeInvisible) != 0) continue;
        const Vec3f& a = part->vertices[e.first].position;
        const Vec3f& b = part->vertices[e.second].position;
        r = iterMoveTo(it, a.x, a.y, a.z);
        if (r == 0) r = iterLineTo(it, b.x, b.y, b.z);
      }
    }
    // Triangles depend on their own mode bit, so they can follow either the points or the edges.
    // If one of those loops ended with a nonzero r, the face loop does not start.
    if (!faces) continue;
    for (uint32_t i = 0; i < part->faceCount && r == 0; ++i) {
      uint32_t c[3];
      FaceCorners(*part, part->faces[i], c);
      const Vec3f& p0 = part->vertices[c[0]].position;
      const Vec3f& p1 = part->vertices[c[1]].position;
      const Vec3f& p2 = part->vertices[c[2]].position;
      r = iterTriangle(it, p0.x, p0.y, p0.z, p1.x, p1.y, p1.z, p2.x, p2.y, p2.z);
    }
  }
  return iterVisit(it, mesh, 0, r);
}

MeshPart* newMeshPart() { return static_cast<MeshPart*>(rtAlloc(sizeof(MeshPart))); }

// Frees this part alone and does not follow its next pointer, so a caller walking a list must read
// that pointer first.
void freeMeshPart(MeshPart* part) {
  if (part == nullptr) return;
  rtFree(part->vertices);
  rtFree(part->texCoords);
  rtFree(part->normals);
  rtFree(part->edges);
  rtFree(part->faces);
  rtFree(part);
}

void freeMeshParts(MeshPart** first) {
  MeshPart* p = *first;
  while (p != nullptr) {
    MeshPart* next = p->next;
    freeMeshPart(p);
    p = next;
  }
  *first = nullptr;
}

// The mesh owns the part from here on. Walking the links rather than the parts lets an empty list
// need no special case. The part's next pointer is overwritten, so append parts singly, not as a
// chain.
void appendMeshPart(MESH3* mesh, MeshPart* part) {
  MeshPart** link = &mesh->parts;
  while (*link != nullptr) link = &(*link)->next;
  part->next = nullptr;
  *link = part;
}

// Overwrites *destination without freeing it, so the caller must empty the list first, as
// mesh3CopyTo does. Parts A, B, C arrive as C, B, A, and copying that copy restores the order. On
// failure the copies made so far are freed and the list is left empty.
int copyParts(MeshPart** destination, const MeshPart* first) {
  *destination = nullptr;
  for (const MeshPart* s = first; s != nullptr; s = s->next) {
    MeshPart* d = copyPart(s);
    if (d == nullptr) {
      freeMeshParts(destination);
      return kOutOfMemory;
    }
    d->next = *destination;  // each copy goes in front: the copy holds the parts reversed
    *destination = d;
  }
  return 0;
}

int GenerateNormals(MeshPart* part, const SurfaceRecord* surface, MeshNormals* out,
                    NormalProgressFn progress, void* argument, int32_t* counter, int flatOnly,
                    int angleFlag) {
  // A mesh part without a surface is shaded smooth with an angle of 0.5235988, which is pi / 6 or
  // 30 degrees.
  const uint32_t flags = surface != nullptr ? surface->shadingFlags : kShadeSmooth;
  const float angle = surface != nullptr ? surface->smoothingAngle : 0.5235988f;
  return GenerateNormals(part, flags, angle, out, progress, argument, counter, flatOnly, angleFlag);
}
