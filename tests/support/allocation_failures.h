// Out of memory at every step: runs an attempt again and again, the first allocation failing
// in the first run, the second in the second, and so on, until a run in which no allocation
// failed. Every run with a failed allocation must give `expectedCode` and the last run 0; the
// attempt cleans up what it made in every case, so the leak checker sees any leak of a failure
// path.
//
//   forEachAllocationFailure([&] {
//     RTC* copy = nullptr;
//     int r = cloneObject(&copy, source);
//     EXPECT_EQ(r == 0, copy != nullptr);
//     deleteObject(copy);
//     return r;
//   }, kOutOfMemory);
//
// The counting starts when the attempt begins; an attempt that first makes inputs of its own
// (a fresh model to load into) calls armAllocationFailure() once they are made, and one that
// allocates after the step under test calls disarmAllocationFailure() after the step.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>

#include "runtime/result_table.h"

// What a run with a failed allocation may give: only `expectedCode`, or also 0 where the code
// under test may go on without the memory (a trimmed copy that keeps the larger array).
enum class FailedAllocation { kMustFail, kMayRecover };

// Returns the number of runs in which an allocation failed. Failures are reported through
// GoogleTest, naming the allocation that failed and the codes in words (`table`).
long forEachAllocationFailure(const std::function<int32_t()>& attempt, int32_t expectedCode,
                              const ResultTable& table = kModelResults,
                              FailedAllocation rule = FailedAllocation::kMustFail);
// The same where a failed allocation may give any of several codes (a lookup that reports its
// own out-of-memory code and passes on a reader's).
long forEachAllocationFailure(const std::function<int32_t()>& attempt,
                              std::initializer_list<int32_t> expectedCodes,
                              const ResultTable& table = kModelResults,
                              FailedAllocation rule = FailedAllocation::kMustFail);

// Inside an attempt: (re)starts the counting, so that only the step after it can fail.
void armAllocationFailure();
// Inside an attempt: stops the counting; later allocations succeed.
void disarmAllocationFailure();
