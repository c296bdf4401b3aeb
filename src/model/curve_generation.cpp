// Generation of curve polylines: dashing by a line pattern, spline sampling, arc and ellipse
// tessellation, and the clockwise preparation of filled polygons.
#include <cmath>

#include "math/mesh_utils.h"
#include "model/patterns.h"
#include "model/tree.h"
#include "model/wire.h"
#include "runtime/memory.h"

namespace {

constexpr double kTwoPi = 2.0 * kPi;

// Builds an open point list in order.
struct PointAppender {
  PointNode* first = nullptr;
  PointNode* last = nullptr;
  int add(double x, double y, double z) {
    PointNode* node = static_cast<PointNode*>(rtAlloc(sizeof(PointNode)));
    if (node == nullptr) return kOutOfMemory;
    node->x = static_cast<float>(x);
    node->y = static_cast<float>(y);
    node->z = static_cast<float>(z);
    if (last == nullptr) {
      first = node;
    } else {
      last->next = node;
    }
    last = node;
    return 0;
  }
};

// One copy of the list as the only polyline of *out; a null list gives no polyline.
int solidCopy(const PointNode* points, PolylineNode** out) {
  if (points == nullptr) return 0;
  PointNode* copy = nullptr;
  if (copyPoints(&copy, const_cast<PointNode*>(points)) != 0) return kOutOfMemory;
  if (pushPolyline(out, copy) != 0) {
    freePoints(&copy);
    return kOutOfMemory;
  }
  return 0;
}

Vec3d lerp(const PointNode* p, const PointNode* q, double t) {
  return {p->x + (double(q->x) - p->x) * t, p->y + (double(q->y) - p->y) * t,
          p->z + (double(q->z) - p->z) * t};
}

// A drawn piece from position `from` to `to` along the segment p -> q of length L.
int pushPiece(PolylineNode** out, const PointNode* p, const PointNode* q, double L, double from,
              double to) {
  Vec3d start = L > 0 ? lerp(p, q, from / L) : Vec3d{p->x, p->y, p->z};
  Vec3d end = L > 0 ? lerp(p, q, to / L) : start;
  PointNode* piece = nullptr;
  float s[3] = {float(start.x), float(start.y), float(start.z)};
  float e[3] = {float(end.x), float(end.y), float(end.z)};
  if (pushPoint(&piece, s) != 0 || pushPoint(&piece, e) != 0 || pushPolyline(out, piece) != 0) {
    freePoints(&piece);
    return kOutOfMemory;
  }
  return 0;
}

enum DashOutcome { kDashed, kDashTooFine, kDashNoMemory };

DashOutcome dashPieces(const PointNode* points, const double* dashes, int32_t count,
                       PolylineNode** out) {
  int32_t i = 0;      // element index, kept across segments
  double rest = 0;    // the part of an element carried into the next segment
  long elements = 0;  // elements stepped through, bounded so that no pattern can hang
  long pieces = 0;
  for (const PointNode* p = points; p != nullptr && p->next != nullptr; p = p->next) {
    const PointNode* q = p->next;
    const double L = Distance3(Vec3f{p->x, p->y, p->z}, Vec3f{q->x, q->y, q->z});
    if (std::isfinite(L)) {
      double pos = 0;
      double length = rest != 0 ? rest : std::fabs(dashes[i]);
      rest = 0;
      for (;;) {
        if (++elements > 2L * kMaxCurvePoints) return kDashTooFine;
        double end = pos + length;
        if (end > L) {
          rest = end - L;
          end = L;
        }
        if (i % 2 == 0) {
          if (++pieces > kMaxCurvePoints) return kDashTooFine;
          if (pushPiece(out, p, q, L, pos, end) != 0) return kDashNoMemory;
        }
        pos = end;
        // An element that ends exactly at the segment's end starts again, whole, on the next.
        if (end >= L) break;
        i = (i + 1) % count;
        length = std::fabs(dashes[i]);
      }
    }
    if (q == points) break;  // the closing segment of a closed list
  }
  return kDashed;
}

// The local frame of an arc: the centre A, the direction to B as x, the plane's normal as z.
struct ArcFrame {
  Vec3d origin, ex, ey;
  Vec3d at(double x, double y) const {
    return {origin.x + x * ex.x + y * ey.x, origin.y + x * ex.y + y * ey.y,
            origin.z + x * ex.z + y * ey.z};
  }
};

ArcFrame arcFrame(const ELARC* arc) {
  ArcFrame f;
  f.origin = ToVec3d(arc->a);
  Vec3d normal;
  TriangleNormal(normal, arc->a, arc->b, arc->c);
  Vec3d ab = {double(arc->b.x) - arc->a.x, double(arc->b.y) - arc->a.y,
              double(arc->b.z) - arc->a.z};
  Vec3d ez = {0, 0, 1};
  if (Length(normal) > 0) {
    Normalize(ez, normal);
    Normalize(f.ex, ab);
  } else {
    // Points on one line fix no plane: the curve lies in the XY plane through A, with its x
    // axis towards B where B is off A in that plane.
    f.ex = {1, 0, 0};
    Normalize(f.ex, Vec3d{ab.x, ab.y, 0});
  }
  f.ey = {ez.y * f.ex.z - ez.z * f.ex.y, ez.z * f.ex.x - ez.x * f.ex.z,
          ez.x * f.ex.y - ez.y * f.ex.x};
  return f;
}

// Raises e by whole turns until it is not below s (both finite).
double raiseEnd(double s, double e) {
  if (e < s) e += std::ceil((s - e) / kTwoPi) * kTwoPi;
  return e < s ? s : e;
}

// The points of an arc from s to e with angular step delta: s, every multiple of delta from
// ceil(s / delta) x delta while below e, then e. Sets *tooMany (and adds nothing) when that would
// be more points than the bound, or when the angles are so large against the step that the
// multiples cannot be told apart.
int arcPoints(PointAppender& points, const ArcFrame& f, double ra, double rb, double s, double e,
              double delta, bool* tooMany) {
  constexpr double kExact = 4503599627370496.0;  // 2^52: whole numbers beyond are not all held
  const double first = std::ceil(s / delta);
  if (!(std::fabs(first) < kExact && std::fabs(e / delta) < kExact &&
        (e - first * delta) / delta < kMaxCurvePoints - 2.0)) {
    *tooMany = true;
    return 0;
  }
  auto add = [&](double t) {
    Vec3d p = f.at(ra * std::cos(t), rb * std::sin(t));
    return points.add(p.x, p.y, p.z);
  };
  if (add(s) != 0) return kOutOfMemory;
  for (int32_t j = 0; j < kMaxCurvePoints && (first + j) * delta < e; ++j) {
    if (add((first + j) * delta) != 0) return kOutOfMemory;
  }
  return add(e);
}

// Replaces the wire's polylines by the dashed form of `points` (which it frees).
int replaceByDashed(WIRE* w, PointNode* points) {
  PolylineNode* dashed = nullptr;
  int r = dashWithPattern(w->linePattern, &dashed, points);
  freePoints(&points);
  if (r != 0) return r;
  freePolylines(&w->polylines);
  w->polylines = dashed;
  return 0;
}

int sampleSpline(XPLINE* x, PointNode** samples) {
  *samples = nullptr;
  const int n = countPoints(x->controlPoints);
  const double step = x->curveStep;
  if (n == 0 || !(step > 0)) return 0;
  Vec3f* points = static_cast<Vec3f*>(rtAllocArray(size_t(n), sizeof(Vec3f)));
  double* t = static_cast<double*>(rtAllocArray(size_t(n), sizeof(double)));
  Vec3d* m = static_cast<Vec3d*>(rtAllocArray(size_t(n), sizeof(Vec3d)));
  int r = points != nullptr && t != nullptr && m != nullptr ? 0 : kOutOfMemory;
  if (r == 0) {
    int i = 0;
    for (const PointNode* p = x->controlPoints; i < n; p = p->next)
      points[i++] = {p->x, p->y, p->z};
    ChordLengths(points, n, t);
    double count = t[n - 1] / step;
    // A total length that is not finite, or one that needs too many samples, gives none.
    if (count < kMaxCurvePoints && (r = SplineSetup3(t, points, n, m)) == 0) {
      const int last = static_cast<int>(count);
      float end[3] = {points[n - 1].x, points[n - 1].y, points[n - 1].z};
      for (int k = 0; r == 0 && k < last; ++k) {
        Vec3d v = SplineValue3(t, points, m, n, k * step);
        float sample[3] = {float(v.x), float(v.y), float(v.z)};
        r = pushPoint(samples, sample);  // in front: the last sample ends up first
      }
      if (r == 0) r = pushPoint(samples, end);
      if (r != 0) freePoints(samples);
    }
  }
  rtFree(points);
  rtFree(t);
  rtFree(m);
  return r;
}

}  // namespace

