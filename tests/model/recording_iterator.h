// An iterator that records what an entity hands over: each moveTo / lineTo as a call with its
// point and pixel offsets. Used to check the markers of cameras and lights.
#pragma once
#include <vector>

#include "runtime/iterator.h"

struct RecordedCall {
  bool move;
  double x, y, z;
  int dx, dy;
};

struct RECORDITER : ITERBASE {
  std::vector<RecordedCall>* calls;
};

inline int recordVisit(ITERBASE*, RTC*, int, int resultSoFar) { return resultSoFar; }
inline int recordMove(ITERBASE* it, double x, double y, double z, int32_t dx, int32_t dy) {
  static_cast<RECORDITER*>(it)->calls->push_back({true, x, y, z, dx, dy});
  return 0;
}
inline int recordLine(ITERBASE* it, double x, double y, double z, int32_t dx, int32_t dy) {
  static_cast<RECORDITER*>(it)->calls->push_back({false, x, y, z, dx, dy});
  return 0;
}

inline ClassRecord* recordIterAncestors[3] = {};
inline ClassRecord RECORDITER_class = {
    -2,
    sizeof(RECORDITER),
    "RECORDITER",
    &ITERBASE_class,
    recordIterAncestors,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    {VisitFn(recordVisit), PointFn(recordMove), PointFn(recordLine)}};

// Runs the entity's traverse in the given mode and returns the calls.
template <class Entity>
std::vector<RecordedCall> recordTraverse(Entity* entity, int mode) {
  std::vector<RecordedCall> calls;
  RECORDITER it{};
  it.cls = &RECORDITER_class;
  it.mode = mode;
  it.calls = &calls;
  callTraverse(entity, &it);
  return calls;
}

inline int countMoves(const std::vector<RecordedCall>& calls) {
  int n = 0;
  for (const auto& c : calls) n += c.move;
  return n;
}
