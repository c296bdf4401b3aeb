// The shared test helpers catch what they exist for.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <numeric>

#include "doc/scenora_doc.h"
#include "drawfile/stream_codes.h"
#include "model/mesh3.h"
#include "runtime/memory.h"
#include "support/allocation_failures.h"
#include "support/breakage.h"
#include "support/json_check.h"
#include "support/program.h"
#include "support/records.h"
#include "support/results.h"

namespace {

// A reader with the classic fault: it trusts its length byte and reads that many bytes without
// checking them against the size it was given.
int32_t trustingRead(const uint8_t* data, std::size_t size) {
  if (size == 0) return kLoadBadData;
  const std::size_t claimed = data[0];
  volatile unsigned sum = 0;
  for (std::size_t i = 1; i <= claimed; ++i) sum = sum + data[i];
  return claimed + 1 == size ? 0 : kLoadBadData;
}

const ByteVector kCounted = {3, 'a', 'b', 'c'};

TEST(BreakEveryWayDeathTest, FindsTheOverReadThatPrefixesOfTheWholeBufferHide) {
  // The old way, prefixes of the one valid buffer: the reader reads past each prefix but stays
  // inside the buffer, so nothing notices, and every prefix even fails as it should.
  for (std::size_t cut = 0; cut < kCounted.size(); ++cut) {
    EXPECT_NE(trustingRead(kCounted.data(), cut), 0);
  }
  // Each prefix in an allocation of its own size: the first byte read too far faults.
  EXPECT_DEATH(breakEveryWay(kCounted, {}, trustingRead), "");
}

TEST(BreakEveryWay, TriesPrefixesAppendedByteAndLengthsOfARecordTree) {
  // rec 1 { rec 2 { u32 }, rec 300 { } }, then rec 4 { "leaf" } at the top level.
  ByteVector bytes = writeRecordBytes([](IOstream* s) {
    putRecord(s, 1, [&] {
      putRecord(s, 2, [&] { putU32(s, 7); });
      putRecord(s, 300, [] {});
    });
    putStringRecord(s, 4, "leaf");
  });
  ASSERT_EQ(bytes.size(), 30u);
  std::vector<LengthField> fields = recordLengthFields(bytes, 0);
  struct Expected {
    std::size_t offset;
    uint64_t parentSize;
  } expected[] = {
      {1, 30},   // rec 1 after its one-byte tag
      {21, 30},  // rec 4 after rec 1's 20 bytes
      {6, 15},   // rec 2 inside rec 1's 15 bytes of payload
      {16, 15},  // rec 300 after rec 2's 9 bytes and its own two-byte tag
  };
  ASSERT_EQ(fields.size(), std::size(expected));
  for (std::size_t i = 0; i < fields.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(fields[i].offset, expected[i].offset);
    EXPECT_EQ(fields[i].width, 4);
    EXPECT_EQ(fields[i].parentSize, expected[i].parentSize);
  }

  // A reader of exactly two records that checks every length survives them all.
  std::vector<std::size_t> sizes;
  BreakageSummary summary = breakEveryWay(bytes, fields, [&](const uint8_t* data, std::size_t n) {
    sizes.push_back(n);
    return readRecordsFrom(data, n, [](IOrec* stream) {
      for (int i = 0; i < 2; ++i) {
        RecordFrame frame;
        openRecord(stream, &frame);
        closeRecord(stream);
      }
    });
  });
  EXPECT_EQ(summary.variants, bytes.size() + 1 + 3 * fields.size());
  ASSERT_EQ(sizes.size(), summary.variants);
  EXPECT_EQ(sizes[bytes.size()], bytes.size() + 1);
}

TEST(AllocationFailures, EveryAllocationFailsOnceAndWrongCodesAreNamed) {
  const auto threeAllocations = [](int32_t failureCode) {
    return [failureCode] {
      void* p[3];
      int32_t code = 0;
      for (void*& q : p) {
        q = rtAlloc(8);
        if (q == nullptr) code = failureCode;
      }
      for (void* q : p) rtFree(q);
      return code;
    };
  };
  EXPECT_EQ(forEachAllocationFailure(threeAllocations(kOutOfMemory), kOutOfMemory), 3);
  EXPECT_NONFATAL_FAILURE(
      forEachAllocationFailure(
          [] {
            void* p = rtAlloc(8);
            rtFree(p);
            return p != nullptr ? kOk : kInvalid;
          },
          kOutOfMemory),
      "gave 13 kInvalid (invalid argument or data), expected 8 kOutOfMemory (out of memory)");

  // What the attempt makes before arming is never the allocation that fails.
  long made = forEachAllocationFailure(
      [] {
        void* input = rtAlloc(8);
        EXPECT_NE(input, nullptr);
        armAllocationFailure();
        void* step = rtAlloc(8);
        disarmAllocationFailure();
        void* after = rtAlloc(8);
        EXPECT_NE(after, nullptr);
        rtFree(input), rtFree(step), rtFree(after);
        return step != nullptr ? kOk : kOutOfMemory;
      },
      kOutOfMemory);
  EXPECT_EQ(made, 1);
}

TEST(Results, MessagesNameBothCodes) {
  EXPECT_RESULT(kLoadResults, kStreamRecordOverrun, 222);
  EXPECT_NONFATAL_FAILURE(EXPECT_RESULT(kLoadResults, kStreamRecordOverrun, kLoadBadData),
                          "gave 222 kStreamRecordOverrun (record runs past its end), expected "
                          "13 kLoadBadData (bad data)");
}

TEST(RoundTrip, AModelComesBackPlainAndCompressed) {
  ASSERT_EQ(InitialiseCore(), 0);
  RecordPtr<MODEL> model = newModel();
  addRecord<MESH3>(model.get(), &MESH3_class, "box", 7);
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed);
    RoundTrip trip = roundTrip(model.get(), compressed);
    EXPECT_EQ(trip.writeCode, 0);
    EXPECT_RESULT(kLoadResults, trip.loadCode, 0);
    DBOBJ* box = findByName(trip.model.get(), "box", &MESH3_class);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->identifier, 7u);
  }
}

TEST(JsonCheck, TakesOneValueAndNothingElse) {
  for (const char* good : {"{}", " [1, -2.5e+3, 0.25, true, false, null] ",
                           "{\"a\": {\"b\": [\"\\u00e9\\n\"]}}", "\"caf\xc3\xa9\"", "0"}) {
    EXPECT_EQ(jsonError(good), "") << good;
  }
  for (const char* bad : {"", "min_diag=2\n{}", "{} {}", "{\"a\" 1}", "[1,]", "[01]", "{\"a\":}",
                          "\"tab\there\"", "\"\\x\"", "[1.]", "nul", "{\"a\": 1"}) {
    EXPECT_NE(jsonError(bad), "") << bad;
  }
}

TEST(RunProgram, BothStreamsAndTheStatusComeBack) {
  ProgramOutcome r = runProgram("sh", "-c 'echo out; echo err >&2; exit 3'", "GREETING=hi");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "out\n");
  EXPECT_EQ(r.err, "err\n");
  EXPECT_EQ(runProgram("sh", "-c 'echo $GREETING'", "GREETING=hi").out, "hi\n");
}

}  // namespace
