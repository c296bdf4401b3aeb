#include "runtime/buffer.h"

#include <cstring>

#include "runtime/memory.h"

namespace {
ClassRecord* bufferAncestors[3] = {};
DLIST* registeredHead = nullptr;
ClassRecord* storedRecordClass = nullptr;
}  // namespace

ClassRecord buffer_class = {-2,      sizeof(buffer), "buffer", &DLIST_class, bufferAncestors,
                            nullptr, nullptr,        nullptr,  nullptr,      nullptr,
                            {}};

bool isStoredRecord(const void* instance) {
  if (storedRecordClass == nullptr) storedRecordClass = findClass("DBOBJ");
  return storedRecordClass != nullptr && isA(instance, storedRecordClass);
}

DLIST* registeredBuffers() { return registeredHead; }

buffer* newBuffer() { return newObjectAs<buffer>(&buffer_class); }

buffer* newListedBuffer() {
  buffer* buf = newBuffer();
  if (buf != nullptr) listInsert(&registeredHead, buf, 0);
  return buf;
}

int bufferAdd(buffer* buf, DBOBJ* record) {
  if (buf == nullptr || !isA(buf, &buffer_class)) return kWrongClass;
  if (record == nullptr) return 0;
  if (!isStoredRecord(record)) return kWrongClass;
  // The record may sit behind an emptied entry: look for it first, so it never takes two.
  BufferEntry* empty = nullptr;
  for (BufferEntry* e = buf->entries; e != nullptr; e = e->next) {
    if (e->record == record) return 0;
    if (e->record == nullptr && empty == nullptr) empty = e;
  }
  if (empty != nullptr) {
    empty->record = record;
    return 0;
  }
  BufferEntry* entry = static_cast<BufferEntry*>(rtAlloc(sizeof(BufferEntry)));
  if (entry == nullptr) return kOutOfMemory;
  entry->record = record;
  entry->next = buf->entries;
  buf->entries = entry;
  return 0;
}

void bufferDeleteObjects(buffer* buf, int detach) {
  if (buf == nullptr) return;
  while (buf->entries != nullptr) {
    BufferEntry* entry = buf->entries;
    buf->entries = entry->next;
    if (entry->record != nullptr) {
      if (detach) entry->record->owner = nullptr;
      DBOBJ* record = entry->record;
      entry->record = nullptr;
      deleteRecord(record);
    }
    rtFree(entry);
  }
}

void bufferClear(buffer* buf) {
  if (buf == nullptr) return;
  while (buf->entries != nullptr) {
    BufferEntry* entry = buf->entries;
    buf->entries = entry->next;
    rtFree(entry);
  }
}

void deleteBuffer(buffer** buf) {
  if (buf == nullptr || *buf == nullptr) return;
  bufferClear(*buf);
  // Only a listed buffer has links; an unlisted one must not disturb the list.
  if ((*buf)->next != nullptr) listRemove(&registeredHead, *buf);
  deleteObject(*buf);
  *buf = nullptr;
}

void forgetObject(DBOBJ* record) {
  for (DLIST* b : ListRange(registeredHead)) {
    for (BufferEntry* e = static_cast<buffer*>(b)->entries; e != nullptr; e = e->next) {
      if (e->record == record) e->record = nullptr;
    }
  }
}
