/*
 * Provides the scalar, vector, angle and plane helpers, widening float coordinates to double
 * before computing with them. Arithmetic results bound for a Vec3f are rounded in Set, which takes
 * its components by value, so an output may share storage with an input. The later functions build
 * on the earlier ones: AngleFromX calls AngleBetween, and OrthonormalFrame chains Sub, Normalize
 * and Cross. No state is kept between calls.
 */
#include "math/vector.h"

#include <cmath>
#include <cstdlib>

double Min2(double a, double b) { return a <= b ? a : b; }

// Halves go towards plus infinity: 2.5 gives 3 and -2.5 gives -2. The rounded value must fit an
// int, as the cast does not check.
int RoundToInt(double x) { return static_cast<int>(std::floor(x + 0.5)); }

double RadToDeg(double r) { return r / kPi * 180.0; }

double DegToRad(double d) {
  // A full turn must come out exactly, so closed curves close.
  if (d == 360.0) return 2.0 * kPi;
  return kPi * d * 0.005555555555555556;
}

long IntegerSqrt(long n) {
  if (n < 0) return 0;  // no root; the iteration would divide by zero
  if (n <= 1) return n;
  long x = n >> 1;
  long y = 2;
  // Each round sets y to the mean of x and n / x, then x to n / y, until they differ by less than
  // 2. For 8, the pair x = 4, y = 2 becomes x = 2, y = 3 and the larger is returned, so the result
  // can lie above the true root.
  while (std::labs(y - x) >= 2) {
    y = (x + n / x) >> 1;
    x = n / y;
  }
  return x > y ? x : y;
}

double Distance2(double x1, double y1, double x2, double y2) {
  return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
}

double DistanceXY(const Vec3f& a, const Vec3f& b) { return Distance2(a.x, a.y, b.x, b.y); }

