// Class records of the object runtime: every record of a drawing, every scene iterator and
// every record stream is an instance of a class described by a static ClassRecord. An
// instance begins with a pointer to its class record; each class level's fields follow in
// order from the root down.
//
// Layout rule: the structure of a class derives from the structure of its base class and from
// nothing else (single, public, non-virtual inheritance, no virtual functions), so that the
// base part sits at offset 0 of the derived one. A pointer to an instance is then a pointer to
// every level of it, the class pointer is its first word, and the runtime may treat any
// instance as RTC, DBOBJ or object through a plain cast. The structures are not
// standard-layout (fields are declared at more than one level), and nothing here needs them to
// be; sizeof the structure is the class record's instance size. tests/runtime checks the rule
// for every registered class.
//
// Class records are stored unregistered (negative depth, empty ancestor table); registration
// makes the depth positive, fills the ancestor table and links the class into the registry.
// The registry is filled once at start-up and is then only read (one thread).
//
// Memory: instances come zero-filled from rtAlloc (runtime/memory.h) and go back through
// deleteObject; destroy methods free only what is non-null, so a partly constructed instance
// may always be destroyed. Results are ModelResult codes (runtime/result_table.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/result_table.h"  // ModelResult: the codes returned here

struct ClassRecord;
struct RTC;
struct DBOBJ;
struct PATT;
struct object;
struct MODEL;
struct MATRPATT;
struct ITERBASE;
struct IOstream;

// Root of every instance: the class pointer. RTC adds no field of its own.
struct RTC {
  ClassRecord* cls;
};

// Slots 5 to 8, common to every family.
using ConstructFn = int (*)(RTC* instance);
using DestroyFn = void (*)(RTC* instance);
using WriteFn = int (*)(IOstream* stream, RTC* instance);
using ReadFn = int (*)(IOstream* stream, RTC* instance);

// Stored-record family, slots 10 to 16.
using SetStringFn = int (*)(DBOBJ* record, int index, const char* text);
using ReplaceReferenceFn = int (*)(DBOBJ* record, PATT* oldPattern, PATT* newPattern);
using CopyToFn = int (*)(DBOBJ* source, DBOBJ* destination);
using UpdateExtentsFn = void (*)(object* entity);
using TraverseFn = int (*)(object* entity, ITERBASE* iterator);
using IsModifiedFn = int (*)(MODEL* model);
using SetModifiedFn = void (*)(MODEL* model, int flag);
using LoadImageFn = int (*)(MATRPATT* material);
using ReleaseImageFn = void (*)(MATRPATT* material);

// Iterator family, slots 10 to 13.
using VisitFn = int (*)(ITERBASE* iterator, RTC* record, int entering, int resultSoFar);
using PointFn = int (*)(ITERBASE* iterator, double x, double y, double z, int32_t dx, int32_t dy);
using TriangleFn = int (*)(ITERBASE* iterator, double x0, double y0, double z0, double x1,
                           double y1, double z1, double x2, double y2, double z2);

// Stream family, slots 10 to 15.
using ReadBytesFn = void (*)(IOstream* stream, void* buffer, uint32_t count);
using WriteBytesFn = void (*)(IOstream* stream, const void* buffer, uint32_t count);
using SeekFn = void (*)(IOstream* stream, int32_t offset, int origin);
using TellFn = uint32_t (*)(IOstream* stream);
using AllocateFn = void* (*)(IOstream* stream, uint32_t size);
using ReleaseFn = void (*)(IOstream* stream, void* pointer);

// One family slot (10 and on). The member in use is the one the class family defines for the
// slot's position; each constructor selects it, so the tables are constant-initialised.
union FamilySlot {
  void (*none)();
  SetStringFn setString;
  ReplaceReferenceFn replaceReference;
  CopyToFn copyTo;
  UpdateExtentsFn updateExtents;
  TraverseFn traverse;
  IsModifiedFn isModified;
  SetModifiedFn setModified;
  LoadImageFn loadImage;
  ReleaseImageFn releaseImage;
  VisitFn visit;
  PointFn point;
  TriangleFn triangle;
  ReadBytesFn readBytes;
  WriteBytesFn writeBytes;
  SeekFn seek;
  TellFn tell;
  AllocateFn allocate;
  ReleaseFn release;

