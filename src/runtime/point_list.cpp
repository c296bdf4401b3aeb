/*
 * Builds, reverses, copies and frees the linked lists of points and polylines. Lists may be open
 * or closed, so a walk has to stop both at null and on coming back to its first node. The push
 * functions add at the front, so points pushed as A, B, C read C, B, A until reversePoints turns
 * them round. A polyline owns its points: freePolylines releases them with the node.
 */
#include "runtime/point_list.h"

#include "runtime/memory.h"

int pushPoint(PointNode** head, const float point[3]) {
  if (head == nullptr) return 0;
  PointNode* node = static_cast<PointNode*>(rtAlloc(sizeof(PointNode)));
  if (node == nullptr) return 8;
  node->x = point[0];
  node->y = point[1];
  node->z = point[2];
  // The list should be open here: in a closed one the last node would go on pointing to the old
  // first node.
  node->next = *head;
  *head = node;
  return 0;
}

// On success the new node takes over `points`; on 8 they still belong to the caller.
int pushPolyline(PolylineNode** head, PointNode* points) {
  if (head == nullptr) return 0;
  PolylineNode* node = static_cast<PolylineNode*>(rtAlloc(sizeof(PolylineNode)));
  if (node == nullptr) return 8;
  node->points = points;
  node->next = *head;
  *head = node;
  return 0;
}

PointNode* reversePoints(PointNode* first) {
  if (first == nullptr || first->next == nullptr || first->next == first) return first;
  // Must be found out before the loop, which overwrites the links that isClosed follows.
  bool closed = isClosed(first);
  PointNode* previous = nullptr;
  PointNode* at = first;
  do {
    PointNode* next = at->next;
    at->next = previous;
    previous = at;
    at = next;
  } while (at != nullptr && at != first);
  // `previous` is the old last node, now the first; the old first is now the last.
  if (closed) first->next = previous;
  return previous;
}

int copyPoints(PointNode** destination, PointNode* source) {
  *destination = nullptr;
  if (source == nullptr) return 0;
  PointNode* first = nullptr;
  PointNode* last = nullptr;
  const PointNode* at = source;
  do {
    PointNode* node = static_cast<PointNode*>(rtAlloc(sizeof(PointNode)));
    if (node == nullptr) {
      // The partial copy is still open, because rtAlloc zero-fills and so the last node's next is
      // null; freePoints therefore ends correctly.
      freePoints(&first);
      return 8;
    }
    node->x = at->x;
    node->y = at->y;
    node->z = at->z;
    if (last == nullptr)
      first = node;
    else
      last->next = node;
    last = node;
    at = at->next;
  } while (at != nullptr && at != source);
  // The walk ends at source only for a closed list; an open one ends at null and its copy stays
  // open.
  if (at == source) last->next = first;
  *destination = first;
  return 0;
}

// Each copy is pushed at the front, so polylines P1, P2 come out as P2, P1, while the points
// within each keep their order. The result is open even when the source is closed.
int copyPolylines(PolylineNode** destination, PolylineNode* source) {
  *destination = nullptr;
  for (PolylineNode* p = source; p != nullptr;) {
    PointNode* copy = nullptr;
    if (copyPoints(&copy, p->points) != 0 || pushPolyline(destination, copy) != 0) {
      // After a failed push the copied points are in no list yet and need freeing separately;
      // after a failed copyPoints this does nothing.
      freePoints(&copy);
      freePolylines(destination);
      return 8;
    }
    p = p->next;
    if (p == source) break;
  }
  return 0;
}

void freePoints(PointNode** head) {
  if (head == nullptr || *head == nullptr) return;
  PointNode* first = *head;
  PointNode* at = first;
  do {
    // The link has to be read before the node is freed.
    PointNode* next = at->next;
    rtFree(at);
    at = next;
  } while (at != nullptr && at != first);
  *head = nullptr;
}

void freePolylines(PolylineNode** head) {
  if (head == nullptr || *head == nullptr) return;
  PolylineNode* first = *head;
  PolylineNode* at = first;
  do {
    PolylineNode* next = at->next;
    freePoints(&at->points);
    rtFree(at);
    at = next;
  } while (at != nullptr && at != first);
  *head = nullptr;
}

int countPoints(const PointNode* first) {
  int n = 0;
  for (const PointNode* at = first; at != nullptr; at = at->next) {
    ++n;
    if (at->next == first) break;
  }
  return n;
}

bool isClosed(const PointNode* first) {
  if (first == nullptr) return false;
  const PointNode* at = first;
  while (at->next != nullptr && at->next != first) at = at->next;
  return at->next == first;
}
