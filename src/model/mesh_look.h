// How a mesh looks when it is drawn, computed once for every consumer of the model (the
// renderer draws it, the scene exporter writes it): the surface values clamped into their
// ranges, the material colours they give, and the texture map a mesh is drawn with.
//
// The surface may come from an untrusted file: clampSurface makes every value it clamps finite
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
void clampSurface(SurfaceRecord* surface);

// The material values a clamped surface is drawn with.
struct MeshMaterial {
  float diffuse[4];   // the colour, alpha 1 - transparency
  float ambient[4];   // OpenGL's default (0.2 grey, alpha 1); for the scene look the diffuse
  float specular[4];  // the specular level in red, green and blue, alpha 1
  float emission[4];  // the colour times the ambient factor (self-illumination), alpha 1
  float shininess;    // 0 to 100
  bool transparent;   // transparency not 0
  bool twoSided;      // the material shows both sides of its faces (kShadeTwoSided)
};
MeshMaterial materialOf(const SurfaceRecord& surface);  // of an already clamped surface

// The material values of the scene look (the renderer's lighting modes but the fixed light), of
// a surface as read, which stays unchanged: the values clamped as clampSurface clamps them,
// except that any transparency above 0 counts (up to 0.9), and the ambient colour is the
// diffuse colour, as a 3D Studio material's ambient usually is.
MeshMaterial sceneLookMaterialOf(const SurfaceRecord& surface);

// The texture slot a mesh is drawn with: its texture slot when it holds an image map with a
// material and some part of the mesh carries texture coordinates; null otherwise. The image
// itself may still fail to decode (decodeTextureImage).
const MapSlot* drawnTextureSlot(const MESH3* mesh);
// Decodes the material's image at its model's current frame (loadImage); true when it holds
// pixels of its own (not the default image) afterwards.
bool decodeTextureImage(MATRPATT* material);
// Whether the slot's image stops at its edges (a decal that is not tiled) instead of repeating.
bool imageClampsAtEdges(const MapSlot& slot);

// How the scene look turns a texture map's image into the texels drawn (the lit surface under
// them being white): each texel is the surface's diffuse colour mixed with the image by the
// map's amount (1: the image alone, 0: the colour alone), not multiplied by it. A decal's texels
// of its key colour (the image's first pixel) show the colour; a negative map's image is
// inverted first. The alpha is the image's own (opaque without an alpha channel), times the
// brightness of the opacity map where the material has one (mixed with full opacity by its
// amount; black is transparent), sampled at the same place of its own image.
struct TexelMix {
  uint8_t colour[3];  // the diffuse colour, 0 to 255
  float amount;       // 0 to 1
  bool decal;         // key-colour texels show the colour
  uint8_t key[3];
  bool negative;
  const MATRPATT* opacity = nullptr;  // a decoded opacity map's image, or null
  float opacityAmount = 1;            // 0 to 1
};
// The opacity map a mesh is drawn with: the surface's opacity slot when it holds an image map
// with a material and some part of the mesh carries texture coordinates; null otherwise.
const MapSlot* drawnOpacitySlot(const MESH3* mesh);
// The mix of `slot` on `surface`; a value that is not finite or out of range is clamped (an
// amount that is not a number counts as 1). The key colour is left black: it is the first pixel
// of the image as decoded (decodeTextureImage), which the caller copies in.
TexelMix sceneLookTexelMix(const SurfaceRecord& surface, const MapSlot& slot);
// The map whose image gives a mesh's scene-look texels, and their mix: the texture slot drawn
// (drawnTextureSlot), with the opacity map (drawnOpacitySlot) when there is one, or the opacity
// map alone (the material's colour, with the map's opacity). False when neither is drawn. The
// key colour is left for the caller, as for sceneLookTexelMix.
bool sceneLookMapOf(const MESH3* mesh, const MapSlot** slot, TexelMix* mix);
// The drawn texel (red, green, blue, alpha) of image pixel (x, y), both inside the image.
void sceneLookTexel(const TexelMix& mix, const MATRPATT& image, int x, int y, uint8_t out[4]);
