#include "math/motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

template <class K>
KeyList<K> listOf(std::vector<K>& keys, int32_t flags = 0) {
  return {static_cast<int32_t>(keys.size()), flags, keys.data()};
}

PositionKey pos(uint32_t frame, float x, float y, float z) {
  PositionKey k{};
  k.key.frame = frame;
  k.point = {x, y, z};
  return k;
}

ValueKey value(uint32_t frame, float v) {
  ValueKey k{};
  k.key.frame = frame;
  k.value = v;
  return k;
}

TEST(Ease, ParameterAndBackwardStart) {
  EXPECT_DOUBLE_EQ(EaseParameter(0, 0, 0.25), 0.25);
  EXPECT_DOUBLE_EQ(EaseParameter(1, 0, 0.25), -0.03125);
  EXPECT_DOUBLE_EQ(EaseParameter(1, 1, 1.0), 1.0);
}

TEST(Position, TwoKeys) {
  std::vector<PositionKey> keys = {pos(0, 0, 0, 0), pos(10, 10, 20, -4)};
  Vec3d p;
  ASSERT_TRUE(PositionAt(p, listOf(keys), 5));
  EXPECT_NEAR(p.x, 5, 1e-9);
  EXPECT_NEAR(p.y, 10, 1e-9);
  EXPECT_NEAR(p.z, -2, 1e-9);
  // Before the first key, at a key and after the last key: the key's point.
  ASSERT_TRUE(PositionAt(p, listOf(keys), 0));
  EXPECT_EQ(p.x, 0);
  ASSERT_TRUE(PositionAt(p, listOf(keys), 99));
  EXPECT_EQ(p.y, 20);
  // Ease from the first key: at t = 0.25, u = -0.03125, so the point first moves slightly
  // backwards. Both tangents are half the span (4): the Hermite blend at u gives the point.
  std::vector<PositionKey> eased = {pos(0, 0, 0, 0), pos(4, 4, 0, 0)};
  eased[0].key.easeFrom = 1;
  ASSERT_TRUE(PositionAt(p, listOf(eased), 1));
  const double u = -0.03125;
  const double want =
      4 * (3 * u * u - 2 * u * u * u) + 2 * (u * u * u - 2 * u * u + u) + 2 * (u * u * u - u * u);
  EXPECT_NEAR(p.x, want, 1e-12);
  EXPECT_LT(p.x, 0);
  Vec3d none = {7, 7, 7};
  KeyList<PositionKey> empty{};
  EXPECT_FALSE(PositionAt(none, empty, 3));
  EXPECT_EQ(none.x, 7);
}

TEST(Position, SplineThroughKeysAndLoop) {
  std::vector<PositionKey> keys = {pos(0, 0, 0, 0), pos(10, 10, 0, 0), pos(20, 10, 10, 0),
                                   pos(30, 0, 10, 0)};
  Vec3d at, again;
  for (uint32_t f : {0u, 10u, 20u, 30u}) {
    ASSERT_TRUE(PositionAt(at, listOf(keys), f));
    const PositionKey& k = keys[f / 10];
    EXPECT_EQ(at.x, k.point.x);
    EXPECT_EQ(at.y, k.point.y);
  }
  // A looping list wraps at its last key's frame: 45 is 15.
  ASSERT_TRUE(PositionAt(at, listOf(keys, kKeyListLoops), 45));
  ASSERT_TRUE(PositionAt(again, listOf(keys, kKeyListLoops), 15));
  EXPECT_EQ(at.x, again.x);
  EXPECT_EQ(at.y, again.y);
  ASSERT_TRUE(PositionAt(at, listOf(keys), 45));  // not looping: stays at the last key
  EXPECT_EQ(at.x, 0);
  EXPECT_EQ(at.y, 10);
}

TEST(ValueList, BeforeBetweenAfterKeys) {
  std::vector<ValueKey> keys = {value(10, 1), value(20, 3)};
  const struct {
    int f;
    double want;
  } cases[] = {{0, 0.0}, {5, 0.5}, {10, 1.0}, {15, 2.0}, {20, 3.0}, {25, 3.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.f);
    EXPECT_DOUBLE_EQ(EvaluateValueList(listOf(keys), c.f, 0.0), c.want);
  }
  KeyList<ValueKey> empty{};
  EXPECT_EQ(EvaluateValueList(empty, 5, 42.0), 42.0);
  // Looping: 25 wraps to 5.
  EXPECT_DOUBLE_EQ(EvaluateValueList(listOf(keys, kKeyListLoops), 25, 0.0), 0.5);
  // Unsorted keys from a file never divide by zero or go outside the span.
  std::vector<ValueKey> odd = {value(20, 3), value(10, 1), value(10, 5)};
  EXPECT_TRUE(std::isfinite(EvaluateValueList(listOf(odd), 15, 0.0)));
}

