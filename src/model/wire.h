// Curves, hatches and texts: WIRE, the base of everything drawn as lines, and its classes XPLINE
// (polyline, spline or filled polygon through control points), ELARC (circle, ellipse or arc),
// HATCH (filled contours with hatch lines) and TEXT2 (a string drawn with a stroke font).
//
// A plain WIRE carries its polylines as data; the other classes keep their defining data apart
// and rebuild the polylines (and the hatch's triangles) in regenerate (model/regenerate.h), which
// replaces the old geometry only when the generation succeeded.
//
// Ownership: every point and polyline list below is owned by its record; the pattern references
// (line pattern, hatch pattern, font) point into the model's pattern table and are not owned.
// The model redirects them through replaceReference when a pattern is replaced or removed.
#pragma once
#include <cstdint>

#include "math/vector.h"
#include "model/entity.h"
#include "runtime/point_list.h"

struct LINEPATT;
struct HATCHPATT;
struct FONTPATT;

struct WIRE : object {
  // Sampling step of generated curves: along the chord-length parameter for a spline, the
  // angle in radians between samples for an arc or ellipse.
  double curveStep;
  LINEPATT* linePattern;    // not owned, or null
  PolylineNode* polylines;  // owned; the stored (plain WIRE) or generated geometry
};

enum XplineKind : int32_t {
  kXplinePolyline = 0,
  kXplineSpline = 1,
  kXplineFilled = 2,  // a filled polygon, kept clockwise in the XY plane
};

struct XPLINE : WIRE {
  int32_t kind;              // XplineKind; other values are kept but draw nothing
  PointNode* controlPoints;  // owned, open
};

enum ArcFlags : uint32_t {
  kArcCircular = 1,  // with kArcFull clear: a circular arc
  kArcFull = 2,      // a full ellipse or circle
};

struct ELARC : WIRE {
  uint32_t flags;  // ArcFlags; neither bit: an elliptical arc
  Vec3f a;         // the centre
  Vec3f b;         // the end of the first axis: |b - a| is the first radius
  Vec3f c;         // the end of the second axis: |c - a| is the second radius
  double d1, d2;   // start and end angle, radians
};

struct HATCH : WIRE {
  HATCHPATT* hatchPattern;  // not owned; null for a solid fill
  PolylineNode* l1;         // outer contours, each stored open
  PolylineNode* l2;         // a second list of contours
  PolylineNode* l3;         // the triangles of l1, made by regeneration
  PolylineNode* l4;         // the triangles of l2
  double h1;                // pattern scale
  double h2;                // pattern angle, radians
};

struct TEXT2 : WIRE {
  FONTPATT* font;   // not owned, or null
  char* text;       // owned, never null after construction; one character code per byte
  Vec3f insert;     // insertion point
  Vec3d reference;  // normal of the text's plane
  // t[0] cell width, t[1] cell height (drawing units), t[2] rotation in the plane, t[3] slant
  // (radians); t[4], t[5] stored and copied only.
  double t[6];
  uint32_t textFlags;  // stored and copied only
};

extern ClassRecord WIRE_class;
extern ClassRecord XPLINE_class;
extern ClassRecord ELARC_class;
extern ClassRecord HATCH_class;
extern ClassRecord TEXT2_class;

// The WIRE methods that its classes share.
[[nodiscard]] int wireReplaceReference(DBOBJ* record, PATT* oldPattern, PATT* newPattern);
[[nodiscard]] int wireCopyTo(DBOBJ* source, DBOBJ* destination);
int wireTraverse(object* entity, ITERBASE* iterator);
// Hands a polyline list over as moveTo / lineTo runs (a closed list ends at its first point
// again), stopping at the first nonzero result, which it returns.
int traversePolylines(const PolylineNode* polylines, ITERBASE* iterator);
// Calls the object-changed model hook after a reference changed.
void noteObjectChanged(DBOBJ* record);

// ---- Curve generation ----
// Every generated curve has at most this many points (and a dashed line this many pieces); a
// curve that would need more is not generated (see the functions below).
constexpr int32_t kMaxCurvePoints = 1000000;

// Dashes a point list into *out (which must be empty): with no dash values or fewer than two,
// one polyline that copies the list; otherwise every drawn piece as its own two-point polyline
// (end, start), put in front of the list. Even positions are drawn lengths, odd ones gaps, the
// absolute values count, and the pattern runs on across segments. A pattern whose period is not
// a positive finite length, or which would cut the line into more than kMaxCurvePoints pieces,
// draws the line solid (one copy). 0, or 8 when out of memory (*out is then empty).
[[nodiscard]] int dashPolyline(const PointNode* points, const double* dashes, int32_t dashCount,
                               PolylineNode** out);
// dashPolyline with the dashes of a line pattern (none for null).
[[nodiscard]] int dashWithPattern(const LINEPATT* pattern, PolylineNode** out,
                                  const PointNode* points);

// The preparation of a filled polygon's control points when they are read: the list is turned
// so that the polygon runs clockwise in the XY plane (an open list stays open).
void prepareFilledPolygon(PointNode** points);

// The generation of XPLINE kinds 0 and 1 (which also update the extents upward and mark the
// model modified) and of ELARC. 0 on success (also when a curve is not generated: a spline
// whose step is not positive, an arc or ellipse whose step is zero or not a number, angles that
// are not finite, more points than kMaxCurvePoints: the polylines then become empty); 8 when
// memory runs out, and then the old polylines stay. An ellipse or elliptical arc whose step
// gives fewer than two segments is too coarse to draw: kTooCoarse, with no polylines.
[[nodiscard]] int regenerateXpline(XPLINE* curve);
[[nodiscard]] int regenerateElarc(ELARC* arc);
