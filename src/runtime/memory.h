// The one allocation pair of the drawing model. Every record, array and string that a record
// owns comes from rtAlloc (zero-filled) and goes back through rtFree, so tests can make the
// Nth allocation fail and check that the documented code (8) comes back and nothing leaks.
#pragma once
#include <cstddef>

// Zero-filled heap memory of `size` bytes; null when out of memory (or when the failure hook
// says so). A size of 0 allocates one byte so that the result is a unique, freeable pointer.
void* rtAlloc(std::size_t size);
// Zero-filled array of count elements of size bytes; null on overflow or out of memory.
void* rtAllocArray(std::size_t count, std::size_t size);
void rtFree(void* p);
// Owned copy of a NUL-terminated text (null text copies the empty string); null when out of memory.
char* rtStrdup(const char* text);

// Test hook: the allocation numbered `nth` from now (1 = the next one) fails, and so does every
// later one while `sticky` is set. 0 turns the hook off.
void rtFailAllocation(long nth, bool sticky = false);
// Allocations made since the hook was last set (successful or not).
long rtAllocationCount();
