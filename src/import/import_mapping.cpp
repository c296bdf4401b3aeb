// Texture-coordinate kinds of imported meshes: procedural planar, cylindrical and spherical
// mapping from the file's mapping data, or the explicit coordinates.
#include <algorithm>
#include <cmath>

#include "import/import_mesh.h"
#include "import/import_result.h"
#include "model/surface.h"
#include "runtime/memory.h"

namespace {

// The u coordinate of a direction (x, z) around the cylinder or sphere axis.
double aroundAxis(double x, double z) {
  // The angle is measured from the +z axis and centred on u 0.5, so u grows from 0 to 1 with its
  // seam at -z. Direction (1, 0) has t = 0.25 and gives 0.75, and (-1, 0) gives 0.25. A zero
  // radius returns early because z / r would be undefined.
  const double r = std::sqrt(x * x + z * z);
  if (r == 0) return 0;
  if (x == 0) return z > 0 ? 0.5 : 0;
  const double t = std::acos(z / r) / (2 * kPi);
  return x > 0 ? 0.5 + t : 0.5 - t;
}

double fraction(double x) { return x - std::floor(x); }

void setTiling(MapSlot& slot, float u, float v) {
  slot.image.uTiling = u;
  slot.image.vTiling = v;
}

}  // namespace

void MapPoint(const Vec3d& p, int32_t kind, double uTiling, double vTiling, double* u, double* v) {
  double uc = 0, vc = 0;
  if (kind == kCoordPlanar) {
    uc = p.x + 0.5;
    vc = -p.y - 0.5;
  } else if (kind == kCoordCylindrical) {
    vc = -0.5 - p.y;
    uc = aroundAxis(p.x, p.z);
  } else if (kind == kCoordSpherical) {
    const double r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    if (r != 0) {
      // Rounding may push the quotient just past 1, where asin has no value. The top pole (y = 1)
      // gives v 0, the equator 0.5 and the bottom pole 1.
      const double y = std::clamp(p.y / r, -1.0, 1.0);
      vc = 0.5 - std::asin(y) / kPi;
      uc = aroundAxis(p.x / r, p.z / r);
    }
  }
  *u = uc * uTiling;
  *v = vc * vTiling;
}

bool MappingMatchesUV(const SurfaceRecord* surface, const MeshPart* part) {
  const MapSlot& slot = surface->slots[kSlotTexture];
  // Without coordinates or a mapping there is nothing to compare, so only an empty part counts as
  // matching.
  if (part->texCoords == nullptr || slot.mapping == nullptr) return part->vertexCount == 0;
  for (uint32_t i = 0; i < part->vertexCount; ++i) {
    Vec3d p;
    TransformPoint(p, ToVec3d(part->vertices[i].position), slot.mapping->inverse);
    double u = 0, v = 0;
    MapPoint(p, slot.coordKind, slot.image.uTiling, slot.image.vTiling, &u, &v);
    const MeshTexCoord& t = part->texCoords[i];
    // Whole repeats of the image do not count: 1.25 and -0.75 both reduce to 0.25.
    if (std::fabs(fraction(u) - fraction(t.u)) > 0.01 ||
        std::fabs(fraction(v) - fraction(t.v)) > 0.01) {
      return false;
    }
  }
  return true;
}

int SetupMapping(SurfaceRecord* s, MeshPart* part, const ImportMesh* r) {
  MapSlot& texture = s->slots[kSlotTexture];
  MapSlot& bump = s->slots[kSlotBump];
  s->shadingFlags |= 2;  // smooth normals
  // Kind none is what ConvertMaterial tests before adding texture, opacity or bump maps, so this
  // setup has to come before it.
  texture.source = kMapNone;
  texture.coordKind = kCoordNone;
  bump.source = kMapNone;
  bump.coordKind = kCoordNone;

  if (r->mappingKind >= 1 && r->mappingKind <= 3) {
    texture.coordKind = r->mappingKind + 1;
    texture.source = kMapImage;
    bump.source = kMapImage;
    setTiling(texture, r->uTiling, r->vTiling);
    setTiling(bump, r->uTiling, r->vTiling);
    TransformPair pair{r->mapping, r->inverseMapping};
    if (StoreTransformPair(&texture.mapping, &pair) != 0) return kImportReaderMemory;
  }

  if (r->texVertices != nullptr) {
    const bool procedural =
        texture.coordKind >= kCoordPlanar && texture.coordKind <= kCoordSpherical;
    // The check needs the tiling and the inverse matrix stored in the slot above, and it must read
    // the part's coordinates before they are freed here.
    if (procedural && MappingMatchesUV(s, part)) {
      rtFree(part->texCoords);
      part->texCoords = nullptr;
    } else {
      rtFree(texture.mapping);
      texture.mapping = nullptr;
      texture.coordKind = kCoordStored;
      texture.source = kMapImage;
      bump.source = kMapImage;
      setTiling(texture, 1.0f, 1.0f);
      setTiling(bump, 1.0f, 1.0f);
    }
  }

  bump.coordKind = texture.coordKind;
  // The bump slot gets its own pair rather than the texture's pointer, because TurnSlotOff frees
  // the mapping of one slot without regard to the other.
  rtFree(bump.mapping);
  bump.mapping = nullptr;
  if (StoreTransformPair(&bump.mapping, texture.mapping) != 0) return kImportReaderMemory;
  return 0;
}
