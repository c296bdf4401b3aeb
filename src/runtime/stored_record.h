// Layout of DBOBJ, the base of every stored record of a drawing. The runtime's buffers hold
// stored records and need their owner field; the class record and the methods of DBOBJ belong
// to the drawing model (model/entity.h), which builds on this layout.
#pragma once
#include <cstdint>

#include "runtime/dlist.h"

struct DBOBJ : DLIST {
  DBOBJ* owner;         // container (or, for a pattern, the MODEL) that holds the record; not owned
  uint32_t identifier;  // number by which records of a drawing file refer to this one
  char* name;           // owned, never null
  char* second;         // owned, never null; stored and copied, not interpreted
  char* third;          // owned, never null
};

// True when the instance's class is DBOBJ or derives from it. The class is found by name in
// the registry, so the runtime needs no link-time knowledge of the model library.
bool isStoredRecord(const void* instance);
