/*
 * Hands the record classes to the object runtime one by one in a fixed order.
 */
#include "model/class_registration.h"

#include "model/camera.h"
#include "model/light.h"
#include "model/mesh3.h"
#include "model/patterns.h"
#include "model/saved_view.h"
#include "model/tree.h"
#include "model/vport.h"
#include "model/wire.h"
#include "runtime/buffer.h"

void registerRecordClasses() {
  // Order matters for parents: DLIST stands before DBOBJ, DBOBJ before object, and object before
  // CAMERA. Put a new class after the class its record names as parent.
  ClassRecord* order[] = {&DLIST_class,    &buffer_class,   &DBOBJ_class,     &VPORT_class,
                          &PATT_class,     &LINEPATT_class, &HATCHPATT_class, &FONTPATT_class,
                          &MATRPATT_class, &object_class,   &CONTAINER_class, &LAYER_class,
                          &MODEL_class,    &WIRE_class,     &ELARC_class,     &HATCH_class,
                          &TEXT2_class,    &XPLINE_class,   &MESH3_class,     &CAMERA_class,
                          &LIGHT_class,    &SPOTLITE_class, &SVIEW_class,     &MATRPMMF_class};
  for (ClassRecord* cls : order) registerClass(cls);
}
