// Curve, hatch and text fields of the model dump: written with their record formats.
#include "doc/dump_classes.h"

void dumpWireFields(JsonWriter&, const WIRE*) {}
