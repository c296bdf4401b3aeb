// HATCH: its class record and methods, the ear-clipping triangulation of its contours and the
// hatch lines of its pattern.
#include "model/hatch.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "math/polygon_triangulation.h"
#include "model/patterns.h"
#include "model/tree.h"
#include "runtime/diagnostics.h"
#include "runtime/memory.h"

namespace {
ClassRecord* hatchAncestors[6] = {};

constexpr double kTwoPi = 2.0 * kPi;
// Whether whole numbers near v can be counted one by one: below 2^53 every whole number is a
// double, and adding one moves to the next.
bool countableByOnes(double v) { return std::fabs(v) < 9007199254740992.0; }

PolylineNode** contourLists(HATCH* h, int i) {
  PolylineNode** lists[4] = {&h->l1, &h->l2, &h->l3, &h->l4};
  return lists[i];
}

void hatchDestroy(RTC* instance) {
  HATCH* h = static_cast<HATCH*>(instance);
  for (int i = 0; i < 4; ++i) freePolylines(contourLists(h, i));
}

// A reference that equals `oldPattern` becomes `newPattern`, or null when that is of another
// class (a reference never points at a pattern of the wrong class).
template <class T>
bool redirect(T*& reference, PATT* oldPattern, PATT* newPattern, const ClassRecord* cls) {
  if (reference == nullptr || static_cast<PATT*>(reference) != oldPattern) return false;
  reference = newPattern != nullptr && isA(newPattern, cls) ? static_cast<T*>(newPattern) : nullptr;
  return true;
}

int hatchReplaceReference(DBOBJ* record, PATT* oldPattern, PATT* newPattern) {
  HATCH* h = static_cast<HATCH*>(record);
  bool line = redirect(h->linePattern, oldPattern, newPattern, &LINEPATT_class);
  bool hatch = redirect(h->hatchPattern, oldPattern, newPattern, &HATCHPATT_class);
  if (!line && !hatch) return 0;
  if (newPattern != oldPattern) noteObjectChanged(record);
  return 1;
}

int hatchCopyTo(DBOBJ* source, DBOBJ* destination) {
  int r = callParentCopy(source, destination, &HATCH_class);
  if (r != 0) return r;
  HATCH* s = static_cast<HATCH*>(source);
  HATCH* d = static_cast<HATCH*>(destination);
  PolylineNode* copies[4] = {};
  for (int i = 0; i < 4; ++i) {
    if (copyPolylines(&copies[i], *contourLists(s, i)) != 0) {
      for (PolylineNode*& c : copies) freePolylines(&c);
      return kOutOfMemory;
    }
  }
  for (int i = 0; i < 4; ++i) {
    freePolylines(contourLists(d, i));
    *contourLists(d, i) = copies[i];
  }
  d->h1 = s->h1;
  d->h2 = s->h2;
  d->hatchPattern = s->hatchPattern;
  return 0;
}

// Each contour P0, P1, ... of the list as the triangles (P0, Pi, Pi+1).
int traverseFans(const PolylineNode* contours, ITERBASE* it) {
  for (const PolylineNode* c = contours; c != nullptr; c = c->next) {
    const PointNode* p0 = c->points;
    for (const PointNode* p = p0 != nullptr ? p0->next : nullptr; p != nullptr && p != p0;
         p = p->next) {
      const PointNode* q = p->next;
      if (q == nullptr || q == p0) break;
      int r = iterTriangle(it, p0->x, p0->y, p0->z, p->x, p->y, p->z, q->x, q->y, q->z);
      if (r != 0) return r;
    }
  }
  return 0;
}

int hatchTraverse(object* entity, ITERBASE* it) {
  HATCH* h = static_cast<HATCH*>(entity);
  int r = iterVisit(it, h, 1, 0);
  if (r != 0) return iterVisit(it, h, 0, r);
  if ((it->mode & kIterExtents) != 0) {
    if (h->polylines != nullptr) {
      r = traversePolylines(h->polylines, it);
    } else {
      for (PolylineNode* list : {h->l3, h->l1, h->l4, h->l2}) {
        if (r == 0) r = traverseFans(list, it);
      }
    }
  } else if (h->hatchPattern != nullptr) {
    r = traversePolylines(h->polylines, it);
  } else {
    r = traverseFans(h->l3, it);
  }
  return iterVisit(it, h, 0, r);
}

// ---- Triangulation ----

double dot(const Vec3d& a, const Vec3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

int pushTriangle(PolylineNode** out, const Vec3d& a, const Vec3d& b, const Vec3d& c) {
  PointNode* t = nullptr;
  for (const Vec3d* v : {&c, &b, &a}) {
    float f[3] = {float(v->x), float(v->y), float(v->z)};
    if (pushPoint(&t, f) != 0) {
      freePoints(&t);
      return kOutOfMemory;
    }
  }
  if (pushPolyline(out, t) != 0) {
    freePoints(&t);
    return kOutOfMemory;
  }
  return 0;
}

// The plane test of every cut: the far corner of the ear must lie on the contour's plane
// (d is the plane's distance along n plus one). A contour that leaves its plane is reported
// with the diagonal of the ear that showed it.
struct PlaneCheck {
  const Vec3d* p;
  Vec3d n;
  double d;
};

bool onPlane(void* argument, uint32_t, uint32_t, uint32_t after, double diagonal2) {
  const auto* c = static_cast<const PlaneCheck*>(argument);
  const Vec3d& far = c->p[after];
  const Vec3d shifted = {far.x + c->n.x, far.y + c->n.y, far.z + c->n.z};
  if (std::fabs(dot(c->n, shifted) - c->d) > 0.001 * std::fabs(c->d)) {
    printDiagnostic("min_diag=%g\n", diagonal2);
    return false;
  }
  return true;
}

// ---- Hatch lines ----

struct Triangle2 {
  Vec3d p[3];
};

// A piece of line k inside the fill, from s0 to s1 along the family's direction (measured from
// the line's base point), with the heights of its ends.
struct Span {
  int64_t k;
  double s0, s1, z0, z1;
};

struct Family {
  Vec3d origin;    // in the XY plane
  Vec3d u, n;      // along and across the lines
  double along;    // shift along the lines from one line to the next
  double spacing;  // distance between lines (> 0)
  const double* dashes;
  int32_t count;  // dash count rounded down to an even number (0: solid)
  double scale;
  double period;
};

int pushSegment(PolylineNode** out, const Vec3d& a, const Vec3d& b) {
  PointNode* piece = nullptr;
  float fa[3] = {float(a.x), float(a.y), float(a.z)}, fb[3] = {float(b.x), float(b.y), float(b.z)};
  if (pushPoint(&piece, fb) != 0 || pushPoint(&piece, fa) != 0 || pushPolyline(out, piece) != 0) {
    freePoints(&piece);
    return kOutOfMemory;
  }
  return 0;
}

// The spans where the lines of the family cross one triangle.
bool crossTriangle(const Family& f, const Triangle2& t, std::vector<Span>& spans, int64_t budget) {
  double q[3], s[3];
  for (int j = 0; j < 3; ++j) {
    Vec3d d = {t.p[j].x - f.origin.x, t.p[j].y - f.origin.y, 0};
    q[j] = dot(d, f.n);
    s[j] = dot(d, f.u);
  }
  const double lo = std::min({q[0], q[1], q[2]}), hi = std::max({q[0], q[1], q[2]});
  const double kLo = std::ceil(lo / f.spacing), kHi = std::floor(hi / f.spacing);
  // Past 2^53 line numbers are no longer whole steps apart (adding one changes nothing) and
  // soon leave the range of a line index: such a family cannot be laid.
  if (!countableByOnes(kLo) || !countableByOnes(kHi)) return false;
  if (!(kHi - kLo < double(budget - int64_t(spans.size())))) return false;
  for (double kd = kLo; kd <= kHi; kd += 1) {
    const double c = kd * f.spacing;
    double s0 = 0, s1 = 0, z0 = 0, z1 = 0;
    bool any = false;
    auto take = [&](double sv, double zv) {
      if (!any || sv < s0) s0 = sv, z0 = zv;
      if (!any || sv > s1) s1 = sv, z1 = zv;
      any = true;
    };
    for (int j = 0; j < 3; ++j) {
      const int k = (j + 1) % 3;
      const double a = q[j] - c, b = q[k] - c;
      if (a == 0) take(s[j], t.p[j].z);
      if ((a < 0 && b > 0) || (a > 0 && b < 0)) {
        const double w = a / (a - b);
        take(s[j] + (s[k] - s[j]) * w, t.p[j].z + (t.p[k].z - t.p[j].z) * w);
      }
    }
    if (!any) continue;
    const double shift = kd * f.along;  // the base point of line k moves along the lines
    spans.push_back({int64_t(kd), s0 - shift, s1 - shift, z0, z1});
  }
  return true;
}

Vec3d spanPoint(const Family& f, const Span& sp, double s) {
  const double k = double(sp.k);
  const double w = sp.s1 > sp.s0 ? (s - sp.s0) / (sp.s1 - sp.s0) : 0.0;
  return {f.origin.x + k * (f.along * f.u.x + f.spacing * f.n.x) + s * f.u.x,
          f.origin.y + k * (f.along * f.u.y + f.spacing * f.n.y) + s * f.u.y,
          sp.z0 + (sp.z1 - sp.z0) * w};
}

// The dashes of one span: the pattern starts at each line's base point and repeats with the
// family's period.
int dashSpan(const Family& f, const Span& sp, PolylineNode** out) {
  if (f.count == 0) return pushSegment(out, spanPoint(f, sp, sp.s0), spanPoint(f, sp, sp.s1));
  for (double cycle = std::floor(sp.s0 / f.period); cycle * f.period <= sp.s1; cycle += 1) {
    double start = cycle * f.period;
    for (int32_t i = 0; i < f.count; ++i) {
      const double length = std::fabs(f.dashes[i]) * f.scale;
      const double end = start + length;
      if (i % 2 == 0) {
        const double a = std::max(start, sp.s0), b = std::min(end, sp.s1);
        if (a <= b && pushSegment(out, spanPoint(f, sp, a), spanPoint(f, sp, b)) != 0) {
          return kOutOfMemory;
        }
      }
      start = end;
    }
  }
  return 0;
}

// Adds the lines of one family to *out. A family whose lines cannot be laid within the bounds
// is skipped; one whose dashes would be too many pieces is drawn solid.
int familyLines(Family f, const std::vector<Triangle2>& triangles, const double box[4],
                PolylineNode** out) {
  double lo = 0, hi = 0;
  for (int c = 0; c < 4; ++c) {
    Vec3d corner = {box[c & 1 ? 2 : 0] - f.origin.x, box[c & 2 ? 3 : 1] - f.origin.y, 0};
    double q = dot(corner, f.n);
    lo = c == 0 ? q : std::min(lo, q);
    hi = c == 0 ? q : std::max(hi, q);
  }
  if (!((hi - lo) / f.spacing < kMaxHatchLines)) return 0;
  std::vector<Span> spans;
  for (const Triangle2& t : triangles) {
    if (!crossTriangle(f, t, spans, kMaxCurvePoints)) return 0;
  }
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.k != b.k ? a.k < b.k : a.s0 < b.s0; });
  // Pieces of one line in neighbouring triangles join into one span.
  std::vector<Span> merged;
  for (const Span& sp : spans) {
    if (!merged.empty() && merged.back().k == sp.k && sp.s0 <= merged.back().s1 + 1e-9) {
      Span& m = merged.back();
      if (sp.s1 > m.s1) m.s1 = sp.s1, m.z1 = sp.z1;
    } else {
      merged.push_back(sp);
    }
  }
  if (f.count > 0) {
    double pieces = 0;
    for (const Span& sp : merged) {
      pieces += ((sp.s1 - sp.s0) / f.period + 2) * (f.count / 2);
      // Dash cycles are counted in whole periods from the line's base point; that far from it
      // the count no longer advances.
      if (!countableByOnes(sp.s0 / f.period) || !countableByOnes(sp.s1 / f.period)) {
        pieces = kMaxCurvePoints + 1.0;
      }
    }
    if (!(pieces <= kMaxCurvePoints)) f.count = 0;
  }
  for (const Span& sp : merged) {
    if (dashSpan(f, sp, out) != 0) return kOutOfMemory;
  }
  return 0;
}

