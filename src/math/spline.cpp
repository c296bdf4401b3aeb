// Natural cubic spline in second-derivative form (M0 = Mn = 0), evaluated piecewise, with
// straight continuations beyond both ends.
//
// Every interval shorter than kShortInterval counts as having no slope, wherever it lies: a
// near-repeated control point then bends the curve the same way at either end, so that a
// reversed point sequence gives the same curve run backwards.
#include <cmath>

#include "math/mesh_utils.h"
#include "runtime/memory.h"

namespace {

constexpr double kShortInterval = 0.001;

// Values come from a double array, or from one coordinate of a point array (three-coordinate
// form), through the same accessor interface.
struct DoubleValues {
  const double* y;
  double operator[](int i) const { return y[i]; }
};
struct CoordinateValues {
  const Vec3f* points;
  int axis;
  double operator[](int i) const {
    const Vec3f& p = points[i];
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
  }
};

template <class Values>
int setup(const double* t, const Values& y, int count, double* m, int mStride) {
  if (count <= 0) return 0;
  const int n = count - 1;
  double* mPrime = static_cast<double*>(rtAllocArray(size_t(count), sizeof(double)));
  double* u = static_cast<double*>(rtAllocArray(size_t(count), sizeof(double)));
  if (mPrime == nullptr || u == nullptr) {
    rtFree(mPrime);
    rtFree(u);
    return 8;
  }
  if (n >= 1) {
    double hPrev = t[1] - t[0];
    double slopePrev = hPrev < kShortInterval ? 0.0 : (y[1] - y[0]) / hPrev;
    for (int i = 1; i < n; ++i) {
      double h = t[i + 1] - t[i];
      if (h == 0) {
        // A repeated knot: sigma 1 and no right-hand side; slope and length carry over it.
        double p = mPrime[i - 1] + 2;
        mPrime[i] = 0;
        u[i] = -u[i - 1] / p;
        continue;
      }
      double slope = h < kShortInterval ? 0.0 : (y[i + 1] - y[i]) / h;
      double sigma = hPrev / (hPrev + h);
      double p = sigma * mPrime[i - 1] + 2;
      mPrime[i] = (sigma - 1) / p;
      u[i] = (6 * (slope - slopePrev) / (hPrev + h) - sigma * u[i - 1]) / p;
      hPrev = h;
      slopePrev = slope;
    }
  }
  m[n * mStride] = 0;
  for (int i = n - 1; i >= 0; --i) m[i * mStride] = mPrime[i] * m[(i + 1) * mStride] + u[i];
  rtFree(mPrime);
  rtFree(u);
  return 0;
}

template <class Values>
double value(const double* t, const Values& y, const double* m, int mStride, int count, double x) {
  if (count <= 0) return 0;
  const int n = count - 1;
  if (n == 0) return y[0];
  auto M = [&](int i) { return m[i * mStride]; };
  if (x > t[n]) {
    double h = t[n] - t[n - 1];
    double s = h < kShortInterval ? 0.0 : (y[n] - y[n - 1]) / h + M(n - 1) * h / 6;
    return y[n] + (x - t[n]) * s;
  }
  if (x <= t[0]) {
    double h = t[1] - t[0];
    double s = h < kShortInterval ? 0.0 : (y[1] - y[0]) / h - M(1) * h / 6;
    return y[0] + (x - t[0]) * s;
  }
  // The first knot with x <= t[j] (knots do not decrease).
  int lo = 1, hi = n;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (x <= t[mid]) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  const int j = lo;
  const double h = t[j] - t[j - 1];
  if (!(h > 0)) return y[j];
  const double a = t[j] - x;
  const double b = x - t[j - 1];
  return (M(j - 1) * a * a * a + M(j) * b * b * b) / (6 * h) +
         ((y[j - 1] - M(j - 1) * h * h / 6) * a + (y[j] - M(j) * h * h / 6) * b) / h;
}

CoordinateValues coordinate(const Vec3f* points, int axis) {
  return CoordinateValues{points, axis};
}

}  // namespace

void ChordLengths(const Vec3f* points, int count, double* t) {
  if (count <= 0) return;
  t[0] = 0;
  for (int i = 1; i < count; ++i) {
    double dx = double(points[i].x) - points[i - 1].x;
    double dy = double(points[i].y) - points[i - 1].y;
    double dz = double(points[i].z) - points[i - 1].z;
    t[i] = t[i - 1] + std::sqrt(dx * dx + dy * dy + dz * dz);
  }
}

int SplineSetup(const double* t, const double* y, int count, double* m) {
  return setup(t, DoubleValues{y}, count, m, 1);
}

double SplineValue(const double* t, const double* y, const double* m, int count, double x) {
  return value(t, DoubleValues{y}, m, 1, count, x);
}

int SplineSetup3(const double* t, const Vec3f* points, int count, Vec3d* m) {
  for (int axis = 0; axis < 3; ++axis) {
    if (setup(t, coordinate(points, axis), count, &m[0].x + axis, 3) != 0) return 8;
  }
  return 0;
}

Vec3d SplineValue3(const double* t, const Vec3f* points, const Vec3d* m, int count, double x) {
  double r[3];
  for (int axis = 0; axis < 3; ++axis)
    r[axis] = value(t, coordinate(points, axis), &m[0].x + axis, 3, count, x);
  return {r[0], r[1], r[2]};
}
