// Keyboard navigation, standard views and animation steps of the view's working camera,
// without a window or OpenGL.
#include "gl/camera_walk.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gl/egl_binding.h"
#include "gl/scene_renderer.h"
#include "math/vector.h"
#include "model/camera.h"
#include "model/class_registration.h"
#include "model/tree.h"
#include "runtime/class_record.h"
#include "runtime/record_ptr.h"

namespace {

using CameraPtr = RecordPtr<CAMERA>;

class CameraWalkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!isRegistered(&CAMERA_class)) registerRecordClasses();
  }
  // Eye at (0, 0, 5) looking at the origin, up +Y, right +X.
  static CameraPtr lookingDownZ() {
    CameraPtr c(newObjectAs<CAMERA>(&CAMERA_class));
    Set(c->eye, 0, 0, 5);
    Set(c->target, 0, 0, 0);
    Set(c->up, 0, 1, 0);
    Set(c->right, 1, 0, 0);
    c->lensRatio = 1.2;
    return c;
  }
};

void expectNear(const Vec3f& v, double x, double y, double z, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_NEAR(v.x, x, 1e-5);
  EXPECT_NEAR(v.y, y, 1e-5);
  EXPECT_NEAR(v.z, z, 1e-5);
}

TEST(MotionBits, VirtualKeysGiveTheirBits) {
  const int table[][2] = {{38, 1},   {40, 2},    {39, 4},    {37, 8},    {33, 16}, {34, 32},
                          {107, 64}, {109, 128}, {16, 4096}, {17, 8192}, {65, 0},  {187, 0}};
  for (const auto& row : table) EXPECT_EQ(MotionBitForVirtualKey(row[0]), row[1]) << row[0];
}

