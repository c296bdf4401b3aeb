// Records for tests: the builders of fixtures/record_builders.h (new model, typed records,
// patterns, point lists), copies, and the trip of a model through a drawing file and back.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "drawfile/memory_stream.h"
#include "fixtures/record_builders.h"
#include "model/tree.h"
#include "runtime/record_ptr.h"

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
