// Viewports (class VPORT): named view records kept in containers beside the entities. Their six
// values are stored and copied; this program does not interpret them.
#pragma once
#include "runtime/stored_record.h"

struct VPORT : DBOBJ {
  double v[6];  // V1 to V6
};

extern ClassRecord VPORT_class;
