// Curves: dashing, spline sampling, arc and ellipse tessellation, filled polygons, references,
// traversal and copies of WIRE, XPLINE and ELARC.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixtures/record_builders.h"
#include "fixtures/recording_iterator.h"
#include "model/class_registration.h"
#include "model/patterns.h"
#include "model/regenerate.h"
#include "model/tree.h"
#include "model/wire.h"
#include "runtime/memory.h"
#include "support/allocation_failures.h"
#include "support/results.h"

namespace {

using Points = std::vector<Vec3f>;

class CurvesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerRecordClasses(); }
  void TearDown() override {
    rtFailAllocation(0);
    for (RTC* r : made_) deleteObject(r);
  }
  template <class T>
  T* make(ClassRecord* cls) {
    T* r = newObjectAs<T>(cls);
    made_.push_back(r);
    return r;
  }
  LINEPATT* pattern(std::vector<double> dashes) {
    LINEPATT* p = make<LINEPATT>(&LINEPATT_class);
    p->dashCount = int32_t(dashes.size());
    p->dashes = static_cast<double*>(rtAllocArray(dashes.size(), sizeof(double)));
    for (size_t i = 0; i < dashes.size(); ++i) p->dashes[i] = dashes[i];
    return p;
  }
  std::vector<RTC*> made_;
};

Points points(const PointNode* first) {
  Points out;
  for (const PointNode* p = first; p != nullptr; p = p->next) {
    out.push_back({p->x, p->y, p->z});
    if (p->next == first) break;
  }
  return out;
}

std::vector<Points> polylines(const PolylineNode* head) {
  std::vector<Points> out;
  for (const PolylineNode* p = head; p != nullptr; p = p->next) out.push_back(points(p->points));
  return out;
}

double angleOf(const Vec3f& p) { return std::atan2(p.y, p.x); }

TEST_F(CurvesTest, DashingDrawsEveryOtherElementAcrossSegments) {
  struct Case {
    const char* name;
    Points line;
    std::vector<double> dashes;
    std::vector<Points> pieces;  // in list order: the last piece first, each end then start
  } cases[] = {
      {"straight line of 10",
       {{0, 0, 0}, {10, 0, 0}},
       {3, -1},
       {{{10, 0, 0}, {8, 0, 0}}, {{7, 0, 0}, {4, 0, 0}}, {{3, 0, 0}, {0, 0, 0}}}},
      // The rest of the first dash is drawn from the start of the second segment.
      {"two segments of 2",
       {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}},
       {3, -1},
       {{{2, 1, 0}, {2, 0, 0}}, {{2, 0, 0}, {0, 0, 0}}}},
      // The sign of a value is not used, and an odd last value is dropped.
      {"signs and odd count",
       {{0, 0, 0}, {4, 0, 0}},
       {-1, 1, 5},
       {{{3, 0, 0}, {2, 0, 0}}, {{1, 0, 0}, {0, 0, 0}}}},
      {"no dashes", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {}, {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}}},
      {"one value", {{0, 0, 0}, {1, 0, 0}}, {2}, {{{0, 0, 0}, {1, 0, 0}}}},
      // Patterns without a usable period, or too fine to tell from a line, draw it solid.
      {"zero period", {{0, 0, 0}, {5, 0, 0}}, {0, 0}, {{{0, 0, 0}, {5, 0, 0}}}},
      {"not a number", {{0, 0, 0}, {5, 0, 0}}, {NAN, 1}, {{{0, 0, 0}, {5, 0, 0}}}},
      {"too fine", {{0, 0, 0}, {1e6, 0, 0}}, {1e-9, 1e-9}, {{{0, 0, 0}, {1e6, 0, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointNode* line = pointList(c.line);
    PolylineNode* out = nullptr;
    ASSERT_EQ(dashPolyline(line, c.dashes.data(), int32_t(c.dashes.size()), &out), 0);
    std::vector<Points> got = polylines(out);
    ASSERT_EQ(got.size(), c.pieces.size());
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].size(), c.pieces[i].size()) << i;
      for (size_t k = 0; k < got[i].size(); ++k) {
        EXPECT_NEAR(got[i][k].x, c.pieces[i][k].x, 1e-5) << i << "," << k;
        EXPECT_NEAR(got[i][k].y, c.pieces[i][k].y, 1e-5) << i << "," << k;
      }
    }
    freePolylines(&out);
    freePoints(&line);
  }
  // Out of memory at any step: kOutOfMemory and nothing left over (the sanitizer build checks
  // leaks).
  PointNode* line = pointList({{0, 0, 0}, {10, 0, 0}});
  double dashes[] = {3, -1};
  forEachAllocationFailure(
      [&] {
        PolylineNode* out = nullptr;
        const int r = dashPolyline(line, dashes, 2, &out);
        EXPECT_EQ(r == 0, out != nullptr);
        freePolylines(&out);
        return r;
      },
      kOutOfMemory);
  freePoints(&line);
}

