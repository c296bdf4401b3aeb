/*
 * Collects the line work of one container and turns it into a mesh node. AddContainerLines sends
 * an iterator through each WIRE child; visit selects the bucket of the record's colour, and
 * moveTo, lineTo and triangle append to that bucket. The callbacks share the iterator's state: the
 * current bucket, whether a polyline is open, and a count of points for the whole container. After
 * the walk each bucket is moved into the document as up to two primitives with one material.
 */
#include "export/gltf_lines.h"

#include <cmath>
#include <map>
#include <new>
#include <vector>

#include "model/colour_index.h"
#include "model/entity.h"
#include "model/tree.h"
#include "model/wire.h"
#include "runtime/dlist.h"

namespace {

// The points and segments of one colour.
struct ColourLines {
  // Only polyline points go here; filled areas have their own array, so consecutive points of a
  // polyline stay next to each other and can be indexed as neighbours.
  std::vector<float> linePoints;   // x, y, z each
  std::vector<uint32_t> segments;  // index pairs into linePoints
  std::vector<float> triangles;    // three points each, not indexed
};

// The walker: slot 10 visits (a WIRE sets the colour), slots 11 to 13 take points, segments and
// triangles.
struct EXPORTLINEITER : ITERBASE {
  std::map<uint32_t, ColourLines>* colours;
  // Points into the map. std::map does not move its elements on insertion, so the pointer holds
  // while other colours are added.
  ColourLines* current;
  int64_t points;
  bool open;  // a polyline is open: lineTo continues it
};

ClassRecord* exportLineAncestors[3] = {};

bool finite(double x, double y, double z) {
  return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

bool addPoint(EXPORTLINEITER* it, double x, double y, double z) {
  // The limit counts all colours together, triangle corners included. It also keeps every point
  // index well inside 32 bits.
  if (!finite(x, y, z) || it->points >= kMaxExportLineVertices) return false;
  ++it->points;
  it->current->linePoints.insert(it->current->linePoints.end(), {float(x), float(y), float(z)});
  return true;
}

int visit(ITERBASE* iterator, RTC* record, int entering, int) {
  auto* it = static_cast<EXPORTLINEITER*>(iterator);
  if (isA(record, &WIRE_class)) {
    // Reset on entering and on leaving, so that a polyline never runs on from one record into the
    // next.
    it->open = false;
    if (entering != 0) {
      const uint32_t packed =
          colourOfIndex(static_cast<object*>(static_cast<DBOBJ*>(record))->colour);
      it->current = &(*it->colours)[packed];
    }
    return 0;
  }
  return -1;
}

int moveTo(ITERBASE* iterator, double x, double y, double z, int32_t, int32_t) {
  auto* it = static_cast<EXPORTLINEITER*>(iterator);
  // A rejected start leaves the polyline closed, and the next lineTo then begins a new one.
  it->open = it->current != nullptr && addPoint(it, x, y, z);
  return 0;
}

int lineTo(ITERBASE* iterator, double x, double y, double z, int32_t, int32_t) {
  auto* it = static_cast<EXPORTLINEITER*>(iterator);
  if (it->current == nullptr) return 0;
  const bool wasOpen = it->open;
  if (!addPoint(it, x, y, z)) {
    it->open = false;
    return 0;
  }
  // A line without a move starts where it is.
  const uint32_t last = uint32_t(it->current->linePoints.size() / 3 - 1);
  // An open polyline means the previous point is the last one stored in this bucket. A move to A
  // and lines to B and C give the pairs (0, 1) and (1, 2); if B is not finite, C becomes point 1
  // with no segment, and a following D is joined to C by (1, 2).
  if (wasOpen) it->current->segments.insert(it->current->segments.end(), {last - 1, last});
  it->open = true;
  return 0;
}

int triangle(ITERBASE* iterator, double x0, double y0, double z0, double x1, double y1, double z1,
             double x2, double y2, double z2) {
  auto* it = static_cast<EXPORTLINEITER*>(iterator);
  // A triangle is taken whole or not at all. With 49,999,998 points counted, three more would pass
  // the limit, so it is left out.
  if (it->current == nullptr || !finite(x0, y0, z0) || !finite(x1, y1, z1) || !finite(x2, y2, z2) ||
      it->points + 3 > kMaxExportLineVertices)
    return 0;
  it->points += 3;
  it->current->triangles.insert(it->current->triangles.end(),
                                {float(x0), float(y0), float(z0), float(x1), float(y1), float(z1),
                                 float(x2), float(y2), float(z2)});
  return 0;
}

ClassRecord EXPORTLINEITER_class = {
    -2,
    sizeof(EXPORTLINEITER),
    "EXPORTLINEITER",
    &ITERBASE_class,
    exportLineAncestors,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    {VisitFn(visit), PointFn(moveTo), PointFn(lineTo), TriangleFn(triangle)}};

// One unlit material of a packed colour, shared by all lines of that colour.
int colourMaterial(gltf::Document* doc, uint32_t packed) {
  // Red is in the lowest byte: 0x0080FF gives 1.0, 128 / 255 and 0, and the name "line #ff8000".
  const double rgb[3] = {(packed & 0xFF) / 255.0, (packed >> 8 & 0xFF) / 255.0,
                         (packed >> 16 & 0xFF) / 255.0};
  for (std::size_t i = 0; i < doc->materials.size(); ++i) {
    const gltf::Material& m = doc->materials[i];
    // Exact comparison works because equal bytes give the same quotient. The test of `unlit` keeps
    // lines from sharing a lit material of the same colour.
    if (m.unlit && m.baseColour[0] == rgb[0] && m.baseColour[1] == rgb[1] &&
        m.baseColour[2] == rgb[2])
      return int(i);
  }
  gltf::Material m;
  char name[32];
  std::snprintf(name, sizeof name, "line #%02x%02x%02x", packed & 0xFF, packed >> 8 & 0xFF,
                packed >> 16 & 0xFF);
  m.name = name;
  for (int k = 0; k < 3; ++k) m.baseColour[k] = rgb[k];
  m.unlit = true;
  doc->materials.push_back(m);
  return int(doc->materials.size()) - 1;
}

}  // namespace

int AddContainerLines(CONTAINER* container, gltf::Document* doc) {
  std::map<uint32_t, ColourLines> colours;
  EXPORTLINEITER it;
  if (constructObject(&it, &EXPORTLINEITER_class) != 0) throw std::bad_alloc();
  it.colours = &colours;
  it.current = nullptr;
  it.points = 0;
  it.open = false;
  try {
    for (DLIST* item : ListRange(container->children)) {
      DBOBJ* record = static_cast<DBOBJ*>(item);
      if (!isA(record, &WIRE_class)) continue;
      // Without this, points arriving before visit has set a colour would land in the previous
      // record's bucket.
      it.current = nullptr;
      callTraverse(static_cast<object*>(record), &it);
    }
  } catch (...) {
    // The callbacks grow vectors and may throw; the iterator has to be destroyed on this way out
    // as well as on the normal one.
    destroyChain(&it);
    throw;
  }
  destroyChain(&it);
  gltf::Mesh mesh;
  mesh.name = "Lines";
  for (auto& [packed, lines] : colours) {
    const int material = colourMaterial(doc, packed);
    if (!lines.segments.empty()) {
      gltf::Primitive p;
      p.mode = gltf::kModeLines;
      p.material = material;
      p.position = doc->addFloats(std::move(lines.linePoints), 3, true, gltf::kArrayBuffer);
      gltf::Accessor a;
      a.componentType = gltf::kUnsignedInt;
      // Taken before the array is moved away below. It counts indices, not segments: two segments
      // give 4.
      a.count = lines.segments.size();
      a.view = doc->addView(doc->addBlob(std::move(lines.segments)), gltf::kElementArrayBuffer);
      p.indices = doc->addAccessor(a);
      mesh.primitives.push_back(p);
    }
    if (!lines.triangles.empty()) {
      gltf::Primitive p;
      p.mode = gltf::kModeTriangles;
      p.material = material;
      // Without an index accessor, every three consecutive points form one triangle. The bounds
      // are requested because glTF demands min and max for positions.
      p.position = doc->addFloats(std::move(lines.triangles), 3, true, gltf::kArrayBuffer);
      mesh.primitives.push_back(p);
    }
  }
  if (mesh.primitives.empty()) return -1;
  doc->meshes.push_back(std::move(mesh));
  gltf::Node node;
  node.name = "Lines";
  node.mesh = int(doc->meshes.size()) - 1;
  doc->nodes.push_back(std::move(node));
  // The node is not yet linked to anything; the caller has to put the index among a parent's
  // children or the scene's nodes.
  return int(doc->nodes.size()) - 1;
}
