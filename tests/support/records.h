// Records built in code for tests: typed creation into a container, copies, and the trip of a
// model through a drawing file and back. Creation aborts when out of memory (tests that make
// allocations fail use allocation_failures.h around the step under test, not around these).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "drawfile/memory_stream.h"
#include "model/tree.h"
#include "runtime/record_ptr.h"

// A new, empty MODEL (with its layer "default" and the three standard patterns).
RecordPtr<MODEL> newModel();
// The model's first layer ("default" in a new model).
LAYER* firstLayer(MODEL* model);

// A new record of `cls` added to `into`, with a name (when given) and an identifier.
template <class T>
T* addRecord(CONTAINER* into, ClassRecord* cls, const char* name = nullptr, uint32_t id = 0) {
  DBOBJ* record = name != nullptr ? newNamedRecord(name, cls)
                                  : static_cast<DBOBJ*>(static_cast<void*>(newObject(cls)));
  if (record == nullptr) std::abort();
  record->identifier = id;
  addChild(into, record);
  return static_cast<T*>(static_cast<void*>(record));
}
// The same into the model's first layer.
template <class T>
T* addRecord(MODEL* model, ClassRecord* cls, const char* name = nullptr, uint32_t id = 0) {
  return addRecord<T>(static_cast<CONTAINER*>(static_cast<void*>(firstLayer(model))), cls, name,
                      id);
}

// A copy through cloneObject, which must succeed (the test fails otherwise and gets null).
template <class T>
RecordPtr<T> cloneAs(T* source) {
  RTC* out = nullptr;
  EXPECT_EQ(cloneObject(&out, static_cast<RTC*>(static_cast<void*>(source))), 0);
  return RecordPtr<T>(static_cast<T*>(static_cast<void*>(out)));
}

// A model written as a version-112 drawing (plain or compressed) and loaded back.
struct RoundTrip {
  int32_t writeCode = 0;   // the writer's result
  int32_t loadCode = 0;    // the loader's result (kLoadResults)
  ByteVector file;         // the file's bytes
  RecordPtr<MODEL> model;  // what was loaded (also after a failure: what the loader kept)
};
RoundTrip roundTrip(MODEL* model, bool compressed);
// Bytes loaded into a new model; the result's file holds the bytes.
RoundTrip loadBytes(const ByteVector& file);
