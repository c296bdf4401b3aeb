/*
 * Allocates, frees and copies key arrays as untyped memory, sized by the caller's element size,
 * and changes array pointer and count together.
 */
#include "math/keys.h"

#include <cstring>

#include "runtime/memory.h"

bool AllocateKeys(void** keys, int32_t* countField, int32_t count, std::size_t elementSize) {
  if (count < 0) return false;
  // Zero keys give a null array and still succeed; only a null for a positive count means failure.
  void* array = count > 0 ? rtAllocArray(static_cast<std::size_t>(count), elementSize) : nullptr;
  if (count > 0 && array == nullptr) return false;
  *keys = array;
  *countField = count;
  return true;
}

void FreeKeyArray(void** keys, int32_t* countField) {
  rtFree(*keys);
  *keys = nullptr;
  *countField = 0;
}

bool DuplicateKeys(void** out, int32_t* outCount, const void* keys, int32_t count,
                   std::size_t elementSize) {
  *out = nullptr;
  *outCount = 0;
  if (count <= 0 || keys == nullptr) return true;
  // A failed allocation writes neither output, so the empty list set above stands.
  if (!AllocateKeys(out, outCount, count, elementSize)) return false;
  std::memcpy(*out, keys, static_cast<std::size_t>(count) * elementSize);
  return true;
}
