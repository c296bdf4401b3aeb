// The mouse's camera moves and the fit to the scene, checked through the view transform the
// renderer draws with: where points land on the screen, not how the vectors were computed.
#include "gl/camera_moves.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fixtures/scene_fixtures.h"
#include "gl/camera_walk.h"
#include "gl/scene_renderer.h"
#include "gl/view_pick.h"
#include "math/matrix.h"
#include "model/animation.h"
#include "model/camera.h"
#include "model/class_registration.h"
#include "runtime/record_ptr.h"

namespace {

using CameraPtr = RecordPtr<CAMERA>;

class CameraMovesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!isRegistered(&CAMERA_class)) registerRecordClasses();
  }
  static CameraPtr camera(Vec3f eye, Vec3f target, Vec3f right) {
    return CameraPtr(newCamera(eye, target, right, 1.2));
  }
};

// Where a world point lands: x and y in normalised device coordinates (-1 to 1 across the
// view) and its distance in front of the eye.
struct ScreenPoint {
  double x, y, depth;
};
ScreenPoint project(const CAMERA& c, const Vec3f& p, double aspect) {
  TransformPair view;
  viewTransform(c, &view);
  Vec3f q;
  TransformPoint(q, p, view.forward);
  const double tanV = std::tan(fieldOfViewDegrees(c.lensRatio, c.frameHeight, aspect) * kPi / 360);
  return {q.x / -q.z / (tanV * aspect), q.y / -q.z / tanV, -q.z};
}

TEST_F(CameraMovesTest, OrbitTurnsTheSceneAboutThePivotAsTheBankKeysExpect) {
  CameraPtr c = camera({0, 0, 5}, {0, 0, 0}, {1, 0, 0});
  const Vec3f behind = {0, 0, -3}, before = {0, 0, 3};
  // The eye swings left (negative yaw), so what lies behind the pivot moves left on the screen
  // and what lies before it moves right; the pivot stays in the middle.
  OrbitCamera(c.get(), c->target, -0.3, 0);
  EXPECT_LT(project(*c, behind, 1.5).x, -0.05);
  EXPECT_GT(project(*c, before, 1.5).x, 0.05);
  EXPECT_NEAR(project(*c, {0, 0, 0}, 1.5).x, 0, 1e-6);
  EXPECT_NEAR(Distance3(c->eye, c->target), 5, 1e-5);
  EXPECT_NEAR(c->eye.y, 0, 1e-6);  // yaw is about the model's up axis
  // Pitch down (negative): the eye rises, so the points behind rise on the screen.
  OrbitCamera(c.get(), c->target, 0, -0.4);
  EXPECT_GT(c->eye.y, 1.0);
  EXPECT_GT(project(*c, behind, 1.5).y, 0.05);
  EXPECT_NEAR(Distance3(c->eye, c->target), 5, 1e-5);
  // The roll follows the right vector: a bank step from here re-orients nothing unexpected.
  const Vec3f right = c->right;
  EvaluateCamera(c.get(), c.get(), c->roll, c->lens, -1);
  EXPECT_NEAR(c->right.x, right.x, 1e-5);
  EXPECT_NEAR(c->right.y, right.y, 1e-5);
  EXPECT_NEAR(c->right.z, right.z, 1e-5);

  // About a pivot off the target, eye and target turn together.
  CameraPtr d = camera({0, 0, 5}, {0, 0, 0}, {1, 0, 0});
  OrbitCamera(d.get(), {1, 0, 0}, kPi, 0);
  EXPECT_NEAR(d->eye.x, 2, 1e-5);
  EXPECT_NEAR(d->eye.z, -5, 1e-5);
  EXPECT_NEAR(d->target.x, 2, 1e-5);
}

