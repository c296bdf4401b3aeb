// The one allocation pair of the drawing model. Every record, array and string that a record
// owns comes from rtAlloc (zero-filled) and goes back through rtFree, so tests can make the
// Nth allocation fail and check that the documented code (8) comes back and nothing leaks.
#pragma once
#include <cstddef>
#include <string>

// Zero-filled heap memory of `size` bytes; null when out of memory (or when the failure hook
// says so). A size of 0 allocates one byte so that the result is a unique, freeable pointer.
void* rtAlloc(std::size_t size);
// Zero-filled array of count elements of size bytes; null on overflow or out of memory.
void* rtAllocArray(std::size_t count, std::size_t size);
// Like rtAlloc and rtAllocArray without the zero fill, for arrays the caller fills completely
// before anything reads them (the reader's vertex, face and edge arrays): the same budget,
// failure hook and counting, and rtFree releases them.
void* rtAllocUninit(std::size_t size);
void* rtAllocArrayUninit(std::size_t count, std::size_t size);
// Shrinks a block from this allocator to `size` bytes, in place wherever the heap can (a large
// block gives its tail pages back without a copy); the first `size` bytes are kept. Counts as
// an allocation for the failure hook: null, with the block unchanged, when it fails.
void* rtShrink(void* p, std::size_t size);
void rtFree(void* p);
// Owned copy of a NUL-terminated text (null text copies the empty string); null when out of memory.
char* rtStrdup(const char* text);

// The model-size budget. rtAlloc counts the bytes it hands out until rtFree returns them; an
// allocation that would take the count past the limit fails like an exhausted heap (null, so
// every caller gives its out-of-memory code 8), and the refusal is remembered so that the
// reader's caller can say why. Every record, array and string the loader and the importers
// make comes from here, so a file that unpacks into more than the limit is refused before the
// machine swaps. The limit is process-wide; 0 means none (the start value).
void rtSetMemoryLimit(std::size_t bytes);
std::size_t rtMemoryLimit();
// Counts `bytes` held outside this allocator (the renderer's share of the driver's memory)
// against the limit, as if allocated: false, with the refusal remembered, when they do not fit.
// rtReleaseMemory gives back what a reservation took.
bool rtReserveMemory(std::size_t bytes);
void rtReleaseMemory(std::size_t bytes);
// Bytes of rtAlloc'd (and reserved) memory alive now.
std::size_t rtMemoryInUse();
// Whether an allocation was refused for the limit since the flag was last cleared.
bool rtMemoryLimitReached();
void rtClearMemoryLimitReached();
// The limit a run of the program uses: SCENORA_MEMORY_LIMIT in MB when it holds a whole number
// above 0, otherwise half of the machine's physical memory. A value that is set but unusable
// is ignored, and `warning` (when not null) gets a sentence saying so.
std::size_t rtDefaultMemoryLimit(std::string* warning);

// Address space set aside while a file is read and given back when the reading ends, so that a
// reader that ran out of memory (under an address-space limit, or with the heap exhausted)
// still leaves room to report it: the dump of what was read, the message. It is mapped without
// access, so it takes address space but no memory, and the model budget does not count it.
class SpareAddressSpace {
 public:
  // `most` bytes, or the most of them that can be had, halving down to 256 KiB (else none).
  explicit SpareAddressSpace(std::size_t most);
  ~SpareAddressSpace() { release(); }
  SpareAddressSpace(const SpareAddressSpace&) = delete;
  SpareAddressSpace& operator=(const SpareAddressSpace&) = delete;
  void release();  // gives it back; again does nothing

 private:
  void* base_ = nullptr;
  std::size_t bytes_ = 0;
};

// Test hook: the allocation numbered `nth` from now (1 = the next one) fails, and so does every
// later one while `sticky` is set. 0 turns the hook off.
void rtFailAllocation(long nth, bool sticky = false);
// Allocations made since the hook was last set (successful or not).
long rtAllocationCount();
