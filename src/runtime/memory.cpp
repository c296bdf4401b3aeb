#include "runtime/memory.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {
long failAt = 0;
bool failSticky = false;
long counted = 0;

bool shouldFail() {
  ++counted;
  if (failAt == 0) return false;
  if (counted == failAt) return true;
  return failSticky && counted > failAt;
}
}  // namespace

void* rtAlloc(std::size_t size) {
  if (shouldFail()) return nullptr;
  return std::calloc(1, size == 0 ? 1 : size);
}

void* rtAllocArray(std::size_t count, std::size_t size) {
  if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size) return nullptr;
  return rtAlloc(count * size);
}

void rtFree(void* p) { std::free(p); }

char* rtStrdup(const char* text) {
  if (text == nullptr) text = "";
  std::size_t n = std::strlen(text);
  char* copy = static_cast<char*>(rtAlloc(n + 1));
  if (copy != nullptr) std::memcpy(copy, text, n + 1);
  return copy;
}

void rtFailAllocation(long nth, bool sticky) {
  failAt = nth;
  failSticky = sticky;
  counted = 0;
}

long rtAllocationCount() { return counted; }
