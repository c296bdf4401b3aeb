// Loose sets of stored records (class buffer). A buffer never owns its records except through
// bufferDeleteObjects. Buffers made with newListedBuffer are in the program-wide registered
// list, and forgetObject empties their entries when a record dies.
#pragma once
#include "runtime/stored_record.h"

struct BufferEntry {
  DBOBJ* record;  // null once the record was destroyed
  BufferEntry* next;
};

struct buffer : DLIST {
  BufferEntry* entries;
};

extern ClassRecord buffer_class;

buffer* newBuffer();
buffer* newListedBuffer();
// 6 for a null or non-buffer, 0 for a null record, 6 for a record that is not a DBOBJ, 8 out of
// memory.
int bufferAdd(buffer* buf, DBOBJ* record);
void bufferDeleteObjects(buffer* buf, int detach);
void bufferClear(buffer* buf);
void deleteBuffer(buffer** buf);
void forgetObject(DBOBJ* record);
// Head of the registered-buffer list (for tests).
DLIST* registeredBuffers();
