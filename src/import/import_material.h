// Materials of an import: the definitions the 3D Studio reader collects, their conversion into
// a mesh's surface record (colour, shading values, texture, bump and reflection slots), and
// the matching of colours to the import palette that gives meshes, lights and cameras their
// colour index.
//
// Ownership: definitions belong to the import's definition list (FreeMaterialDefs). Texture
// records found for a slot belong to the model's pattern table; the slot refers to them.
// Results: 0, or the texture lookup's code (SetupTextureSlot), or attachTexture's code.
#pragma once
#include <cstdint>

#include "model/colour_index.h"

struct MODEL;
struct MapSlot;
struct SurfaceRecord;

// Tiling flags of a map.
enum MapTilingFlag : uint32_t {
  kTileDecal = 1,
  kTileMirror = 2,
  kTileNegative = 8,
  kTileNone = 16,
  kTileAlphaSource = 64,
  kTileTint = 128,
  kTileRgbTint = 512,
};

struct MapParams {
  char fileName[40];  // at most 39 characters
  uint32_t tilingFlags;
  float blur, uOffset, vOffset;
  float uScale, vScale;  // 1 / the file's value; 1 for no scaling
  float angle;           // degrees
  uint8_t col2[3], col1[3], redTint[3], greenTint[3], blueTint[3];
};

struct MapDef {
  float amount;
  MapParams map;
  MapParams mask;
};

enum MapDefIndex : int {
  kMapTexture = 0,
  kMapTexture2 = 1,
  kMapOpacity = 2,
  kMapBump = 3,
  kMapSpecular = 4,
  kMapReflection = 5,
  kMapDefCount = 6,
};

struct MaterialDef {
  char name[80];
  MaterialDef* next;
  int32_t shading;  // 4: metal
  double ambient[3], diffuse[3], specular[3];
  double shininess;  // percent, 0 to 100
  double shininessStrength, transparency, reflection;
  int32_t selfIlluminated;
  int32_t twoSided;  // 0xA081: both sides of the faces are shown
  MapDef maps[kMapDefCount];
};

// A definition with the defaults (shading 3, black, no maps: scales 1, COL2 white, the three
// tints red, green and blue), not in the list. Null when out of memory.
MaterialDef* NewMaterialDef();
// Puts a definition at the front of the import's list.
void AddMaterialDef(MaterialDef* definition);
// The first definition of the list with exactly this name (the one read last), or null.
MaterialDef* FindMaterialDef(const char* name);
void FreeMaterialDefs();

// The 240 packed colours (red bits 0..7, green 8..15, blue 16..23) of palette indices 16..255
// (model/colour_index.h).
extern const uint32_t kImportPalette[240];
// Each component times 255, truncated toward zero to a byte.
uint32_t PackUnitColour(double r, double g, double b);
// The entry of `table` nearest to `colour` by the palette's distance (colour and its
// difference from grey); the first of equal ones; 0 for a count below 1.
int NearestPaletteIndex(const uint32_t* table, int count, uint32_t colour);

// Fills `surface` from the definition and returns the packed colour for the mesh's colour
// index. May look up and attach textures (scene `path`, `model`'s pattern table).
uint32_t ConvertMaterial(const char* path, MODEL* model, MaterialDef* definition,
                         SurfaceRecord* surface);
// Finds the map's texture and applies it to the slot (amount, tiling, offsets, angle, blur,
// texture matrix, application flags, tint ramp). A texture that is not found is reported as
// missing and the lookup's code returned; the slot is then left for the caller to turn off.
[[nodiscard]] int SetupTextureSlot(const char* path, MODEL* model, MapSlot* slot,
                                   const MapDef& map);
// The slot's own two-key ramp from COL1 (at 0) to COL2 (at 1). 0, or 1 when out of memory.
[[nodiscard]] int TintRamp(MapSlot* slot, const MapParams& map);
// Turns a slot off: source 0, coordinate kind 0, no mapping matrices and no texture.
void TurnSlotOff(MapSlot* slot);
