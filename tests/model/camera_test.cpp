// Cameras, lights, spot lights and viewports: copying, markers and extents.
#include "model/camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fixtures/recording_iterator.h"
#include "model/class_registration.h"
#include "model/light.h"
#include "model/surface.h"
#include "model/tree.h"
#include "model/vport.h"
#include "runtime/memory.h"
#include "support/allocation_failures.h"

namespace {

class CameraTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerRecordClasses(); }
  void TearDown() override { rtFailAllocation(0); }
};

CAMERA* cameraWithPath() {
  CAMERA* c = newObjectAs<CAMERA>(&CAMERA_class);
  c->eye = {0, 0, 10};
  c->target = {0, 0, 0};
  c->up = {0, 1, 0};
  c->right = {1, 0, 0};
  c->lensRatio = 1.2;
  c->z2 = 500;
  c->roll = 0.25;
  c->lens = 35;
  c->frameHeight = 1;
  c->background->colour[0] = 0.5f;
  c->path = newCameraPath();
  c->path->keyCount = 30;
  AllocateKeyList(c->path->rollKeys, 2);
  c->path->rollKeys.keys[1].key.frame = 29;
  c->path->rollKeys.keys[1].value = 1.5f;
  AllocateKeyList(c->path->lensKeys, 1);
  c->path->lensKeys.keys[0].value = 45.0f;
  return c;
}

TEST_F(CameraTest, ConstructMakesTheBackground) {
  CAMERA* c = newObjectAs<CAMERA>(&CAMERA_class);
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->background, nullptr);
  EXPECT_EQ(c->path, nullptr);
  deleteRecord(c);
  rtFailAllocation(4);  // record, three strings, then the background
  EXPECT_EQ(newObject(&CAMERA_class), nullptr);
}

TEST_F(CameraTest, CopyDuplicatesThePathAndItsKeys) {
  CAMERA* source = cameraWithPath();
  RTC* out = nullptr;
  ASSERT_EQ(cloneObject(&out, source), 0);
  CAMERA* copy = reinterpret_cast<CAMERA*>(out);
  ASSERT_NE(copy->path, nullptr);
  EXPECT_NE(copy->path, source->path);
  EXPECT_NE(copy->path->rollKeys.keys, source->path->rollKeys.keys);
  EXPECT_NE(copy->background, source->background);
  EXPECT_EQ(copy->background->colour[0], 0.5f);
  EXPECT_EQ(copy->path->keyCount, 30);
  EXPECT_EQ(copy->lensRatio, 1.2);
  EXPECT_EQ(copy->roll, 0.25);
  EXPECT_EQ(copy->frameHeight, 1);
  EXPECT_EQ(copy->z2, 500);
  deleteRecord(copy);
  // The source's keys are intact (the sanitizer build would catch a shared array).
  EXPECT_EQ(source->path->rollKeys.keys[1].value, 1.5f);
  EXPECT_EQ(source->path->lensKeys.keys[0].value, 45.0f);
  deleteRecord(source);
}

TEST_F(CameraTest, CopyFailsCleanlyAtEveryAllocation) {
  CAMERA* source = cameraWithPath();
  forEachAllocationFailure(
      [&] {
        RTC* copy = nullptr;
        int r = cloneObject(&copy, source);
        deleteObject(copy);
        return r;
      },
      kOutOfMemory);
  deleteRecord(source);
}

TEST_F(CameraTest, MarkersAndPyramid) {
  CAMERA* c = cameraWithPath();
  for (int mode : {0, int(kIterExtents)}) {
    auto calls = recordTraverse(c, mode);
    // Two squares (5 calls each), the frame (5), four corner lines and the line to the target.
    ASSERT_EQ(calls.size(), 5u + 5u + 5u + 8u + 2u);
    EXPECT_EQ(countMoves(calls), 1 + 1 + 1 + 4 + 1);
    EXPECT_EQ(calls[0].dx, -3);
    EXPECT_EQ(calls[5].z, 0);  // second square around the target
    // h = 10 / 1.2 / 2: the frame's corners lie at the target +- h along right and up.
    const double h = 10 / 1.2 * 0.5;
    EXPECT_NEAR(std::fabs(calls[10].x), h, 1e-5);
    EXPECT_NEAR(std::fabs(calls[10].y), h, 1e-5);
    EXPECT_EQ(calls[10].dx, 0);
  }
  // A lens ratio of 0 keeps the extents finite.
  c->lensRatio = 0;
  callUpdateExtents(c);
  EXPECT_TRUE(std::isfinite(c->maxX));
  EXPECT_EQ(c->maxZ, 10);
  deleteRecord(c);
}

