/*
 * Creates, copies, changes and frees surface records, and holds the static preset tables that give
 * procedural maps their colours. Ownership turns on a ramp's reference count: a negative count
 * marks a built-in ramp that releaseRamp leaves alone, a count of 0 a ramp with one user. Three
 * slots lie inside the record and the opacity slot is allocated apart, so copying and redirecting
 * reach both kinds through slotOf. An image map starts from resetImageApplication, gets its
 * pattern and key colour from attachTexture, and its matrix is computed by buildTextureMatrix.
 */
#include "model/surface.h"

#include <cmath>
#include <cstring>

#include "model/patterns.h"
#include "runtime/memory.h"

// ---- Built-in presets ----

namespace {

// The colours of the built-in ramps: a few palettes shared by the table entries.
RampEntry palettes[5][3] = {
    {{0.0, {0.05f, 0.05f, 0.05f, 0}},
     {0.5, {0.50f, 0.50f, 0.50f, 0}},
     {1.0, {1.0f, 1.0f, 1.0f, 0}}},
    {{0.0, {0.40f, 0.22f, 0.08f, 0}},
     {0.6, {0.65f, 0.42f, 0.20f, 0}},
     {1.0, {0.85f, 0.65f, 0.40f, 0}}},
    {{0.0, {0.92f, 0.92f, 0.88f, 0}},
     {0.7, {0.55f, 0.55f, 0.60f, 0}},
     {1.0, {0.20f, 0.20f, 0.25f, 0}}},
    {{0.0, {0.05f, 0.10f, 0.45f, 0}},
     {0.5, {0.30f, 0.60f, 0.90f, 0}},
     {1.0, {0.95f, 0.97f, 1.0f, 0}}},
    {{0.0, {0.10f, 0.35f, 0.05f, 0}},
     {0.4, {0.45f, 0.60f, 0.15f, 0}},
     {1.0, {0.90f, 0.85f, 0.30f, 0}}},
};

// The ramp number goes into the ramp's references field, which is what makes the ramp built-in for
// releaseRamp and copyRamp, so it must be negative. The count of 3 is the length of a palette row.
// For example preset(-2, 4, 2, 15, 1.0f, 2) has source type 4, b 2, p 15, v 1.0 and the ramp
// numbered -2 on the third palette.
constexpr ProceduralPreset preset(int16_t number, int16_t type, uint8_t b, int16_t p, float v,
                                  int palette) {
  return ProceduralPreset{0, 0, type, b, 0, p, v, ColourRamp{3, number, palettes[palette]}};
}

// The ramp numbers do not follow the index: entry 0 has -39, and -40 stands between -30 and -31.
// Look a number up with findBuiltinRamp instead of computing an index from it.
ProceduralPreset textureTable[44] = {
    preset(-39, 2, 0, 1, 0.5f, 0),   preset(-1, 3, 1, 8, 0.0f, 1),
    preset(-2, 4, 2, 15, 1.0f, 2),   preset(-3, 5, 0, 22, 0.25f, 3),
    preset(-4, 6, 1, 29, 0.5f, 4),   preset(-5, 7, 2, 36, 0.0f, 0),
    preset(-6, 8, 0, 3, 1.0f, 1),    preset(-7, 9, 1, 10, 0.25f, 2),
    preset(-8, 10, 2, 17, 0.5f, 3),  preset(-9, 11, 0, 24, 0.0f, 4),
    preset(-10, 12, 1, 31, 1.0f, 0), preset(-11, 2, 2, 38, 0.25f, 1),
    preset(-12, 3, 0, 5, 0.5f, 2),   preset(-13, 4, 1, 12, 0.0f, 3),
    preset(-14, 5, 2, 19, 1.0f, 4),  preset(-15, 6, 0, 26, 0.25f, 0),
    preset(-16, 7, 1, 33, 0.5f, 1),  preset(-17, 8, 2, 40, 0.0f, 2),
    preset(-18, 9, 0, 7, 1.0f, 3),   preset(-19, 10, 1, 14, 0.25f, 4),
    preset(-20, 11, 2, 21, 0.5f, 0), preset(-21, 12, 0, 28, 0.0f, 1),
    preset(-22, 2, 1, 35, 1.0f, 2),  preset(-23, 3, 2, 2, 0.25f, 3),
    preset(-24, 4, 0, 9, 0.5f, 4),   preset(-25, 5, 1, 16, 0.0f, 0),
    preset(-26, 6, 2, 23, 1.0f, 1),  preset(-27, 7, 0, 30, 0.25f, 2),
    preset(-28, 8, 1, 37, 0.5f, 3),  preset(-29, 9, 2, 4, 0.0f, 4),
    preset(-30, 10, 0, 11, 1.0f, 0), preset(-40, 11, 1, 18, 0.25f, 1),
    preset(-31, 12, 2, 25, 0.5f, 2), preset(-32, 2, 0, 32, 0.0f, 3),
    preset(-33, 3, 1, 39, 1.0f, 4),  preset(-34, 4, 2, 6, 0.25f, 0),
    preset(-35, 5, 0, 13, 0.5f, 1),  preset(-36, 6, 1, 20, 0.0f, 2),
    preset(-37, 7, 2, 27, 1.0f, 3),  preset(-38, 8, 0, 34, 0.25f, 4),
    preset(-41, 9, 1, 1, 0.5f, 0),   preset(-42, 10, 2, 8, 0.0f, 1),
    preset(-43, 11, 0, 15, 1.0f, 2), preset(-44, 12, 1, 22, 0.25f, 3),
};

// The numbers -1 to -5 occur in textureTable too, with other palettes, so a ramp number means
// something only together with its table.
ProceduralPreset bumpTable[5] = {
    preset(-1, 3, 0, 10, 0.5f, 0),  preset(-2, 5, 1, 20, 1.0f, 1),   preset(-3, 7, 0, 30, 0.0f, 2),
    preset(-4, 9, 1, 40, 0.75f, 3), preset(-5, 11, 0, 50, 0.25f, 4),
};

// The counts are literals and must change together with the array sizes. Any table value but
// kPresetsBump, the reflection one included, gets textureTable.
ProceduralPreset* tableOf(PresetTable table, int* count) {
  if (table == kPresetsBump) {
    *count = 5;
    return bumpTable;
  }
  *count = 44;
  return textureTable;
}

// Frees what the slot owns but not the slot, since most slots are part of their surface. The
// texture is left alone because it belongs to the pattern table.
void releaseSlot(MapSlot* slot) {
  releaseRamp(&slot->ramp);
  slot->ramp = nullptr;  // an owned ramp with further references stays with its other users
  rtFree(slot->mapping);
  slot->mapping = nullptr;
}

}  // namespace