int hatchLines(const PolylineNode* fill, const HATCHPATT* pattern, double h1, double h2,
               PolylineNode** out) try {
  std::vector<Triangle2> triangles;
  double box[4] = {0, 0, 0, 0};  // min x, min y, max x, max y
  bool first = true;
  for (const PolylineNode* c = fill; c != nullptr; c = c->next) {
    Triangle2 t;
    int m = 0;
    for (const PointNode* q = c->points; q != nullptr; q = q->next) {
      Vec3d v = {q->x, q->y, q->z};
      if (m < 3) t.p[m] = v;
      ++m;
      box[0] = first ? v.x : std::min(box[0], v.x);
      box[1] = first ? v.y : std::min(box[1], v.y);
      box[2] = first ? v.x : std::max(box[2], v.x);
      box[3] = first ? v.y : std::max(box[3], v.y);
      first = false;
      if (q->next == c->points) break;
    }
    if (m >= 3) triangles.push_back(t);
  }
  for (int32_t i = 0; pattern->lines != nullptr && i < pattern->lineCount; ++i) {
    const HatchLine& line = pattern->lines[i];
    const double angle = std::fmod(DegToRad(line.angle) + h2, kTwoPi);
    Family f;
    f.u = {std::cos(angle), std::sin(angle), 0};
    f.n = {-f.u.y, f.u.x, 0};
    f.origin = {line.originX * h1, line.originY * h1, 0};
    f.along = line.offsetAlong * h1;
    f.spacing = line.offsetAcross * h1;
    if (f.spacing < 0) {
      f.spacing = -f.spacing;
      f.n = {-f.n.x, -f.n.y, 0};
    }
    if (!(f.spacing >= kMinHatchSpacing) || !std::isfinite(f.spacing) || !std::isfinite(f.along) ||
        !std::isfinite(angle) || !std::isfinite(f.origin.x) || !std::isfinite(f.origin.y)) {
      continue;
    }
    f.dashes = line.dashes;
    f.count = line.dashes != nullptr && line.dashCount >= 2 ? line.dashCount & ~1 : 0;
    f.scale = std::fabs(h1);
    double period = 0;
    for (int32_t k = 0; k < f.count; ++k) period += std::fabs(line.dashes[k]) * f.scale;
    if (!std::isfinite(period)) f.count = 0;
    f.period = period < 0.001 ? 1.0 : period;
    if (familyLines(f, triangles, box, out) != 0) return kOutOfMemory;
  }
  return 0;
} catch (const std::bad_alloc&) {
  return kOutOfMemory;
}