int dashPolyline(const PointNode* points, const double* dashes, int32_t dashCount,
                 PolylineNode** out) {
  if (dashes == nullptr || dashCount < 2) return solidCopy(points, out);
  const int32_t count = dashCount & ~1;
  double period = 0;
  for (int32_t i = 0; i < count; ++i) period += std::fabs(dashes[i]);
  if (!(period > 0 && std::isfinite(period))) return solidCopy(points, out);
  DashOutcome outcome = dashPieces(points, dashes, count, out);
  if (outcome == kDashed) return 0;
  freePolylines(out);
  // Dashes too fine to tell apart from a solid line are drawn as one.
  return outcome == kDashTooFine ? solidCopy(points, out) : kOutOfMemory;
}

int dashWithPattern(const LINEPATT* pattern, PolylineNode** out, const PointNode* points) {
  if (pattern == nullptr) return dashPolyline(points, nullptr, 0, out);
  return dashPolyline(points, pattern->dashes, pattern->dashCount, out);
}

void prepareFilledPolygon(PointNode** points) {
  PointNode* first = *points;
  if (first == nullptr) return;
  PointNode* last = first;
  while (last->next != nullptr && last->next != first) last = last->next;
  const bool wasOpen = last->next == nullptr;
  last->next = first;
  // The vertex with the smallest x, scanning from the second point round to the first; the
  // first one met stays on equal x. U is the vertex before it.
  PointNode* u = first;
  PointNode* v = first->next;
  for (PointNode *before = first->next, *at = first->next->next;; before = at, at = at->next) {
    if (at->x < v->x) {
      v = at;
      u = before;
    }
    if (at == first) break;
  }
  if (std::fabs(double(u->x) - v->x) < 0.001) {
    const PointNode* start = v;
    do {
      u = v;
      v = v->next;
    } while (std::fabs(double(u->x) - v->x) < 0.001 && v != start);
  }
  const PointNode* w = v->next;
  double c =
      (double(v->y) - w->y) * (double(u->x) - v->x) - (double(v->x) - w->x) * (double(u->y) - v->y);
  if (c > 0) first = reversePoints(first);
  if (wasOpen) {
    PointNode* end = first;
    while (end->next != first) end = end->next;
    end->next = nullptr;
  }
  *points = first;
}