TEST_F(CameraMovesTest, PanSlidesEyeAndTargetAlongTheUnitFrame) {
  CameraPtr c = camera({0, 0, 5}, {0, 0, 0}, {2, 0, 0});  // a right vector of length 2
  PanCamera(c.get(), 1.5, -0.5);
  EXPECT_NEAR(c->eye.x, 1.5, 1e-6);
  EXPECT_NEAR(c->eye.y, -0.5, 1e-6);
  EXPECT_NEAR(c->target.x, 1.5, 1e-6);
  EXPECT_NEAR(c->target.y, -0.5, 1e-6);
  EXPECT_NEAR(c->eye.z, 5, 1e-6);
  // A pan of one pixel's worth at the target's depth moves the picture there by one pixel
  // (a view of 600 x 300 pixels).
  const double aspect = 2;
  const float perPixel = static_cast<float>(WorldUnitsPerPixel(*c, aspect, 300));
  EXPECT_NEAR(project(*c, {1.5f + perPixel, -0.5f, 0}, aspect).x * 300, 1, 1e-3);
  EXPECT_NEAR(project(*c, {1.5f, -0.5f + perPixel, 0}, aspect).y * 150, 1, 1e-3);
}

TEST_F(CameraMovesTest, DollyNeverReachesTheTarget) {
  const struct {
    float start;
    double factor, minimum, distance;
  } cases[] = {
      {5, 0.5, 0.01, 2.5}, {5, 2.0, 0.01, 10.0}, {5, 1e-9, 0.01, 0.01},
      {4, 0.5, 10.0, 4.0},  // already nearer than the minimum: stays where it is
      {4, 0.0, 0.01, 4.0}, {4, -1.0, 0.01, 4.0}, {4, NAN, 0.01, 4.0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.factor);
    CameraPtr c = camera({0, 0, k.start}, {0, 0, 0}, {1, 0, 0});
    DollyCamera(c.get(), k.factor, k.minimum);
    EXPECT_NEAR(c->eye.z, k.distance, 1e-6);
    EXPECT_EQ(c->target.z, 0);
  }
}

TEST_F(CameraMovesTest, RetargetLooksAtThePointAndKeepsTheHorizon) {
  CameraPtr c = camera({0, 2, 5}, {0, 0, 0}, {1, 0, 0});
  const Vec3f eye = c->eye, point = {3, -1, -2};
  RetargetCamera(c.get(), point);
  EXPECT_TRUE(Equal(c->eye, eye));
  EXPECT_TRUE(Equal(c->target, point));
  const ScreenPoint p = project(*c, point, 1.5);
  EXPECT_NEAR(p.x, 0, 1e-5);
  EXPECT_NEAR(p.y, 0, 1e-5);
  EXPECT_NEAR(c->right.y, 0, 1e-6);  // level, as before
  // A target on the eye is refused.
  RetargetCamera(c.get(), eye);
  EXPECT_TRUE(Equal(c->target, point));
}