  constexpr FamilySlot() : none(nullptr) {}
  constexpr FamilySlot(decltype(nullptr)) : none(nullptr) {}
  constexpr FamilySlot(SetStringFn f) : setString(f) {}
  constexpr FamilySlot(ReplaceReferenceFn f) : replaceReference(f) {}
  constexpr FamilySlot(CopyToFn f) : copyTo(f) {}
  constexpr FamilySlot(UpdateExtentsFn f) : updateExtents(f) {}
  constexpr FamilySlot(TraverseFn f) : traverse(f) {}
  constexpr FamilySlot(IsModifiedFn f) : isModified(f) {}
  constexpr FamilySlot(SetModifiedFn f) : setModified(f) {}
  constexpr FamilySlot(LoadImageFn f) : loadImage(f) {}
  constexpr FamilySlot(ReleaseImageFn f) : releaseImage(f) {}
  constexpr FamilySlot(VisitFn f) : visit(f) {}
  constexpr FamilySlot(PointFn f) : point(f) {}
  constexpr FamilySlot(TriangleFn f) : triangle(f) {}
  constexpr FamilySlot(ReadBytesFn f) : readBytes(f) {}
  constexpr FamilySlot(WriteBytesFn f) : writeBytes(f) {}
  constexpr FamilySlot(SeekFn f) : seek(f) {}
  constexpr FamilySlot(TellFn f) : tell(f) {}
  constexpr FamilySlot(AllocateFn f) : allocate(f) {}
  constexpr FamilySlot(ReleaseFn f) : release(f) {}
};

// Number of family slots (10 to 16).
constexpr int kFamilySlots = 7;

// Slot numbers of the families, as other parts of the program name them.
enum Slot : int {
  kSlotSetString = 10,
  kSlotReplaceReference = 11,
  kSlotCopyTo = 12,
  kSlotUpdateExtents = 13,
  kSlotTraverse = 14,
  kSlotIsModified = 15,    // MODEL
  kSlotSetModified = 16,   // MODEL
  kSlotLoadImage = 15,     // MATRPATT, MATRPMMF
  kSlotReleaseImage = 16,  // MATRPATT, MATRPMMF
  kSlotVisit = 10,
  kSlotMoveTo = 11,
  kSlotLineTo = 12,
  kSlotTriangle = 13,
  kSlotReadBytes = 10,
  kSlotWriteBytes = 11,
  kSlotSeek = 12,
  kSlotTell = 13,
  kSlotAllocate = 14,
  kSlotRelease = 15,
};

struct ClassRecord {
  int32_t depth;                    // slot 0: negative until registered (0 for RTC)
  uint32_t instanceSize;            // slot 1
  const char* name;                 // slot 2: the name files carry
  ClassRecord* base;                // slot 3
  ClassRecord** ancestors;          // slot 4: depth + 1 entries once registered
  ConstructFn construct;            // slot 5
  DestroyFn destroy;                // slot 6
  WriteFn write;                    // slot 7
  ReadFn read;                      // slot 8
  ClassRecord* nextClass;           // slot 9: registry link
  FamilySlot family[kFamilySlots];  // slots 10 to 16

  const FamilySlot& slot(int number) const { return family[number - 10]; }
};

extern ClassRecord RTC_class;

// Declares the ancestor table of a class of the given depth (depth + 1 entries, stored empty).
#define SCENORA_ANCESTORS(Name, Depth) static ClassRecord* Name##_ancestors[(Depth) + 1] = {}

