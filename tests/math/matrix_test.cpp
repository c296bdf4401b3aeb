#include "math/matrix.h"

#include <gtest/gtest.h>

#include <cmath>

#include "runtime/memory.h"

namespace {

void expectNear(const Vec3f& got, const Vec3f& want) {
  EXPECT_NEAR(got.x, want.x, 1e-6);
  EXPECT_NEAR(got.y, want.y, 1e-6);
  EXPECT_NEAR(got.z, want.z, 1e-6);
}

Vec3f apply(const Matrix43& m, Vec3f p) {
  TransformPoint(p, p, m);
  return p;
}

TEST(Rotation, QuarterTurnAboutZ) {
  Matrix43 m;
  RotationAboutAxis(m, nullptr, {0, 0, 1}, kPi / 2, nullptr);
  expectNear(apply(m, {1, 0, 0}), {0, 1, 0});
  // Turning about a centre keeps the centre in place; a zero axis turns about Z.
  const Vec3d centre = {2, 3, 0};
  RotationAboutAxis(m, &centre, {0, 0, 0}, kPi / 2, nullptr);
  expectNear(apply(m, {2, 3, 0}), {2, 3, 0});
  expectNear(apply(m, {3, 3, 0}), {2, 4, 0});
  // Any axis: the axis itself is fixed and the matrix has determinant 1.
  RotationAboutAxis(m, nullptr, {-1, 2, 0.5}, 1.1, nullptr);
  expectNear(apply(m, {-1, 2, 0.5}), {-1, 2, 0.5});
  Matrix43 inv;
  EXPECT_NEAR(InvertMatrix(inv, m), 1.0, 1e-12);
  const float scale[3] = {2, 3, 4};
  RotationAboutAxis(m, nullptr, {0, 0, 1}, 0.0, scale);
  expectNear(apply(m, {1, 1, 1}), {2, 3, 4});
}

TEST(Rotation, AlignWithZ) {
  for (int flag : {0, 1}) {
    SCOPED_TRACE(flag);
    Matrix43 m;
    AlignWithZ(m, nullptr, {0, 0, -5}, flag);  // the half turn about Y
    expectNear(apply(m, {0, 0, 1}), {0, 0, -1});
    expectNear(apply(m, {1, 0, 0}), {-1, 0, 0});
    expectNear(apply(m, {0, 1, 0}), {0, 1, 0});
  }
  Matrix43 forward, inverse;
  const Vec3d d = {1, 2, 2};
  AlignWithZ(forward, nullptr, d, 0);
  AlignWithZ(inverse, nullptr, d, 1);
  expectNear(apply(forward, {0, 0, 3}), {1, 2, 2});
  expectNear(apply(inverse, {1, 2, 2}), {0, 0, 3});
  AlignWithZ(forward, nullptr, {0, 0, 0}, 0);  // zero direction: identity
  expectNear(apply(forward, {1, 2, 3}), {1, 2, 3});
}

TEST(Transforms, ComposeKeepsInverseInStep) {
  TransformPair move, turn, both;
  Translation(move, 1, 0, 0);
  SetIdentity(turn);
  RotationAboutAxis(turn.forward, nullptr, {0, 0, 1}, kPi / 2, nullptr);
  RotationAboutAxis(turn.inverse, nullptr, {0, 0, 1}, -kPi / 2, nullptr);
  Compose(both, move, turn);
  Vec3f p;
  TransformByPair(p, {0, 0, 0}, both, 0);
  expectNear(p, {0, 1, 0});
  TransformByPair(p, p, both, 1);
  expectNear(p, {0, 0, 0});
  // Composing into one of the inputs works the same.
  Compose(move, move, turn);
  TransformByPair(p, {0, 0, 0}, move, 0);
  expectNear(p, {0, 1, 0});

  TransformPair s;
  Scaling(s, 2, 4, 8);
  TransformByPair(p, {1, 1, 1}, s, 0);
  TransformByPair(p, p, s, 1);
  expectNear(p, {1, 1, 1});
}

TEST(Transforms, EulerRotationOrder) {
  TransformPair pair;
  EulerRotation(pair, kPi / 2, kPi / 2, 0);
  // +Y goes to +Z about X, then +Z to +X about Y.
  Vec3f p;
  TransformByPair(p, {0, 1, 0}, pair, 0);
  expectNear(p, {1, 0, 0});
  TransformByPair(p, p, pair, 1);
  expectNear(p, {0, 1, 0});
}

TEST(Transforms, InvertMatrix) {
  TransformPair pair;
  EulerRotation(pair, 0.3, -0.7, 1.9);
  pair.forward.m[3][0] = 5;
  pair.forward.m[3][2] = -2;
  Matrix43 inv;
  EXPECT_NEAR(InvertMatrix(inv, pair.forward), 1.0, 1e-12);
  Matrix43 product;
  Multiply(product, pair.forward, inv);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(product.m[i][j], i == j ? 1.0 : 0.0, 1e-12);

  Matrix43 flat = {}, out = {};
  out.m[0][0] = 42;
  flat.m[0][0] = flat.m[1][1] = 1;  // squashes Z
  EXPECT_EQ(InvertMatrix(out, flat), 0.0);
  EXPECT_EQ(out.m[0][0], 42);
}

TEST(Transforms, StoreTransformPair) {
  TransformPair* slot = nullptr;
  EXPECT_EQ(StoreTransformPair(&slot, nullptr), 0);
  EXPECT_EQ(slot, nullptr);
  TransformPair move;
  Translation(move, 1, 2, 3);
  rtFailAllocation(1);
  EXPECT_EQ(StoreTransformPair(&slot, &move), 1);
  rtFailAllocation(0);
  EXPECT_EQ(slot, nullptr);
  ASSERT_EQ(StoreTransformPair(&slot, &move), 0);
  EXPECT_EQ(slot->forward.m[3][1], 2);
  EXPECT_EQ(slot->inverse.m[3][2], -3);
  rtFree(slot);
  TransformPair* fresh = NewTransformPair();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->inverse.m[2][2], 1);
  rtFree(fresh);
}