TEST_F(CameraMovesTest, FitMakesTheBoxTouchTheEdgesOfTheTighterAxis) {
  const Vec3f lo = {-1, -2, -0.5f}, hi = {3, 1, 0.5f};
  const struct {
    Vec3f eye, target, right;
    double aspect;
  } cases[] = {
      {{0, 0, 50}, {0, 0, 0}, {1, 0, 0}, 1.333},     // far away, straight on
      {{1, 0, 1}, {1, 0, 0}, {1, 0, 0}, 0.5},        // inside the box, narrow view
      {{10, 8, 6}, {0, 0, 0}, {0.6f, 0, -0.8f}, 2},  // oblique
      {{0, 20, 0}, {0, 0, 0}, {1, 0, 0}, 1.0},       // from above
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.aspect);
    CameraPtr c = camera(k.eye, k.target, k.right);
    Vec3f before;
    Sub(before, k.target, k.eye);
    Normalize(before, before);
    ASSERT_TRUE(FitCameraToBox(c.get(), lo, hi, k.aspect));
    Vec3f after;
    Sub(after, c->target, c->eye);
    Normalize(after, after);
    EXPECT_NEAR(Dot(before, after), 1, 1e-6);  // the direction stays
    double minX = 9, maxX = -9, minY = 9, maxY = -9;
    for (int i = 0; i < 8; ++i) {
      const ScreenPoint p =
          project(*c, {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z}, k.aspect);
      EXPECT_GT(p.depth, 0);
      minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    const bool acrossTouches = std::fabs(minX + 1) < 1e-4 && std::fabs(maxX - 1) < 1e-4;
    const bool upTouches = std::fabs(minY + 1) < 1e-4 && std::fabs(maxY - 1) < 1e-4;
    EXPECT_TRUE(acrossTouches || upTouches) << minX << " " << maxX << " " << minY << " " << maxY;
    EXPECT_GE(minX, -1 - 1e-4);
    EXPECT_LE(maxX, 1 + 1e-4);
    EXPECT_GE(minY, -1 - 1e-4);
    EXPECT_LE(maxY, 1 + 1e-4);
    // The other axis is centred.
    if (!acrossTouches) {
      EXPECT_NEAR(minX + maxX, 0, 1e-4);
    }
    if (!upTouches) {
      EXPECT_NEAR(minY + maxY, 0, 1e-4);
    }
  }
  // The empty bounds of a scene without meshes, and a lens that gives no view, change nothing.
  CameraPtr c = camera({0, 0, 5}, {0, 0, 0}, {1, 0, 0});
  EXPECT_FALSE(FitCameraToBox(c.get(), {1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}, 1));
  c->lensRatio = 0;
  EXPECT_FALSE(FitCameraToBox(c.get(), lo, hi, 1));
  EXPECT_EQ(c->eye.z, 5);
}

TEST(Unproject, GivesBackTheProjectedPoint) {
  // A perspective like the renderer's (near 0.1, the far plane at the largest single) and a
  // view transform of an oblique camera.
  const double fovy = 40 * kPi / 180, aspect = 1.5, n = 0.1, f = 3.4028234663852886e38;
  const double t = 1 / std::tan(fovy / 2);
  const double projection[16] = {
      t / aspect, 0, 0, 0, 0, t, 0, 0, 0, 0, (f + n) / (n - f), -1, 0, 0, 2 * f * n / (n - f), 0};
  registerRecordClasses();
  RecordPtr<CAMERA> c(newObjectAs<CAMERA>(&CAMERA_class));
  c->eye = {4, 3, 6};
  c->target = {0, 0, 0};
  c->right = {0.83f, 0, -0.55f};
  TransformPair view;
  viewTransform(*c, &view);
  double modelView[16];
  MatrixToGL(modelView, view.forward);
  const int viewport[4] = {0, 0, 600, 400};
  const Vec3f world = {0.5f, -0.25f, 0.75f};
  // Project by hand: clip = P * MV * p.
  double eyeSpace[4] = {}, clip[4] = {};
  const double p[4] = {world.x, world.y, world.z, 1};
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) eyeSpace[r] += modelView[k * 4 + r] * p[k];
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) clip[r] += projection[k * 4 + r] * eyeSpace[k];
  const double wx = (clip[0] / clip[3] + 1) * 300, wy = (clip[1] / clip[3] + 1) * 200;
  const double wz = (clip[2] / clip[3] + 1) / 2;
  Vec3d back;
  ASSERT_TRUE(UnprojectWindowPoint(projection, modelView, viewport, wx, wy, wz, &back));
  EXPECT_NEAR(back.x, world.x, 1e-6);
  EXPECT_NEAR(back.y, world.y, 1e-6);
  EXPECT_NEAR(back.z, world.z, 1e-6);
  const double singular[16] = {};
  EXPECT_FALSE(UnprojectWindowPoint(singular, modelView, viewport, wx, wy, wz, &back));
}

}  // namespace
