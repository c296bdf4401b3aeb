// The class records and methods of WIRE, XPLINE and ELARC.
#include "model/wire.h"

#include "model/patterns.h"
#include "model/tree.h"

namespace {
ClassRecord* wireAncestors[5] = {};
ClassRecord* xplineAncestors[6] = {};
ClassRecord* elarcAncestors[6] = {};

// Frees only the strokes; the line pattern belongs to the model and may serve other wires.
void wireDestroy(RTC* instance) { freePolylines(&static_cast<WIRE*>(instance)->polylines); }

void xplineDestroy(RTC* instance) { freePoints(&static_cast<XPLINE*>(instance)->controlPoints); }

int xplineCopyTo(DBOBJ* source, DBOBJ* destination) {
  int r = callParentCopy(source, destination, &XPLINE_class);
  if (r != 0) return r;
  XPLINE* s = static_cast<XPLINE*>(source);
  XPLINE* d = static_cast<XPLINE*>(destination);
  PointNode* points = nullptr;
  if (copyPoints(&points, s->controlPoints) != 0) return kOutOfMemory;
  freePoints(&d->controlPoints);
  d->controlPoints = points;
  d->kind = s->kind;
  return 0;
}

// The fan (P0, Pi, Pi+1) of an open point list.
int traverseFan(const PointNode* first, ITERBASE* it) {
  if (first == nullptr) return 0;
  // Four points P0 to P3 give (P0, P1, P2) and (P0, P2, P3); fewer than three give nothing. The
  // tests against `first` end the walk on a list that closes into a ring, where it would otherwise
  // run on forever.
  for (const PointNode* p = first->next; p != nullptr && p != first; p = p->next) {
    const PointNode* q = p->next;
    if (q == nullptr || q == first) break;
    int r = iterTriangle(it, first->x, first->y, first->z, p->x, p->y, p->z, q->x, q->y, q->z);
    if (r != 0) return r;
  }
  return 0;
}

int xplineTraverse(object* entity, ITERBASE* it) {
  XPLINE* x = static_cast<XPLINE*>(entity);
  int r = iterVisit(it, x, 1, 0);
  // A nonzero answer to the opening visit skips the drawing, but the closing visit still takes
  // place and receives that answer.
  if (r != 0) return iterVisit(it, x, 0, r);
  if (x->kind >= kXplinePolyline && x->kind <= kXplineFilled) {
    // The filling comes before the outline, and a nonzero result from it leaves the outline out. A
    // kind outside the range draws nothing.
    if (x->kind == kXplineFilled) r = traverseFan(x->controlPoints, it);
    if (r == 0) {
      if (x->polylines != nullptr) {
        r = traversePolylines(x->polylines, it);
      } else {
        // Without generated polylines the control points are drawn as they stand. The node lives
        // on the stack and borrows the list, so it must not be freed.
        PolylineNode control{nullptr, x->controlPoints};
        r = traversePolylines(&control, it);
      }
    }
  }
  return iterVisit(it, x, 0, r);
}

int elarcCopyTo(DBOBJ* source, DBOBJ* destination) {
  // WIRE's copy brings over the polylines already generated, so the destination can be traversed
  // before its curve is computed again.
  int r = callParentCopy(source, destination, &ELARC_class);
  if (r != 0) return r;
  ELARC* s = static_cast<ELARC*>(source);
  ELARC* d = static_cast<ELARC*>(destination);
  d->flags = s->flags;
  d->d1 = s->d1;
  d->d2 = s->d2;
  d->a = s->a;
  d->b = s->b;
  d->c = s->c;
  return 0;
}

// The three classes differ only in how they copy and traverse; ELARC uses wireTraverse, which
// draws from its polylines alone.
#define CURVE_SLOTS(copy, traverse)                                                        \
  {                                                                                        \
    SetStringFn(dbobjSetString), ReplaceReferenceFn(wireReplaceReference), CopyToFn(copy), \
        UpdateExtentsFn(objectUpdateExtents), TraverseFn(traverse)                         \
  }
}  // namespace

