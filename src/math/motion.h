// Keyframe evaluation: the spline, rotation, scale and value interpolation that turns key lists
// into transforms at a frame. Pure functions over key lists (math/keys.h); the tracks and
// cameras that hold the lists evaluate through model/animation.h.
//
// Frames are integers; a looping list (kKeyListLoops) takes the frame modulo its last key's
// frame first. Key lists from files need not be sorted: every lookup takes the first key that
// qualifies, so interpolation spans are never negative and never divide by zero.
#pragma once
#include "math/keys.h"

// The frame a lookup uses: f itself, or f modulo the last key's frame for a looping list
// (non-negative; unchanged when the last key is at frame 0).
template <class K>
int64_t LookupFrame(const KeyList<K>& list, int64_t f) {
  if ((list.flags & kKeyListLoops) == 0 || list.count <= 0) return f;
  const int64_t last = list.keys[list.count - 1].key.frame;
  if (last == 0) return f;
  int64_t m = f % last;
  return m < 0 ? m + last : m;
}

// The eased spline parameter: t (1 - 2 (a (t^2 - 2t + 1) + b (t^2 - t))).
double EaseParameter(double a, double b, double t);
// The cubic Hermite point at u from p1 (with its outgoing tangent) to p2 (incoming tangent).
void HermitePoint(Vec3d& out, const Vec3d& p1, const Vec3d& p2, const Vec3d& outgoing,
                  const Vec3d& incoming, double u);

// The Kochanek-Bartels position at f; false (out untouched) when the list has no keys.
bool PositionAt(Vec3d& out, const KeyList<PositionKey>& keys, int64_t f);
// The rotation at f, turning about the pivot; the identity when the list has no keys.
void RotationAt(TransformPair& out, const KeyList<RotationKey>& keys, int64_t f,
                const Vec3f& pivot);
// The scaling at f about the pivot; the identity when the list has no keys.
void ScaleAt(TransformPair& out, const KeyList<ScaleKey>& keys, int64_t f, const Vec3f& pivot);
// The value at f, interpolated linearly; `fallback` when the list has no keys, and the start
// of the ramp up to the first key.
double EvaluateValueList(const KeyList<ValueKey>& keys, int64_t f, double fallback);

// Whether the visibility keys hide their entity at f (looping lists wrap as the others do).
bool HiddenAt(const KeyList<HideKey>& keys, int64_t f);

// Fills the cumulative rotation of every key from the keys' own axes and angles: key 0's
// rotation, then each following key's rotation applied after the previous cumulative one.
// Writers use it; readers take the cumulative rotations a file stores.
void ComputeCumulativeRotations(KeyList<RotationKey>& keys);

// The rotation pair about an axis through the origin (inverse by the negated angle).
void RotationPair(TransformPair& out, const Vec3f& axis, double angle);

// Splits the linear part of an affine matrix, taken as a scaling followed by a rotation, into
// the scale factors (the lengths of its rows, in the row-vector convention) and angles ax, ay,
// az such that rotating about X by ax, then about Z by az, then about Y by ay reproduces the
// rotation.
void SplitScaleRotation(const Matrix43& m, Vec3d& scale, double& ax, double& ay, double& az);
