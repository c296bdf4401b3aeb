/*
 * Sends an iterator's calls through the function slots of its class record, and supplies the class
 * that gathers a bounding box. A slot left null answers 0, so a plain ITERBASE accepts a whole
 * traversal and does nothing. For CLIPITER, moves, line ends and triangle corners all reach
 * widenClipBox, and the box is read from the iterator's fields afterwards.
 */
#include "runtime/iterator.h"

namespace {
ClassRecord* iterbaseAncestors[2] = {};
ClassRecord* clipiterAncestors[3] = {};

// Starts the box inside out, so the first point passes both tests in widenClipBox: x = 2 turns the
// x range into 2..2. A box given no point keeps its minimum above its maximum.
int clipConstruct(RTC* instance) {
  CLIPITER* c = static_cast<CLIPITER*>(instance);
  c->minX = c->minY = c->minZ = static_cast<float>(kEmptyBoxMin);
  c->maxX = c->maxY = c->maxZ = static_cast<float>(-kEmptyBoxMin);
  return 0;
}

int clipVisit(ITERBASE*, RTC*, int, int) { return 0; }

int clipPoint(ITERBASE* it, double x, double y, double z, int32_t, int32_t) {
  widenClipBox(static_cast<CLIPITER*>(it), x, y, z);
  return 0;
}

int clipTriangle(ITERBASE* it, double x0, double y0, double z0, double x1, double y1, double z1,
                 double x2, double y2, double z2) {
  clipPoint(it, x0, y0, z0, 0, 0);
  clipPoint(it, x1, y1, z1, 0, 0);
  clipPoint(it, x2, y2, z2, 0, 0);
  return 0;
}
}  // namespace

ClassRecord ITERBASE_class = {-1,      sizeof(ITERBASE), "ITERBASE", &RTC_class, iterbaseAncestors,
                              nullptr, nullptr,          nullptr,    nullptr,    nullptr,
                              {}};

ClassRecord CLIPITER_class = {
    -2,
    sizeof(CLIPITER),
    "CLIPITER",
    &ITERBASE_class,
    clipiterAncestors,
    clipConstruct,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    {VisitFn(clipVisit), PointFn(clipPoint), PointFn(clipPoint), TriangleFn(clipTriangle)}};

int iterVisit(ITERBASE* it, RTC* record, int entering, int resultSoFar) {
  VisitFn f = it->cls->slot(kSlotVisit).visit;
  return f != nullptr ? f(it, record, entering, resultSoFar) : 0;
}

int iterMoveToSlot(ITERBASE* it, double x, double y, double z, int32_t dx, int32_t dy) {
  PointFn f = it->cls->slot(kSlotMoveTo).point;
  return f != nullptr ? f(it, x, y, z, dx, dy) : 0;
}

int iterLineTo(ITERBASE* it, double x, double y, double z, int32_t dx, int32_t dy) {
  PointFn f = it->cls->slot(kSlotLineTo).point;
  return f != nullptr ? f(it, x, y, z, dx, dy) : 0;
}

int iterTriangle(ITERBASE* it, double x0, double y0, double z0, double x1, double y1, double z1,
                 double x2, double y2, double z2) {
  TriangleFn f = it->cls->slot(kSlotTriangle).triangle;
  return f != nullptr ? f(it, x0, y0, z0, x1, y1, z1, x2, y2, z2) : 0;
}
