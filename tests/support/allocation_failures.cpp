#include "support/allocation_failures.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "runtime/memory.h"
#include "support/results.h"

namespace {
// No attempt of a test makes this many allocations: a stop for a run that never ends.
constexpr long kMaxAllocations = 1000000;

long armedAt = 0;         // the allocation that fails in the current run; 0: none fails
long countAtStop = -1;    // allocations counted when the attempt disarmed; -1 while armed
bool armsItself = false;  // the attempt calls armAllocationFailure
}  // namespace

void armAllocationFailure() {
  armsItself = true;
  rtFailAllocation(armedAt);
  countAtStop = -1;
}

void disarmAllocationFailure() {
  countAtStop = armedAt != 0 ? rtAllocationCount() : 0;
  rtFailAllocation(0);
}

long forEachAllocationFailure(const std::function<int32_t()>& attempt, int32_t expectedCode,
                              const ResultTable& table, FailedAllocation rule) {
  return forEachAllocationFailure(attempt, {expectedCode}, table, rule);
}

long forEachAllocationFailure(const std::function<int32_t()>& attempt,
                              std::initializer_list<int32_t> expectedCodes,
                              const ResultTable& table, FailedAllocation rule) {
  // A first run with nothing failing: it must succeed, and it shows whether the attempt arms
  // the failure itself (after making its inputs).
  armedAt = 0;
  armsItself = false;
  countAtStop = -1;
  rtFailAllocation(0);
  EXPECT_RESULT(table, attempt(), 0) << " with no allocation failing";
  if (testing::Test::HasFatalFailure()) return 0;
  const bool attemptArms = armsItself;
  long failedRuns = 0;
  for (long n = 1; n < kMaxAllocations; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    armedAt = n;
    countAtStop = -1;
    if (!attemptArms) rtFailAllocation(n);
    const int32_t code = attempt();
    if (countAtStop < 0) disarmAllocationFailure();
    const bool failed = countAtStop >= n;
    armedAt = 0;
    if (!failed) {
      EXPECT_RESULT(table, code, 0) << " with no allocation failing";
      return failedRuns;
    }
    ++failedRuns;
    if (rule == FailedAllocation::kMayRecover && code == 0) continue;
    if (std::find(expectedCodes.begin(), expectedCodes.end(), code) != expectedCodes.end())
      continue;
    // Not one of them: the message names the first.
    EXPECT_RESULT(table, code, *expectedCodes.begin());
    if (testing::Test::HasFatalFailure()) return failedRuns;
  }
  ADD_FAILURE() << "the attempt never completed without a failed allocation";
  return failedRuns;
}
