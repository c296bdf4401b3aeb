/*
 * Checks the stream layer beneath the drawing records: varints and fixed-size values, nested
 * records with their lengths, objects stored under a class name, and reading through the LZW
 * decoder. Most tests write bytes into memory, read them back inside a trap and compare both the
 * values and the trap's code, where 0 means success. Records must be closed in the reverse of the
 * order in which they were opened, and closing is where an overrun is noticed. The compressed
 * tests also depend on a shared decoder that one stream at a time can hold.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "drawfile/lzw_stream.h"
#include "drawfile/memory_stream.h"
#include "drawfile/record_stream.h"
#include "model/class_registration.h"
#include "model/tree.h"
#include "runtime/memory.h"

namespace {

using Bytes = ByteVector;

class StreamTest : public ::testing::Test {
 protected:
  // Classes have to be registered before a name in a file can be turned into an object.
  static void SetUpTestSuite() { registerRecordClasses(); }
};

// Runs a read over `bytes` and returns the trap's code.
template <class Body>
int32_t readBack(const Bytes& bytes, Body&& body) {
  // The reader is created outside the trapped call, so it is destroyed normally even when the body
  // fails halfway.
  MemoryReader reader(bytes);
  return runTrapped([&] { body(reader.stream); });
}

TEST_F(StreamTest, VarIntsUseSevenBitGroupsLeastSignificantFirst) {
  // Each byte holds seven bits, and its top bit says that more follow. 300 is 2 * 128 + 44, so it
  // becomes 0x2C with the top bit set, 0xAC, and then 0x02.
  struct Case {
    uint32_t value;
    Bytes bytes;
  } cases[] = {{0, {0x00}},
               {127, {0x7F}},
               {128, {0x80, 0x01}},
               {300, {0xAC, 0x02}},
               {8192, {0x80, 0x40}},
               {0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
               {static_cast<uint32_t>(-16384), {0x80, 0x80, 0xFF, 0xFF, 0x0F}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Bytes written = writeRecordBytes([&](IOstream* s) { putVarUInt(s, c.value); });
    EXPECT_EQ(written, c.bytes);
    uint32_t back = 0;
    EXPECT_EQ(readBack(written, [&](IOstream* s) { back = getVarUInt(s); }), 0);
    EXPECT_EQ(back, c.value);
  }
}

TEST_F(StreamTest, PrimitivesRoundTripAndAreLittleEndian) {
  const char* texts[] = {"", "MODEL", "a somewhat longer name with spaces"};
  double doubles[3] = {1.5, -2.25, 1e300};
  float words[3] = {1.0f, -0.5f, 3.25f};
  Bytes written = writeRecordBytes([&](IOstream* s) {
    putU32(s, 0x01020304);
    putF64(s, 0.1);
    putF32(s, 0.1);
    for (const char* t : texts) putString(s, t);
    // A null string is written as an empty one, so it comes back as "" and not as null.
    putString(s, nullptr);
    putF64Array(s, doubles, 3);
    putU32Array(s, words, 3);
    putBytes(s, "xyz", 3);
  });
  EXPECT_EQ(Bytes(written.begin(), written.begin() + 4), (Bytes{4, 3, 2, 1}));
  int32_t code = readBack(written, [&](IOstream* s) {
    EXPECT_EQ(getU32(s), 0x01020304u);
    EXPECT_EQ(getF64(s), 0.1);
    EXPECT_EQ(getF32(s), 0.1f);
    for (const char* t : texts) {
      char* back = getString(s);
      EXPECT_STREQ(back, t);
      // A string from getString belongs to the caller and has to be given back through the stream.
      streamRelease(s, back);
    }
    char* empty = getString(s);
    EXPECT_STREQ(empty, "");
    streamRelease(s, empty);
    double d[3];
    getF64Array(s, d, 3);
    // Compared byte by byte, so even a change in the last bit of a number would fail.
    EXPECT_EQ(std::memcmp(d, doubles, sizeof d), 0);
    float w[3];
    getU32Array(s, w, 3);
    EXPECT_EQ(std::memcmp(w, words, sizeof w), 0);
    char xyz[3];
    getBytes(s, xyz, 3);
    EXPECT_EQ(std::memcmp(xyz, "xyz", 3), 0);
  });
  EXPECT_EQ(code, 0);
}

TEST_F(StreamTest, RecordLengthsCountPayloadIncludingNestedHeaders) {
  Bytes written = writeRecordBytes([&](IOstream* s) {
    // A length leaves out the record's own tag and length field but counts those of its children:
    // 9 bytes for inner and 5 for empty make the 14 of outer.
    RecordFrame outer, inner, empty;
    beginRecord(s, &outer, 300);
    beginRecord(s, &inner, 5);
    putU32(s, 7);
    endRecord(s);
    beginRecord(s, &empty, 6);
    endRecord(s);
    endRecord(s);
  });
  // outer: tag 300 (2 bytes) + length; inner: 1 + 4 + 4 payload; empty: 1 + 4.
  Bytes expected = {0xAC, 0x02, 14, 0, 0, 0, 5, 4, 0, 0, 0, 7, 0, 0, 0, 6, 0, 0, 0, 0};
  EXPECT_EQ(written, expected);
}

TEST_F(StreamTest, CloseSkipsTheUnreadRestAndFailsPastTheEnd) {
  Bytes written = writeRecordBytes([&](IOstream* s) {
    RecordFrame a, b;
    beginRecord(s, &a, 1);
    putU32(s, 11);
    putU32(s, 22);
    endRecord(s);
    beginRecord(s, &b, 2);
    putU32(s, 33);
    endRecord(s);
  });
  // Reading half of the first record lands exactly at the second.
  EXPECT_EQ(readBack(written,
                     [&](IOstream* s) {
                       RecordFrame a, b;
                       openRecord(s, &a);
                       EXPECT_EQ(getU32(s), 11u);
                       // Four bytes of the first record are still unread; closing steps over them,
                       // and without that the next tag would be read from the middle of the
                       // payload.
                       closeRecord(s);
                       openRecord(s, &b);
                       EXPECT_EQ(b.tag, 2u);
                       EXPECT_EQ(getU32(s), 33u);
                       closeRecord(s);
                     }),
            0);
  // One byte too many fails at the close.
  EXPECT_EQ(readBack(written,
                     [&](IOstream* s) {
                       RecordFrame a;
                       openRecord(s, &a);
                       getU32(s);
                       getU32(s);
                       uint8_t extra;
                       // This byte is the tag of the second record, so the read itself succeeds
                       // and nothing is wrong until the record is closed.
                       getBytes(s, &extra, 1);
                       closeRecord(s);
                     }),
            kStreamRecordOverrun);
}

TEST_F(StreamTest, CountsAndLengthsThatCannotFitFailBeforeAllocating) {
  // A string record claiming 2^31 bytes inside a 9-byte record; a sub-record longer than its
  // parent; an array count larger than the bytes left.
  enum Read { kString, kChild, kCount };
  struct Case {
    Bytes bytes;
    Read read;
  } cases[] = {{{1, 5, 0, 0, 0, 0x80, 0x80, 0x80, 0x80, 0x08}, kString},
               {{1, 6, 0, 0, 0, 2, 200, 0, 0, 0, 0}, kChild},
               {{1, 6, 0, 0, 0, 10, 1, 2, 3, 4, 5}, kCount}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    MemoryReader reader(c.bytes);
    IOrec* s = reader.stream;
    // Taken after the reader has been set up, so any difference at the end comes from the failed
    // read.
    long before = rtAllocationCount();
    EXPECT_EQ(runTrapped([&] {
                RecordFrame f, child;
                openRecord(s, &f);
                if (c.read == kString) streamRelease(s, getString(s));
                if (c.read == kChild) openRecord(s, &child);
                // Ten items of 4 bytes would need 40 bytes, and only 5 are left in the record.
                if (c.read == kCount) getCount(s, 4);
              }),
              kStreamRecordOverrun);
    EXPECT_EQ(rtAllocationCount(), before);
  }
}

TEST_F(StreamTest, ShortReadFailsWithTheLibraryErrorOrOne) {
  // Memory that runs out sets no system error, so the general code is returned; the file that
  // cannot be opened below gives its own, ENOENT.
  EXPECT_EQ(readBack(Bytes{1, 2}, [&](IOstream* s) { getU32(s); }), kStreamIoUnknown);
  EXPECT_EQ(readBack(Bytes{}, [&](IOstream* s) { getVarUInt(s); }), kStreamIoUnknown);
  IOrecStd* s = newStdStream();
  int32_t code =
      runTrapped([&] { openRecFile(s, "/nonexistent/folder/file.kdf", kStreamReading); });
  EXPECT_EQ(code, ENOENT);
  deleteObject(s);
}

TEST_F(StreamTest, NamedObjectsCarryTheirClassName) {
  Bytes written = writeRecordBytes([&](IOstream* s) {
    LAYER* layer = newObjectAs<LAYER>(&LAYER_class);
    // Writing does not take the layer over, so it is deleted right after.
    writeObject(s, layer, 126);
    deleteRecord(layer);
  });
  EXPECT_EQ(readBack(written,
                     [&](IOstream* s) {
                       RecordFrame f;
                       openRecord(s, &f);
                       EXPECT_EQ(f.tag, 126u);
                       RTC* o = readNamedObject(s);
                       EXPECT_TRUE(isA(o, &LAYER_class));
                       deleteObject(o);
                       closeRecord(s);
                     }),
            0);
}

TEST_F(StreamTest, NamedObjectFailures) {
  // Builds an object record that holds nothing but a name record, with the class name and the
  // name's tag open to change.
  auto named = [](const char* cls, uint32_t nameTag) {
    return writeRecordBytes([&](IOstream* s) {
      RecordFrame f, n;
      beginRecord(s, &f, 126);
      beginRecord(s, &n, nameTag);
      putString(s, cls);
      endRecord(s);
      endRecord(s);
    });
  };
  struct Case {
    Bytes bytes;
    // An optional filter on the class that was found. IOrecStd exists but is no DBOBJ, so it is
    // refused with the same code as an unknown name.
    AcceptClassFn accept;
    int32_t code;
  } cases[] = {
      {named("LAYER", 119), nullptr, kStreamNoClassName},
      {named("NoSuchClass", 127), nullptr, kStreamUnknownClass},
      {named("layer", 127), nullptr, kStreamUnknownClass},  // names are case-sensitive
      {named("IOrecStd", 127), [](const ClassRecord* c) { return classIsA(c, &DBOBJ_class); },
       kStreamUnknownClass},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readBack(c.bytes,
                       [&](IOstream* s) {
                         RecordFrame f;
                         openRecord(s, &f);
                         deleteObject(readNamedObject(s, c.accept));
                       }),
              c.code);
  }
}

TEST_F(StreamTest, CompressedStreamSeeksOnlyForwards) {
  Bytes plain(5000);
  // Neighbouring bytes differ, so landing one byte off is noticed: position 1000 holds 7000 % 251
  // = 223.
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7 % 251);
  Bytes packed = lzwPack(plain);
  MemoryReader reader(packed);
  IOrec* s = reader.stream;
  int32_t code = runTrapped([&] { switchToLzw(&s); });
  // The switch replaced the stream, so the reader is given the new one to release.
  reader.stream = s;
  ASSERT_EQ(code, 0);
  ASSERT_TRUE(isA(s, &IOrecLzw_class));
  uint8_t b = 0;
  EXPECT_EQ(runTrapped([&] {
              streamSeek(s, 1000, 0);
              getBytes(s, &b, 1);
            }),
            0);
  EXPECT_EQ(b, plain[1000]);
  EXPECT_EQ(streamTell(s), 1001u);
  // The position is 1001 by now, so 10 lies behind it, and decoded data cannot be taken back.
  EXPECT_EQ(runTrapped([&] { streamSeek(s, 10, 0); }), kStreamBadSeek);
  EXPECT_EQ(runTrapped([&] { streamSeek(s, 0, 2); }), kStreamBadSeek);
  // Forwards past the end of the data: the input ends early, as for a read.
  EXPECT_EQ(runTrapped([&] { streamSeek(s, 10000, 0); }), kStreamShortTransfer);
  EXPECT_EQ(runTrapped([&] { getBytes(s, &b, 1); }), kStreamShortTransfer);
}

TEST_F(StreamTest, SecondCompressedStreamGetsItsOwnCoder) {
  // The shared decoder must exist first, as the test is about which of the two streams gets it.
  ASSERT_EQ(lzwCreateSharedCoders(), 0);
  Bytes packed = lzwPack(Bytes{1, 2, 3, 4});
  MemoryReader first(packed), second(packed);
  IOrec* a = first.stream;
  IOrec* b = second.stream;
  ASSERT_EQ(runTrapped([&] { switchToLzw(&a); }), 0);
  ASSERT_EQ(runTrapped([&] { switchToLzw(&b); }), 0);
  first.stream = a;
  second.stream = b;
  EXPECT_EQ(static_cast<IOrecLzw*>(a)->coder, lzwSharedDecoder().coder);
  EXPECT_NE(static_cast<IOrecLzw*>(b)->coder, lzwSharedDecoder().coder);
  uint32_t x = 0, y = 0;
  // Reading from both streams in turn shows that neither disturbs the other's decoding state.
  EXPECT_EQ(runTrapped([&] { x = getU32(a); }), 0);
  EXPECT_EQ(runTrapped([&] { y = getU32(b); }), 0);
  EXPECT_EQ(x, 0x04030201u);
  EXPECT_EQ(x, y);
  EXPECT_TRUE(lzwSharedDecoder().inUse);
  // Deleting the stream hands the shared decoder back. release() takes the stream away from the
  // reader first, so that it is not deleted twice.
  deleteObject(first.release());
  EXPECT_FALSE(lzwSharedDecoder().inUse);
}

}  // namespace
