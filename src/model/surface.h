// Surface records: how a mesh looks (colour, shading values, smoothing) with three map slots
// (texture, bump, reflection). Every MESH3 owns one, and every CAMERA owns one as its
// background. Colour ramps give procedural maps their colours; the program's built-in ramps
// live in two static preset tables and are shared by any number of slots, never freed.
//
// Ownership: a surface owns its slots' mapping matrices and its non-built-in ramps. A slot's
// texture is a material pattern of the model's pattern table, not owned; the owner's
// replaceReference (surfaceReplaceReference) keeps it valid when patterns are replaced or
// removed. A slot holds a texture only while its source is an image map (kMapImage); the
// operations that change the source keep it so.
//
// Results: newSurface null and newRamp/copyRamp/copySurface 1 on running out of memory.
#pragma once
#include <cstdint>

#include "math/matrix.h"

struct MATRPATT;
struct PATT;

struct RampEntry {
  double position;
  float colour[4];
};

// A colour ramp. references: 0 for a ramp that belongs to one slot; negative for a built-in
// ramp, and then that ramp's number (-1 to -44).
struct ColourRamp {
  int32_t count;
  int32_t references;
  RampEntry* entries;
};

// Map sources and texture-coordinate kinds of a slot.
enum MapSource : int32_t { kMapNone = 0, kMapImage = 1 };  // 2 and more: procedural
enum CoordKind : int32_t {
  kCoordNone = 0,
  kCoordStored = 1,
  kCoordPlanar = 2,
  kCoordCylindrical = 3,
  kCoordSpherical = 4,
};

// Application flags of an image map.
enum ImageApplicationFlag : uint8_t {
  kApplyNotTiled = 0x10,  // with kApplyDecal
  kApplyDecal = 0x40,
  kApplyNegative = 0x80,
};

// How an image map is applied.
struct ImageApplication {
  int16_t kind;
  uint8_t flags;      // ImageApplicationFlag bits
  uint8_t tintFlags;  // bit 0 or 1: the slot's ramp tints the image
  float uTiling, vTiling, uOffset, vOffset;
  float angle;  // degrees
  float blur;
  Matrix43 textureMatrix;  // from the values above, by buildTextureMatrix
  float keyColour[4];
  MATRPATT* texture;  // not owned; only while the source is kMapImage
};

// Parameters of a procedural map; stored and written back, not drawn.
struct ProceduralParameters {
  uint8_t enabled;  // the switch byte
  float r[6];       // R1 to R6
  uint8_t b1, b2;
};

struct MapSlot {
  int32_t source;  // MapSource, or 2 and more for a procedural map
  float amount;
  int32_t coordKind;       // CoordKind
  TransformPair* mapping;  // mapping and inverse mapping; owned, or null
  ColourRamp* ramp;        // owned (references 0), built-in (negative), or null
  // The image application and the procedural parameters are kept apart (not overlaid) so that
  // procedural values read from a file can never be taken for the texture pointer.
  ImageApplication image;
  ProceduralParameters procedural;
};

enum SlotIndex : int { kSlotTexture = 0, kSlotBump = 1, kSlotReflection = 2, kSlotCount = 3 };

struct SurfaceRecord {
  float colour[4];  // red, green, blue (0 to 1), fourth word 0
  MapSlot slots[kSlotCount];
  float ambient;       // share of the colour emitted without light
  float transparency;  // 0 to 1
  float diffuse;
  float f4, f5, f6;       // stored, copied and written; not used
  float specular;         // specular level, 0 to 1
  float shininess;        // 0 to 100
  float f9;               // stored, not used
  float reflection;       // reflection amount
  float e;                // never below 1.0; stored, not used
  uint32_t shadingFlags;  // ShadingFlag bits (math/mesh_utils.h)
  float smoothingAngle;   // radians
  // The opacity map of an imported 3D Studio material (an image map whose brightness is the
  // opacity, on the texture slot's coordinates), beside the three slots drawings store: it is
  // not part of a drawing file, and only the scene look draws it. Owned; null for the many
  // surfaces without one (a slot is the larger part of a surface).
  MapSlot* opacity;
};

// ---- Surfaces ----

