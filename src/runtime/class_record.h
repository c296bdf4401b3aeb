// Class records of the object runtime: every record of a drawing, every scene iterator and
// every record stream is an instance of a class described by a static ClassRecord. An
// instance begins with a pointer to its class record; each class level's fields follow in
// order from the root down (plain single inheritance of standard-layout structures).
//
// Class records are stored unregistered (negative depth, empty ancestor table); registration
// makes the depth positive, fills the ancestor table and links the class into the registry.
// The registry is filled once at start-up and is then only read (one thread).
#pragma once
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

void registerClass(ClassRecord* cls);
bool isRegistered(const ClassRecord* cls);
ClassRecord* findClass(const char* name);
bool isA(const void* instance, const ClassRecord* cls);
// Class-level test: is `cls` the class `ancestor` or derived from it (both registered)?
bool classIsA(const ClassRecord* cls, const ClassRecord* ancestor);
int constructObject(void* memory, ClassRecord* cls);
RTC* newObject(ClassRecord* cls);
void destroyChain(RTC* instance);
void deleteObject(RTC* instance);
int writeObjectBody(IOstream* stream, RTC* instance);
int readObjectBody(IOstream* stream, RTC* instance);
int callParentCopy(DBOBJ* source, DBOBJ* destination, const ClassRecord* cls);
void copyFields(RTC* destination, const RTC* source);
int cloneObject(RTC** out, RTC* source);

// Typed creation helper: newObjectAs<MESH3>(&MESH3_class).
template <class T>
T* newObjectAs(ClassRecord* cls) {
  return static_cast<T*>(static_cast<void*>(newObject(cls)));
}
// Deletes any record given by a typed pointer; null does nothing.
inline void deleteRecord(void* instance) { deleteObject(static_cast<RTC*>(instance)); }