int presetCount(PresetTable table) {
  int n = 0;
  tableOf(table, &n);
  return n;
}

const ProceduralPreset* presetEntry(PresetTable table, int index) {
  int n = 0;
  ProceduralPreset* t = tableOf(table, &n);
  return index >= 0 && index < n ? &t[index] : nullptr;
}

ColourRamp* findBuiltinRamp(PresetTable table, int32_t number) {
  int n = 0;
  ProceduralPreset* t = tableOf(table, &n);
  for (int i = 0; i < n; ++i) {
    if (t[i].ramp.references == number) return &t[i].ramp;
  }
  return nullptr;
}

int applyPreset(SurfaceRecord* surface, PresetTable table, int index) {
  int n = 0;
  ProceduralPreset* t = tableOf(table, &n);
  // The range test comes before the first write, so a bad index leaves the surface as it was.
  if (index < 0 || index >= n) return 0;
  const ProceduralPreset& e = t[index];
  MapSlot& slot = surface->slots[table == kPresetsTexture      ? kSlotTexture
                                 : table == kPresetsReflection ? kSlotReflection
                                                               : kSlotBump];
  slot.source = e.sourceType;
  // The old ramp must go before the pointer is overwritten, or a ramp owned by this slot would be
  // lost.
  releaseRamp(&slot.ramp);
  slot.ramp = &t[index].ramp;
  slot.image.texture = nullptr;  // no longer an image map
  ProceduralParameters& p = slot.procedural;
  // Texture entry 0 has v 0.5 and p 1, so enabled is 1, R1 to R3 are 0.5 and R4 is 1. Entry 1 has
  // v 0, so enabled and the result are 0 although the slot was changed: a result of 0 alone does
  // not show that the index was out of range.
  p.enabled = e.v != 0 ? 1 : 0;
  p.r[0] = p.r[1] = p.r[2] = e.v;
  p.r[3] = float(e.p);
  p.r[4] = 0;
  p.r[5] = 0.05f;
  p.b1 = e.b;
  return p.enabled;
}

