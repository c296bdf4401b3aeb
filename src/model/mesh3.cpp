#include "model/mesh3.h"

namespace {
ClassRecord* mesh3Ancestors[5] = {};
}

ClassRecord MESH3_class = {-4, sizeof(MESH3), "MESH3", &object_class, mesh3Ancestors, nullptr,
                           nullptr, nullptr, nullptr, nullptr,
                           {SetStringFn(dbobjSetString), nullptr, CopyToFn(objectCopyTo),
                            UpdateExtentsFn(objectUpdateExtents), nullptr}};
