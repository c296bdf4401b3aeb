// An open-addressing hash index of pointers to items that carry their own key: a buffer finds
// the entry that holds a record, an import finds the material reference of a name, each in
// constant time instead of walking its list.
//
// The index is a plain structure that starts all zero (an empty index), so it can sit inside a
// zero-filled record. It owns only its slot array (from rtAlloc, so the memory budget and the
// allocation-failure hook see it), never the items. The caller supplies the hash of a key and
// of an item and the test of an item against a key; items with equal keys must hash alike.
//
// Failure: only indexReserve allocates; it returns false when out of memory and leaves the
// index as it was. indexInsert must follow a successful indexReserve. Single-threaded.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/memory.h"

struct PointerIndex {
  void** slots;       // capacity entries, null where free; capacity is 0 or a power of two
  std::size_t mask;   // capacity - 1
  std::size_t count;  // items held
};

// A well-mixed 64-bit hash of a pointer value.
inline uint64_t hashPointer(const void* p) {
  uint64_t x = uint64_t(reinterpret_cast<uintptr_t>(p));
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

// FNV-1a of a NUL-terminated text, finished with the pointer mix for its low bits.
inline uint64_t hashText(const char* text) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
    h = (h ^ *c) * 0x100000001b3ULL;
  }
  return hashPointer(reinterpret_cast<const void*>(uintptr_t(h)));
}

// The item whose key matches, or null. `matches(item)` tests one held item.
template <class Matches>
void* indexFind(const PointerIndex& index, uint64_t hash, Matches matches) {
  if (index.slots == nullptr) return nullptr;
  for (std::size_t i = std::size_t(hash) & index.mask;; i = (i + 1) & index.mask) {
    void* item = index.slots[i];
    if (item == nullptr) return nullptr;
    if (matches(item)) return item;
  }
}

// Room for `more` further items (the table is kept at most half full). `hashOf(item)` rehashes
// the items held when the table grows.
template <class HashOf>
bool indexReserve(PointerIndex& index, std::size_t more, HashOf hashOf) {
  const std::size_t capacity = index.slots == nullptr ? 0 : index.mask + 1;
  const std::size_t wanted = index.count + more;
  if (wanted < index.count) return false;
  if (wanted <= capacity / 2) return true;
  std::size_t grown = capacity == 0 ? 16 : capacity;
  while (grown / 2 < wanted) {
    if (grown > (std::size_t(1) << 60) / sizeof(void*)) return false;
    grown *= 2;
  }
  auto** slots = static_cast<void**>(rtAllocArray(grown, sizeof(void*)));
  if (slots == nullptr) return false;
  for (std::size_t i = 0; i < capacity; ++i) {
    if (void* item = index.slots[i]) {
      std::size_t j = std::size_t(hashOf(item)) & (grown - 1);
      while (slots[j] != nullptr) j = (j + 1) & (grown - 1);
      slots[j] = item;
    }
  }
  rtFree(index.slots);
  index.slots = slots;
  index.mask = grown - 1;
  return true;
}

// Adds an item that is not held yet; room must have been reserved.
inline void indexInsert(PointerIndex& index, uint64_t hash, void* item) {
  std::size_t i = std::size_t(hash) & index.mask;
  while (index.slots[i] != nullptr) i = (i + 1) & index.mask;
  index.slots[i] = item;
  ++index.count;
}

// Takes out a held item (compared by address), closing the gap behind it so that every later
// search still finds its item. Nothing happens when the item is not held.
template <class HashOf>
void indexRemove(PointerIndex& index, uint64_t hash, const void* item, HashOf hashOf) {
  if (index.slots == nullptr) return;
  std::size_t i = std::size_t(hash) & index.mask;
  while (index.slots[i] != item) {
    if (index.slots[i] == nullptr) return;
    i = (i + 1) & index.mask;
  }
  index.slots[i] = nullptr;
  --index.count;
  // Move back every following item of the run whose home lies at or before the gap.
  for (std::size_t j = (i + 1) & index.mask; index.slots[j] != nullptr; j = (j + 1) & index.mask) {
    const std::size_t home = std::size_t(hashOf(index.slots[j])) & index.mask;
    const bool homeBeforeGap = ((j - home) & index.mask) >= ((j - i) & index.mask);
    if (homeBeforeGap) {
      index.slots[i] = index.slots[j];
      index.slots[j] = nullptr;
      i = j;
    }
  }
}

// Frees the slot array; the index is empty again.
inline void indexRelease(PointerIndex& index) {
  rtFree(index.slots);
  index = PointerIndex{};
}
