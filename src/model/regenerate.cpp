#include "model/regenerate.h"

#include "model/animation.h"
#include "model/camera.h"
#include "model/hatch.h"
#include "model/text.h"
#include "model/tree.h"
#include "model/wire.h"

int regenerate(DBOBJ* record) {
  if (record == nullptr) return 0;
  int r = 0;
  if (isContainer(record)) {
    // A curve too coarse to draw does not stop the others; it is reported once they are done.
    for (DLIST* child : ListRange(static_cast<CONTAINER*>(record)->children)) {
      const int c = regenerate(static_cast<DBOBJ*>(child));
      if (c == kTooCoarse) {
        r = kTooCoarse;
      } else if (c != 0) {
        return c;
      }
    }
  }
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
  // Meshes, lights, filled polygons and plain wires generate nothing. A curve too coarse to
  // draw has lost its polylines, so its extents change as after a generation.
  if (r != 0 && r != kTooCoarse) return r;
  if (isA(record, &object_class)) updateExtentsUpward(static_cast<object*>(record));
  markModified(record, 1);
  return r;
}
