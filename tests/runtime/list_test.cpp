/*
 * Tests the circular doubly linked list and the iterator that gathers a bounding box. The list
 * tests link records on the stack through a head pointer and compare the resulting order, while a
 * helper checks the links in both directions on each walk.
 */
#include <gtest/gtest.h>

#include <vector>

#include "fixtures/record_builders.h"
#include "runtime/dlist.h"
#include "runtime/iterator.h"

namespace {

std::vector<DLIST*> order(DLIST* head) {
  std::vector<DLIST*> out;
  for (DLIST* r : ListRange(head)) out.push_back(r);
  // The backward links must mirror the forward ones.
  for (std::size_t i = 0; i < out.size(); ++i) {
    // The modulo closes the ring: the last record's next is the first, and a lone record points to
    // itself.
    EXPECT_EQ(out[i]->next, out[(i + 1) % out.size()]);
    EXPECT_EQ(out[(i + 1) % out.size()]->previous, out[i]);
  }
  return out;
}

TEST(DList, InsertAtTheEndOrAsTheNewHead) {
  DLIST a{}, b{}, c{}, d{};
  DLIST* head = nullptr;
  listInsert(&head, &a, 0);
  EXPECT_EQ(a.next, &a);
  EXPECT_EQ(a.previous, &a);
  listInsert(&head, &b, 0);
  listInsert(&head, &c, 0);
  EXPECT_EQ(order(head), (std::vector<DLIST*>{&a, &b, &c}));
  listInsert(&head, &d, 1);
  EXPECT_EQ(order(head), (std::vector<DLIST*>{&d, &a, &b, &c}));
  // A null list or a null record is ignored, so the ring keeps its four records.
  listInsert(nullptr, &d, 0);
  listInsert(&head, nullptr, 0);
  EXPECT_EQ(order(head).size(), 4u);
}

TEST(DList, RemoveHeadMiddleAndLast) {
  DLIST a{}, b{}, c{};
  DLIST* head = nullptr;
  for (DLIST* r : {&a, &b, &c}) listInsert(&head, r, 0);
  // Removing the head moves it to the next record, and a removed record gets null links.
  listRemove(&head, &a);
  EXPECT_EQ(head, &b);
  EXPECT_EQ(a.next, nullptr);
  EXPECT_EQ(a.previous, nullptr);
  EXPECT_EQ(order(head), (std::vector<DLIST*>{&b, &c}));
  listRemove(&head, &c);
  EXPECT_EQ(order(head), (std::vector<DLIST*>{&b}));
  listRemove(&head, &b);
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(b.next, nullptr);
  listRemove(&head, &b);  // empty list: nothing happens
  EXPECT_EQ(head, nullptr);
}

TEST(ClipIter, StartsEmptyAndGrowsWithEveryPoint) {
  CLIPITER clip;
  must(constructObject(&clip, &CLIPITER_class));
  // The box starts inside out, so the first point sets both its minimum and maximum.
  EXPECT_EQ(clip.minX, 3.4028234663852886e38f);
  EXPECT_EQ(clip.maxZ, -3.4028234663852886e38f);
  EXPECT_EQ(iterVisit(&clip, &clip, 1, 0), 0);
  iterMoveTo(&clip, 1, 2, 3);
  iterLineTo(&clip, -1, 5, 0, 40, 40);  // screen offsets do not count
  // Its corners (0,0,0), (0,0,9) and (0,-2,0) lower minY to -2 and raise maxZ to 9; the X limits
  // stay at -1 and 1 from the two earlier points.
  iterTriangle(&clip, 0, 0, 0, 0, 0, 9, 0, -2, 0);
  EXPECT_EQ(clip.minX, -1);
  EXPECT_EQ(clip.minY, -2);
  EXPECT_EQ(clip.minZ, 0);
  EXPECT_EQ(clip.maxX, 1);
  EXPECT_EQ(clip.maxY, 5);
  EXPECT_EQ(clip.maxZ, 9);
}

}  // namespace