ClassRecord WIRE_class = {-4,
                          sizeof(WIRE),
                          "WIRE",
                          &object_class,
                          wireAncestors,
                          nullptr,
                          wireDestroy,
                          nullptr,
                          nullptr,
                          nullptr,
                          CURVE_SLOTS(wireCopyTo, wireTraverse)};
ClassRecord XPLINE_class = {-5,
                            sizeof(XPLINE),
                            "XPLINE",
                            &WIRE_class,
                            xplineAncestors,
                            nullptr,
                            xplineDestroy,
                            nullptr,
                            nullptr,
                            nullptr,
                            CURVE_SLOTS(xplineCopyTo, xplineTraverse)};
ClassRecord ELARC_class = {-5,
                           sizeof(ELARC),
                           "ELARC",
                           &WIRE_class,
                           elarcAncestors,
                           nullptr,
                           nullptr,
                           nullptr,
                           nullptr,
                           nullptr,
                           CURVE_SLOTS(elarcCopyTo, wireTraverse)};

void noteObjectChanged(DBOBJ* record) {
  if (modelHooks.objectChanged != nullptr) modelHooks.objectChanged(record, 1);
}

// The result says that the wire referred to the old pattern, not that it changed. Giving the same
// pattern twice is therefore a pure query, without a change notice.
int wireReplaceReference(DBOBJ* record, PATT* oldPattern, PATT* newPattern) {
  WIRE* w = static_cast<WIRE*>(record);
  if (w->linePattern == nullptr || static_cast<PATT*>(w->linePattern) != oldPattern) return 0;
  if (newPattern == oldPattern) return 1;
  // A wire keeps its line pattern when asked to drop it (or to take a pattern that is no line
  // pattern): a line pattern leaves the model only when another replaces it.
  if (newPattern != nullptr && isA(newPattern, &LINEPATT_class)) {
    w->linePattern = static_cast<LINEPATT*>(newPattern);
    noteObjectChanged(record);
  }
  return 1;
}

int wireCopyTo(DBOBJ* source, DBOBJ* destination) {
  int r = callParentCopy(source, destination, &WIRE_class);
  if (r != 0) return r;
  WIRE* s = static_cast<WIRE*>(source);
  WIRE* d = static_cast<WIRE*>(destination);
  PolylineNode* polylines = nullptr;
  // Copied first and freed after, so a failed copy leaves the old polylines in place. The line
  // pattern is shared by pointer.
  if (copyPolylines(&polylines, s->polylines) != 0) return kOutOfMemory;
  freePolylines(&d->polylines);
  d->polylines = polylines;
  d->curveStep = s->curveStep;
  d->linePattern = s->linePattern;
  return 0;
}

// A ring of points A, B, C yields a move to A and lines to B, C and A, while an open list ends at
// its last point, and a single point in it yields just the move. The polylines may form a ring
// too, which the comparison with the head stops after one round.
int traversePolylines(const PolylineNode* polylines, ITERBASE* it) {
  for (const PolylineNode* p = polylines; p != nullptr; p = p->next) {
    const PointNode* first = p->points;
    if (first != nullptr) {
      int r = iterMoveTo(it, first->x, first->y, first->z);
      for (const PointNode* q = first->next; r == 0 && q != nullptr; q = q->next) {
        r = iterLineTo(it, q->x, q->y, q->z);
        if (q == first) break;  // a closed list ends at its first point again
      }
      if (r != 0) return r;
    }
    if (p->next == polylines) break;
  }
  return 0;
}

int wireTraverse(object* entity, ITERBASE* it) {
  WIRE* w = static_cast<WIRE*>(entity);
  int r = iterVisit(it, w, 1, 0);
  if (r != 0) return iterVisit(it, w, 0, r);
  // The result of the drawing passes through the closing visit, whose answer is what the caller
  // gets.
  return iterVisit(it, w, 0, traversePolylines(w->polylines, it));
}