int regenerateXpline(XPLINE* curve) {
  if (curve->kind != kXplinePolyline && curve->kind != kXplineSpline) return 0;
  int r = 0;
  if (curve->kind == kXplineSpline) {
    PointNode* samples = nullptr;
    r = sampleSpline(curve, &samples);
    if (r == 0) r = replaceByDashed(curve, samples);
  } else if (curve->linePattern != nullptr && curve->linePattern->dashCount >= 2 &&
             curve->linePattern->dashes != nullptr) {
    PolylineNode* dashed = nullptr;
    r = dashWithPattern(curve->linePattern, &dashed, curve->controlPoints);
    if (r == 0) {
      freePolylines(&curve->polylines);
      curve->polylines = dashed;
    }
  } else {
    // Without dashes the traverse draws the control points themselves.
    freePolylines(&curve->polylines);
  }
  if (r != 0) return r;
  updateExtentsUpward(curve);
  markModified(curve, 1);
  return 0;
}

int regenerateElarc(ELARC* arc) {
  const ArcFrame frame = arcFrame(arc);
  const double ra = Distance3(arc->a, arc->b);
  const double rb = Distance3(arc->a, arc->c);
  const double step = arc->curveStep;
  const bool full = (arc->flags & kArcFull) != 0;
  const bool circular = !full && (arc->flags & kArcCircular) != 0;
  PointAppender points;
  bool tooMany = false;
  int r = 0;
  if (circular) {
    const double delta = std::fabs(step);
    if (delta > 0 && std::isfinite(arc->d1) && std::isfinite(arc->d2)) {
      r = arcPoints(points, frame, ra, ra, arc->d1, raiseEnd(arc->d1, arc->d2), delta, &tooMany);
    }
  } else if (step != 0 && !std::isnan(step)) {
    const double segments = kTwoPi / step;
    if (segments < 2) {
      // Too coarse to draw: the curve has no polylines.
      freePolylines(&arc->polylines);
      return kTooCoarse;
    }
    if (segments > kMaxCurvePoints) {
      tooMany = true;
    } else {
      const int n = static_cast<int>(segments);
      const double delta = kTwoPi / n;
      if (full) {
        for (int k = 0; r == 0 && k < n; ++k) {
          Vec3d p = frame.at(ra * std::cos(k * delta), rb * std::sin(k * delta));
          r = points.add(p.x, p.y, p.z);
        }
        Vec3d p = frame.at(ra, 0);
        if (r == 0) r = points.add(p.x, p.y, p.z);
      } else if (std::isfinite(arc->d1) && std::isfinite(arc->d2)) {
        r = arcPoints(points, frame, ra, rb, arc->d1, raiseEnd(arc->d1, arc->d2), delta, &tooMany);
      }
    }
  }
  if (r != 0 || tooMany) freePoints(&points.first);
  if (r != 0) return r;
  return replaceByDashed(arc, points.first);
}