TEST_F(CurvesTest, PolylineOfKindZeroIsDashedOrDrawnAsItsControlPoints) {
  MODEL* model = make<MODEL>(&MODEL_class);
  XPLINE* x = make<XPLINE>(&XPLINE_class);
  made_.pop_back();  // owned by the model
  addChild(static_cast<CONTAINER*>(model->children), x);
  x->controlPoints = pointList({{0, 0, 0}, {10, 0, 0}});
  x->linePattern = static_cast<LINEPATT*>(findPattern(model, "Solid", &LINEPATT_class));
  ASSERT_EQ(regenerate(x), 0);
  EXPECT_EQ(x->polylines, nullptr);
  auto calls = recordTraverse(x, 0);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(calls[0].move);
  EXPECT_EQ(calls[1].x, 10);
  EXPECT_EQ(x->maxX, 10);  // the extents follow

  x->linePattern = pattern({3, -1});
  ASSERT_EQ(regenerate(x), 0);
  EXPECT_EQ(polylines(x->polylines).size(), 3u);
  EXPECT_EQ(countMoves(recordTraverse(x, 0)), 3);
}

TEST_F(CurvesTest, SplinesSampleTheCurveFromTheLastSample) {
  XPLINE* x = make<XPLINE>(&XPLINE_class);
  x->kind = kXplineSpline;
  x->controlPoints = pointList({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}});
  x->curveStep = 0.25;
  ASSERT_EQ(regenerate(x), 0);
  std::vector<Points> got = polylines(x->polylines);
  ASSERT_EQ(got.size(), 1u);
  const double total = 3 * std::sqrt(2.0);
  ASSERT_EQ(got[0].size(), size_t(int(total / 0.25)) + 1);
  EXPECT_EQ(got[0].front().x, 3);  // the last control point exactly, first in the list
  EXPECT_EQ(got[0].front().y, 1);
  EXPECT_NEAR(got[0].back().x, 0, 1e-6);  // the sample at t = 0
  for (const Vec3f& p : got[0]) EXPECT_TRUE(p.y > -0.5 && p.y < 1.5) << p.x;

  // No samples for a step that is not positive; the spline then has no polylines.
  for (double step : {0.0, -1.0, double(NAN), 1e-12}) {
    SCOPED_TRACE(step);
    x->curveStep = step;
    EXPECT_EQ(regenerate(x), 0);
    EXPECT_EQ(x->polylines, nullptr);
  }
}

TEST_F(CurvesTest, EllipsesAndArcsAreTessellatedInTheirPlane) {
  ELARC* arc = make<ELARC>(&ELARC_class);
  // A circle in the plane x = 5 seen from +X: B and C fix the local axes.
  arc->a = {5, 0, 0};
  arc->b = {5, 2, 0};
  arc->c = {5, 0, 2};
  arc->flags = kArcFull;
  arc->curveStep = kPi / 2;
  ASSERT_EQ(regenerate(arc), 0);
  std::vector<Points> got = polylines(arc->polylines);
  ASSERT_EQ(got.size(), 1u);
  const Points circle = {{5, 2, 0}, {5, 0, 2}, {5, -2, 0}, {5, 0, -2}, {5, 2, 0}};
  ASSERT_EQ(got[0].size(), circle.size());
  for (size_t i = 0; i < circle.size(); ++i) {
    EXPECT_NEAR(got[0][i].x, circle[i].x, 1e-6);
    EXPECT_NEAR(got[0][i].y, circle[i].y, 1e-6);
    EXPECT_NEAR(got[0][i].z, circle[i].z, 1e-6);
  }
  EXPECT_NEAR(arc->minY, -2, 1e-6);

  // An elliptical arc from 0.1 to 1.0 with step 0.5: n = 12, so delta = pi / 6.
  arc->a = {0, 0, 0};
  arc->b = {1, 0, 0};
  arc->c = {0, 1, 0};
  arc->flags = 0;
  arc->curveStep = 0.5;
  arc->d1 = 0.1;
  arc->d2 = 1.0;
  ASSERT_EQ(regenerate(arc), 0);
  got = polylines(arc->polylines);
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].size(), 3u);
  EXPECT_NEAR(angleOf(got[0][0]), 0.1, 1e-6);
  EXPECT_NEAR(angleOf(got[0][1]), kPi / 6, 1e-6);
  EXPECT_NEAR(angleOf(got[0][2]), 1.0, 1e-6);

  // A circular arc steps by the curve step itself, and its end is raised by whole turns.
  arc->flags = kArcCircular;
  arc->curveStep = -0.5;
  arc->d1 = 1.0;
  arc->d2 = 0.25;  // raised to 0.25 + 2 pi
  ASSERT_EQ(regenerate(arc), 0);
  got = polylines(arc->polylines);
  ASSERT_EQ(got.size(), 1u);
  // 1.0 twice (a start on a multiple of the step), 1.5 ... 6.5, then 0.25 + 2 pi.
  EXPECT_EQ(got[0].size(), 14u);
  EXPECT_NEAR(angleOf(got[0].back()), 0.25, 1e-5);
}

