/*
 * Exercises the class records that describe each record type: lookup by name, ancestry,
 * construction and destruction level by level, parent copies, field copies and cloning. The real
 * classes are registered once before the first test, as name lookup finds only registered ones. A
 * two-level class tree defined here logs its construct and destroy calls in a shared vector, and a
 * shared level number decides which construct fails.
 */
#include "runtime/class_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fixtures/record_builders.h"
#include "model/camera.h"
#include "model/class_registration.h"
#include "model/light.h"
#include "model/patterns.h"
#include "model/tree.h"
#include "model/wire.h"
#include "runtime/memory.h"
#include "support/results.h"

namespace {

class ClassRecordTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerRecordClasses(); }
  // Disarms an allocation failure that a test left armed, as the construction test does, so that
  // it cannot hit the next test.
  void TearDown() override { rtFailAllocation(0); }
};

TEST_F(ClassRecordTest, IsAFollowsTheAncestorTable) {
  RTC* spot = newObject(&SPOTLITE_class);
  ASSERT_NE(spot, nullptr);
  for (ClassRecord* yes :
       {&SPOTLITE_class, &LIGHT_class, &object_class, &DBOBJ_class, &DLIST_class, &RTC_class}) {
    SCOPED_TRACE(yes->name);
    EXPECT_TRUE(isA(spot, yes));
  }
  // CAMERA and WIRE share the spot's ancestors up to object at level 3, but at level 4 the spot
  // has LIGHT, so a common base alone is not enough.
  EXPECT_FALSE(isA(spot, &CAMERA_class));
  EXPECT_FALSE(isA(spot, &WIRE_class));
  EXPECT_FALSE(isA(nullptr, &RTC_class));
  deleteObject(spot);
}

TEST_F(ClassRecordTest, RegisteredClassesAreFoundByTheirFileNames) {
  for (const char* name :
       {"DLIST",     "buffer",   "DBOBJ",    "VPORT",    "PATT",      "LINEPATT",
        "HATCHPATT", "FONTPATT", "MATRPATT", "object",   "CONTAINER", "LAYER",
        "MODEL",     "WIRE",     "ELARC",    "HATCH",    "TEXT2",     "XPLINE",
        "MESH3",     "CAMERA",   "LIGHT",    "SPOTLITE", "SVIEW",     "MATRPMMF"}) {
    SCOPED_TRACE(name);
    ClassRecord* c = findClass(name);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->name, name);
    EXPECT_GT(c->depth, 0);
    // The table is indexed by depth, root first and the class itself last: LAYER has depth 5, with
    // itself at 5 and CONTAINER at 4.
    EXPECT_EQ(c->ancestors[c->depth], c);
    EXPECT_EQ(c->ancestors[c->depth - 1], c->base);
  }
  EXPECT_EQ(findClass("NOSUCH"), nullptr);
}

// Records every construct and destroy of a small class tree built only for this test.
std::vector<std::string> calls;
// The level whose construct reports failure: 1 for Base, 2 for Derived, 0 for neither.
int failLevel = 0;
struct Base : RTC {
  int a;
};
struct Derived : Base {
  int b;
};
int baseConstruct(RTC*) {
  calls.push_back("construct Base");
  return failLevel == 1 ? 8 : 0;
}
int derivedConstruct(RTC*) {
  calls.push_back("construct Derived");
  return failLevel == 2 ? 8 : 0;
}
void baseDestroy(RTC*) { calls.push_back("destroy Base"); }
void derivedDestroy(RTC*) { calls.push_back("destroy Derived"); }
// A table needs depth + 1 slots: two for Base at depth 1, three for Derived at depth 2.
ClassRecord* baseAncestors[2] = {};
ClassRecord* derivedAncestors[3] = {};
ClassRecord Base_class = {
    -1,      sizeof(Base), "TestBase", &RTC_class, baseAncestors, baseConstruct, baseDestroy,
    nullptr, nullptr,      nullptr,    {}};
ClassRecord Derived_class = {-2,
                             sizeof(Derived),
                             "TestDerived",
                             &Base_class,
                             derivedAncestors,
                             derivedConstruct,
                             derivedDestroy,
                             nullptr,
                             nullptr,
                             nullptr,
                             {}};