// ---- Ramps ----

bool isBuiltinRamp(const ColourRamp* ramp) { return ramp != nullptr && ramp->references < 0; }

int newRamp(ColourRamp** ramp, int32_t n) {
  *ramp = nullptr;
  // A count of 0 or less succeeds with a null ramp, so callers have to test the pointer as well as
  // the result.
  if (n <= 0) return 0;
  // The references field is not set here: its starting value of 0 rests on rtAlloc returning
  // zeroed memory.
  auto* r = static_cast<ColourRamp*>(rtAlloc(sizeof(ColourRamp)));
  if (r == nullptr) return 1;
  r->entries = static_cast<RampEntry*>(rtAllocArray(size_t(n), sizeof(RampEntry)));
  if (r->entries == nullptr) {
    rtFree(r);
    return 1;
  }
  r->count = n;
  *ramp = r;
  return 0;
}

void releaseRamp(ColourRamp** ramp) {
  ColourRamp* r = *ramp;
  // This test must come before the decrement, which would otherwise change a built-in ramp's
  // number and pass static memory to rtFree.
  if (r == nullptr || r->references < 0) return;
  // The count is of further users beyond the first: 0 drops to -1 and frees the ramp, while 1
  // drops to 0 and the ramp stays, with *ramp still pointing to it.
  if (--r->references < 0) {
    rtFree(r->entries);
    rtFree(r);
    *ramp = nullptr;
  }
}

int copyRamp(ColourRamp** out, const ColourRamp* source) {
  *out = nullptr;
  if (source == nullptr) return 0;
  if (source->references < 0) {
    *out = const_cast<ColourRamp*>(source);  // built-in: shared, never freed
    return 0;
  }
  if (newRamp(out, source->count) != 0) return 1;
  if (*out != nullptr)
    std::memcpy((*out)->entries, source->entries, sizeof(RampEntry) * size_t(source->count));
  return 0;
}

// ---- Surfaces ----

SurfaceRecord* newSurface() {
  auto* s = static_cast<SurfaceRecord*>(rtAlloc(sizeof(SurfaceRecord)));
  if (s == nullptr) return nullptr;
  // Only the nonzero defaults are written. The black colour, the empty sources and the null
  // pointers come from zeroed memory.
  for (MapSlot& slot : s->slots) slot.amount = 1.0f;
  s->diffuse = 1.0f;
  s->f4 = 1.0f;
  s->f6 = 20.0f;
  s->specular = 0.4f;
  s->shininess = 40.0f;
  s->reflection = 0.25f;
  s->e = 1.0f;
  s->shadingFlags = 2;
  s->smoothingAngle = 0.5235988f;
  return s;
}

void freeSurface(SurfaceRecord** surface) {
  if (surface == nullptr || *surface == nullptr) return;
  // The slots' contents go first, then the opacity slot, then the record, because each step reads
  // pointers held in what the next one frees.
  for (MapSlot& slot : (*surface)->slots) releaseSlot(&slot);
  if ((*surface)->opacity != nullptr) releaseSlot((*surface)->opacity);
  rtFree((*surface)->opacity);
  rtFree(*surface);
  *surface = nullptr;
}

MapSlot* opacitySlotOf(SurfaceRecord* surface) {
  if (surface->opacity == nullptr) {
    surface->opacity = static_cast<MapSlot*>(rtAlloc(sizeof(MapSlot)));
    if (surface->opacity != nullptr) surface->opacity->amount = 1.0f;
  }
  return surface->opacity;
}