double Distance3(const Vec3f& a, const Vec3f& b) {
  double dx = double(b.x) - a.x, dy = double(b.y) - a.y, dz = double(b.z) - a.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void Set(Vec3f& v, double x, double y, double z) { v = ToVec3f({x, y, z}); }
void Copy(Vec3f& out, const Vec3f& a) { out = a; }
void Copy(Vec3d& out, const Vec3d& a) { out = a; }
// Zero equals minus zero, and a vector with a not-a-number component is unequal even to itself.
bool Equal(const Vec3f& a, const Vec3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

void Add(Vec3f& out, const Vec3f& a, const Vec3f& b) {
  Set(out, double(a.x) + b.x, double(a.y) + b.y, double(a.z) + b.z);
}
void Sub(Vec3f& out, const Vec3f& a, const Vec3f& b) {
  Set(out, double(a.x) - b.x, double(a.y) - b.y, double(a.z) - b.z);
}
void Sub(Vec3d& out, const Vec3d& a, const Vec3d& b) { out = {a.x - b.x, a.y - b.y, a.z - b.z}; }
void Scale(Vec3f& out, const Vec3f& a, double s) { Set(out, a.x * s, a.y * s, a.z * s); }
void MulAdd(Vec3f& out, const Vec3f& a, const Vec3f& b, double s) {
  Set(out, a.x + b.x * s, a.y + b.y * s, a.z + b.z * s);
}
double Dot(const Vec3f& a, const Vec3f& b) {
  return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}
void Cross(Vec3f& out, const Vec3f& a, const Vec3f& b) {
  Set(out, double(a.y) * b.z - double(a.z) * b.y, double(a.z) * b.x - double(a.x) * b.z,
      double(a.x) * b.y - double(a.y) * b.x);
}
double Length(const Vec3f& a) { return std::sqrt(Dot(a, a)); }
double Length(const Vec3d& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

void Normalize(Vec3f& out, const Vec3f& a) {
  double len = Length(a);
  if (len == 0.0 || std::isnan(len)) return;
  Set(out, a.x / len, a.y / len, a.z / len);
}
void Normalize(Vec3d& out, const Vec3d& a) {
  double len = Length(a);
  if (len == 0.0 || std::isnan(len)) return;
  out = {a.x / len, a.y / len, a.z / len};
}

// If either component is not a number the comparison fails and b's is taken; MaxPoint does the
// same.
void MinPoint(Vec3f& out, const Vec3f& a, const Vec3f& b) {
  out = {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
}
void MaxPoint(Vec3f& out, const Vec3f& a, const Vec3f& b) {
  out = {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
}

// The result's length is twice the triangle's area, and it points to the side from which a, b, c
// run counter-clockwise.
void TriangleNormal(Vec3d& out, const Vec3f& a, const Vec3f& b, const Vec3f& c) {
  Vec3d u = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
  Vec3d v = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
  out = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

int IntersectLinePlane(Vec3f& out, const Vec3f& p, const Vec3f& d, const Vec3f& q, const Vec3f& n) {
  // Tested first, because a zero d also makes nd zero and would be reported as parallel.
  if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) return 1;
  double nd = Dot(n, d);
  if (nd == 0.0) return 2;
  // The lengths of n and d cancel out of the point, so neither need be a unit vector. With p = (0,
  // 0, 10), d = (0, 0, -2), q the origin and n = (0, 0, 1), t is -10 / -2 = 5 and the point is the
  // origin.
  double nqp = n.x * (double(q.x) - p.x) + n.y * (double(q.y) - p.y) + n.z * (double(q.z) - p.z);
  double t = nqp / nd;
  Set(out, p.x + d.x * t, p.y + d.y * t, p.z + d.z * t);
  return 0;
}

double AngleBetween(const Vec3f& a, const Vec3f& b, const Vec3f& c) {
  Vec3d u = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
  Vec3d v = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
  double lengths = Length(u) * Length(v);
  // The limit applies to the product of both lengths; the negated test also catches not-a-number.
  if (!(lengths > 1e-6)) return 0.0;
  double cosine = (u.x * v.x + u.y * v.y + u.z * v.z) / lengths;
  // Rounding can carry the cosine just past 1 or -1, where acos gives not-a-number.
  if (cosine >= 1.0) return 0.0;
  if (cosine <= -1.0) return kPi;
  return std::acos(cosine);
}

double AngleFromX(const Vec3f& p, const Vec3f& q) {
  Vec3f ahead;
  Set(ahead, p.x + 100.0, p.y, p.z);
  double angle = AngleBetween(p, ahead, q);
  // AngleBetween gives at most pi, so a q below p is measured the other way round: straight below,
  // pi / 2 becomes 3 pi / 2.
  if (q.y < p.y) angle = 2.0 * kPi - angle;
  return angle;
}

int CircleThroughThreePoints(const Vec3f& a, const Vec3f& b, const Vec3f& c, double& centreX,
                             double& centreY, double& radius, Vec3f& start, Vec3f& end) {
  const double ax = a.x, ay = a.y, bx = b.x, by = b.y, cx = c.x, cy = c.y;
  // Four times the signed area of the triangle: (1, 0), (0, 1), (-1, 0) has area 1 and gives 4.
  // Tiny triangles fall under the limit below as well.
  const double D = 2.0 * ((ay - cy) * (ax - bx) - (ay - by) * (ax - cx));
  if (!(D >= 1e-10)) return 0;  // collinear, clockwise or not a number
  const double sa = ax * ax + ay * ay;
  const double sb = sa - bx * bx - by * by;
  const double sc = sa - cx * cx - cy * cy;
  // Equal distances from the centre to a and b, and to a and c, give two linear equations, solved
  // by Cramer's rule; hence D must not be zero.
  const double ux = (sb * (ay - cy) - sc * (ay - by)) / D;
  const double uy = (sc * (ax - bx) - sb * (ax - cx)) / D;
  auto cross = [](double px, double py, double qx, double qy) { return px * qy - py * qx; };
  const double Ax = ax - ux, Ay = ay - uy, Bx = bx - ux, By = by - uy, Cx = cx - ux, Cy = cy - uy;
  const double cb = cross(Cx, Cy, Bx, By);
  // Seen from the centre, each sign tells whether the second point lies within half a turn
  // counter-clockwise of the first.
  const bool s1 = cb >= 0;
  const bool s2 = cross(Ax, Ay, Bx, By) >= 0;
  const bool s3 = cross(Ax, Ay, Cx, Cy) > 0;
  const Vec3f first = a, last = c;  // outputs may alias the inputs
  centreX = ux;
  centreY = uy;
  radius = Distance2(ax, ay, ux, uy);
  if ((s1 != s2 || !s3) && (s2 || cb <= 0)) {
    start = first;
    end = last;
  } else {
    start = last;
    end = first;
  }
  return 1;
}

double OrthonormalFrame(const Vec3f& p0, const Vec3f& p1, Vec3f& A, Vec3f& B) {
  Vec3f W;
  Sub(W, p1, p0);
  const double distance = Length(W);
  // Coincident points leave W zero, and then A and B come out as zero vectors with a distance of
  // 0.
  Normalize(W, W);
  // The helper axis must not be parallel to W or the cross product vanishes, so a nearly vertical
  // W uses +Z instead of +Y.
  Vec3f H = std::fabs(double(W.y)) >= 0.9999 ? Vec3f{0, 0, 1} : Vec3f{0, 1, 0};
  Vec3f T;
  Cross(T, H, W);
  Normalize(T, T);
  Vec3f a;
  // a is the direction of H's part perpendicular to W, and b ends up along T. From the origin to
  // (0, 0, 5), W is +Z, A is +Y, B is +X and the distance is 5.
  Cross(a, W, T);
  Normalize(a, a);
  Vec3f b;
  Cross(b, a, W);
  Normalize(b, b);
  A = a;
  B = b;
  return distance;
}
