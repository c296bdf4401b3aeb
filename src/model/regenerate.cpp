#include "model/regenerate.h"

#include "model/animation.h"
#include "model/camera.h"
#include "model/tree.h"

int regenerate(DBOBJ* record) {
  if (record == nullptr) return 0;
  if (isContainer(record)) {
    for (DLIST* child : ListRange(static_cast<CONTAINER*>(record)->children)) {
      int r = regenerate(static_cast<DBOBJ*>(child));
      if (r != 0) return r;
    }
  }
  // Meshes, lights and plain wires generate nothing. Curves, hatches and texts keep the
  // geometry their records carry: this program has no curve, hatch or text generation.
  if (isA(record, &CAMERA_class)) {
    int r = regenerateCamera(static_cast<CAMERA*>(record));
    if (r != 0) return r;
  }
  if (isA(record, &object_class)) updateExtentsUpward(static_cast<object*>(record));
  markModified(record, 1);
  return 0;
}
