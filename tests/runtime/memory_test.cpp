/*
 * Checks the limit on memory in use, the flag that remembers a refusal, and the default limit read
 * from the environment. Limit, flag and variable outlive a test, so the fixture resets them.
 */
#include "runtime/memory.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace {

constexpr std::size_t kMB = std::size_t{1} << 20;

class MemoryLimitTest : public ::testing::Test {
 protected:
  void TearDown() override {
    rtSetMemoryLimit(0);
    rtClearMemoryLimitReached();
    unsetenv("SCENORA_MEMORY_LIMIT");
  }
};

TEST_F(MemoryLimitTest, AllocationsPastTheLimitFailAndSayWhy) {
  const std::size_t before = rtMemoryInUse();
  rtSetMemoryLimit(before + 4 * kMB);
  void* a = rtAlloc(3 * kMB);
  ASSERT_NE(a, nullptr);
  EXPECT_GE(rtMemoryInUse(), before + 3 * kMB);
  EXPECT_FALSE(rtMemoryLimitReached());
  EXPECT_EQ(rtAlloc(2 * kMB), nullptr);  // 5 MB would be alive
  // The product does not fit in size_t, so the request must fail rather than wrap around.
  EXPECT_EQ(rtAllocArray(SIZE_MAX / 2, 4), nullptr);
  EXPECT_TRUE(rtMemoryLimitReached());
  rtFree(a);  // what comes back may be handed out again
  EXPECT_EQ(rtMemoryInUse(), before);
  void* b = rtAlloc(2 * kMB);
  EXPECT_NE(b, nullptr);
  rtFree(b);
  EXPECT_TRUE(rtMemoryLimitReached());  // until cleared
  rtClearMemoryLimitReached();
  EXPECT_FALSE(rtMemoryLimitReached());
  rtSetMemoryLimit(0);
  void* c = rtAlloc(8 * kMB);  // no limit
  EXPECT_NE(c, nullptr);
  rtFree(c);
  EXPECT_FALSE(rtMemoryLimitReached());
}

TEST_F(MemoryLimitTest, TheEnvironmentSetsTheLimitInMegabytes) {
  std::string warning;
  // Taken before the variable is set; every bad value below must fall back to this amount.
  const std::size_t half = rtDefaultMemoryLimit(&warning);
  EXPECT_GT(half, 0u);
  EXPECT_EQ(warning, "");
  setenv("SCENORA_MEMORY_LIMIT", "512", 1);
  EXPECT_EQ(rtDefaultMemoryLimit(&warning), 512 * kMB);
  EXPECT_EQ(warning, "");
  // Some of these would pass a lenient parser: "12x" has a numeric start, " 12" a leading blank,
  // and the last one exceeds 64 bits.
  for (const char* bad : {"", "0", "-5", "12x", " 12", "1.5", "99999999999999999999"}) {
    SCOPED_TRACE(bad);
    setenv("SCENORA_MEMORY_LIMIT", bad, 1);
    // Emptied on each pass, so that an earlier warning cannot satisfy the check.
    warning.clear();
    EXPECT_EQ(rtDefaultMemoryLimit(&warning), half);
    EXPECT_NE(warning.find("is not a whole number of MB above 0"), std::string::npos) << warning;
  }
}

}  // namespace