TEST_F(CurvesTest, ArcStepsThatCannotBeDrawn) {
  ELARC* arc = make<ELARC>(&ELARC_class);
  arc->b = {1, 0, 0};
  arc->c = {0, 1, 0};
  arc->d2 = 1;
  struct Case {
    uint32_t flags;
    double step, d1;
    int result;
  } cases[] = {
      // n = 1 and below: too coarse to draw, which leaves no polylines and is not memory.
      {kArcFull, 4, 0, kTooCoarse},    {0, 4, 0, kTooCoarse},
      {kArcFull, -0.5, 0, kTooCoarse}, {kArcFull, 0, 0, 0},     // not generated: no polylines
      {0, double(NAN), 0, 0},          {kArcFull, 1e-9, 0, 0},  // more points than the bound
      {kArcCircular, 0, 0, 0},         {kArcCircular, 1e-9, 0, 0},
      {0, 0.5, double(INFINITY), 0},   {kArcCircular, 0.5, 1e300, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.flags << " " << c.step << " " << c.d1);
    arc->flags = kArcFull;
    arc->curveStep = 1;
    arc->d1 = 0;
    ASSERT_EQ(regenerate(arc), 0);
    ASSERT_NE(arc->polylines, nullptr);
    arc->flags = c.flags;
    arc->curveStep = c.step;
    arc->d1 = c.d1;
    EXPECT_RESULT(kModelResults, regenerate(arc), c.result);
    // None of these is generated: the arc's earlier polylines go.
    EXPECT_EQ(arc->polylines, nullptr);
  }
}