namespace {
// The slots of a surface, the three of a drawing and the opacity map (null when it has none).
constexpr int kAllSlots = kSlotCount + 1;
// Index 3 stands for the opacity slot and is the only one that can give null, so loops up to
// kAllSlots have to test the result.
MapSlot* slotOf(SurfaceRecord* s, int i) { return i < kSlotCount ? &s->slots[i] : s->opacity; }
const MapSlot* slotOf(const SurfaceRecord* s, int i) {
  return i < kSlotCount ? &s->slots[i] : s->opacity;
}
}  // namespace

// Works in passes: set the destination's matrices aside and release its ramps, assign the whole
// record, clear the pointers this brought over from the source, then give each slot its own matrix
// and ramp.
int copySurface(SurfaceRecord* destination, const SurfaceRecord* source) {
  // Without this test a self-copy would release the very ramps it is about to duplicate.
  if (destination == source) return 0;
  TransformPair* oldMapping[kAllSlots] = {};
  for (int i = 0; i < kAllSlots; ++i) {
    MapSlot* slot = slotOf(destination, i);
    if (slot == nullptr) continue;
    oldMapping[i] = slot->mapping;
    releaseRamp(&slot->ramp);
  }
  // The destination's own opacity record is kept for the copy when the source has one.
  MapSlot* opacity = destination->opacity;
  *destination = *source;
  // The assignment above made this point to the source's opacity record. It is cleared before the
  // allocation that can fail, so that freeing the destination cannot free the source's record.
  destination->opacity = nullptr;
  int result = 0;
  if (source->opacity != nullptr) {
    if (opacity == nullptr) opacity = static_cast<MapSlot*>(rtAlloc(sizeof(MapSlot)));
    if (opacity == nullptr) {
      result = 1;
    } else {
      *opacity = *source->opacity;
      destination->opacity = opacity;
      opacity = nullptr;
    }
  }
  rtFree(opacity);  // a record the copy has no use for (its mapping is released below)
  // All slots are cleared before the first matrix or ramp is allocated. If slot 0 then fails,
  // slots 1 and 2 hold null and not the source's pointers.
  for (int i = 0; i < kAllSlots; ++i) {
    MapSlot* slot = slotOf(destination, i);
    if (slot == nullptr) continue;
    slot->mapping = nullptr;  // nothing may stay shared with the source
    slot->ramp = nullptr;
  }
  for (int i = 0; i < kAllSlots; ++i) {
    MapSlot* copied = slotOf(destination, i);
    const MapSlot* original = slotOf(source, i);
    if (copied == nullptr || original == nullptr) {
      // No opacity slot in the copy (none in the source, or none could be had).
      rtFree(oldMapping[i]);
      continue;
    }
    MapSlot& d = *copied;
    const MapSlot& s = *original;
    // After a failure the loop keeps running so that the remaining old matrices are still freed,
    // but it copies nothing more.
    if (s.mapping == nullptr || result != 0) {
      rtFree(oldMapping[i]);
    } else {
      // A matrix the destination already had is used again, so an allocation is needed only where
      // it had none.
      d.mapping = oldMapping[i] != nullptr
                      ? oldMapping[i]
                      : static_cast<TransformPair*>(rtAlloc(sizeof(TransformPair)));
      if (d.mapping == nullptr) {
        result = 1;
      } else {
        *d.mapping = *s.mapping;
      }
    }
    if (result == 0 && copyRamp(&d.ramp, s.ramp) != 0) result = 1;
  }
  return result;
}

