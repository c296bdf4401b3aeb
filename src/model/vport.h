// Viewports (class VPORT): stored records held in containers.
#pragma once
#include "runtime/stored_record.h"

struct VPORT : DBOBJ {};

extern ClassRecord VPORT_class;
