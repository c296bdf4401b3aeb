// Result codes in test messages: EXPECT_RESULT(kLoadResults, code, kLoadBadData) fails with
// both codes as name, number and text ("222 kStreamRecordOverrun (record runs past its end)").
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/result_table.h"

// "222 kStreamRecordOverrun (record runs past its end)"
std::string resultForTest(const ResultTable& table, int32_t code);

struct SameResult {
  const ResultTable& table;
  testing::AssertionResult operator()(const char* actualExpression, const char* expectedExpression,
                                      int32_t actual, int32_t expected) const;
};

#define EXPECT_RESULT(table, actual, expected) \
  EXPECT_PRED_FORMAT2(SameResult{table}, actual, expected)
#define ASSERT_RESULT(table, actual, expected) \
  ASSERT_PRED_FORMAT2(SameResult{table}, actual, expected)
