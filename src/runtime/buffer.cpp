/*
 * Keeps sets in which a record has at most one entry, and empties that entry in the registered
 * sets when forgetObject is called. bufferAdd looks the record up in the index, then refills an
 * emptied entry from the heap or puts a new one at the front of the list. forgetObject does the
 * reverse: it takes the record out of the index and pushes its entry onto the heap. List, index
 * and heap therefore have to change together.
 */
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
  // The lookup is kept once it succeeds. Until DBOBJ is registered it is tried again on each call,
  // and no instance counts as a stored record.
  if (storedRecordClass == nullptr) storedRecordClass = findClass("DBOBJ");
  return storedRecordClass != nullptr && isA(instance, storedRecordClass);
}

namespace {
thread_local const void* beingRead = nullptr;
}  // namespace

void setRecordBeingRead(const void* instance) { beingRead = instance; }
bool isRecordBeingRead(const void* instance) {
  return instance != nullptr && instance == beingRead;
}

int fillMissingStrings(DBOBJ* record) {
  for (char** slot : {&record->name, &record->second, &record->third}) {
    if (*slot == nullptr && (*slot = rtStrdup("")) == nullptr) return kOutOfMemory;
  }
  return 0;
}

DLIST* registeredBuffers() { return registeredHead; }

buffer* newBuffer() { return newObjectAs<buffer>(&buffer_class); }

buffer* newListedBuffer() {
  buffer* buf = newBuffer();
  if (buf != nullptr) listInsert(&registeredHead, buf, 0);
  return buf;
}

namespace {

uint64_t recordHash(const DBOBJ* record) { return hashPointer(record); }
uint64_t entryHash(const void* entry) {
  return recordHash(static_cast<const BufferEntry*>(entry)->record);
}

BufferEntry* heldEntry(const buffer* buf, const DBOBJ* record) {
  return static_cast<BufferEntry*>(indexFind(buf->held, recordHash(record), [record](void* e) {
    return static_cast<BufferEntry*>(e)->record == record;
  }));
}

// The heap of emptied entries keeps the one met first in the list (the highest order) on top.
void pushEmptied(buffer* buf, BufferEntry* entry) {
  // The entry rises from the last place while its parent has a lower order. With orders 9, 4, 7 in
  // the heap, 8 starts in place 3, passes 4 and stops under 9, giving 9, 8, 7, 4. The room must
  // have been reserved before.
  std::size_t i = buf->emptiedCount++;
  while (i > 0) {
    const std::size_t parent = (i - 1) / 2;
    if (buf->emptied[parent]->order >= entry->order) break;
    buf->emptied[i] = buf->emptied[parent];
    i = parent;
  }
  buf->emptied[i] = entry;
}

BufferEntry* popEmptied(buffer* buf) {
  BufferEntry* top = buf->emptied[0];
  // The heap must not be empty, or the count would wrap. The last entry sinks from the top past
  // children of higher order: 9, 8, 7, 4 gives back 9 and leaves 8, 4, 7.
  BufferEntry* last = buf->emptied[--buf->emptiedCount];
  const std::size_t n = buf->emptiedCount;
  std::size_t i = 0;
  for (;;) {
    std::size_t child = 2 * i + 1;
    if (child >= n) break;
    if (child + 1 < n && buf->emptied[child + 1]->order > buf->emptied[child]->order) ++child;
    if (buf->emptied[child]->order <= last->order) break;
    buf->emptied[i] = buf->emptied[child];
    i = child;
  }
  if (n > 0) buf->emptied[i] = last;
  return top;
}

// Room in the heap for every entry, one more entry included.
bool reserveEmptied(buffer* buf) {
  // Entries are reused, so entriesMade is also the number of entries on the list. Room 16 is
  // enough while 15 exist; with 16 it doubles to 32 before the next one is made.
  if (buf->emptiedRoom > buf->entriesMade) return true;
  const std::size_t room = buf->emptiedRoom == 0 ? 16 : buf->emptiedRoom * 2;
  auto** grown = static_cast<BufferEntry**>(rtAllocArray(room, sizeof(BufferEntry*)));
  if (grown == nullptr) return false;
  if (buf->emptiedCount > 0) {
    std::memcpy(grown, buf->emptied, buf->emptiedCount * sizeof(BufferEntry*));
  }
  rtFree(buf->emptied);
  buf->emptied = grown;
  buf->emptiedRoom = room;
  return true;
}

void releaseLookup(buffer* buf) {
  indexRelease(buf->held);
  rtFree(buf->emptied);
  buf->emptied = nullptr;
  buf->emptiedCount = 0;
  buf->emptiedRoom = 0;
  buf->entriesMade = 0;
}

}  // namespace

int bufferAdd(buffer* buf, DBOBJ* record) {
  if (buf == nullptr || !isA(buf, &buffer_class)) return kWrongClass;
  if (record == nullptr) return 0;
  if (!isStoredRecord(record)) return kWrongClass;
  // A record already held keeps its one entry; otherwise the emptied entry met first in the
  // list takes it, and only when there is none a new entry goes in front.
  if (heldEntry(buf, record) != nullptr) return 0;
  // Index room is secured before an entry is popped or made, so running out of memory here leaves
  // list, index and heap as they were.
  if (!indexReserve(buf->held, 1, entryHash)) return kOutOfMemory;
  BufferEntry* entry = nullptr;
  if (buf->emptiedCount > 0) {
    entry = popEmptied(buf);
  } else {
    if (!reserveEmptied(buf)) return kOutOfMemory;
    entry = static_cast<BufferEntry*>(rtAlloc(sizeof(BufferEntry)));
    if (entry == nullptr) return kOutOfMemory;
    entry->next = buf->entries;
    entry->order = ++buf->entriesMade;
    buf->entries = entry;
  }
  entry->record = record;
  indexInsert(buf->held, recordHash(record), entry);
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
      // The entry leaves the index and drops its record before the deletion, so a forgetObject
      // call for this record does not find the entry, which is freed below, and push it onto the
      // heap.
      indexRemove(buf->held, recordHash(record), entry, entryHash);
      entry->record = nullptr;
      // Records it owns that this buffer holds too are forgotten (their entries emptied).
      deleteRecord(record);
    }
    rtFree(entry);
  }
  releaseLookup(buf);
}

void bufferClear(buffer* buf) {
  if (buf == nullptr) return;
  while (buf->entries != nullptr) {
    BufferEntry* entry = buf->entries;
    buf->entries = entry->next;
    rtFree(entry);
  }
  releaseLookup(buf);
}

void deleteBuffer(buffer** buf) {
  if (buf == nullptr || *buf == nullptr) return;
  // Neither buffer nor its bases have a destroy method, so deleteObject alone would leave the
  // entries, the index and the heap allocated.
  bufferClear(*buf);
  // Only a listed buffer has links; an unlisted one must not disturb the list.
  if ((*buf)->next != nullptr) listRemove(&registeredHead, *buf);
  deleteObject(*buf);
  *buf = nullptr;
}

void forgetObject(DBOBJ* record) {
  if (record == nullptr) return;
  for (DLIST* b : ListRange(registeredHead)) {
    auto* buf = static_cast<buffer*>(b);
    BufferEntry* entry = heldEntry(buf, record);
    if (entry == nullptr) continue;
    // The index removal comes first because entryHash computes an entry's hash from the record it
    // still holds.
    indexRemove(buf->held, recordHash(record), entry, entryHash);
    entry->record = nullptr;
    pushEmptied(buf, entry);
  }
}
