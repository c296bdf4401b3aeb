// Hands an entity's polylines to an iterator, stopping at the first nonzero result, which the
// entity then passes to its leaving visit. Markers of a fixed screen size use pixel offsets.
#pragma once
#include "math/vector.h"
#include "runtime/iterator.h"

struct IterPen {
  ITERBASE* it;
  int r = 0;
  void move(const Vec3d& p, int dx = 0, int dy = 0) {
    if (r == 0) r = iterMoveTo(it, p.x, p.y, p.z, dx, dy);
  }
  void line(const Vec3d& p, int dx = 0, int dy = 0) {
    if (r == 0) r = iterLineTo(it, p.x, p.y, p.z, dx, dy);
  }
  // A square marker of 6 x 6 pixels around p.
  void square(const Vec3d& p) {
    move(p, -3, -3);
    line(p, 3, -3);
    line(p, 3, 3);
    line(p, -3, 3);
    line(p, -3, -3);
  }
};