TEST_F(CameraTest, LightInExtentsModeIsOnePoint) {
  LIGHT* l = newObjectAs<LIGHT>(&LIGHT_class);
  EXPECT_EQ(l->rgba[0], 0);  // black at the origin, on, multiplier 1, no animation
  EXPECT_EQ(l->animation, nullptr);
  EXPECT_EQ(l->off, 0);
  EXPECT_EQ(l->multiplier, 1.0f);
  l->off = 1;
  l->multiplier = -0.5f;  // a light that takes light away
  RTC* copy = nullptr;
  ASSERT_EQ(cloneObject(&copy, l), 0);
  EXPECT_EQ(static_cast<LIGHT*>(copy)->off, 1);
  EXPECT_EQ(static_cast<LIGHT*>(copy)->multiplier, -0.5f);
  deleteRecord(copy);
  l->position = {1, 2, 3};
  l->lineWidth = 0.5f;
  auto calls = recordTraverse(l, kIterExtents);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].move);
  EXPECT_EQ(calls[0].dx, 0);
  callUpdateExtents(l);
  EXPECT_FLOAT_EQ(l->minX, 0.75f);
  EXPECT_FLOAT_EQ(l->maxZ, 3.25f);
  auto star = recordTraverse(l, 0);
  EXPECT_EQ(star.size(), 8u);
  EXPECT_EQ(countMoves(star), 4);
  EXPECT_EQ(star[1].dx, 4);
  deleteRecord(l);
}

TEST_F(CameraTest, SpotLightCones) {
  SPOTLITE* s = newObjectAs<SPOTLITE>(&SPOTLITE_class);
  s->position = {0, 10, 0};
  s->target = {0, 0, 0};
  s->s2 = s->s3 = std::cos(0.5f);
  // Star 8, X 4, line 2, one circle of 17 and 8 spokes of 2.
  auto calls = recordTraverse(s, 0);
  EXPECT_EQ(calls.size(), 8u + 4u + 2u + 17u + 16u);
  // Different cosines: a second circle without spokes.
  s->s3 = std::cos(0.7f);
  calls = recordTraverse(s, 0);
  EXPECT_EQ(calls.size(), 8u + 4u + 2u + 17u + 16u + 17u);
  // Extents mode: one point each for the light and the target, then the same lines.
  calls = recordTraverse(s, kIterExtents);
  EXPECT_EQ(calls.size(), 1u + 1u + 2u + 17u + 16u + 17u);
  // A falloff cosine of 0 (a right half angle) gives a radius of at most 30000.
  s->s3 = 0.0f;
  callUpdateExtents(s);
  EXPECT_LE(s->maxX, 30000.0f);
  EXPECT_GE(s->maxX, 999.0f);  // 10 * tan(pi/2 - 0.01) is about 1000
  EXPECT_TRUE(std::isfinite(s->minZ));

  RTC* out = nullptr;
  s->animation = newLightAnimation();
  AllocateKeyList(s->animation->colours, 3);
  s->animation->colours.keys[2].rgba[1] = 0.75f;
  ASSERT_EQ(cloneObject(&out, s), 0);
  SPOTLITE* copy = reinterpret_cast<SPOTLITE*>(out);
  EXPECT_EQ(copy->s3, 0.0f);
  EXPECT_EQ(copy->target.y, 0.0f);
  EXPECT_EQ(copy->position.y, 10.0f);
  ASSERT_NE(copy->animation, nullptr);
  EXPECT_NE(copy->animation->colours.keys, s->animation->colours.keys);
  EXPECT_EQ(copy->animation->colours.keys[2].rgba[1], 0.75f);
  deleteRecord(copy);
  deleteRecord(s);
}

TEST_F(CameraTest, ViewportCopiesItsValues) {
  VPORT* v = newObjectAs<VPORT>(&VPORT_class);
  for (int i = 0; i < 6; ++i) v->v[i] = i + 0.5;
  RTC* out = nullptr;
  ASSERT_EQ(cloneObject(&out, v), 0);
  EXPECT_EQ(reinterpret_cast<VPORT*>(out)->v[5], 5.5);
  deleteObject(out);
  deleteRecord(v);
}

}  // namespace
