/*
 * Turns key lists into a position, rotation, scale, value or visibility at one frame. Each
 * evaluator deals with an empty list, wraps the frame through LookupFrame and searches the keys in
 * order; all but visibility then blend between the keys around the frame. Before the first key,
 * positions and rotations hold key 0, while scales and values ramp up from frame 0. Rotations also
 * need every key's cumulative rotation filled in beforehand. The matrix split at the end works
 * apart from the key lists.
 */
#include "math/motion.h"

#include <cmath>

namespace {

// The key before the first hit lies strictly before f, so the span from key i - 1 to key i is
// positive even in an unsorted list. The result -1 means that f is past every key.
template <class K>
int firstAtOrAfter(const KeyList<K>& list, int64_t f) {
  for (int i = 0; i < list.count; ++i) {
    if (static_cast<int64_t>(list.keys[i].key.frame) >= f) return i;
  }
  return -1;
}

// The first key whose frame is greater than f, or the last key.
template <class K>
int firstAfterOrLast(const KeyList<K>& list, int64_t f) {
  for (int i = 0; i < list.count; ++i) {
    if (static_cast<int64_t>(list.keys[i].key.frame) > f) return i;
  }
  return list.count - 1;
}

Vec3d scaled(const Vec3d& v, double s) { return {v.x * s, v.y * s, v.z * s}; }
Vec3d plus(const Vec3d& a, const Vec3d& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3d minus(const Vec3d& a, const Vec3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// translate(-pivot), then `middle`, then translate(pivot).
void aboutPivot(TransformPair& out, const TransformPair& middle, const Vec3f& pivot) {
  TransformPair to, back;
  Translation(to, -double(pivot.x), -double(pivot.y), -double(pivot.z));
  Translation(back, pivot.x, pivot.y, pivot.z);
  Compose(out, to, middle);
  Compose(out, out, back);
}

}  // namespace

// The ends stay put whatever a and b are: 0 gives 0 and 1 gives 1. At t = 0.5, a = 1 with b = 0
// gives 0.25, and a = 0 with b = 1 gives 0.75.
double EaseParameter(double a, double b, double t) {
  return t * (1.0 - 2.0 * (a * (t * t - 2.0 * t + 1.0) + b * (t * t - t)));
}

void HermitePoint(Vec3d& out, const Vec3d& p1, const Vec3d& p2, const Vec3d& outgoing,
                  const Vec3d& incoming, double u) {
  const double u2 = u * u, u3 = u2 * u;
  const double h1 = 2 * u3 - 3 * u2 + 1, h2 = 3 * u2 - 2 * u3;
  const double h3 = u3 - 2 * u2 + u, h4 = u3 - u2;
  out =
      plus(plus(scaled(p1, h1), scaled(p2, h2)), plus(scaled(outgoing, h3), scaled(incoming, h4)));
}

bool PositionAt(Vec3d& out, const KeyList<PositionKey>& keys, int64_t frame) {
  if (keys.count <= 0 || keys.keys == nullptr) return false;
  const int64_t f = LookupFrame(keys, frame);
  const int i = firstAtOrAfter(keys, f);
  if (i < 0) {
    out = ToVec3d(keys.keys[keys.count - 1].point);
    return true;
  }
  if (i == 0 || static_cast<int64_t>(keys.keys[i].key.frame) == f) {
    out = ToVec3d(keys.keys[i].point);
    return true;
  }
  const PositionKey& k1 = keys.keys[i - 1];
  const PositionKey& k2 = keys.keys[i];
  const Vec3d p1 = ToVec3d(k1.point), p2 = ToVec3d(k2.point);
  const Vec3d span = minus(p2, p1);
  const double t = double(f - int64_t(k1.key.frame)) / double(int64_t(k2.key.frame) - k1.key.frame);

  // Each tangent weighs the spans on both sides of its key. With tension, continuity and bias 0 it
  // is their mean: x values 0, 2, 6 give (2 + 4) / 2 = 3 at the middle key. At an end of the list
  // the missing neighbour adds nothing, which leaves half the span. A positive bias favours the
  // following span in both tangents.
  const double T1 = k1.key.tension, C1 = k1.key.continuity, B1 = k1.key.bias;
  Vec3d outgoing = scaled(span, (1 - T1) * (1 - C1) * (1 + B1) / 2);
  if (i >= 2) {
    const Vec3d p0 = ToVec3d(keys.keys[i - 2].point);
    outgoing = plus(outgoing, scaled(minus(p1, p0), (1 - T1) * (1 + C1) * (1 - B1) / 2));
  }
  const double T2 = k2.key.tension, C2 = k2.key.continuity, B2 = k2.key.bias;
  Vec3d incoming = scaled(span, (1 - T2) * (1 - C2) * (1 - B2) / 2);
  if (i + 1 < keys.count) {
    const Vec3d p3 = ToVec3d(keys.keys[i + 1].point);
    incoming = plus(incoming, scaled(minus(p3, p2), (1 - T2) * (1 + C2) * (1 + B2) / 2));
  }
  const double u = EaseParameter(k1.key.easeFrom, k2.key.easeTo, t);
  HermitePoint(out, p1, p2, outgoing, incoming, u);
  return true;
}

void RotationPair(TransformPair& out, const Vec3f& axis, double angle) {
  const Vec3d a = ToVec3d(axis);
  RotationAboutAxis(out.forward, nullptr, a, angle, nullptr);
  RotationAboutAxis(out.inverse, nullptr, a, -angle, nullptr);
}

void RotationAt(TransformPair& out, const KeyList<RotationKey>& keys, int64_t frame,
                const Vec3f& pivot) {
  if (keys.count <= 0 || keys.keys == nullptr) {
    SetIdentity(out);
    return;
  }
  const int64_t f = LookupFrame(keys, frame);
  const int n = keys.count;
  const int i = firstAtOrAfter(keys, f);
  TransformPair q;
  if (i < 0) {
    q = keys.keys[n - 1].cumulative;
  } else if (i == 0 || static_cast<int64_t>(keys.keys[i].key.frame) == f) {
    q = keys.keys[i].cumulative;
  } else {
    const RotationKey& prev = keys.keys[i - 1];
    const RotationKey& key = keys.keys[i];
    const double ka = prev.key.frame, kb = key.key.frame;
    // Runs from -1 at the previous key to 1 at this one. Frame 3 between keys at 0 and 10 gives
    // -0.4, which x / 2 + 0.5 below turns into 0.3 of the key's angle.
    const double x = (2.0 * double(f) - kb - ka) / (kb - ka);
    // A small correction towards the previous key's turn, fading out over the span.
    TransformPair a;
    SetIdentity(a);
    if (i != 1) {
      double xa = x;
      // The weight 1 - xa * xa is 0 at both ends, so the keys' own rotations are still met. It
      // spans the whole of the last interval, but just the first half of an inner one, peaking at
      // 8% of the previous angle where x = -0.5.
      if (i + 1 < n) xa = x >= 0 ? 1.0 : 2 * x + 1;
      if (xa != 1.0) RotationPair(a, prev.axis, (1 - xa * xa) * 0.08 * prev.angle);
    }
    // And one towards the next key's turn, fading in.
    TransformPair c;
    SetIdentity(c);
    if (i + 1 < n) {
      double xc = x;
      // The mirror image, confined to the second half of an inner span. The factor xc * xc - 1 is
      // negative, so this turns against the next key's angle.
      if (i != 1) xc = x <= 0 ? -1.0 : 2 * x - 1;
      const RotationKey& next = keys.keys[i + 1];
      if (xc != -1.0) RotationPair(c, next.axis, (xc * xc - 1) * 0.08 * next.angle);
    }
    RotationPair(q, key.axis, key.angle * (x / 2 + 0.5));
    Compose(q, q, a);
    Compose(q, q, c);
    // The previous key's rotation comes first and the partial turn follows it, the same order in
    // which ComputeCumulativeRotations chains the keys. Swapping the arguments would make the
    // rotation jump at a key.
    Compose(q, prev.cumulative, q);
  }
  aboutPivot(out, q, pivot);
}

void ScaleAt(TransformPair& out, const KeyList<ScaleKey>& keys, int64_t frame, const Vec3f& pivot) {
  if (keys.count <= 0 || keys.keys == nullptr) {
    SetIdentity(out);
    return;
  }
  const int64_t f = LookupFrame(keys, frame);
  const int i = firstAfterOrLast(keys, f);
  const ScaleKey& key = keys.keys[i];
  Vec3d s = ToVec3d(key.scale);
  if (f < static_cast<int64_t>(key.key.frame)) {
    const Vec3d from = i == 0 ? Vec3d{1, 1, 1} : ToVec3d(keys.keys[i - 1].scale);
    const double start = i == 0 ? 0.0 : double(keys.keys[i - 1].key.frame);
    const double t = (double(f) - start) / (double(key.key.frame) - start);
    s = plus(scaled(from, 1 - t), scaled(s, t));
  }
  const Vec3d centre = ToVec3d(pivot);
  const Vec3d zAxis = {0, 0, 1};
  const float forward[3] = {float(s.x), float(s.y), float(s.z)};
  const float inverse[3] = {float(1.0 / s.x), float(1.0 / s.y), float(1.0 / s.z)};
  RotationAboutAxis(out.forward, &centre, zAxis, 0.0, forward);
  RotationAboutAxis(out.inverse, &centre, zAxis, 0.0, inverse);
}

double EvaluateValueList(const KeyList<ValueKey>& keys, int64_t frame, double fallback) {
  if (keys.count <= 0 || keys.keys == nullptr) return fallback;
  const int64_t f = LookupFrame(keys, frame);
  const int i = firstAfterOrLast(keys, f);
  const ValueKey& key = keys.keys[i];
  if (f >= static_cast<int64_t>(key.key.frame)) return key.value;
  const double from = i == 0 ? fallback : double(keys.keys[i - 1].value);
  const double start = i == 0 ? 0.0 : double(keys.keys[i - 1].key.frame);
  // With a fallback of 1 and a first key of 5 at frame 20, frame 5 gives t = 0.25 and the value 2.
  const double t = (double(f) - start) / (double(key.key.frame) - start);
  return (1 - t) * from + t * key.value;
}

bool HiddenAt(const KeyList<HideKey>& keys, int64_t frame) {
  if (keys.count <= 0 || keys.keys == nullptr) return false;
  const int64_t f = LookupFrame(keys, frame);
  bool hidden = false;
  // Each key reached flips the state, starting from visible: keys at 10 and 25 hide the entity for
  // frames 10 to 24.
  for (int i = 0; i < keys.count && static_cast<int64_t>(keys.keys[i].key.frame) <= f; ++i) {
    hidden = !hidden;
  }
  return hidden;
}

void ComputeCumulativeRotations(KeyList<RotationKey>& keys) {
  for (int i = 0; i < keys.count; ++i) {
    RotationKey& k = keys.keys[i];
    RotationPair(k.cumulative, k.axis, k.angle);
    // Index order matters, as each key builds on the finished one before it: turns of 30 and 40
    // degrees about one axis accumulate to 70.
    if (i > 0) Compose(k.cumulative, keys.keys[i - 1].cumulative, k.cumulative);
  }
}

void SplitScaleRotation(const Matrix43& m, Vec3d& scale, double& ax, double& ay, double& az) {
  // Row vectors: a scaling followed by a rotation multiplies row i of the rotation by the
  // factor of axis i, so each factor is the length of its row.
  double r[3][3];
  double factors[3];
  for (int i = 0; i < 3; ++i) {
    factors[i] = std::sqrt(m.m[i][0] * m.m[i][0] + m.m[i][1] * m.m[i][1] + m.m[i][2] * m.m[i][2]);
    // A row of length 0 is divided by 1 and stays zero, which keeps NaN out of the angles.
    const double d = factors[i] > 0 ? factors[i] : 1.0;
    for (int j = 0; j < 3; ++j) r[i][j] = m.m[i][j] / d;
  }
  scale = {factors[0], factors[1], factors[2]};
  // For R = Rx(ax) Rz(az) Ry(ay) with row vectors: row X is (cz cy, sz, -cz sy), the middle
  // entries of rows Y and Z are cx cz and -sx cz, and with cz = 0 row Z is (sin, 0, cos) of
  // the combined X and Y turn.
  const double sz = std::fmax(-1.0, std::fmin(1.0, r[0][1]));
  // Without the clamp above, an entry rounded slightly past 1 would make asin return NaN.
  az = std::asin(sz);
  if (std::fabs(sz) < 1.0 - 1e-12) {
    // The cosine of az is positive here, so it scales both atan2 arguments alike and cancels out.
    ay = std::atan2(-r[0][2], r[0][0]);
    ax = std::atan2(-r[2][1], r[1][1]);
  } else {
    // Gimbal lock: the X and Y turns share one axis; put it all on Y.
    ax = 0.0;
    ay = std::atan2(r[2][0], r[2][2]);
  }
}
