// The iterator protocol: every entity hands itself and its geometry to an ITERBASE through its
// traverse method (visit on entering and leaving, then moveTo, lineTo and triangle). What the
// iterator does with it (extents, rendering, ...) is the iterator class's business.
#pragma once
#include <cstdint>

#include "runtime/class_record.h"

// Mode bits of an iterator.
enum IterMode : int32_t {
  kIterExtents = 1,  // hand over only what determines the extent
  kIterFaces = 2,    // hand over surface triangles as well
};

struct ITERBASE : RTC {
  int32_t unused0;  // no operation of this program sets or reads these two words
  int32_t unused1;
  int32_t mode;
};

// Bounding-box iterator: the box starts empty and grows with every point handed over.
struct CLIPITER : ITERBASE {
  float minX, minY, minZ;
  float maxX, maxY, maxZ;
};

extern ClassRecord ITERBASE_class;
extern ClassRecord CLIPITER_class;

// The largest finite single, the empty box's minimum.
constexpr double kEmptyBoxMin = 3.4028234663852886e38;

// What the bounding-box iterator does with a point: each coordinate widens its range. Its point
// slots call it, and iterMoveTo calls it directly for that iterator.
inline void widenClipBox(CLIPITER* box, double x, double y, double z) {
  auto widen = [](float& lo, float& hi, double v) {
    if (lo > v) lo = static_cast<float>(v);
    if (hi < v) hi = static_cast<float>(v);
  };
  widen(box->minX, box->maxX, x);
  widen(box->minY, box->maxY, y);
  widen(box->minZ, box->maxZ, z);
}

// Calls through the iterator family's slots.
int iterVisit(ITERBASE* it, RTC* record, int entering, int resultSoFar);
int iterMoveToSlot(ITERBASE* it, double x, double y, double z, int32_t dx, int32_t dy);
// The bounding-box iterator (the class itself, not one derived from it) takes the point inline:
// extents hand it every vertex of every mesh, and a call through the slot each costs more than
// widening the box.
inline int iterMoveTo(ITERBASE* it, double x, double y, double z, int32_t dx = 0, int32_t dy = 0) {
  if (it->cls == &CLIPITER_class) {
    widenClipBox(static_cast<CLIPITER*>(it), x, y, z);
    return 0;
  }
  return iterMoveToSlot(it, x, y, z, dx, dy);
}
int iterLineTo(ITERBASE* it, double x, double y, double z, int32_t dx = 0, int32_t dy = 0);
int iterTriangle(ITERBASE* it, double x0, double y0, double z0, double x1, double y1, double z1,
                 double x2, double y2, double z2);
