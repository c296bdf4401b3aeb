/*
 * Links class records into one list headed by RTC_class and drives instances through their
 * ancestor tables. A table holds the root at index 0 and the class itself at its depth, so a class
 * must be registered before construction, destruction, reading, writing or parent copying can
 * index it; constructObject sees to that. Construct methods run from the root down and destroy
 * methods back up, while read, write and parent copy stop at the first method found.
 */
#include "runtime/class_record.h"

#include <cstring>

#include "runtime/memory.h"

namespace {
int rtcConstruct(RTC*) { return 0; }
void rtcDestroy(RTC*) {}
ClassRecord* rtcAncestors[1] = {&RTC_class};
}  // namespace

ClassRecord RTC_class = {
    0,       sizeof(RTC), "RTC",   nullptr, rtcAncestors, rtcConstruct, rtcDestroy,
    nullptr, nullptr,     nullptr, {}};

void registerClass(ClassRecord* cls) {
  if (cls == nullptr || cls->depth >= 0) return;
  ClassRecord* base = cls->base;
  // The base goes first because its finished table is copied below. With a stored depth of -3,
  // entries 0 to 2 come from the base, the depth becomes 3 and entry 3 is the class itself.
  if (!isRegistered(base)) registerClass(base);
  for (int k = 0; k <= base->depth; ++k) cls->ancestors[k] = base->ancestors[k];
  cls->depth = -cls->depth;
  cls->ancestors[cls->depth] = cls;
  // Inserting behind RTC_class keeps the root as the fixed head where findClass starts.
  cls->nextClass = RTC_class.nextClass;
  RTC_class.nextClass = cls;
}

ClassRecord* findClass(const char* name) {
  if (name == nullptr) return nullptr;
  for (ClassRecord* c = &RTC_class; c != nullptr; c = c->nextClass) {
    if (std::strcmp(c->name, name) == 0) return c;
  }
  return nullptr;
}

int constructObject(void* memory, ClassRecord* cls) {
  registerClass(cls);
  std::memset(memory, 0, cls->instanceSize);
  RTC* instance = static_cast<RTC*>(memory);
  instance->cls = cls;
  for (int k = 0; k <= cls->depth; ++k) {
    ConstructFn construct = cls->ancestors[k]->construct;
    if (construct != nullptr) {
      int r = construct(instance);
      if (r != 0) return r;
    }
  }
  return 0;
}

RTC* newObject(ClassRecord* cls) {
  void* memory = rtAlloc(cls->instanceSize);
  if (memory == nullptr) return nullptr;
  RTC* instance = static_cast<RTC*>(memory);
  if (constructObject(memory, cls) != 0) {
    // Destroy methods of levels whose construct never ran are called too; they find the null
    // pointers left by the zero fill.
    deleteObject(instance);
    return nullptr;
  }
  return instance;
}

void destroyChain(RTC* instance) {
  ClassRecord* cls = instance->cls;
  // Derived levels go first, while the base fields they may rely on are still intact.
  for (int k = cls->depth; k >= 0; --k) {
    DestroyFn destroy = cls->ancestors[k]->destroy;
    if (destroy != nullptr) destroy(instance);
  }
}

void deleteObject(RTC* instance) {
  if (instance == nullptr) return;
  destroyChain(instance);
  rtFree(instance);
}

int writeObjectBody(IOstream* stream, RTC* instance) {
  ClassRecord* cls = instance->cls;
  for (int k = cls->depth; k >= 0; --k) {
    WriteFn write = cls->ancestors[k]->write;
    if (write != nullptr) return write(stream, instance);
  }
  return 0;
}

int readObjectBody(IOstream* stream, RTC* instance) {
  ClassRecord* cls = instance->cls;
  for (int k = cls->depth; k >= 0; --k) {
    ReadFn read = cls->ancestors[k]->read;
    if (read != nullptr) return read(stream, instance);
  }
  return 0;
}

int callParentCopy(DBOBJ* source, DBOBJ* destination, const ClassRecord* cls) {
  ClassRecord** ancestors = reinterpret_cast<RTC*>(source)->cls->ancestors;
  // Starting from the depth of `cls`, not of the source's class, lets each copyTo in a chain reach
  // the level above it instead of calling itself again.
  for (int k = cls->depth - 1; k >= 2; --k) {
    CopyToFn copy = ancestors[k]->slot(kSlotCopyTo).copyTo;
    if (copy != nullptr) return copy(source, destination);
  }
  return 0;
}

void copyFields(RTC* destination, const RTC* source) {
  uint32_t a = destination->cls->instanceSize;
  uint32_t b = source->cls->instanceSize;
  uint32_t n = (a < b ? a : b) - sizeof(RTC);
  std::memcpy(reinterpret_cast<char*>(destination) + sizeof(RTC),
              reinterpret_cast<const char*>(source) + sizeof(RTC), n);
}

void swapFields(RTC* a, RTC* b, std::size_t from) {
  if (a->cls != b->cls || from >= a->cls->instanceSize) return;
  char* p = reinterpret_cast<char*>(a) + from;
  char* q = reinterpret_cast<char*>(b) + from;
  std::size_t left = a->cls->instanceSize - from;
  // Swapping in pieces avoids an allocation that could fail: 600 bytes go as 256, 256 and 88.
  char scrap[256];
  while (left > 0) {
    const std::size_t n = left < sizeof scrap ? left : sizeof scrap;
    std::memcpy(scrap, p, n);
    std::memcpy(p, q, n);
    std::memcpy(q, scrap, n);
    p += n;
    q += n;
    left -= n;
  }
}

int cloneObject(RTC** out, RTC* source) {
  if (out == nullptr) return kInvalid;
  *out = nullptr;
  if (source == nullptr) return 0;
  RTC* copy = newObject(source->cls);
  if (copy == nullptr) return kOutOfMemory;
  CopyToFn copyTo = source->cls->slot(kSlotCopyTo).copyTo;
  // Only the class's own slot is consulted, with no search of its ancestors; when it is null, the
  // result is a freshly constructed record.
  int r = copyTo != nullptr
              ? copyTo(reinterpret_cast<DBOBJ*>(source), reinterpret_cast<DBOBJ*>(copy))
              : 0;
  if (r != 0) {
    deleteObject(copy);
    return r;
  }
  *out = copy;
  return 0;
}
