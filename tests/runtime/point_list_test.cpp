/*
 * Builds small open and closed point lists, runs the reverse and copy operations on them and reads
 * the x values back to check order and closedness. The polyline test then repeats its copy with
 * one allocation after another failing, on inputs made before the attempt starts.
 */
#include "runtime/point_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "fixtures/record_builders.h"
#include "runtime/memory.h"
#include "support/allocation_failures.h"

namespace {

PointNode* makeList(std::vector<float> xs, bool closed) {
  PointNode* head = nullptr;
  // Each push puts its point in front, so taking xs from the back leaves the list in xs order.
  for (auto it = xs.rbegin(); it != xs.rend(); ++it) {
    float p[3] = {*it, 0, 0};
    must(pushPoint(&head, p));
  }
  if (closed) {
    PointNode* last = head;
    while (last->next != nullptr) last = last->next;
    last->next = head;
  }
  return head;
}

std::vector<float> xsOf(PointNode* first) {
  std::vector<float> out;
  for (PointNode* p = first; p != nullptr; p = p->next) {
    out.push_back(p->x);
    // A closed list has no null at its end; the walk stops where next leads back to the first
    // node.
    if (p->next == first) break;
  }
  return out;
}

TEST(PointList, ReverseKeepsClosedness) {
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed);
    PointNode* list = makeList({1, 2, 3}, closed);
    list = reversePoints(list);
    EXPECT_EQ(xsOf(list), (std::vector<float>{3, 2, 1}));
    EXPECT_EQ(isClosed(list), closed);
    freePoints(&list);
    EXPECT_EQ(list, nullptr);
  }
  // A single closed node is its own successor, so reversing must hand back the same node.
  PointNode* one = makeList({5}, true);
  EXPECT_EQ(reversePoints(one), one);
  freePoints(&one);
}

TEST(PointList, CopiesKeepOrderAndPolylinesReverse) {
  PointNode* closed = makeList({1, 2, 3}, true);
  PointNode* copy = nullptr;
  ASSERT_EQ(copyPoints(&copy, closed), 0);
  EXPECT_EQ(xsOf(copy), (std::vector<float>{1, 2, 3}));
  EXPECT_TRUE(isClosed(copy));
  freePoints(&copy);

  PolylineNode* lines = nullptr;
  must(pushPolyline(&lines, makeList({9}, false)));
  // From here the points of closed belong to lines and are freed with it, not by a freePoints
  // call.
  must(pushPolyline(&lines, closed));  // lines: closed, then {9}
  PolylineNode* linesCopy = nullptr;
  ASSERT_EQ(copyPolylines(&linesCopy, lines), 0);
  ASSERT_NE(linesCopy, nullptr);
  // The copied polylines come out in the opposite order: {9} is last in lines and first here.
  EXPECT_EQ(xsOf(linesCopy->points), (std::vector<float>{9}));
  EXPECT_EQ(xsOf(linesCopy->next->points), (std::vector<float>{1, 2, 3}));

  // Out of memory at every step leaves the destination empty (the sanitizer checks leaks).
  long failures = forEachAllocationFailure(
      [&] {
        PolylineNode* copied = nullptr;
        int r = copyPolylines(&copied, lines);
        EXPECT_EQ(r == 0, copied != nullptr);
        freePolylines(&copied);
        return r;
      },
      kOutOfMemory);
  EXPECT_GE(failures, 6);  // two polyline nodes and four point nodes
  freePolylines(&linesCopy);
  freePolylines(&lines);
}

}  // namespace
