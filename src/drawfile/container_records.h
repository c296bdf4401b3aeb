// Read and write methods of the containers (CONTAINER, LAYER, MODEL): the container's name,
// the version marker, its children and the linking of each child (see container_records.cpp).
// Children records are untrusted: an unknown class name skips the child, a saved view outside
// the MODEL fails with 13, and every other failure unwinds with its stream code.
#pragma once
#include "drawfile/record_stream.h"

struct PATT;

[[nodiscard]] int containerRead(IOstream* stream, RTC* instance);
[[nodiscard]] int containerWrite(IOstream* stream, RTC* instance);

// The pattern of the stream's target model with this name and class (or a derived one), as
// findPattern finds it; while the loader reads the model it is found through the loader's name
// index. Null for a null name, when the stream has no target, or when there is none.
PATT* findTargetPattern(IOstream* stream, const char* name, const ClassRecord* cls);
