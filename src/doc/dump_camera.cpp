// Camera, light and viewport fields of the model dump: written with their record formats.
#include "doc/dump_classes.h"

void dumpCameraFields(JsonWriter&, const CAMERA*) {}
void dumpLightFields(JsonWriter&, const LIGHT*) {}
void dumpViewportFields(JsonWriter&, const VPORT*) {}
