// Every allocation of model set-up, record construction and copying may fail: the result is
// null or 8, and nothing is left allocated (the sanitizer build checks for leaks).
#include <gtest/gtest.h>

#include "model/camera.h"
#include "model/class_registration.h"
#include "model/patterns.h"
#include "model/tree.h"
#include "runtime/memory.h"

namespace {

class OutOfMemoryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerRecordClasses(); }
  void TearDown() override { rtFailAllocation(0); }
};

TEST_F(OutOfMemoryTest, NewModelFailsCleanlyAtEveryAllocation) {
  long failures = 0;
  for (long n = 1;; ++n) {
    rtFailAllocation(n);
    RTC* model = newObject(&MODEL_class);
    rtFailAllocation(0);
    if (model != nullptr) {
      deleteObject(model);
      break;
    }
    ++failures;
  }
  // The model itself, its strings, the layer and its strings, three patterns and their strings.
  EXPECT_GE(failures, 20);
}

TEST_F(OutOfMemoryTest, CloneAndSetStringFailCleanlyAtEveryAllocation) {
  MODEL* model = newObjectAs<MODEL>(&MODEL_class);
  addChild(static_cast<CONTAINER*>(model->children), newNamedRecord("cam", &CAMERA_class));
  LAYER* layer = static_cast<LAYER*>(model->children);
  for (long n = 1;; ++n) {
    SCOPED_TRACE(n);
    rtFailAllocation(n);
    RTC* copy = nullptr;
    int r = cloneObject(&copy, layer);
    rtFailAllocation(0);
    if (r == 0) {
      deleteObject(copy);
      break;
    }
    EXPECT_EQ(r, 8);
    EXPECT_EQ(copy, nullptr);
  }
  rtFailAllocation(1);
  EXPECT_EQ(dbobjSetString(layer, 0, "renamed"), 8);
  rtFailAllocation(0);
  EXPECT_STREQ(layer->name, "default");
  rtFailAllocation(1);
  EXPECT_EQ(newNamedRecord("x", &CAMERA_class), nullptr);
  rtFailAllocation(0);
  LAYER* extra = newObjectAs<LAYER>(&LAYER_class);
  rtFailAllocation(1);
  EXPECT_EQ(addLayer(model, extra, "extra"), 8);
  rtFailAllocation(0);
  deleteRecord(extra);
  deleteRecord(model);
}

}  // namespace
