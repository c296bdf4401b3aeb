/*
 * Manages the memory, copying and traversal of triangle meshes. A mesh owns one surface and a
 * singly linked chain of parts, and each part owns its vertex, edge, face and optional texture
 * coordinate arrays. Faces point to edges and edges to vertices inside the same part, so a copy
 * has to rebuild these pointers instead of taking them over. Traversal walks the chain and hands
 * over vertices, visible edges or triangles as the iterator's mode asks, stopping at the first
 * nonzero result.
 */
#include "model/mesh3.h"

#include <cstring>

#include "runtime/memory.h"

namespace {
ClassRecord* mesh3Ancestors[5] = {};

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

// A copy of one part: arrays duplicated, edges and faces moved to the copy's arrays by index.
MeshPart* copyPart(const MeshPart* s) {
  MeshPart* d = newMeshPart();
  if (d == nullptr) return nullptr;
  d->columns = s->columns;
  d->rows = s->rows;
  d->vertices = static_cast<MeshVertex*>(rtAllocArray(s->vertexCount, sizeof(MeshVertex)));
  d->edges = static_cast<MeshEdge*>(rtAllocArray(s->edgeCount, sizeof(MeshEdge)));
  d->faces = static_cast<MeshFace*>(rtAllocArray(s->faceCount, sizeof(MeshFace)));
  // Texture coordinates are optional and run parallel to the vertices, so they share vertexCount.
  if (s->texCoords != nullptr) {
    d->texCoords = static_cast<MeshTexCoord*>(rtAllocArray(s->vertexCount, sizeof(MeshTexCoord)));
  }
  if (d->vertices == nullptr || d->edges == nullptr || d->faces == nullptr ||
      (s->texCoords != nullptr && d->texCoords == nullptr)) {
    // The arrays not obtained are still null here, and freeMeshPart releases the rest together
    // with the part.
    freeMeshPart(d);
    return nullptr;
  }
  d->vertexCount = s->vertexCount;
  d->edgeCount = s->edgeCount;
  d->faceCount = s->faceCount;
  for (uint32_t i = 0; i < s->vertexCount; ++i) {
    d->vertices[i].position = s->vertices[i].position;  // working words stay zero
  }
  if (s->texCoords != nullptr) {
    std::memcpy(d->texCoords, s->texCoords, sizeof(MeshTexCoord) * s->vertexCount);
  }
  for (uint32_t i = 0; i < s->edgeCount; ++i) {
    const MeshEdge& e = s->edges[i];
    // Subtracting the array start turns a pointer into an index: an edge starting at
    // s->vertices[7] gives 7 and so &d->vertices[7]. This needs every edge to point into its own
    // part's vertices; a pointer taken over as it is would dangle once the source is freed.
    d->edges[i] = MeshEdge{&d->vertices[e.first - s->vertices],
                           &d->vertices[e.second - s->vertices], e.flags};
  }
  for (uint32_t i = 0; i < s->faceCount; ++i) {
    const MeshFace& f = s->faces[i];
    // A face's three edges move to the copy's edge array by the same index step.
    for (int k = 0; k < 3; ++k) d->faces[i].edges[k] = &d->edges[f.edges[k] - s->edges];
    d->faces[i].value = f.value;
  }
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
  // The surface does the replacing, and its result is the mesh's result.
  return surfaceReplaceReference(static_cast<MESH3*>(record)->surface, oldPattern, newPattern);
}

int mesh3CopyTo(DBOBJ* source, DBOBJ* destination) {
  if (callParentCopy(source, destination, &MESH3_class) != 0) return kOutOfMemory;
  MESH3* s = static_cast<MESH3*>(source);
  MESH3* d = static_cast<MESH3*>(destination);
  if (d->surface == nullptr) {
    d->surface = newSurface();
    if (d->surface == nullptr) return kOutOfMemory;
  }
  // The surface is copied before the old parts are freed, so a failure here leaves the
  // destination's parts as they were.
  if (copySurface(d->surface, s->surface) != 0) return kOutOfMemory;
  // copyParts overwrites the chain pointer without freeing, so the old parts must go first. If it
  // then fails, the destination is left with no parts.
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
      // For extents the vertices are enough, and vertices that only invisible edges use count as
      // well.
      for (uint32_t i = 0; i < part->vertexCount && r == 0; ++i) {
        const Vec3f& p = part->vertices[i].position;
        r = iterMoveTo(it, p.x, p.y, p.z);
      }
    } else {
      for (uint32_t i = 0; i < part->edgeCount && r == 0; ++i) {
        const MeshEdge& e = part->edges[i];
        if ((e.flags & kEdgeInvisible) != 0) continue;
        r = iterMoveTo(it, e.first->position.x, e.first->position.y, e.first->position.z);
        if (r == 0)
          r = iterLineTo(it, e.second->position.x, e.second->position.y, e.second->position.z);
      }
    }
    // Triangles depend on their own mode bit and so can follow either the vertices or the edges.
    if (!faces) continue;
    for (uint32_t i = 0; i < part->faceCount && r == 0; ++i) {
      MeshVertex* c[3];
      // A face stores edges, not vertices, so its three corners have to be derived from them.
      FaceCorners(part->faces[i], c);
      r = iterTriangle(it, c[0]->position.x, c[0]->position.y, c[0]->position.z, c[1]->position.x,
                       c[1]->position.y, c[1]->position.z, c[2]->position.x, c[2]->position.y,
                       c[2]->position.z);
    }
  }
  return iterVisit(it, mesh, 0, r);
}

MeshPart* newMeshPart() { return static_cast<MeshPart*>(rtAlloc(sizeof(MeshPart))); }

// Frees one part without looking at its `next`; the caller must read or unlink that first, as
// freeMeshParts does.
void freeMeshPart(MeshPart* part) {
  if (part == nullptr) return;
  rtFree(part->vertices);
  rtFree(part->texCoords);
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

// Walks to the end of the chain, so parts keep the order in which they are added. The mesh owns
// the part from here on, and mesh3Destroy frees it. The part's `next` is cleared, so only a single
// part can be added per call, not a chain.
void appendMeshPart(MESH3* mesh, MeshPart* part) {
  MeshPart** link = &mesh->parts;
  while (*link != nullptr) link = &(*link)->next;
  part->next = nullptr;
  *link = part;
}

int copyParts(MeshPart** destination, const MeshPart* first) {
  *destination = nullptr;
  for (const MeshPart* s = first; s != nullptr; s = s->next) {
    MeshPart* d = copyPart(s);
    if (d == nullptr) {
      // Frees the copies made so far and leaves *destination null, so the caller has nothing to
      // clean up.
      freeMeshParts(destination);
      return kOutOfMemory;
    }
    // Parts A, B, C become C, B, A, and copying that copy restores the first order.
    d->next = *destination;  // each copy goes in front: the copy holds the parts reversed
    *destination = d;
  }
  return 0;
}

// Takes the shading flags and smoothing angle from the surface and passes everything else on to
// the overload that does the work.
int GenerateNormals(MeshPart* part, const SurfaceRecord* surface, MeshNormals* out,
                    NormalProgressFn progress, void* argument, int32_t* counter, int flatOnly,
                    int angleFlag) {
  const uint32_t flags = surface != nullptr ? surface->shadingFlags : kShadeSmooth;
  // Without a surface the mesh is shaded smooth with an angle of 0.5235988 radians, which is 30
  // degrees.
  const float angle = surface != nullptr ? surface->smoothingAngle : 0.5235988f;
  return GenerateNormals(part, flags, angle, out, progress, argument, counter, flatOnly, angleFlag);
}