TEST_F(CurvesTest, FilledPolygonsAreKeptClockwise) {
  const Points ccw = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const Points cw = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
  for (int clockwise = 0; clockwise < 2; ++clockwise) {
    PointNode* p = pointList(clockwise ? cw : ccw);
    prepareFilledPolygon(&p);
    EXPECT_FALSE(isClosed(p));  // an open list stays open
    Points got = points(p);
    ASSERT_EQ(got.size(), 4u);
    double area2 = 0;  // twice the signed area: negative when clockwise
    for (size_t i = 0; i < 4; ++i) {
      const Vec3f &a = got[i], &b = got[(i + 1) % 4];
      area2 += double(a.x) * b.y - double(b.x) * a.y;
    }
    EXPECT_LT(area2, 0);
    if (clockwise) {
      EXPECT_EQ(got[1].y, 1);  // unchanged
    }
    freePoints(&p);
  }
  // Lists of one and two points, and a vertical run of equal x, do not trip the walk.
  for (const Points& odd : {Points{{1, 1, 0}}, Points{{0, 0, 0}, {0, 1, 0}},
                            Points{{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {1, 1, 0}}}) {
    PointNode* p = pointList(odd);
    prepareFilledPolygon(&p);
    EXPECT_EQ(points(p).size(), odd.size());
    freePoints(&p);
  }
}

TEST_F(CurvesTest, FilledPolygonHandsOverItsFanAndOtherKindsNothing) {
  XPLINE* x = make<XPLINE>(&XPLINE_class);
  x->kind = kXplineFilled;
  x->controlPoints = pointList({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
  struct Counter : ITERBASE {
    int triangles = 0, lines = 0;
  } it{};
  static ClassRecord* ancestors[3] = {};
  static ClassRecord counterClass = {
      -2,
      sizeof(Counter),
      "COUNTITER",
      &ITERBASE_class,
      ancestors,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      {VisitFn([](ITERBASE*, RTC*, int, int r) { return r; }),
       PointFn([](ITERBASE*, double, double, double, int32_t, int32_t) { return 0; }),
       PointFn([](ITERBASE* i, double, double, double, int32_t, int32_t) {
         ++static_cast<Counter*>(i)->lines;
         return 0;
       }),
       TriangleFn(
           [](ITERBASE* i, double, double, double, double, double, double, double, double, double) {
             ++static_cast<Counter*>(i)->triangles;
             return 0;
           })}};
  it.cls = &counterClass;
  callTraverse(x, &it);
  EXPECT_EQ(it.triangles, 2);
  EXPECT_EQ(it.lines, 3);
  x->kind = 3;
  it.triangles = it.lines = 0;
  callTraverse(x, &it);
  EXPECT_EQ(it.triangles + it.lines, 0);
}

TEST_F(CurvesTest, AWireKeepsItsLinePatternWhenAskedToDropIt) {
  int changes = 0;
  static int* counter = nullptr;
  counter = &changes;
  ModelHooks saved = modelHooks;
  modelHooks.objectChanged = [](DBOBJ*, int) {
    ++*counter;
    return 0;
  };
  LINEPATT* p = pattern({1, 1});
  LINEPATT* q = pattern({2, 2});
  for (ClassRecord* cls : {&WIRE_class, &XPLINE_class, &ELARC_class}) {
    SCOPED_TRACE(cls->name);
    WIRE* w = make<WIRE>(cls);
    w->linePattern = p;
    changes = 0;
    EXPECT_EQ(callReplaceReference(w, q, nullptr), 0);
    EXPECT_EQ(callReplaceReference(w, p, nullptr), 1);
    EXPECT_EQ(w->linePattern, p);
    EXPECT_EQ(callReplaceReference(w, p, p), 1);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(callReplaceReference(w, p, q), 1);
    EXPECT_EQ(w->linePattern, q);
    EXPECT_EQ(changes, 1);
  }
  modelHooks = saved;
}

TEST_F(CurvesTest, CopiesCarryEveryFieldAndFailCleanly) {
  ELARC* arc = make<ELARC>(&ELARC_class);
  arc->flags = kArcFull;
  arc->a = {1, 2, 3};
  arc->d1 = 0.5;
  arc->d2 = 1.5;
  arc->curveStep = 0.3;
  arc->colour = 4;
  must(regenerate(arc));
  XPLINE* x = make<XPLINE>(&XPLINE_class);
  x->kind = kXplineSpline;
  x->controlPoints = pointList({{0, 0, 0}, {1, 2, 0}, {3, 3, 1}});
  x->curveStep = 0.5;
  must(regenerate(x));
  for (WIRE* source : {static_cast<WIRE*>(arc), static_cast<WIRE*>(x)}) {
    SCOPED_TRACE(source->cls->name);
    forEachAllocationFailure(
        [&] {
          RTC* out = nullptr;
          const int r = cloneObject(&out, source);
          if (r != 0) {
            EXPECT_EQ(out, nullptr);
            return r;
          }
          WIRE* copy = static_cast<WIRE*>(static_cast<DBOBJ*>(out));
          EXPECT_EQ(copy->curveStep, source->curveStep);
          EXPECT_EQ(copy->colour, source->colour);
          // copyPolylines holds the polylines in reverse order; each has the source's points.
          EXPECT_EQ(polylines(copy->polylines).size(), polylines(source->polylines).size());
          if (source == arc) {
            ELARC* c = static_cast<ELARC*>(copy);
            EXPECT_EQ(c->a.z, 3);
            EXPECT_EQ(c->d2, 1.5);
            EXPECT_EQ(c->flags, kArcFull);
          } else {
            XPLINE* c = static_cast<XPLINE*>(copy);
            EXPECT_EQ(c->kind, kXplineSpline);
            EXPECT_EQ(points(c->controlPoints).size(), 3u);
            EXPECT_EQ(points(c->controlPoints)[1].y, 2);
          }
          deleteObject(out);
          return r;
        },
        kOutOfMemory);
  }
}

}  // namespace
