// Read and write methods of the containers (CONTAINER, LAYER, MODEL): the container's name,
// the version marker, its children and the linking of each child (see container_records.cpp).
// Children records are untrusted: an unknown class name skips the child, a saved view outside
// the MODEL fails with 13, and every other failure unwinds with its stream code.
#pragma once
#include "drawfile/record_stream.h"

int containerRead(IOstream* stream, RTC* instance);
int containerWrite(IOstream* stream, RTC* instance);
