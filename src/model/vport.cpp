#include "model/vport.h"

#include "model/entity.h"

namespace {
ClassRecord* vportAncestors[4] = {};
}

ClassRecord VPORT_class = {-3, sizeof(VPORT), "VPORT", &DBOBJ_class, vportAncestors, nullptr,
                           nullptr, nullptr, nullptr, nullptr,
                           {SetStringFn(dbobjSetString), nullptr, CopyToFn(dbobjCopyTo)}};
