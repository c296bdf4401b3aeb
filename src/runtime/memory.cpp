/*
 * Wraps the C heap with a byte budget and a switch that makes chosen allocations fail. A request
 * first passes shouldFail, then withinLimit, and the block it gets is added to inUse by its usable
 * size; rtFree takes the same size off again. Blocks must therefore go back through rtFree, or the
 * budget stays charged for them. The counters are atomic and relaxed: they order no other data
 * between threads.
 */
#include "runtime/memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {
long failAt = 0;
bool failSticky = false;
// Atomic: the renderer prepares meshes (and allocates) on more than one thread.
std::atomic<long> counted{0};

// The budget: usable sizes as the heap reports them, so a block counts the same going out and
// coming back.
std::atomic<std::size_t> inUse{0};
std::atomic<std::size_t> limit{0};
std::atomic<bool> limitReached{false};

// A limit of 0 means none. Comparing with max - size avoids a sum that could wrap: with max 100
// and 70 in use, 30 more passes and 31 is refused. The refusal flag stays set until
// rtClearMemoryLimitReached.
bool withinLimit(std::size_t size) {
  const std::size_t max = limit.load(std::memory_order_relaxed);
  if (max == 0) return true;
  const std::size_t used = inUse.load(std::memory_order_relaxed);
  if (size <= max && used <= max - size) return true;
  limitReached.store(true, std::memory_order_relaxed);
  return false;
}

void countOut(void* p) {
  if (p != nullptr) inUse.fetch_add(malloc_usable_size(p), std::memory_order_relaxed);
}

void countBack(void* p) {
  if (p == nullptr) return;
  const std::size_t size = malloc_usable_size(p);
  std::size_t used = inUse.load(std::memory_order_relaxed);
  // Never below zero, should a block from elsewhere come back through rtFree.
  while (!inUse.compare_exchange_weak(used, used >= size ? used - size : 0,
                                      std::memory_order_relaxed)) {
  }
}

// Counts the call even when no failure is asked for. With failAt 3 the third call fails; if
// sticky, the fourth and later ones fail too.
bool shouldFail() {
  const long n = counted.fetch_add(1, std::memory_order_relaxed) + 1;
  if (failAt == 0) return false;
  if (n == failAt) return true;
  return failSticky && n > failAt;
}
}  // namespace

void* rtAlloc(std::size_t size) {
  if (shouldFail()) return nullptr;
  // A zero-byte request becomes one byte, so a null result means failure.
  if (size == 0) size = 1;
  if (!withinLimit(size)) return nullptr;
  void* p = std::calloc(1, size);
  countOut(p);
  return p;
}

void* rtAllocArray(std::size_t count, std::size_t size) {
  // The division catches a product that would wrap to a small block. Such a request returns before
  // it is counted and leaves the limit flag alone.
  if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size) return nullptr;
  return rtAlloc(count * size);
}

void* rtAllocUninit(std::size_t size) {
  if (shouldFail()) return nullptr;
  if (size == 0) size = 1;
  if (!withinLimit(size)) return nullptr;
  void* p = std::malloc(size);
  countOut(p);
  return p;
}

void* rtAllocArrayUninit(std::size_t count, std::size_t size) {
  if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size) return nullptr;
  return rtAllocUninit(count * size);
}

// Gives back the tail of a block. It counts as an allocation for shouldFail, and on null the old
// block is still the caller's, unchanged.
void* rtShrink(void* p, std::size_t size) {
  if (shouldFail()) return nullptr;
  if (size == 0) size = 1;
  // Read before realloc, after which p may no longer be valid. With 1000 in use, a block going
  // from 400 to 104 leaves 704.
  const std::size_t before = malloc_usable_size(p);
  if (size >= before) return p;
  void* q = std::realloc(p, size);
  if (q == nullptr) return nullptr;
  const std::size_t after = malloc_usable_size(q);
  std::size_t used = inUse.load(std::memory_order_relaxed);
  while (!inUse.compare_exchange_weak(used, used >= before ? used - before + after : after,
                                      std::memory_order_relaxed)) {
  }
  return q;
}

void rtFree(void* p) {
  // The size must be asked for while the block is still live, so this comes before free.
  countBack(p);
  std::free(p);
}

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

long rtAllocationCount() { return counted.load(std::memory_order_relaxed); }

// Charges the budget without allocating; the caller hands the same number to rtReleaseMemory
// later.
bool rtReserveMemory(std::size_t bytes) {
  if (!withinLimit(bytes)) return false;
  inUse.fetch_add(bytes, std::memory_order_relaxed);
  return true;
}

void rtReleaseMemory(std::size_t bytes) {
  std::size_t used = inUse.load(std::memory_order_relaxed);
  while (!inUse.compare_exchange_weak(used, used >= bytes ? used - bytes : 0,
                                      std::memory_order_relaxed)) {
  }
}

void rtSetMemoryLimit(std::size_t bytes) { limit.store(bytes, std::memory_order_relaxed); }
std::size_t rtMemoryLimit() { return limit.load(std::memory_order_relaxed); }
std::size_t rtMemoryInUse() { return inUse.load(std::memory_order_relaxed); }
bool rtMemoryLimitReached() { return limitReached.load(std::memory_order_relaxed); }
void rtClearMemoryLimitReached() { limitReached.store(false, std::memory_order_relaxed); }

std::size_t rtDefaultMemoryLimit(std::string* warning) {
  constexpr std::size_t kMegabyte = std::size_t{1} << 20;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  std::size_t half = 0;
  if (pages > 0 && pageSize > 0) {
    // Halving the page count first keeps the product smaller; an odd page is dropped.
    half = static_cast<std::size_t>(pages) / 2 * static_cast<std::size_t>(pageSize);
  }
  const char* text = std::getenv("SCENORA_MEMORY_LIMIT");
  if (text == nullptr) return half;
  char* end = nullptr;
  errno = 0;
  const unsigned long long mb = std::strtoull(text, &end, 10);
  // strtoull itself takes leading blanks and signs, and would turn "-1" into a huge number, hence
  // the test for a leading digit. "12x" fails because end stops at the x.
  const bool whole = end != text && *end == '\0' && text[0] >= '0' && text[0] <= '9';
  // Zero is turned down because withinLimit reads it as no limit, and the upper bound keeps the
  // multiplication from wrapping. "512" gives 536870912 bytes.
  if (whole && errno == 0 && mb > 0 && mb <= std::numeric_limits<std::size_t>::max() / kMegabyte) {
    return static_cast<std::size_t>(mb) * kMegabyte;
  }
  if (warning != nullptr) {
    *warning = std::string("SCENORA_MEMORY_LIMIT=\"") + text +
               "\" is not a whole number of MB above 0; the limit stays at " +
               std::to_string(half / kMegabyte) + " MB";
  }
  return half;
}

// Reserves addresses without access rights, halving the request after each refusal down to 256 KB:
// from 1 MB it tries 1 MB, 512 KB, then 256 KB.
SpareAddressSpace::SpareAddressSpace(std::size_t most) {
  for (std::size_t bytes = most; bytes >= (std::size_t{256} << 10); bytes /= 2) {
    void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) continue;
    base_ = p;
    bytes_ = bytes;
    return;
  }
}

void SpareAddressSpace::release() {
  if (base_ != nullptr) munmap(base_, bytes_);
  // Cleared so that a second release does not unmap the range again.
  base_ = nullptr;
  bytes_ = 0;
}
