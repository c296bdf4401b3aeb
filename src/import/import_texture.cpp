// Image maps of imported materials: the texture is looked up beside the scene file and applied
// to a slot with the map's tiling, offsets, rotation and tint.
#include "image/texture_lookup.h"
#include "import/import_material.h"
#include "model/patterns.h"
#include "model/surface.h"

int SetupTextureSlot(const char* path, MODEL* model, MapSlot* slot, const MapDef& map) {
  MATRPATT* texture = nullptr;
  int r = FindTexture(path, map.map.fileName, model, &texture);
  if (texture == nullptr) {
    reportTextureFailure(map.map.fileName, r);
    return r != 0 ? r : 13;
  }
  ImageApplication& a = slot->image;
  slot->amount = map.amount;
  a.texture = texture;
  a.kind = 1;
  a.angle = map.map.angle;
  a.uOffset = map.map.uOffset;
  a.vOffset = map.map.vOffset;
  a.blur = map.map.blur;
  a.uTiling /= map.map.uScale;
  a.vTiling /= map.map.vScale;
  const uint32_t tiling = map.map.tilingFlags;
  buildTextureMatrix(a.textureMatrix, a.uTiling, a.vTiling, a.angle, (tiling & kTileMirror) != 0, 0,
                     a.uOffset, a.vOffset);
  uint8_t flags = 0;
  if ((tiling & kTileDecal) != 0) flags |= (tiling & kTileNone) != 0 ? 0x50 : 0x40;
  if ((tiling & kTileNegative) != 0) flags |= kApplyNegative;
  a.flags = flags;
  r = attachTexture(slot, texture);
  if (r != 0) return r;
  const uint32_t tint = tiling & 0x2C0;
  if ((tint == 0x80 || tint == 0xC0) && TintRamp(slot, map.map) == 0) {
    a.tintFlags |= tint == 0x80 ? 2 : 1;
  }
  return 0;
}
