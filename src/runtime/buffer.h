// Loose sets of stored records (class buffer). A buffer never owns its records except through
// bufferDeleteObjects. Buffers made with newListedBuffer are in the program-wide registered
// list, and forgetObject empties their entries when a record dies.
//
// The entries form a list, newest first, that callers walk; beside it a buffer keeps an index
// of its entries by record and a heap of its emptied entries, so that adding a record and
// forgetting one take constant time (a heap step for emptied entries) instead of a walk of
// every entry. The list stays the only order anyone sees.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/pointer_index.h"
#include "runtime/stored_record.h"

struct BufferEntry {
  DBOBJ* record;  // null once the record was destroyed
  BufferEntry* next;
  uint64_t order;  // 1, 2, ... in the order entries were made: the list walks it downwards
};

struct buffer : DLIST {
  BufferEntry* entries;
  // Lookup state, all zero in a new buffer; only buffer.cpp touches it.
  PointerIndex held;         // the entries that hold a record, by record
  BufferEntry** emptied;     // emptied entries, a max-heap by order: the first one in the list
  std::size_t emptiedCount;  // on top
  std::size_t emptiedRoom;   // one place per entry, so forgetting never allocates
  uint64_t entriesMade;
};

extern ClassRecord buffer_class;

buffer* newBuffer();
buffer* newListedBuffer();
// 6 for a null or non-buffer, 0 for a null record, 6 for a record that is not a DBOBJ, 8 out of
// memory.
[[nodiscard]] int bufferAdd(buffer* buf, DBOBJ* record);
void bufferDeleteObjects(buffer* buf, int detach);
void bufferClear(buffer* buf);
void deleteBuffer(buffer** buf);
void forgetObject(DBOBJ* record);
// Head of the registered-buffer list (for tests).
DLIST* registeredBuffers();
