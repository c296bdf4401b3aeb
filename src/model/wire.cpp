#include "model/wire.h"

namespace {
ClassRecord* wireAncestors[5] = {};
ClassRecord* xplineAncestors[6] = {};
ClassRecord* elarcAncestors[6] = {};
ClassRecord* hatchAncestors[6] = {};
ClassRecord* text2Ancestors[6] = {};
}  // namespace

#define WIRE_SLOTS                                                \
  {                                                               \
    SetStringFn(dbobjSetString), nullptr, CopyToFn(objectCopyTo), \
        UpdateExtentsFn(objectUpdateExtents), nullptr             \
  }

ClassRecord WIRE_class = {-4,      sizeof(WIRE), "WIRE",  &object_class, wireAncestors, nullptr,
                          nullptr, nullptr,      nullptr, nullptr,       WIRE_SLOTS};
ClassRecord XPLINE_class = {-5,        sizeof(XPLINE), "XPLINE", &WIRE_class, xplineAncestors,
                            nullptr,   nullptr,        nullptr,  nullptr,     nullptr,
                            WIRE_SLOTS};
ClassRecord ELARC_class = {-5,      sizeof(ELARC), "ELARC", &WIRE_class, elarcAncestors, nullptr,
                           nullptr, nullptr,       nullptr, nullptr,     WIRE_SLOTS};
ClassRecord HATCH_class = {-5,      sizeof(HATCH), "HATCH", &WIRE_class, hatchAncestors, nullptr,
                           nullptr, nullptr,       nullptr, nullptr,     WIRE_SLOTS};
ClassRecord TEXT2_class = {-5,      sizeof(TEXT2), "TEXT2", &WIRE_class, text2Ancestors, nullptr,
                           nullptr, nullptr,       nullptr, nullptr,     WIRE_SLOTS};
