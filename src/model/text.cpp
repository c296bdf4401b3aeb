// TEXT2: its class record and methods, and the generation of its strokes.
#include "model/text.h"

#include <cmath>
#include <cstring>

#include "math/matrix.h"
#include "model/patterns.h"
#include "model/stroke_font.h"
#include "runtime/memory.h"

namespace {
ClassRecord* text2Ancestors[6] = {};

int text2Construct(RTC* instance) {
  TEXT2* t = static_cast<TEXT2*>(instance);
  t->text = rtStrdup("");
  return t->text != nullptr ? 0 : kOutOfMemory;
}

void text2Destroy(RTC* instance) {
  TEXT2* t = static_cast<TEXT2*>(instance);
  rtFree(t->text);
  t->text = nullptr;
}

template <class T>
bool redirect(T*& reference, PATT* oldPattern, PATT* newPattern, const ClassRecord* cls) {
  // A null reference never matches, even when oldPattern is null. On a match, a new pattern of the
  // wrong class sets the reference to null, because T could not point to it.
  if (reference == nullptr || static_cast<PATT*>(reference) != oldPattern) return false;
  reference = newPattern != nullptr && isA(newPattern, cls) ? static_cast<T*>(newPattern) : nullptr;
  return true;
}

int text2ReplaceReference(DBOBJ* record, PATT* oldPattern, PATT* newPattern) {
  TEXT2* t = static_cast<TEXT2*>(record);
  // The two calls stand in separate statements so that the second runs even when the first has
  // matched.
  bool line = redirect(t->linePattern, oldPattern, newPattern, &LINEPATT_class);
  bool font = redirect(t->font, oldPattern, newPattern, &FONTPATT_class);
  if (!line && !font) return 0;
  // Passing the same pattern as old and new only asks whether the text uses it, so no change is
  // noted then.
  if (newPattern != oldPattern) noteObjectChanged(record);
  return 1;
}

int text2CopyTo(DBOBJ* source, DBOBJ* destination) {
  int r = callParentCopy(source, destination, &TEXT2_class);
  if (r != 0) return r;
  TEXT2* s = static_cast<TEXT2*>(source);
  TEXT2* d = static_cast<TEXT2*>(destination);
  // The string is duplicated before the old one is freed, so running out of memory leaves the
  // destination with its own text.
  char* text = rtStrdup(s->text);
  if (text == nullptr) return kOutOfMemory;
  rtFree(d->text);
  d->text = text;
  d->font = s->font;
  d->insert = s->insert;
  d->reference = s->reference;
  std::memcpy(d->t, s->t, sizeof d->t);
  d->textFlags = s->textFlags;
  return 0;
}

// The strokes of the text as they are drawn: each segment joins the current polyline (the
// first of the list) when one of its ends meets that polyline's first point.
struct StrokeCollector {
  PolylineNode* polylines = nullptr;
  double k = 1, penX = 0, penY = 0;
  double firstX = 0, firstY = 0;  // the first point of the current polyline
  // Counts over all polylines of the text, not only the current one.
  long points = 0;
  bool tooMany = false;

