// Affine 4 x 3 matrices and transform pairs (a matrix kept together with its inverse).
//
// A point p becomes p.x * X + p.y * Y + p.z * Z + T, with the rows X, Y, Z, T of the matrix
// (row vectors on the left). "A then B" is the product A * B: applying it equals applying A
// first and B second. Every operation on a TransformPair keeps the inverse in step. Outputs
// may share storage with inputs. Only NewTransformPair and StoreTransformPair allocate (through
// rtAlloc, so a pair is released with rtFree).
#pragma once
#include "math/vector.h"

struct Matrix43 {
  double m[4][3];  // rows X, Y, Z, T
};

struct TransformPair {
  Matrix43 forward;
  Matrix43 inverse;
};

void SetIdentity(Matrix43& m);
void SetIdentity(TransformPair& pair);
void CopyMatrix(Matrix43& out, const Matrix43& m);
// out := a then b.
void Multiply(Matrix43& out, const Matrix43& a, const Matrix43& b);
void TransformPoint(Vec3f& out, const Vec3f& p, const Matrix43& m);
void TransformPoint(Vec3d& out, const Vec3d& p, const Matrix43& m);
// TransformPoint with the forward matrix, or with the inverse when `inverse` is nonzero.
void TransformByPair(Vec3f& out, const Vec3f& p, const TransformPair& pair, int inverse);
// The 4 x 4 column-major matrix OpenGL takes: the four rows become the four columns, extended
// by 0, 0, 0 and 1.
void MatrixToGL(double out[16], const Matrix43& m);

// A new pair, both matrices identity; null when out of memory.
TransformPair* NewTransformPair();
// Copies `pair` into *slot, allocating the slot's pair first when it is empty. A null pair
// changes nothing. Returns 0, or 1 when the allocation fails (the slot is left empty).
[[nodiscard]] int StoreTransformPair(TransformPair** slot, const TransformPair* pair);

void Translation(TransformPair& pair, double x, double y, double z);
// Zero factors give infinite inverse entries; callers pass nonzero factors.
void Scaling(TransformPair& pair, double sx, double sy, double sz);
// out.forward := a.forward then b.forward; out.inverse := b.inverse then a.inverse.
void Compose(TransformPair& out, const TransformPair& a, const TransformPair& b);

// The right-handed rotation by `angle` about `axis` (an axis of zero length rotates about Z),
// each row's j-th entry multiplied by scale[j] when a scale is given, turning about `centre`
// when one is given (T := C - C * R), otherwise about the origin.
void RotationAboutAxis(Matrix43& m, const Vec3d* centre, const Vec3d& axis, double angle,
                       const float* scale);
// The rotation that turns +Z onto `direction` (inverse 0) or `direction` onto +Z (nonzero).
void AlignWithZ(Matrix43& m, const Vec3d* centre, const Vec3d& direction, int inverse);
// forward := about X by ax, then Y by ay, then Z by az; inverse := the reverse.
void EulerRotation(Matrix43& forward, Matrix43& inverse, double ax, double ay, double az);
void EulerRotation(TransformPair& pair, double ax, double ay, double az);
// Inverse of an affine matrix. Returns its determinant, or 0 (out unchanged) when the
// determinant's magnitude is below 1e-6.
double InvertMatrix(Matrix43& out, const Matrix43& m);

// The frame of a camera looking along -direction (direction points from the target to the eye)
// with world +Y up and `roll` radians of roll: inverse maps world to camera space (direction
// onto +Z, up onto +Y for zero roll), forward maps back.
void CameraOrientation(TransformPair& pair, const Vec3d& direction, double roll);
// The roll of a camera given by its eye, target and right vector: the inverse of
// CameraOrientation's roll.
double RollOfCamera(const Vec3f& eye, const Vec3f& target, const Vec3f& right);
