/*
 * Turns result codes into readable test messages and compares two codes for the gtest predicate
 * macros.
 */
#include "support/results.h"

std::string resultForTest(const ResultTable& table, int32_t code) {
  return std::to_string(code) + " " + resultName(table, code) + " (" + resultText(table, code) +
         ")";
}

testing::AssertionResult SameResult::operator()(const char* actualExpression,
                                                const char* /*expectedExpression*/, int32_t actual,
                                                int32_t expected) const {
  // Only the numbers are compared; the table is consulted just to word a failure.
  if (actual == expected) return testing::AssertionSuccess();
  return testing::AssertionFailure() << actualExpression << " gave " << resultForTest(table, actual)
                                     << ", expected " << resultForTest(table, expected);
}
