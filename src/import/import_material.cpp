/*
 * Turns material definitions into surface records and matches colours to a palette. Definitions
 * wait in one file-wide list, where they are looked up by name until the whole list is freed. The
 * conversion settles the shading values and colour first, then the reflection, and adds the
 * opacity, texture and bump maps only if the texture slot already has a coordinate kind. A map
 * that cannot be set up does not fail the conversion: its slot is switched off, or a preset stands
 * in for a reflection.
 */
#include "import/import_material.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "math/mesh_utils.h"
#include "model/surface.h"
#include "runtime/memory.h"

namespace {

MaterialDef* defList = nullptr;

uint8_t unitToByte(double c) {
  const double scaled = c * 255.0;
  // Truncation toward zero; values outside 0..1 (and not-a-number) are held to a byte.
  if (!(scaled > 0)) return 0;
  if (scaled >= 255) return 255;
  return uint8_t(scaled);
}

// Writes only the defaults that are not zero; the rest, such as the empty file name that means no
// map, relies on the block from rtAlloc being zeroed.
void defaultMap(MapParams& m) {
  m.uScale = 1.0f;
  m.vScale = 1.0f;
  const uint8_t white[3] = {255, 255, 255};
  std::memcpy(m.col2, white, 3);
  m.redTint[0] = 255;
  m.greenTint[1] = 255;
  m.blueTint[2] = 255;
}

}  // namespace

const uint32_t kImportPalette[240] = {
#define P(i) kColourIndexPalette[16 + (i)]
#define P8(i) \
  P(i), P((i) + 1), P((i) + 2), P((i) + 3), P((i) + 4), P((i) + 5), P((i) + 6), P((i) + 7)
#define P40(i) P8(i), P8((i) + 8), P8((i) + 16), P8((i) + 24), P8((i) + 32)
    P40(0), P40(40), P40(80), P40(120), P40(160), P40(200),
#undef P40
#undef P8
#undef P
};

uint32_t PackUnitColour(double r, double g, double b) {
  return packColour(unitToByte(r), unitToByte(g), unitToByte(b));
}