TEST(Rotation, KeysAndPivot) {
  std::vector<RotationKey> keys(3);
  const float angles[3] = {0.0f, float(kPi / 2), float(kPi / 2)};
  for (int i = 0; i < 3; ++i) {
    keys[i] = RotationKey{};
    keys[i].key.frame = i * 10;
    keys[i].axis = {0, 0, 1};
    keys[i].angle = angles[i];
  }
  auto list = listOf(keys);
  ComputeCumulativeRotations(list);
  TransformPair r;
  const Vec3f pivot = {1, 0, 0};
  // At a key: the cumulative turn about the pivot.
  RotationAt(r, list, 20, pivot);
  Vec3f p;
  TransformByPair(p, {2, 0, 0}, r, 0);
  EXPECT_NEAR(p.x, 0, 1e-6);  // a half turn about (1, 0, 0)
  EXPECT_NEAR(p.y, 0, 1e-6);
  TransformByPair(p, p, r, 1);
  EXPECT_NEAR(p.x, 2, 1e-6);
  // In between, the turn grows monotonically and keeps the pivot fixed.
  double previous = -1;
  for (int f = 10; f <= 20; ++f) {
    RotationAt(r, list, f, pivot);
    TransformByPair(p, pivot, r, 0);
    EXPECT_NEAR(p.x, 1, 1e-6);
    EXPECT_NEAR(p.y, 0, 1e-6);
    TransformByPair(p, {2, 0, 0}, r, 0);
    double angle = std::atan2(p.y, p.x - 1);
    if (angle < -1e-9) angle += 2 * kPi;
    EXPECT_GE(angle, previous - 1e-9);
    previous = angle;
  }
  KeyList<RotationKey> empty{};
  RotationAt(r, empty, 5, pivot);
  EXPECT_EQ(r.forward.m[0][0], 1);
}

TEST(Scale, LinearFromOne) {
  std::vector<ScaleKey> keys(2);
  keys[0] = ScaleKey{};
  keys[0].key.frame = 10;
  keys[0].scale = {3, 3, 3};
  keys[1] = ScaleKey{};
  keys[1].key.frame = 20;
  keys[1].scale = {5, 1, 3};
  TransformPair s;
  Vec3f p;
  ScaleAt(s, listOf(keys), 5, {0, 0, 0});  // halfway from 1 to the first key
  TransformByPair(p, {1, 1, 1}, s, 0);
  EXPECT_NEAR(p.x, 2, 1e-6);
  ScaleAt(s, listOf(keys), 15, {1, 1, 1});  // about the pivot
  TransformByPair(p, {2, 2, 2}, s, 0);
  EXPECT_NEAR(p.x, 5, 1e-6);
  EXPECT_NEAR(p.y, 3, 1e-6);
  TransformByPair(p, p, s, 1);
  EXPECT_NEAR(p.x, 2, 1e-5);
  ScaleAt(s, listOf(keys), 50, {0, 0, 0});
  TransformByPair(p, {1, 1, 1}, s, 0);
  EXPECT_NEAR(p.x, 5, 1e-6);
}

TEST(Split, ReproducesRotationXThenZThenY) {
  const double angles[][3] = {{0.3, -0.7, 1.1}, {0, 0, 0}, {-2.0, 0.4, -0.2}, {0.5, 1.0, kPi / 2}};
  for (const auto& a : angles) {
    SCOPED_TRACE(a[0] + 10 * a[1] + 100 * a[2]);
    TransformPair rx, ry, rz, m;
    RotationPair(rx, {1, 0, 0}, a[0]);
    RotationPair(ry, {0, 1, 0}, a[1]);
    RotationPair(rz, {0, 0, 1}, a[2]);
    TransformPair scale;
    Scaling(scale, 2, 3, 4);
    Compose(m, scale, rx);  // scaling, then rotation: the rows carry the factors
    Compose(m, m, rz);
    Compose(m, m, ry);
    Vec3d factors;
    double ax, ay, az;
    SplitScaleRotation(m.forward, factors, ax, ay, az);
    EXPECT_NEAR(factors.x, 2, 1e-9);
    EXPECT_NEAR(factors.y, 3, 1e-9);
    EXPECT_NEAR(factors.z, 4, 1e-9);
    TransformPair back;
    RotationPair(rx, {1, 0, 0}, ax);
    RotationPair(ry, {0, 1, 0}, ay);
    RotationPair(rz, {0, 0, 1}, az);
    Compose(back, scale, rx);
    Compose(back, back, rz);
    Compose(back, back, ry);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(back.forward.m[i][j], m.forward.m[i][j], 1e-9);
  }
}

}  // namespace