// A new record with the defaults: black, amounts 1, diffuse 1, F4 1, F6 20, specular 0.4,
// shininess 40, reflection 0.25, E 1, shading flags 2 (smooth), smoothing angle pi/6, every
// slot empty. Null when out of memory.
SurfaceRecord* newSurface();
// Releases the slots' ramps and mapping matrices and the record; sets *surface to null.
void freeSurface(SurfaceRecord** surface);
// The surface's opacity slot, made empty (as newSurface makes a slot) when it has none yet;
// null when out of memory.
MapSlot* opacitySlotOf(SurfaceRecord* surface);
// Makes destination a deep copy of source, opacity map included (mapping matrices copied, ramps
// by copyRamp, textures shared). 0, or 1 when out of memory: the destination then holds nothing it
// shares with the source and stays safe to free.
[[nodiscard]] int copySurface(SurfaceRecord* destination, const SurfaceRecord* source);
// Redirects the image-map slots (the opacity map's too) that use `oldPattern` to `newPattern`, or
// switches them off (source 0, no texture) when newPattern is null or not a material. 1 when any
// slot matched.
[[nodiscard]] int surfaceReplaceReference(SurfaceRecord* surface, PATT* oldPattern,
                                          PATT* newPattern);

// ---- Ramps ----

// *ramp := a new ramp of n zeroed entries (null for n = 0). 0, or 1 when out of memory.
[[nodiscard]] int newRamp(ColourRamp** ramp, int32_t n);
// Drops one reference: nothing for null or a built-in ramp; a ramp whose count goes negative is
// freed and *ramp becomes null.
void releaseRamp(ColourRamp** ramp);
// *out := null for a null source, the same ramp for a built-in one, else a duplicate.
// 0, or 1 when out of memory (*out null).
[[nodiscard]] int copyRamp(ColourRamp** out, const ColourRamp* source);
bool isBuiltinRamp(const ColourRamp* ramp);

// ---- Built-in procedural presets ----

// An entry of a preset table. The words marked unused are kept for the table's shape only.
struct ProceduralPreset {
  uint16_t unused0, unused1;
  int16_t sourceType;  // 2 to 12
  uint8_t b;
  uint8_t unused2;
  int16_t p;
  float v;
  ColourRamp ramp;  // built-in: references is minus the ramp's number
};

// The two tables: one for the texture and reflection slots (44 entries), one for the bump
// slot (5 entries).
enum PresetTable : int { kPresetsTexture, kPresetsBump, kPresetsReflection };
int presetCount(PresetTable table);
const ProceduralPreset* presetEntry(PresetTable table, int index);  // null when out of range
// The built-in ramp of the first entry whose ramp number is `number` (negative), or null.
ColourRamp* findBuiltinRamp(PresetTable table, int32_t number);
// Makes the table's slot (texture, reflection, or bump) a procedural map from entry `index`:
// source, shared built-in ramp (the slot's previous ramp is released), switch byte 1 when V is
// nonzero, R1 to R3 = V, R4 = P, R5 = 0, R6 = 0.05, B1 = B. Returns the switch byte; an index
// out of range changes nothing and returns 0.
int applyPreset(SurfaceRecord* surface, PresetTable table, int index);

// ---- Image maps ----

// Application kind 1, flags 0, tiling 1, offsets, angle and blur 0, identity texture matrix,
// key colour 0, no texture.
void resetImageApplication(MapSlot* slot);
// Sets the slot's texture (null allowed). For a decal (kApplyDecal) with a texture, loads its
// image and takes the key colour's red, green and blue from its first pixel (the fourth word
// stays; a failed load changes no colour); otherwise all four words of the key colour are 0.
// Returns 0, or the texture's nonzero loadImage result.
[[nodiscard]] int attachTexture(MapSlot* slot, MATRPATT* texture);
// The matrix that maps a texture point (u, v) through: scale by the tilings, move by minus
// the offsets, move by (-0.5, 0.5), rotate by the angle (degrees), move by (0.5, -0.5), and
// u -> 1 - u, v -> 1 - v for the mirror flags.
void buildTextureMatrix(Matrix43& matrix, double uTiling, double vTiling, double angleDegrees,
                        int mirrorU, int mirrorV, double uOffset, double vOffset);