int NearestPaletteIndex(const uint32_t* table, int count, uint32_t colour) {
  if (count < 1) return 0;
  const uint32_t r = colour & 0xFF, g = colour >> 8 & 0xFF, b = colour >> 16 & 0xFF;
  const uint32_t m = std::min({r, g, b});
  int best = 0;
  uint32_t bestDistance = UINT32_MAX;
  for (int i = 0; i < count; ++i) {
    const uint32_t R = table[i] & 0xFF, G = table[i] >> 8 & 0xFF, B = table[i] >> 16 & 0xFF;
    const uint32_t M = std::min({R, G, B});
    auto sq = [](uint32_t x) { return x * x; };
    // The second three terms compare what is left after removing grey. For colour (100, 80, 80),
    // entry (80, 80, 80) scores 400 + 400 = 800 and (115, 95, 95) scores 675 + 0, so the entry
    // with the same tint wins. Negative differences wrap, but their squares still come out right
    // in unsigned arithmetic.
    const uint32_t d = sq(R - r) + sq(G - g) + sq(B - b) + sq((R - M) - (r - m)) +
                       sq((G - M) - (g - m)) + sq((B - M) - (b - m));
    if (d == 0) return i;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

MaterialDef* NewMaterialDef() {
  auto* d = static_cast<MaterialDef*>(rtAlloc(sizeof(MaterialDef)));
  if (d == nullptr) return nullptr;
  d->shading = 3;
  for (MapDef& map : d->maps) {
    defaultMap(map.map);
    defaultMap(map.mask);
  }
  return d;
}

void AddMaterialDef(MaterialDef* definition) {
  // A definition may be added only once: adding the front one again would link it to itself, and
  // the search and the release would not end properly.
  definition->next = defList;
  defList = definition;
}

MaterialDef* FindMaterialDef(const char* name) {
  for (MaterialDef* d = defList; d != nullptr; d = d->next) {
    if (std::strcmp(d->name, name) == 0) return d;
  }
  return nullptr;
}

void FreeMaterialDefs() {
  while (defList != nullptr) {
    MaterialDef* next = defList->next;
    rtFree(defList);
    defList = next;
  }
}

void TurnSlotOff(MapSlot* slot) {
  slot->source = kMapNone;
  slot->coordKind = kCoordNone;
  rtFree(slot->mapping);
  slot->mapping = nullptr;
  // A slot that is off holds no texture, so removing the pattern later has nothing to redirect.
  slot->image.texture = nullptr;
}

int TintRamp(MapSlot* slot, const MapParams& map) {
  ColourRamp* ramp = nullptr;
  // The new ramp is made before the old one is released, so the slot keeps its old ramp when
  // memory runs out.
  if (newRamp(&ramp, 2) != 0) return 1;
  const uint8_t* keys[2] = {map.col1, map.col2};
  for (int k = 0; k < 2; ++k) {
    ramp->entries[k].position = k;
    for (int c = 0; c < 3; ++c) ramp->entries[k].colour[c] = float(keys[k][c] / 255.0);
  }
  releaseRamp(&slot->ramp);
  slot->ramp = ramp;
  return 0;
}

uint32_t ConvertMaterial(const char* path, MODEL* model, MaterialDef* D, SurfaceRecord* S) {
  S->reflection = float(D->reflection);
  S->diffuse = 0.9f;
  double shine = D->shininess;
  double strength = D->shininessStrength;
  if (D->selfIlluminated != 0) S->diffuse = 0.1f;
  if (D->shading == 4) {  // metal: the highlight takes the diffuse colour
    // This overwrites the definition itself, not just the surface. The metal values also replace
    // the 0.1 diffuse of a self-illuminated material. With shininess 40, strength becomes 0.8 and
    // shine 20, which ends as a surface shininess of 14.
    std::memcpy(D->specular, D->diffuse, sizeof D->specular);
    S->diffuse = float(std::clamp(1.0 - D->shininessStrength, 0.0, 1.0));
    strength = std::min(D->shininess * 0.02, 1.0);
    shine = D->shininess * 0.5;
  }
  S->ambient = float(0.125 * std::max({D->ambient[0], D->ambient[1], D->ambient[2]}));
  S->shininess = float(std::max(shine * 0.7, 1.0));
  S->specular = float(std::clamp(strength, 0.0, 1.0));
  // Compares the highlight's distance from the diffuse colour with its distance from white.
  // Diffuse (1, 0, 0) with specular (1, 0.2, 0.2) gives a = 0.4 and w = 1.6, so the flag is set.
  double a = 0, w = 0;
  for (int k = 0; k < 3; ++k) {
    a += std::fabs(D->diffuse[k] - D->specular[k]);
    w += std::fabs(1.0 - D->specular[k]);
  }
  if (a < w) S->shadingFlags |= kShadeSpecularNearDiffuse;
  if (D->twoSided != 0) S->shadingFlags |= kShadeTwoSided;
  double rgb[3] = {D->diffuse[0], D->diffuse[1], D->diffuse[2]};
  if (D->transparency > 0) {
    S->transparency = float(D->transparency);
    // Transparency blends the colour towards white: a component of 0.2 at transparency 0.5 becomes
    // 0.6. Both the surface colour and the returned packed colour use the result.
    for (double& c : rgb) c = c * (1.0 - D->transparency) + D->transparency;
  }
  const uint32_t packed = PackUnitColour(rgb[0], rgb[1], rgb[2]);
  for (int k = 0; k < 3; ++k) S->colour[k] = float(rgb[k]);
  S->colour[3] = 0;

  if (S->reflection != 0) {
    MapSlot& reflection = S->slots[kSlotReflection];
    reflection.image.uTiling = 1.0f;
    reflection.image.vTiling = 1.0f;
    reflection.source = kMapImage;
    const MapDef& map = D->maps[kMapReflection];
    if (map.map.fileName[0] != '\0' && SetupTextureSlot(path, model, &reflection, map) == 0) {
      reflection.image.kind = 3;
    } else {
      applyPreset(S, kPresetsReflection, 0);
    }
    reflection.amount = 1.0f;
  }

  MapSlot& texture = S->slots[kSlotTexture];
  MapSlot& bump = S->slots[kSlotBump];
  if (texture.coordKind == kCoordNone) return packed;  // no texture coordinates: no maps
  const MapDef& textureMap = D->maps[kMapTexture];
  const MapDef& bumpMap = D->maps[kMapBump];
  const MapDef& opacityMap = D->maps[kMapOpacity];
  // The opacity map lies on the texture slot's coordinates, with the mesh's tiling as the
  // texture map starts from.
  // Without memory for its slot the opacity map is left out, as a map whose image is not found.
  if (opacityMap.map.fileName[0] != '\0' && opacitySlotOf(S) != nullptr) {
    MapSlot& opacity = *S->opacity;
    opacity.coordKind = texture.coordKind;
    // Copied before the texture map is set up below, since that changes the tiling in the texture
    // slot's image.
    opacity.image = texture.image;
    opacity.image.texture = nullptr;
    if (SetupTextureSlot(path, model, &opacity, opacityMap) == 0) {
      opacity.source = kMapImage;
    } else {
      TurnSlotOff(&opacity);
    }
  }
  const bool textured = textureMap.map.fileName[0] != '\0' &&
                        SetupTextureSlot(path, model, &texture, textureMap) == 0;
  const bool bumped =
      bumpMap.map.fileName[0] != '\0' && SetupTextureSlot(path, model, &bump, bumpMap) == 0;
  if (!textured) TurnSlotOff(&texture);
  if (bumped) {
    // An amount of 0.2 becomes 0.8, and anything from 0.25 up is held at 1.
    bump.amount = std::min(bump.amount * 4.0f, 1.0f);
  } else {
    TurnSlotOff(&bump);
  }
  return packed;
}