TEST(Transforms, MatrixToGL) {
  TransformPair move;
  Translation(move, 1, 2, 3);
  double gl[16];
  MatrixToGL(gl, move.forward);
  EXPECT_EQ(gl[12], 1);
  EXPECT_EQ(gl[13], 2);
  EXPECT_EQ(gl[14], 3);
  EXPECT_EQ(gl[15], 1);
  EXPECT_EQ(gl[3], 0);
}

TEST(Camera, OrientationAndRoll) {
  // A camera at +Z looking at the origin: camera space is world space.
  TransformPair pair;
  CameraOrientation(pair, {0, 0, 10}, 0);
  Vec3f p;
  TransformByPair(p, {0, 1, 0}, pair, 1);
  expectNear(p, {0, 1, 0});
  TransformByPair(p, {1, 0, 0}, pair, 0);
  expectNear(p, {1, 0, 0});
  // Looking from the side, world up still maps to camera +Y and the eye direction to +Z.
  CameraOrientation(pair, {10, 3, 0}, 0);
  TransformByPair(p, {10, 3, 0}, pair, 1);
  EXPECT_NEAR(p.x, 0, 1e-5);
  EXPECT_NEAR(p.y, 0, 1e-5);
  TransformByPair(p, {0, 1, 0}, pair, 1);
  EXPECT_NEAR(p.x, 0, 1e-6);
  EXPECT_GT(p.y, 0);
  // The roll recovered from the right vector is the roll the frame was made with (mod 2 pi).
  for (double roll : {0.0, 0.4, -0.9, 2.5}) {
    SCOPED_TRACE(roll);
    const Vec3f eye = {4, 1, 7}, target = {-1, 0.5f, 2};
    CameraOrientation(pair, {eye.x - target.x, eye.y - target.y, eye.z - target.z}, roll);
    Vec3f right;
    TransformByPair(right, {1, 0, 0}, pair, 0);
    double got = RollOfCamera(eye, target, right);
    double diff = std::remainder(got - roll, 2 * kPi);
    EXPECT_NEAR(diff, 0.0, 1e-5);
  }
}

}  // namespace
