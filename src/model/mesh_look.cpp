#include "model/mesh_look.h"

#include <cmath>
#include <cstring>

#include "model/mesh3.h"
#include "model/patterns.h"
#include "model/surface.h"

namespace {

// A float that is negative in the sense of the clamps: sign bit set and not negative zero.
bool isNegative(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return (bits & 0x80000000u) != 0 && bits != 0x80000000u;
}

// Not-a-number values from a damaged file become 0, so that no NaN is drawn or written.
void clampRange(float& v, float high) {
  if (std::isnan(v) || isNegative(v)) {
    v = 0.0f;
  } else if (v > high) {
    v = high;
  }
}

}  // namespace

void ClampSurface(SurfaceRecord* s) {
  clampRange(s->colour[0], 1.0f);
  clampRange(s->colour[1], 1.0f);
  clampRange(s->colour[2], 1.0f);
  clampRange(s->specular, 1.0f);
  clampRange(s->ambient, 1.0f);
  clampRange(s->shininess, 100.0f);
  if (std::isnan(s->transparency) || s->transparency < 0.2f) {
    s->transparency = 0.0f;
  } else if (s->transparency > 0.9f) {
    s->transparency = 0.9f;
  }
}

MeshMaterial MaterialOf(const SurfaceRecord& s) {
  MeshMaterial m{};
  const float r = s.colour[0], g = s.colour[1], b = s.colour[2];
  m.diffuse[0] = r;
  m.diffuse[1] = g;
  m.diffuse[2] = b;
  m.diffuse[3] = 1.0f - s.transparency;
  m.specular[0] = m.specular[1] = m.specular[2] = s.specular;
  m.specular[3] = 1.0f;
  m.emission[0] = r * s.ambient;
  m.emission[1] = g * s.ambient;
  m.emission[2] = b * s.ambient;
  m.emission[3] = 1.0f;
  m.shininess = s.shininess;
  m.transparent = s.transparency != 0.0f;
  return m;
}

const MapSlot* DrawnTextureSlot(const MESH3* mesh) {
  const MapSlot& slot = mesh->surface->slots[kSlotTexture];
  if (slot.source != kMapImage || slot.image.texture == nullptr) return nullptr;
  for (const MeshPart* part = mesh->parts; part != nullptr; part = part->next) {
    if (part->texCoords != nullptr) return &slot;
  }
  return nullptr;
}

bool DecodeTextureImage(MATRPATT* m) {
  return loadImage(m) == 0 && !hasDefaultImage(m) && m->pixels != nullptr && m->width >= 1 &&
         m->height >= 1;
}

bool ImageClampsAtEdges(const MapSlot& slot) {
  return (slot.image.flags & kApplyDecal) != 0 && (slot.image.flags & kApplyNotTiled) != 0;
}
