// Mesh fields of the model dump: written with the mesh record format.
#include "doc/dump_classes.h"

void dumpMeshFields(JsonWriter&, const MESH3*) {}
