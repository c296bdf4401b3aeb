/*
 * Defines the viewport record class, whose one method of its own copies the parent's data and then
 * the six values.
 */
#include "model/vport.h"

#include "model/entity.h"

namespace {
ClassRecord* vportAncestors[4] = {};

int vportCopyTo(DBOBJ* source, DBOBJ* destination) {
  if (callParentCopy(source, destination, &VPORT_class) != 0) return kOutOfMemory;
  for (int i = 0; i < 6; ++i) {
    static_cast<VPORT*>(destination)->v[i] = static_cast<const VPORT*>(source)->v[i];
  }
  return 0;
}
}  // namespace

// Derived from DBOBJ, not from object_class, so containers leave viewports out of their extents
// and traversal.
ClassRecord VPORT_class = {-3,
                           sizeof(VPORT),
                           "VPORT",
                           &DBOBJ_class,
                           vportAncestors,
                           nullptr,
                           nullptr,
                           nullptr,
                           nullptr,
                           nullptr,
                           {SetStringFn(dbobjSetString), nullptr, CopyToFn(vportCopyTo)}};
