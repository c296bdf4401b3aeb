// Every allocation of model set-up, record construction and copying may fail: the result is
// null or 8, and nothing is left allocated (the sanitizer build checks for leaks).
#include <gtest/gtest.h>

#include "model/camera.h"
#include "model/class_registration.h"
#include "model/patterns.h"
#include "model/tree.h"
#include "runtime/memory.h"
#include "support/allocation_failures.h"
#include "support/results.h"

namespace {

class OutOfMemoryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerRecordClasses(); }
  void TearDown() override { rtFailAllocation(0); }
};

TEST_F(OutOfMemoryTest, NewModelFailsCleanlyAtEveryAllocation) {
  long failures = forEachAllocationFailure(
      [] {
        RTC* model = newObject(&MODEL_class);
        deleteObject(model);
        return model != nullptr ? kOk : kOutOfMemory;
      },
      kOutOfMemory);
  // The model itself, its strings, the layer and its strings, three patterns and their strings.
  EXPECT_GE(failures, 20);
}

TEST_F(OutOfMemoryTest, CloneAndSetStringFailCleanlyAtEveryAllocation) {
  MODEL* model = newObjectAs<MODEL>(&MODEL_class);
  addChild(static_cast<CONTAINER*>(model->children), newNamedRecord("cam", &CAMERA_class));
  LAYER* layer = static_cast<LAYER*>(model->children);
  forEachAllocationFailure(
      [&] {
        RTC* copy = nullptr;
        int r = cloneObject(&copy, layer);
        EXPECT_EQ(r == 0, copy != nullptr);
        deleteObject(copy);
        return r;
      },
      kOutOfMemory);
  rtFailAllocation(1);
  EXPECT_RESULT(kModelResults, dbobjSetString(layer, 0, "renamed"), kOutOfMemory);
  rtFailAllocation(0);
  EXPECT_STREQ(layer->name, "default");
  rtFailAllocation(1);
  EXPECT_EQ(newNamedRecord("x", &CAMERA_class), nullptr);
  rtFailAllocation(0);
  LAYER* extra = newObjectAs<LAYER>(&LAYER_class);
  rtFailAllocation(1);
  EXPECT_RESULT(kModelResults, addLayer(model, extra, "extra"), kOutOfMemory);
  rtFailAllocation(0);
  deleteRecord(extra);
  deleteRecord(model);
}

}  // namespace
