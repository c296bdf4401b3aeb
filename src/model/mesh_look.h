// How a mesh looks when it is drawn, computed once for every consumer of the model (the
// renderer draws it, the scene exporter writes it): the surface values clamped into their
// ranges, the material colours they give, and the texture map a mesh is drawn with.
//
// The surface may come from an untrusted file: ClampSurface makes every value it clamps finite
// (not-a-number included) and in range, in place, so the record keeps the clamped values.
#pragma once
#include <cstdint>

struct MapSlot;
struct MATRPATT;
struct MESH3;
struct SurfaceRecord;

// Colour red, green, blue, specular level and ambient factor into 0..1, shininess into 0..100
// (a negative value, sign bit set and not negative zero, or NaN becomes 0); transparency below
// 0.2 (or NaN) becomes 0, above 0.9 becomes 0.9.
void ClampSurface(SurfaceRecord* surface);

// The material values a clamped surface is drawn with.
struct MeshMaterial {
  float diffuse[4];   // the colour, alpha 1 - transparency
  float specular[4];  // the specular level in red, green and blue, alpha 1
  float emission[4];  // the colour times the ambient factor (self-illumination), alpha 1
  float shininess;    // 0 to 100
  bool transparent;   // transparency not 0
};
MeshMaterial MaterialOf(const SurfaceRecord& surface);  // of an already clamped surface

// The texture slot a mesh is drawn with: its texture slot when it holds an image map with a
// material and some part of the mesh carries texture coordinates; null otherwise. The image
// itself may still fail to decode (DecodeTextureImage).
const MapSlot* DrawnTextureSlot(const MESH3* mesh);
// Decodes the material's image at its model's current frame (loadImage); true when it holds
// pixels of its own (not the default image) afterwards.
bool DecodeTextureImage(MATRPATT* material);
// Whether the slot's image stops at its edges (a decal that is not tiled) instead of repeating.
bool ImageClampsAtEdges(const MapSlot& slot);
