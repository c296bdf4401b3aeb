// Singly linked point and polyline lists, the geometry of curves. A point list is open (the
// last node's next is null) or closed (the last node's next is the first node).
#pragma once

struct PointNode {
  PointNode* next;
  float x, y, z;
};

struct PolylineNode {
  PolylineNode* next;
  PointNode* points;
};

// All return 0 or 8 (out of memory); a failed copy leaves the destination null.
[[nodiscard]] int pushPoint(PointNode** head, const float point[3]);
[[nodiscard]] int pushPolyline(PolylineNode** head, PointNode* points);
PointNode* reversePoints(PointNode* first);
[[nodiscard]] int copyPoints(PointNode** destination, PointNode* source);
[[nodiscard]] int copyPolylines(PolylineNode** destination, PolylineNode* source);
void freePoints(PointNode** head);
void freePolylines(PolylineNode** head);
// Number of nodes of an open or closed list.
int countPoints(const PointNode* first);
bool isClosed(const PointNode* first);
