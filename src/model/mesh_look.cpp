/*
 * Derives drawing values from a surface record in two flavours: clampSurface followed by
 * materialOf, and the scene look, which works on a copy and keeps faint transparency. For textured
 * meshes, sceneLookMapOf picks the image and fills a TexelMix, and sceneLookTexel then computes
 * one output pixel at a time from it. Between those two calls the images have to be decoded and
 * the key colour filled in, since sceneLookTexel reads both directly.
 */
#include "model/mesh_look.h"

#include <cmath>
#include <cstring>

#include "math/mesh_utils.h"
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
  // Negative infinity becomes 0 and positive infinity becomes high, while negative zero passes
  // both tests and stays as it is.
  if (std::isnan(v) || isNegative(v)) {
    v = 0.0f;
  } else if (v > high) {
    v = high;
  }
}

}  // namespace

void clampSurface(SurfaceRecord* s) {
  clampRange(s->colour[0], 1.0f);
  clampRange(s->colour[1], 1.0f);
  clampRange(s->colour[2], 1.0f);
  clampRange(s->specular, 1.0f);
  clampRange(s->ambient, 1.0f);
  clampRange(s->shininess, 100.0f);
  // NaN fails every comparison, so it needs its own test. For example 0.15 becomes 0, 0.5 stays
  // and 0.95 becomes 0.9, which keeps the diffuse alpha at 0.1 or more.
  if (std::isnan(s->transparency) || s->transparency < 0.2f) {
    s->transparency = 0.0f;
  } else if (s->transparency > 0.9f) {
    s->transparency = 0.9f;
  }
}

MeshMaterial materialOf(const SurfaceRecord& s) {
  MeshMaterial m{};
  const float r = s.colour[0], g = s.colour[1], b = s.colour[2];
  m.diffuse[0] = r;
  m.diffuse[1] = g;
  m.diffuse[2] = b;
  m.diffuse[3] = 1.0f - s.transparency;
  m.ambient[0] = m.ambient[1] = m.ambient[2] = 0.2f;
  m.ambient[3] = 1.0f;
  m.specular[0] = m.specular[1] = m.specular[2] = s.specular;
  m.specular[3] = 1.0f;
  m.emission[0] = r * s.ambient;
  m.emission[1] = g * s.ambient;
  m.emission[2] = b * s.ambient;
  m.emission[3] = 1.0f;
  m.shininess = s.shininess;
  m.transparent = s.transparency != 0.0f;
  m.twoSided = (s.shadingFlags & kShadeTwoSided) != 0;
  return m;
}

MeshMaterial sceneLookMaterialOf(const SurfaceRecord& surface) {
  SurfaceRecord s = surface;  // a copy for its values only: nothing it points to is touched
  // Saved before clampSurface, which would turn anything below 0.2 into 0. A surface with 0.1 thus
  // keeps it, and materialOf gives it alpha 0.9 and marks it transparent.
  const float transparency = s.transparency;
  clampSurface(&s);
  s.transparency = std::isnan(transparency) || isNegative(transparency) ? 0.0f
                   : transparency > 0.9f                                ? 0.9f
                                                                        : transparency;
  MeshMaterial m = materialOf(s);
  for (int k = 0; k < 4; ++k) m.ambient[k] = m.diffuse[k];
  return m;
}

const MapSlot* drawnTextureSlot(const MESH3* mesh) {
  const MapSlot& slot = mesh->surface->slots[kSlotTexture];
  if (slot.source != kMapImage || slot.image.texture == nullptr) return nullptr;
  for (const MeshPart* part = mesh->parts; part != nullptr; part = part->next) {
    // One part with coordinates is enough for the whole mesh; appendPartTriangles gives 0, 0 to
    // parts that lack them.
    if (part->texCoords != nullptr) return &slot;
  }
  return nullptr;
}

bool decodeTextureImage(MATRPATT* m) {
  // loadImage has to come first, because the later tests look at what it left in the material.
  return loadImage(m) == 0 && !hasDefaultImage(m) && m->pixels != nullptr && m->width >= 1 &&
         m->height >= 1;
}

bool imageClampsAtEdges(const MapSlot& slot) {
  return (slot.image.flags & kApplyDecal) != 0 && (slot.image.flags & kApplyNotTiled) != 0;
}

