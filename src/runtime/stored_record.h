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

// A record that a reader constructs to read it at once: construction leaves its three strings
// null (the file's strings would replace them straight away), and once the reader has set
// what the file holds, fillMissingStrings gives every string still null its empty copy, so
// that the record keeps the never-null rule from then on. Only the instance named here is
// affected, not the records its construction makes. One thread (the reader's).
void setRecordBeingRead(const void* instance);  // null: none
bool isRecordBeingRead(const void* instance);
// 0, or 8 when a copy cannot be made (the strings made so far stay; destroy frees them).
[[nodiscard]] int fillMissingStrings(DBOBJ* record);
