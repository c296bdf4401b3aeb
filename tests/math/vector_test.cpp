/*
 * Checks the scalar, vector, angle and plane helpers where rounding, degenerate input or shared
 * arguments decide the result. Many of the helpers write through reference parameters, so some
 * tests fill the outputs with marker values first and then look whether a refused call left them
 * alone. The tests share no state and can run in any order.
 */
#include "math/vector.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Scalars, DegreesAndRounding) {
  EXPECT_EQ(DegToRad(360.0), 2.0 * kPi);  // exact, so full turns close
  EXPECT_DOUBLE_EQ(DegToRad(180.0), kPi);
  EXPECT_DOUBLE_EQ(RadToDeg(kPi / 2), 90.0);
  EXPECT_EQ(RoundToInt(2.5), 3);
  EXPECT_EQ(RoundToInt(-2.5), -2);  // floor(x + 0.5), not away from zero
  // -2.6 + 0.5 = -2.1, and the floor of that is -3.
  EXPECT_EQ(RoundToInt(-2.6), -3);
  EXPECT_EQ(Min2(1.0, 1.0), 1.0);
}

TEST(Scalars, IntegerSqrt) {
  // The iteration stops within 1 of the root and returns the larger estimate, so it may round
  // up (99 gives 10).
  const struct {
    long n, root;
  } cases[] = {{0, 0},    {1, 1},          {4, 2},
               {16, 4},   {17, 4},         {99, 10},
               {100, 10}, {1000000, 1000}, {2147483647L, 46341},
               {-5, 0}};
  // The largest case has a root of about 46340.95. The square of the returned 46341 is 2147488281,
  // which no longer fits a signed 32-bit long.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(IntegerSqrt(c.n), c.root);
  }
}

TEST(Vectors, NormalizeOfZeroLeavesOutput) {
  Vec3f out = {7, 8, 9};
  Normalize(out, Vec3f{0, 0, 0});
  EXPECT_TRUE(Equal(out, Vec3f{7, 8, 9}));
  Vec3d outd = {7, 8, 9};
  // A NaN length fails every ordered comparison, so it has to end up on the same path as a zero
  // length.
  Normalize(outd, Vec3d{NAN, 0, 0});
  EXPECT_EQ(outd.x, 7);
  Normalize(out, Vec3f{0, 3, 4});
  EXPECT_FLOAT_EQ(out.y, 0.6f);
  EXPECT_FLOAT_EQ(out.z, 0.8f);
}

TEST(Vectors, OutputsMayAliasInputs) {
  Vec3f a = {1, 0, 0}, b = {0, 1, 0};
  // Writing x straight into `a` would set it to 0 before z = a.x * b.y - a.y * b.x is computed,
  // and z would come out as 0 instead of 1.
  Cross(a, a, b);
  EXPECT_TRUE(Equal(a, Vec3f{0, 0, 1}));
  Vec3f p = {1, 2, 3};
  MulAdd(p, p, p, 2.0);
  EXPECT_TRUE(Equal(p, Vec3f{3, 6, 9}));
}

TEST(Vectors, IntersectLinePlane) {
  Vec3f out = {};
  EXPECT_EQ(IntersectLinePlane(out, {0, 0, 5}, {0, 0, -1}, {0, 0, 1}, {0, 0, 1}), 0);
  EXPECT_TRUE(Equal(out, Vec3f{0, 0, 1}));
  // A zero direction returns 1, and a line parallel to the plane returns 2.
  EXPECT_EQ(IntersectLinePlane(out, {0, 0, 5}, {0, 0, 0}, {0, 0, 1}, {0, 0, 1}), 1);
  EXPECT_EQ(IntersectLinePlane(out, {0, 0, 5}, {1, 0, 0}, {0, 0, 1}, {0, 0, 1}), 2);
}

// Angles run counter-clockwise from 0 towards 2 pi, so straight down is 3 pi / 2 and not -pi / 2.
TEST(Angles, AngleFromX) {
  const struct {
    Vec3f q;
    double angle;
  } cases[] = {{{1, 0, 0}, 0.0},
               {{0, 1, 0}, kPi / 2},
               {{-1, 0, 0}, kPi},
               {{0, -1, 0}, 3 * kPi / 2},
               {{1, -1, 0}, 7 * kPi / 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    EXPECT_NEAR(AngleFromX({0, 0, 0}, c.q), c.angle, 1e-12);
    // Only the direction counts.
    EXPECT_NEAR(AngleFromX({5, 5, 0}, {5 + c.q.x, 5 + c.q.y, 0}), c.angle, 1e-6);
  }
  EXPECT_EQ(AngleBetween({0, 0, 0}, {0, 0, 0}, {1, 0, 0}), 0.0);  // degenerate side
}

TEST(Plane, CircleThroughThreePoints) {
  double cx = 9, cy = 9, r = 9;
  Vec3f start = {}, end = {};
  ASSERT_EQ(CircleThroughThreePoints({1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, cx, cy, r, start, end), 1);
  EXPECT_NEAR(cx, 0.0, 1e-12);
  EXPECT_NEAR(cy, 0.0, 1e-12);
  EXPECT_NEAR(r, 1.0, 1e-12);
  EXPECT_TRUE(Equal(start, Vec3f{1, 0, 0}));
  EXPECT_TRUE(Equal(end, Vec3f{-1, 0, 0}));

  // Back to the markers, because the first call overwrote them. The same arc taken clockwise is
  // refused, and so are points on one line.
  cx = cy = r = 9;
  EXPECT_EQ(CircleThroughThreePoints({-1, 0, 0}, {0, 1, 0}, {1, 0, 0}, cx, cy, r, start, end), 0);
  EXPECT_EQ(cx, 9);  // outputs untouched
  EXPECT_EQ(r, 9);
  EXPECT_EQ(CircleThroughThreePoints({0, 0, 0}, {1, 1, 0}, {2, 2, 0}, cx, cy, r, start, end), 0);
}

TEST(Plane, OrthonormalFrame) {
  // Two of the points lie on the y axis, where a frame made by crossing with that axis would
  // collapse to zero. Lengths and right angles are checked, but not which way A and B point.
  for (Vec3f p1 : {Vec3f{3, 4, 0}, Vec3f{0, 2, 0}, Vec3f{0, -2, 0}, Vec3f{1, 2, 3}}) {
    SCOPED_TRACE(p1.x + 10 * p1.y);
    Vec3f A, B, W;
    const double distance = OrthonormalFrame({0, 0, 0}, p1, A, B);
    EXPECT_NEAR(distance, Length(p1), 1e-6);
    Normalize(W, p1);
    EXPECT_NEAR(Length(A), 1.0, 1e-6);
    EXPECT_NEAR(Length(B), 1.0, 1e-6);
    EXPECT_NEAR(Dot(A, W), 0.0, 1e-6);
    EXPECT_NEAR(Dot(B, W), 0.0, 1e-6);
    EXPECT_NEAR(Dot(A, B), 0.0, 1e-6);
  }
}

}  // namespace