TexelMix sceneLookTexelMix(const SurfaceRecord& surface, const MapSlot& slot) {
  const MeshMaterial m = sceneLookMaterialOf(surface);
  TexelMix mix{};
  // The diffuse values are already within 0 to 1, so the rounded product fits a byte; 0.5 gives
  // 127.5, which rounds to 128.
  for (int k = 0; k < 3; ++k) mix.colour[k] = uint8_t(std::lround(m.diffuse[k] * 255.0f));
  const float amount = slot.amount;
  mix.amount = std::isnan(amount) ? 1.0f : amount < 0 ? 0.0f : amount > 1 ? 1.0f : amount;
  mix.decal = (slot.image.flags & kApplyDecal) != 0;
  mix.negative = (slot.image.flags & kApplyNegative) != 0;
  return mix;
}

void sceneLookTexel(const TexelMix& mix, const MATRPATT& image, int x, int y, uint8_t out[4]) {
  // Pixels lie row by row, three bytes each: in an image 4 wide, pixel (1, 2) is number 9 and
  // starts at byte 27. The alpha array is indexed by the pixel number itself.
  const size_t at = size_t(y) * size_t(image.width) + size_t(x);
  const uint8_t* p = image.pixels + 3 * at;
  // The key is compared with the stored bytes, before a negative map inverts them.
  const bool key = mix.decal && p[0] == mix.key[0] && p[1] == mix.key[1] && p[2] == mix.key[2];
  const float amount = key ? 0.0f : mix.amount;
  for (int k = 0; k < 3; ++k) {
    const float texel = mix.negative ? 255.0f - p[k] : float(p[k]);
    // Linear mix that stays between its two ends, hence within a byte: colour 100 and texel 200 at
    // amount 0.25 give 125.
    out[k] = uint8_t(std::lround(mix.colour[k] + (texel - mix.colour[k]) * amount));
  }
  float alpha = image.alpha != nullptr ? image.alpha[at] : 255.0f;
  if (const MATRPATT* o = mix.opacity) {
    // The same place of the opacity map's own image, nearest pixel.
    const int ox = int(int64_t(x) * o->width / image.width);
    // The product is taken in 64 bits so that large images cannot overflow it. As y is below
    // image.height, the result stays below o->height: row 3 of 4 maps to row 6 of 8.
    const int oy = int(int64_t(y) * o->height / image.height);
    const uint8_t* q = o->pixels + 3 * (size_t(oy) * size_t(o->width) + size_t(ox));
    const float brightness = (0.299f * q[0] + 0.587f * q[1] + 0.114f * q[2]) / 255.0f;
    // At amount 0.5 a black opacity pixel halves the alpha and a white one leaves it unchanged.
    alpha *= 1.0f - mix.opacityAmount + mix.opacityAmount * brightness;
  }
  out[3] = uint8_t(std::lround(alpha));
}

bool sceneLookMapOf(const MESH3* mesh, const MapSlot** slot, TexelMix* mix) {
  const MapSlot* drawn = drawnTextureSlot(mesh);
  const MapSlot* opacity = drawnOpacitySlot(mesh);
  if (drawn == nullptr && opacity == nullptr) return false;
  *slot = drawn != nullptr ? drawn : opacity;
  *mix = sceneLookTexelMix(*mesh->surface, **slot);
  if (drawn == nullptr) {
    // The slot is now the opacity map's, and amount 0 keeps its picture out of the colour, so it
    // acts through alpha alone.
    mix->amount = 0;
    mix->decal = mix->negative = false;
  }
  if (opacity != nullptr) {
    // Only the pointer is stored; its pixels must be decoded before sceneLookTexel uses this mix.
    mix->opacity = opacity->image.texture;
    const float a = opacity->amount;
    mix->opacityAmount = std::isnan(a) ? 1.0f : a < 0 ? 0.0f : a > 1 ? 1.0f : a;
  }
  return true;
}

const MapSlot* drawnOpacitySlot(const MESH3* mesh) {
  if (mesh->surface->opacity == nullptr) return nullptr;
  const MapSlot& slot = *mesh->surface->opacity;
  if (slot.source != kMapImage || slot.image.texture == nullptr) return nullptr;
  for (const MeshPart* part = mesh->parts; part != nullptr; part = part->next) {
    if (part->texCoords != nullptr) return &slot;
  }
  return nullptr;
}
