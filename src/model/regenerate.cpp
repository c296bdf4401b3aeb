/*
 * Rebuilds the generated geometry of a record and of everything below it, children first, so that
 * a container is handled after its contents. The record's class picks the generator; then an
 * entity's extents are refreshed and the record is marked modified. The first nonzero result ends
 * the work and is returned.
 */
#include "model/regenerate.h"

#include "model/animation.h"
#include "model/camera.h"
#include "model/hatch.h"
#include "model/text.h"
#include "model/tree.h"
#include "model/wire.h"

int regenerate(DBOBJ* record) {
  if (record == nullptr) return 0;
  if (isContainer(record)) {
    for (DLIST* child : ListRange(static_cast<CONTAINER*>(record)->children)) {
      int r = regenerate(static_cast<DBOBJ*>(child));
      if (r != 0) return r;
    }
  }
  int r = 0;
  // The cls comparisons accept exactly that class, whereas isA also lets classes derived from
  // CAMERA through.
  if (record->cls == &XPLINE_class) {
    XPLINE* x = static_cast<XPLINE*>(record);
    // Polylines and splines update the extents and mark the model themselves.
    if (x->kind == kXplinePolyline || x->kind == kXplineSpline) return regenerateXpline(x);
  } else if (record->cls == &ELARC_class) {
    r = regenerateElarc(static_cast<ELARC*>(record));
  } else if (record->cls == &TEXT2_class) {
    r = regenerateText(static_cast<TEXT2*>(record));
  } else if (record->cls == &HATCH_class) {
    r = regenerateHatch(static_cast<HATCH*>(record));
  } else if (isA(record, &CAMERA_class)) {
    r = regenerateCamera(static_cast<CAMERA*>(record));
  }
  // Meshes, lights, filled polygons and plain wires generate nothing.
  if (r != 0) return r;
  if (isA(record, &object_class)) updateExtentsUpward(static_cast<object*>(record));
  markModified(record, 1);
  return 0;
}