// Constructs run base first and destroys derived first. With failLevel 1 Derived is never
// constructed, yet its destroy still runs, so a destroy function must cope with a level whose
// construct did not run.
TEST_F(ClassRecordTest, ConstructionStopsAtTheFailingLevelAndTheWholeChainIsDestroyed) {
  struct Case {
    int failLevel;
    bool made;
    std::vector<std::string> calls;
  } cases[] = {
      {0, true, {"construct Base", "construct Derived"}},
      {1, false, {"construct Base", "destroy Derived", "destroy Base"}},
      {2, false, {"construct Base", "construct Derived", "destroy Derived", "destroy Base"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failLevel);
    calls.clear();
    failLevel = c.failLevel;
    RTC* made = newObject(&Derived_class);
    EXPECT_EQ(made != nullptr, c.made);
    EXPECT_EQ(calls, c.calls);
    if (made != nullptr) {
      EXPECT_EQ(static_cast<Derived*>(made)->b, 0);  // zero-filled
      calls.clear();
      deleteObject(made);
      EXPECT_EQ(calls, (std::vector<std::string>{"destroy Derived", "destroy Base"}));
    }
  }
  // The loop leaves this at 2; it is reset so that only the failed allocation can explain the null
  // result.
  failLevel = 0;
  rtFailAllocation(1);
  EXPECT_EQ(newObject(&Derived_class), nullptr);
}

TEST_F(ClassRecordTest, ParentCopyLooksAboveTheGivenLevelDownToDbobj) {
  // PATT (depth 3) with its own class looks only at level 2 and finds the DBOBJ copy.
  PATT* source = static_cast<PATT*>(newNamedRecord("a", &PATT_class));
  PATT* destination = static_cast<PATT*>(newNamedRecord("b", &PATT_class));
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(callParentCopy(source, destination, &PATT_class), 0);
  EXPECT_STREQ(destination->name, "a");
  // With class DBOBJ nothing lies between DBOBJ and the root: nothing is called.
  must(dbobjSetString(source, 0, "c"));
  // The source's string was changed to "c" first, so that an unwanted copy would show in the
  // destination, which still holds "a".
  EXPECT_EQ(callParentCopy(source, destination, &DBOBJ_class), 0);
  EXPECT_STREQ(destination->name, "a");
  deleteRecord(source);
  deleteRecord(destination);
}

TEST_F(ClassRecordTest, CopyFieldsCopiesOnlyTheSmallerInstance) {
  SPOTLITE* spot = newObjectAs<SPOTLITE>(&SPOTLITE_class);
  MATRPMMF* big = newObjectAs<MATRPMMF>(&MATRPMMF_class);
  MATRPATT* small = newObjectAs<MATRPATT>(&MATRPATT_class);
  big->width = 7;
  big->imageKind = 2;
  // Copy between two raw buffers of the classes' sizes, so no owned pointer is shared.
  alignas(16) unsigned char a[sizeof(MATRPMMF) + 16];
  alignas(16) unsigned char b[sizeof(MATRPATT) + 16];
  std::memcpy(a, big, sizeof(MATRPMMF));
  std::memset(b, 0xAB, sizeof b);
  // Gives the 0xAB-filled buffer a valid class pointer, from which copyFields learns that the
  // destination is only a MATRPATT.
  std::memcpy(b, small, sizeof(RTC));
  copyFields(reinterpret_cast<RTC*>(b), reinterpret_cast<RTC*>(a));
  EXPECT_EQ(reinterpret_cast<MATRPATT*>(b)->width, 7);
  // The 16 bytes past the smaller instance must keep their fill; a copy sized by the source would
  // run into them.
  for (std::size_t i = sizeof(MATRPATT); i < sizeof b; ++i) EXPECT_EQ(b[i], 0xAB);
  deleteRecord(spot);
  deleteRecord(big);
  deleteRecord(small);
}

TEST_F(ClassRecordTest, CloneArguments) {
  // Starts as a non-null dummy, so that the null seen afterwards proves that cloning a null source
  // writes the result.
  RTC* out = reinterpret_cast<RTC*>(1);
  EXPECT_RESULT(kModelResults, cloneObject(nullptr, nullptr), kInvalid);
  EXPECT_EQ(cloneObject(&out, nullptr), 0);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
