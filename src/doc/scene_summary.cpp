/*
 * Tallies a model in two steps: a walk over its record tree, whose callback adds to the summary
 * passed as its argument, then a loop over the separate pattern table for the textures. The
 * animation length is copied from the model as it stands.
 */
#include "doc/scene_summary.h"

#include <cstring>

#include "model/camera.h"
#include "model/light.h"
#include "model/mesh3.h"
#include "model/patterns.h"
#include "model/tree.h"
#include "model/wire.h"
#include "runtime/dlist.h"

namespace {
int countRecord(DBOBJ* record, void* argument) {
  auto* s = static_cast<SceneSummary*>(argument);
  if (isA(record, &MESH3_class)) {
    const MESH3* mesh = static_cast<const MESH3*>(static_cast<object*>(record));
    ++s->meshes;
    // A mesh without parts adds no triangles or vertices, yet it still counts as a mesh and its
    // stored bounds still join below.
    for (const MeshPart* part = mesh->parts; part != nullptr; part = part->next) {
      s->triangles += part->faceCount;
      s->vertices += part->vertexCount;
    }
    const float lo[3] = {mesh->minX, mesh->minY, mesh->minZ};
    const float hi[3] = {mesh->maxX, mesh->maxY, mesh->maxZ};
    for (int k = 0; k < 3; ++k) {
      if (!s->hasBounds || lo[k] < s->boundsMin[k]) s->boundsMin[k] = lo[k];
      if (!s->hasBounds || hi[k] > s->boundsMax[k]) s->boundsMax[k] = hi[k];
    }
    // Set only after all three axes, so the first mesh replaces the zero defaults: x from 5 to 9
    // gives 5 to 9, not 0 to 9.
    s->hasBounds = true;
  } else if (isA(record, &CAMERA_class)) {
    ++s->cameras;
    // A path of more than 2 keys is animated; it plays key count - 1 frames.
    const CAMERA* camera = static_cast<const CAMERA*>(static_cast<object*>(record));
    // The longest path wins: cameras with 3 and 10 keys give 9.
    if (camera->path != nullptr && camera->path->keyCount > 2 &&
        camera->path->keyCount - 1 > s->cameraFrames)
      s->cameraFrames = camera->path->keyCount - 1;
  } else if (isA(record, &LIGHT_class)) {
    ++s->lights;
  } else if (isA(record, &WIRE_class)) {
    ++s->curves;
  }
  return 0;
}
}  // namespace

SceneSummary SummariseScene(const MODEL* model) {
  SceneSummary s;
  if (model == nullptr) return s;
  MODEL* m = const_cast<MODEL*>(model);  // the walk only reads
  walkTree(m, countRecord, &s, 0);
  // Every model holds the image "<NONE>", the material image of no texture.
  for (DLIST* p : ListRange(m->patterns)) {
    // Image classes derived from MATRPATT, such as MATRPMMF, count too.
    if (isA(p, &MATRPATT_class) && std::strcmp(static_cast<DBOBJ*>(p)->name, "<NONE>") != 0)
      ++s.textures;
  }
  s.animationLength = model->animationLength;
  return s;
}