// Registers `cls`, its bases first: makes its depth positive, fills its ancestor table and
// links it into the registry. Null or an already registered class: nothing happens. Start-up
// only (the registry is not locked).
void registerClass(ClassRecord* cls);
// True for RTC and for every class registerClass has seen. `cls` must not be null.
inline bool isRegistered(const ClassRecord* cls) { return cls == &RTC_class || cls->depth > 0; }
// The registered class with exactly this name (the name files carry), or null; null for a
// null name. Unregistered classes are not found.
ClassRecord* findClass(const char* name);
// The same test as isA on classes: is `cls` the class `ancestor` or derived from it (both
// registered; otherwise only equality counts)? False when either is null. Inline: readers and
// the tree ask it for every record.
inline bool classIsA(const ClassRecord* cls, const ClassRecord* ancestor) {
  if (cls == nullptr || ancestor == nullptr) return false;
  if (!isRegistered(cls) || !isRegistered(ancestor)) return cls == ancestor;
  return cls->depth >= ancestor->depth && cls->ancestors[ancestor->depth] == ancestor;
}
// Is the instance's class `cls` or derived from it? False for a null instance or class. For
// classes not registered yet only the class itself matches.
inline bool isA(const void* instance, const ClassRecord* cls) {
  if (instance == nullptr) return false;
  return classIsA(static_cast<const RTC*>(instance)->cls, cls);
}
// Builds an instance of `cls` in `memory` (instanceSize bytes, aligned for the structure):
// registers the class if needed, zero-fills the memory, stores the class pointer and runs the
// construct methods from the root down. Returns 0, or the first nonzero result of a construct
// method (8 when out of memory), at which point the levels below it have not run. Either way
// the caller owns the instance's contents and releases them with destroyChain.
[[nodiscard]] int constructObject(void* memory, ClassRecord* cls);
// A new instance from rtAlloc, constructed; the caller owns it (deleteObject). Null when the
// memory cannot be had or construction fails; what was built is then destroyed and freed.
RTC* newObject(ClassRecord* cls);
// Runs the destroy methods from the instance's class up to the root: releases everything the
// instance owns, not the instance's own memory. `instance` must not be null; afterwards its
// fields may hold freed pointers, and the memory may only be constructed again or freed.
void destroyChain(RTC* instance);
// destroyChain, then rtFree of the instance; null does nothing. For instances from newObject.
void deleteObject(RTC* instance);
// Calls the nearest write (read) method, searching from the instance's class up to the root:
// its result, or 0 when no level has one. Stream failures unwind through them (StreamFailure,
// drawfile/record_stream.h); a method's nonzero result is returned, not thrown.
[[nodiscard]] int writeObjectBody(IOstream* stream, RTC* instance);
[[nodiscard]] int readObjectBody(IOstream* stream, RTC* instance);
// For a copyTo method of class `cls`: calls the nearest copyTo of a level above `cls` (down to
// DBOBJ's) in the source's ancestor table; its result, or 0 when no level above has one.
[[nodiscard]] int callParentCopy(DBOBJ* source, DBOBJ* destination, const ClassRecord* cls);
// Copies the bytes after the class pointer, as many as the smaller of the two instances holds:
// a shallow copy, after which both share every owned pointer. The caller (a copyTo method)
// must replace each owned pointer of the destination with its own copy before anything can
// destroy either instance.
void copyFields(RTC* destination, const RTC* source);
// Swaps the bytes from offset `from` to the end of two instances of one class (nothing for
// instances of different classes): each takes over what the other owned there.
void swapFields(RTC* a, RTC* b, std::size_t from);
// A deep copy of `source` through its class's copyTo: *out is set to null first, then to the
// copy, which the caller owns. A null source gives 0 and no copy; a null `out` gives 13
// (kInvalid); 8 when memory runs out, or copyTo's own nonzero result. After a failure nothing
// of the copy is left and *out stays null.
[[nodiscard]] int cloneObject(RTC** out, RTC* source);

// Typed creation helper: newObjectAs<MESH3>(&MESH3_class).
template <class T>
T* newObjectAs(ClassRecord* cls) {
  return static_cast<T*>(static_cast<void*>(newObject(cls)));
}
// Deletes any record given by a typed pointer; null does nothing.
inline void deleteRecord(void* instance) { deleteObject(static_cast<RTC*>(instance)); }