  static bool same(double ax, double ay, double bx, double by) {
    return std::fabs(ax - bx) <= 1e-6 && std::fabs(ay - by) <= 1e-6;
  }
  // Keeps the front point in double precision, since the stored floats are too coarse for the 1e-6
  // comparison: near 100 they lie about 8e-6 apart. Hitting the point limit sets tooMany, which
  // tells regenerateText that this is not a memory failure.
  int putFront(double x, double y) {
    if (++points > kMaxCurvePoints) {
      tooMany = true;
      return 1;
    }
    float p[3] = {float(x), float(y), 0};
    if (pushPoint(&polylines->points, p) != 0) return kOutOfMemory;
    firstX = x;
    firstY = y;
    return 0;
  }
  // With k 1 and the pen at 0, segment(1,0, 0,0) starts a polyline with (1,0) in front of (0,0).
  // Then segment(1,1, 1,0) meets the front with its end, and (1,1) is put before it.
  int add(double sx, double sy, double ex, double ey) {
    if (polylines != nullptr) {
      bool startMeets = same(sx, sy, firstX, firstY), endMeets = same(ex, ey, firstX, firstY);
      // Both ends lie within the tolerance of the front point, so the segment has no visible
      // length and is dropped.
      if (startMeets && endMeets) return 0;
      if (startMeets) return putFront(ex, ey);
      if (endMeets) return putFront(sx, sy);
    }
    if (pushPolyline(&polylines, nullptr) != 0) return kOutOfMemory;
    int r = putFront(ex, ey);
    return r != 0 ? r : putFront(sx, sy);
  }
  static int segment(void* context, int32_t x1, int32_t y1, int32_t x0, int32_t y0) {
    StrokeCollector* c = static_cast<StrokeCollector*>(context);
    return c->add(x1 / c->k + c->penX, y1 / c->k + c->penY, x0 / c->k + c->penX,
                  y0 / c->k + c->penY);
  }
};

// floor(x + 0.5) of a value known to be small.
int32_t rounded(double x) { return static_cast<int32_t>(std::floor(x + 0.5)); }

bool finite(const Vec3d& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

ClassRecord TEXT2_class = {
    -5,
    sizeof(TEXT2),
    "TEXT2",
    &WIRE_class,
    text2Ancestors,
    text2Construct,
    text2Destroy,
    nullptr,
    nullptr,
    nullptr,
    {SetStringFn(dbobjSetString), ReplaceReferenceFn(text2ReplaceReference), CopyToFn(text2CopyTo),
     UpdateExtentsFn(objectUpdateExtents), TraverseFn(wireTraverse)}};

int regenerateText(TEXT2* t) {
  StrokeFont* font = t->font != nullptr ? t->font->font : nullptr;
  const double w = t->t[0], h = t->t[1];
  // Scales the cell so that, for positive sizes, its larger side is 250 font units and little is
  // lost when the sizes are rounded to integers. For w 5 and h 10, k is 25 and the cell 125 by
  // 250. The collector divides by k again.
  const double k = std::fmin(250 / w, 250 / h);
  const double scaleW = w * k, scaleH = h * k;
  // The limit of 1e9 keeps the conversion to int32_t in rounded within range, and the finite tests
  // do the same for the angles.
  const bool drawable =
      font != nullptr && t->text != nullptr && t->text[0] != '\0' && w != 0 && h != 0 &&
      std::isfinite(k) && k != 0 && std::fabs(scaleW) < 1e9 && std::fabs(scaleH) < 1e9 &&
      std::isfinite(t->t[2]) && std::isfinite(t->t[3]) && finite(t->reference) &&
      std::isfinite(t->insert.x) && std::isfinite(t->insert.y) && std::isfinite(t->insert.z);
  if (!drawable) {
    freePolylines(&t->polylines);
    return 0;
  }
  setFontScale(font, rounded(scaleW), rounded(scaleH));
  // Slant takes the sine first and rotation the cosine first, both in hundredths: an angle of 0
  // gives 0, 100 here and 100, 0 below.
  setFontSlant(font, rounded(std::sin(t->t[3]) * 100), rounded(std::cos(t->t[3]) * 100));
  setFontRotation(font, rounded(std::cos(t->t[2]) * 100), rounded(std::sin(t->t[2]) * 100));
  StrokeCollector c;
  c.k = k;
  c.penX = t->insert.x;
  c.penY = t->insert.y;
  int r = 0;
  for (const char* p = t->text; r == 0 && *p != '\0'; ++p) {
    int32_t x = 0, y = 0;
    // The cast keeps character codes above 127 from turning negative where char is signed.
    r = drawChar(&c, &x, &y, font, static_cast<uint8_t>(*p), StrokeCollector::segment);
    // The advance comes back in font units and has both coordinates, so a rotated line of text
    // also moves the pen in y.
    c.penX += x / k;
    c.penY += y / k;
  }
  if (r != 0 && !c.tooMany) {
    freePolylines(&c.polylines);
    return r;
  }
  // Going over the limit is not an error: the function carries on with an empty list, which then
  // replaces the old polylines.
  if (c.tooMany) freePolylines(&c.polylines);
  // Placing: the strokes lie at the insertion point's height, turned about it from the XY
  // plane into the text's plane. A zero reference vector turns nothing: the text lies in the
  // XY plane.
  Matrix43 place;
  const Vec3d centre = ToVec3d(t->insert);
  AlignWithZ(place, &centre, t->reference, 0);
  for (PolylineNode* pl = c.polylines; pl != nullptr; pl = pl->next) {
    for (PointNode* q = pl->points; q != nullptr; q = q->next) {
      Vec3d v = {q->x, q->y, t->insert.z}, out;
      TransformPoint(out, v, place);
      q->x = float(out.x);
      q->y = float(out.y);
      q->z = float(out.z);
    }
  }
  // The old polylines are freed only here, after the last step that can fail, so an early return
  // leaves the text as it was.
  freePolylines(&t->polylines);
  t->polylines = c.polylines;
  return 0;
}
