// The model dump printed by `scenora --info [--json] FILE`: the loaded model with the reader's
// result and the file kind, as JSON (the fields docs/info-json.md describes) or as an indented
// outline for people. Tests and benchmarks compare loaded files through it.
//
// The dump only reads the model; a null model dumps as an empty tree.
//
// How a record class adds its own fields (the common fields, containers, patterns and saved
// views are written here):
//  - dump_classes.h declares one function per class family, e.g.
//    `void DumpMeshFields(JsonWriter& json, const MESH3* mesh)`, called by the node writer
//    inside the node's object after the common fields. Each family defines its function in its
//    own file (dump_mesh.cpp, dump_camera.cpp, dump_wire.cpp, dump_tracks.cpp) and adds its
//    fields with json.field / json.key + beginArray/beginObject.
//  - A new family gets a declaration in dump_classes.h, a file of its own and one line in the
//    dispatch of writeNode (model_dump.cpp); docs/info-json.md describes every field.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/texture_lookup.h"

struct MODEL;
struct DBOBJ;
class JsonWriter;

struct DumpOptions {
  // Decodes every texture pattern with loadImage at the model's current frame and adds its
  // "decoded" object (result, and width, height and CRC-32 of the RGB pixels on success).
  // Decoding fills the materials' pixels, as their first use would.
  bool decode = false;
  // The texture names reported missing while the model was read: the top-level
  // "missing_textures" list, written after an import (and whenever it is not empty).
  const std::vector<std::string>* missingTextures = nullptr;
  // The textures found but unreadable, with the reason: the "unreadable_textures" list, written
  // like "missing_textures".
  const std::vector<UnreadableTexture>* unreadableTextures = nullptr;
  // 0 or more: the "evaluated" section, the cameras and the drawn object instances at the
  // model's frame `frame` (model/entity_pose.h). Evaluation fills the tracks' caches.
  int32_t frame = -1;
};

std::string ModelDumpJson(const MODEL* model, int32_t result, int32_t kind,
                          const DumpOptions& options = {});
std::string ModelDumpText(const MODEL* model, int32_t result, int32_t kind);
// The same dump (JSON or the outline) written to `out` as it is made, never whole in memory,
// so a model of a million records dumps in little more memory than the model. False when a
// write to `out` failed.
// The options apply to the JSON form.
bool WriteModelDump(std::FILE* out, bool asJson, const MODEL* model, int32_t result, int32_t kind,
                    const DumpOptions& options = {});

// One node of the tree and everything below it (for tests and the per-class writers).
void WriteDumpNode(JsonWriter& json, const DBOBJ* record);