int surfaceReplaceReference(SurfaceRecord* surface, PATT* oldPattern, PATT* newPattern) {
  if (surface == nullptr) return 0;
  int matched = 0;
  for (int i = 0; i < kAllSlots; ++i) {
    if (slotOf(surface, i) == nullptr) continue;
    MapSlot& slot = *slotOf(surface, i);
    // The source is tested first, so a slot that is not an image map does not match, whatever its
    // texture field holds.
    if (slot.source != kMapImage || slot.image.texture == nullptr ||
        static_cast<PATT*>(slot.image.texture) != oldPattern) {
      continue;
    }
    matched = 1;
    if (newPattern != nullptr && isA(newPattern, &MATRPATT_class)) {
      slot.image.texture = static_cast<MATRPATT*>(newPattern);
    } else {
      // Source and texture are cleared together, which keeps the rule that a slot holds a texture
      // only while it is an image map.
      slot.source = kMapNone;
      slot.image.texture = nullptr;
    }
  }
  return matched;
}

// ---- Image maps ----

// The v offset is reset with the u offset, so a slot used again never keeps half a shift.
void resetImageApplication(MapSlot* slot) {
  ImageApplication& a = slot->image;
  // Value initialisation zeroes the flags, offsets, key colour and texture pointer, so only the
  // nonzero values follow. The slot's source, mapping and ramp are not touched.
  a = ImageApplication{};
  a.kind = 1;
  a.uTiling = 1.0f;
  a.vTiling = 1.0f;
  SetIdentity(a.textureMatrix);
}

int attachTexture(MapSlot* slot, MATRPATT* texture) {
  ImageApplication& a = slot->image;
  // The texture is set before its image is loaded, so it stays attached when loading fails. The
  // decal flag is read right after, so flags must be set before this call.
  a.texture = texture;
  if ((a.flags & kApplyDecal) == 0 || texture == nullptr) {
    for (float& c : a.keyColour) c = 0;
    return 0;
  }
  // A decal's key colour is its image's first pixel; the fourth word is left as it is.
  int r = loadImage(texture);
  if (r != 0) return r;
  if (texture->pixels != nullptr && texture->width > 0 && texture->height > 0) {
    // The factor is 1/255: a stored 255 becomes 1.0 and 51 becomes 0.2.
    for (int k = 0; k < 3; ++k) a.keyColour[k] = float(texture->pixels[k] * 0.00392156862745098);
  }
  return 0;
}

void buildTextureMatrix(Matrix43& matrix, double uTiling, double vTiling, double angleDegrees,
                        int mirrorU, int mirrorV, double uOffset, double vOffset) {
  // Points are row vectors: x' = xx * x + yx * y + tx, with the translation in row 3.
  auto affine = [](double xx, double xy, double yx, double yy, double tx, double ty) {
    Matrix43 m;
    SetIdentity(m);
    m.m[0][0] = xx;
    m.m[0][1] = xy;
    m.m[1][0] = yx;
    m.m[1][1] = yy;
    m.m[3][0] = tx;
    m.m[3][1] = ty;
    return m;
  };
  const double a = DegToRad(angleDegrees);
  const double c = std::cos(a);
  const double s = std::sin(a);
  // The steps apply from first to last, and the moves around the rotation make (0.5, -0.5) its
  // centre. With uTiling 2, uOffset 0.25, angle 0 and mirrorU set, u = 0.3 becomes 0.6, 0.35,
  // -0.15, 0.35 and finally 0.65.
  const Matrix43 steps[] = {
      affine(uTiling, 0, 0, vTiling, 0, 0),
      affine(1, 0, 0, 1, -uOffset, -vOffset),
      affine(1, 0, 0, 1, -0.5, 0.5),
      affine(c, s, -s, c, 0, 0),  // (x, y) -> (x cos a - y sin a, x sin a + y cos a)
      affine(1, 0, 0, 1, 0.5, -0.5),
      affine(mirrorU != 0 ? -1 : 1, 0, 0, 1, mirrorU != 0 ? 1 : 0, 0),
      affine(1, 0, 0, mirrorV != 0 ? -1 : 1, 0, mirrorV != 0 ? 1 : 0),
  };
  Matrix43 result = steps[0];
  // With row vectors each later step multiplies on the right; swapping the operands would apply
  // the steps backwards.
  for (size_t i = 1; i < sizeof(steps) / sizeof(steps[0]); ++i) Multiply(result, result, steps[i]);
  matrix = result;
}
