// Mesh fields of the model dump: the parts in list order and the surface record.
#include "doc/dump_classes.h"
#include "model/mesh3.h"
#include "model/patterns.h"
#include "runtime/json_writer.h"

namespace {

// Writes one part as an object of counts and flags; the vertices, edges and faces themselves are
// not listed.
void dumpPart(JsonWriter& json, const MeshPart* part) {
  uint32_t hidden = 0;
  for (uint32_t i = 0; i < part->edgeCount; ++i) {
    // An edge counts as hidden when its kEdgeInvisible bit is set, whatever its other flags are.
    // "edges" below still counts them: 12 edges with 2 invisible give "edges": 12 and
    // "hidden_edges": 2.
    if (part->edges[i].flags & kEdgeInvisible) ++hidden;
  }
  json.beginObject();
  json.field("rows", part->rows);
  json.field("columns", part->columns);
  json.field("vertices", part->vertexCount);
  json.field("edges", part->edgeCount);
  json.field("faces", part->faceCount);
  json.field("hidden_edges", hidden);
  // Texture coordinates and normals are optional arrays, so the dump says only whether the part
  // has them.
  json.field("texcoords", part->texCoords != nullptr);
  json.field("normals", part->normals != nullptr);
  json.endObject();
}

void dumpSlot(JsonWriter& json, const MapSlot& slot) {
  json.beginObject();
  json.field("source", slot.source);
  json.field("amount", slot.amount);
  json.field("coord_kind", slot.coordKind);
  // The image member is read only when the source is kMapImage. A slot with another source, or an
  // image slot without a texture, has a null texture name.
  const MATRPATT* texture = slot.source == kMapImage ? slot.image.texture : nullptr;
  json.field("texture", texture != nullptr ? static_cast<const char*>(texture->name) : nullptr);
  json.endObject();
}

}  // namespace

// The record must not be null; DumpMeshFields tests for that before it calls.
void DumpSurface(JsonWriter& json, const SurfaceRecord* s) {
  json.beginObject();
  json.key("colour");
  json.beginArray(true);
  for (int i = 0; i < 3; ++i) json.value(s->colour[i]);
  json.endArray();
  json.field("ambient", s->ambient);
  json.field("transparency", s->transparency);
  json.field("diffuse", s->diffuse);
  json.field("specular", s->specular);
  json.field("shininess", s->shininess);
  json.field("reflection", s->reflection);
  json.field("E", s->e);
  json.field("flags", s->shadingFlags);
  json.field("smoothing_angle", s->smoothingAngle);
  json.key("slots");
  json.beginArray();
  // Each slot is written, used or not, so a slot's position in the array is its index in the
  // record.
  for (const MapSlot& slot : s->slots) dumpSlot(json, slot);
  json.endArray();
  // The opacity map is held by pointer, apart from the slots, so the pointer is tested before its
  // source. Only its texture name is dumped, not its amount or coordinate kind.
  const MATRPATT* opacity = s->opacity != nullptr && s->opacity->source == kMapImage
                                ? s->opacity->image.texture
                                : nullptr;
  json.field("opacity_map", opacity != nullptr ? static_cast<const char*>(opacity->name) : nullptr);
  json.endObject();
}

void DumpMeshFields(JsonWriter& json, const MESH3* mesh) {
  json.key("parts");
  json.beginArray();
  for (const MeshPart* p = mesh->parts; p != nullptr; p = p->next) dumpPart(json, p);
  json.endArray();
  json.key("surface");
  if (mesh->surface != nullptr) {
    DumpSurface(json, mesh->surface);
  } else {
    json.null();
  }
}