// Triangulates each contour of a list (as a clockwise polygon) into *triangles.
int triangulateList(const PolylineNode* contours, PolylineNode** triangles) {
  for (const PolylineNode* c = contours; c != nullptr; c = c->next) {
    PointNode* contour = nullptr;
    if (copyPoints(&contour, c->points) != 0) return kOutOfMemory;
    prepareFilledPolygon(&contour);
    int r = triangulateContour(contour, triangles);
    freePoints(&contour);
    if (r != 0) return r;
  }
  return 0;
}

}  // namespace

ClassRecord HATCH_class = {
    -5,
    sizeof(HATCH),
    "HATCH",
    &WIRE_class,
    hatchAncestors,
    nullptr,
    hatchDestroy,
    nullptr,
    nullptr,
    nullptr,
    {SetStringFn(dbobjSetString), ReplaceReferenceFn(hatchReplaceReference), CopyToFn(hatchCopyTo),
     UpdateExtentsFn(objectUpdateExtents), TraverseFn(hatchTraverse)}};

int triangulateContour(const PointNode* contour, PolylineNode** triangles) try {
  std::vector<Vec3d> p;
  for (const PointNode* q = contour; q != nullptr; q = q->next) {
    Vec3d v = {q->x, q->y, q->z};
    if (p.empty() || v.x != p.back().x || v.y != p.back().y || v.z != p.back().z) {
      if (p.size() >= size_t(kMaxContourPoints)) return kOutOfMemory;
      p.push_back(v);
    }
    if (q->next == contour) break;
  }
  while (p.size() > 1 && p.back().x == p[0].x && p.back().y == p[0].y && p.back().z == p[0].z) {
    p.pop_back();
  }
  const int count = static_cast<int>(p.size());
  // The plane: Newell's normal over the closed contour.
  Vec3d n = {0, 0, 0};
  for (int i = 0; i < count; ++i) {
    const Vec3d& a = p[i];
    const Vec3d& b = p[(i + 1) % count];
    n.x += (a.y - b.y) * (a.z + b.z);
    n.y += (a.z - b.z) * (a.x + b.x);
    n.z += (a.x - b.x) * (a.y + b.y);
  }
  const double length = Length(n);
  if (!(length > 0) || !std::isfinite(length)) return kInvalid;
  n = {n.x / length, n.y / length, n.z / length};
  double d = dot(n, p[0]);
  if (d < 0) {
    std::reverse(p.begin(), p.end());
    n = {-n.x, -n.y, -n.z};
    d = -d;
  }
  PlaneCheck check{p.data(), n, d + 1};  // the plane of the points shifted by one unit along n
  std::vector<uint32_t> cut(3 * size_t(count > 2 ? count - 2 : 0));
  uint32_t made = 0;
  const int r = ClipEars(p.data(), uint32_t(count), n, onPlane, &check, cut.data(), &made);
  for (uint32_t t = 0; t < made; ++t) {
    if (pushTriangle(triangles, p[cut[3 * t]], p[cut[3 * t + 1]], p[cut[3 * t + 2]]) != 0) {
      return kOutOfMemory;
    }
  }
  if (r == kEarClipNoEar) return kWrongClass;
  if (r == kEarClipStopped) return kInvalid;
  if (r == kEarClipOutOfMemory) return kOutOfMemory;
  return 0;
} catch (const std::bad_alloc&) {
  return kOutOfMemory;
}

int regenerateHatch(HATCH* h) {
  if (h->l1 == nullptr) return 0;
  PolylineNode* a = nullptr;
  PolylineNode* b = nullptr;
  PolylineNode* lines = nullptr;
  int r = triangulateList(h->l1, &a);
  if (r == 0) r = triangulateList(h->l2, &b);
  if (r == 0 && h->hatchPattern != nullptr) {
    r = hatchLines(a, h->hatchPattern, h->h1, h->h2, &lines);
  }
  if (r != 0) {
    freePolylines(&a);
    freePolylines(&b);
    freePolylines(&lines);
    return r;
  }
  freePolylines(&h->l3);
  freePolylines(&h->l4);
  freePolylines(&h->polylines);
  h->l3 = a;
  h->l4 = b;
  h->polylines = lines;  // a solid fill has no hatch lines
  return 0;
}