TEST_F(CameraWalkTest, EveryTableRowMovesAsSpecified) {
  const double s = std::sin(0.03) * 5, c = std::cos(0.03) * 5;
  const ClientRect rect = {0, 0, 600, 400};
  struct Row {
    int bits;
    Vec3f eye, target;
  } rows[] = {
      {1, {0, 0, 4.95f}, {0, 0, -0.05f}},            // forward by 1% of d
      {2, {0, 0, 5.05f}, {0, 0, 0.05f}},             // back
      {8, {0, 0, 5}, {float(-s), 0, float(5 - c)}},  // target swings left about the eye
      {4, {0, 0, 5}, {float(s), 0, float(5 - c)}},
      {16, {0, 0, 5}, {0, float(s), float(5 - c)}},  // target up
      {32, {0, 0, 5}, {0, float(-s), float(5 - c)}},
      {8200, {float(-s), 0, float(c)}, {0, 0, 0}},  // eye swings left about the target
      {8196, {float(s), 0, float(c)}, {0, 0, 0}},
      {8208, {0, float(s), float(c)}, {0, 0, 0}},  // eye up
      {8224, {0, float(-s), float(c)}, {0, 0, 0}},
      {4097, {0, 0.04f, 5}, {0, 0.04f, 0}},  // 0.008 x |d| at 400 pixels high
      {4098, {0, -0.04f, 5}, {0, -0.04f, 0}},
      {4100, {0.06f, 0, 5}, {0.06f, 0, 0}},  // 600 pixels wide
      {4104, {-0.06f, 0, 5}, {-0.06f, 0, 0}},
      // Combinations that are not in the table move nothing.
      {1 | 8, {0, 0, 5}, {0, 0, 0}},     // Up + Left
      {4096, {0, 0, 5}, {0, 0, 0}},      // Shift alone
      {8192 | 1, {0, 0, 5}, {0, 0, 0}},  // Ctrl + Up
      {4096 | 8192 | 8, {0, 0, 5}, {0, 0, 0}},
      {64 | 128, {0, 0, 5}, {0, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bits);
    CameraPtr cam = lookingDownZ();
    EXPECT_TRUE(Navigate(cam.get(), row.bits, rect, 10));
    expectNear(cam->eye, row.eye.x, row.eye.y, row.eye.z, "eye");
    expectNear(cam->target, row.target.x, row.target.y, row.target.z, "target");
    if (row.bits == (1 | 8) || row.bits == 4096) {
      expectNear(cam->up, 0, 1, 0, "up unchanged");
      EXPECT_EQ(cam->lensRatio, 1.2);
    }
  }
}

TEST_F(CameraWalkTest, TurnsCarryTheirVector) {
  CameraPtr cam = lookingDownZ();
  Navigate(cam.get(), 8, {0, 0, 100, 100}, 10);
  expectNear(cam->right, std::cos(0.03), 0, -std::sin(0.03), "right turns with a left turn");
  cam = lookingDownZ();
  Navigate(cam.get(), 16, {0, 0, 100, 100}, 10);
  expectNear(cam->up, 0, std::cos(0.03), std::sin(0.03), "up turns when looking up");
}

TEST_F(CameraWalkTest, ATurnNormalisesTheCamerasAxisInPlace) {
  // Up twice as long as it should be: a Left turn about it leaves it of length 1, so a slide
  // up afterwards moves 0.008 x |d| = 0.04 at 400 pixels high, not twice that.
  CameraPtr cam = lookingDownZ();
  Set(cam->up, 0, 2, 0);
  Navigate(cam.get(), 8, {0, 0, 600, 400}, 10);
  expectNear(cam->up, 0, 1, 0, "up normalised by the turn about it");
  Navigate(cam.get(), 4097, {0, 0, 600, 400}, 10);
  expectNear(cam->eye, 0, 0.04, 5, "eye after the slide");
  // Looking up turns about right: a right vector of length 3 becomes a unit vector too.
  cam = lookingDownZ();
  Set(cam->right, 3, 0, 0);
  Navigate(cam.get(), 16, {0, 0, 600, 400}, 10);
  expectNear(cam->right, 1, 0, 0, "right normalised");
  // A zero axis stays zero.
  cam = lookingDownZ();
  Set(cam->up, 0, 0, 0);
  Navigate(cam.get(), 8, {0, 0, 600, 400}, 10);
  expectNear(cam->up, 0, 0, 0, "zero up");
}

TEST_F(CameraWalkTest, ForwardKeepsTheDistanceAndFollowsTheStepRate) {
  CameraPtr cam = lookingDownZ();
  for (int i = 0; i < 50; ++i) Navigate(cam.get(), 1, {0, 0, 10, 10}, 10);
  EXPECT_NEAR(Distance3(cam->eye, cam->target), 5.0, 1e-4);
  EXPECT_NEAR(cam->eye.z, 5 - 50 * 0.05, 1e-4);
  cam = lookingDownZ();
  Navigate(cam.get(), 1, {0, 0, 10, 10}, 20);  // 10^2 x 0.001 = 0.1 of d
  EXPECT_NEAR(cam->eye.z, 4.5, 1e-5);
}

TEST_F(CameraWalkTest, ZoomOutStopsAtOneTenthAndZoomInHasNoLimit) {
  CameraPtr cam = lookingDownZ();
  Navigate(cam.get(), 64, {0, 0, 1, 1}, 10);
  EXPECT_DOUBLE_EQ(cam->lensRatio, 1.23);
  for (int i = 0; i < 100; ++i) Navigate(cam.get(), 128, {0, 0, 1, 1}, 10);
  EXPECT_DOUBLE_EQ(cam->lensRatio, 0.1);
  for (int i = 0; i < 1000; ++i) Navigate(cam.get(), 64, {0, 0, 1, 1}, 10);
  EXPECT_NEAR(cam->lensRatio, 30.1, 1e-9);
}

TEST_F(CameraWalkTest, BankTurnsRightAndUpAboutTheViewingDirection) {
  CameraPtr cam = lookingDownZ();
  Navigate(cam.get(), 4112, {0, 0, 1, 1}, 10);  // Shift + Page Up
  EXPECT_DOUBLE_EQ(cam->roll, -0.03);
  expectNear(cam->eye, 0, 0, 5, "eye stays");
  expectNear(cam->target, 0, 0, 0, "target stays");
  EXPECT_NEAR(std::fabs(cam->right.y), std::sin(0.03), 1e-5);
  EXPECT_NEAR(cam->right.z, 0, 1e-6);
  EXPECT_NEAR(Dot(cam->right, cam->up), 0, 1e-6);
  EXPECT_NEAR(Length(cam->up), 1, 1e-6);
  const float tilted = cam->right.y;
  Navigate(cam.get(), 4128, {0, 0, 1, 1}, 10);  // and back
  Navigate(cam.get(), 4128, {0, 0, 1, 1}, 10);
  EXPECT_NEAR(cam->right.y, -tilted, 1e-5);
}

TEST_F(CameraWalkTest, NothingWithoutACamera) {
  EXPECT_FALSE(Navigate(nullptr, 1, {0, 0, 1, 1}, 10));
}

TEST_F(CameraWalkTest, FrontViewStandsTwoRootThreeAwayFromAUnitCube) {
  CSceneRenderer renderer(&EglBinding::Instance());  // no context needed for a camera
  for (int i = 0; i < 3; ++i) {
    renderer.boundsMin[i] = -1;
    renderer.boundsMax[i] = 1;
  }
  CameraPtr front(renderer.MakeStandardCamera(0));
  ASSERT_TRUE(front);
  expectNear(front->eye, 0, 0, 2 * std::sqrt(3.0), "eye");  // about 3.46
  expectNear(front->target, 0, 0, 0, "target");
}

}  // namespace
