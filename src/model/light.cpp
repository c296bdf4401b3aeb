#include "model/light.h"

namespace {
ClassRecord* lightAncestors[5] = {};
ClassRecord* spotliteAncestors[6] = {};
}  // namespace

ClassRecord LIGHT_class = {-4, sizeof(LIGHT), "LIGHT", &object_class, lightAncestors, nullptr,
                           nullptr, nullptr, nullptr, nullptr,
                           {SetStringFn(dbobjSetString), nullptr, CopyToFn(objectCopyTo),
                            UpdateExtentsFn(objectUpdateExtents), nullptr}};
ClassRecord SPOTLITE_class = {-5, sizeof(SPOTLITE), "SPOTLITE", &LIGHT_class, spotliteAncestors,
                              nullptr, nullptr, nullptr, nullptr, nullptr,
                              {SetStringFn(dbobjSetString), nullptr, CopyToFn(objectCopyTo),
                               UpdateExtentsFn(objectUpdateExtents), nullptr}};
