// Three-dimensional vectors and the scalar, angle and plane helpers built on them.
//
// Conventions shared by the whole program: points are row vectors, rotations are right-handed,
// angles are radians unless a name says degrees, the model's up axis is +Y. Arithmetic on Vec3f
// is done in double precision and rounded to float when stored. Every function that writes an
// output may be handed the same storage as one of its inputs. Nothing here allocates or fails
// other than through its documented return value.
#pragma once

struct Vec3f {
  float x, y, z;
};
struct Vec3d {
  double x, y, z;
};

inline Vec3d ToVec3d(const Vec3f& v) { return {v.x, v.y, v.z}; }
inline Vec3f ToVec3f(const Vec3d& v) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

constexpr double kPi = 3.14159265358979323846;

// ---- Scalars ----
double Min2(double a, double b);  // a when a <= b, else b
int RoundToInt(double x);         // floor(x + 0.5)
double RadToDeg(double r);        // r / pi * 180
double DegToRad(double d);        // exactly 2 pi for 360
long IntegerSqrt(long n);         // integer Newton root; 0 for negative n
double Distance2(double x1, double y1, double x2, double y2);
double DistanceXY(const Vec3f& a, const Vec3f& b);  // plane distance of x, y
double Distance3(const Vec3f& a, const Vec3f& b);

// ---- Vectors ----
void Set(Vec3f& v, double x, double y, double z);
void Copy(Vec3f& out, const Vec3f& a);
void Copy(Vec3d& out, const Vec3d& a);
bool Equal(const Vec3f& a, const Vec3f& b);  // exact comparison of all three components
void Add(Vec3f& out, const Vec3f& a, const Vec3f& b);
void Sub(Vec3f& out, const Vec3f& a, const Vec3f& b);
void Sub(Vec3d& out, const Vec3d& a, const Vec3d& b);
void Scale(Vec3f& out, const Vec3f& a, double s);
void MulAdd(Vec3f& out, const Vec3f& a, const Vec3f& b, double s);  // a + b * s
double Dot(const Vec3f& a, const Vec3f& b);
void Cross(Vec3f& out, const Vec3f& a, const Vec3f& b);
double Length(const Vec3f& a);
double Length(const Vec3d& a);
// out := a / |a|; a zero (or not-a-number) length leaves out unchanged.
void Normalize(Vec3f& out, const Vec3f& a);
void Normalize(Vec3d& out, const Vec3d& a);
void MinPoint(Vec3f& out, const Vec3f& a, const Vec3f& b);
void MaxPoint(Vec3f& out, const Vec3f& a, const Vec3f& b);
// (b - a) x (c - a), not normalised.
void TriangleNormal(Vec3d& out, const Vec3f& a, const Vec3f& b, const Vec3f& c);

// Where the line through p with direction d meets the plane through q with normal n.
// Returns 0 and writes out; 1 when d is the zero vector; 2 when the line is parallel (n . d = 0).
[[nodiscard]] int IntersectLinePlane(Vec3f& out, const Vec3f& p, const Vec3f& d, const Vec3f& q,
                                     const Vec3f& n);

// ---- Angles ----
// The angle at a between b - a and c - a, 0 to pi; 0 when either side is (nearly) zero.
double AngleBetween(const Vec3f& a, const Vec3f& b, const Vec3f& c);
// The direction from p to q measured from +X in the x, y plane, 0 to 2 pi, growing towards +Y.
double AngleFromX(const Vec3f& p, const Vec3f& q);

// ---- Plane and frame ----
// The circle through the x, y of three points in counter-clockwise order. Returns 1 with the
// centre, radius and the arc's end points in running order (start and end are copies of a and c,
// in the order the arc runs); returns 0 and leaves every output unset when the points are
// collinear or clockwise.
[[nodiscard]] int CircleThroughThreePoints(const Vec3f& a, const Vec3f& b, const Vec3f& c,
                                           double& centreX, double& centreY, double& radius,
                                           Vec3f& start, Vec3f& end);
// Two unit vectors A and B perpendicular to the direction p0 -> p1 and to each other; returns
// the distance from p0 to p1.
double OrthonormalFrame(const Vec3f& p0, const Vec3f& p1, Vec3f& A, Vec3f& B);
