// Triangulation of one simple polygon by ear clipping: the hatch fills of drawings and the
// concave polygons of imported scenes are cut with it.
//
// The polygon is a ring of points in one plane, counter-clockwise seen from the side its
// normal points to. A corner is an ear when it is convex about the normal and no other corner
// of the remaining ring lies inside or on its triangle; of the ears, the one whose cut leaves
// the shortest diagonal is cut first (the first in ring order on ties), and the ring loses that
// corner. A simple polygon of n corners always has an ear, so it gives n - 2 triangles; a ring
// that crosses itself may run out of ears.
//
// Cost: every corner is classified once and again only when a neighbour or the corner that
// blocked it is cut, each classification looking at the whole ring, and each cut looks for the
// best ear among the corners left: quadratic in the number of corners. Callers bound it.
#pragma once
#include <cstdint>

#include "math/vector.h"

enum EarClipResult : int {
  kEarClipOk = 0,
  kEarClipNoEar = 1,        // no corner of the remaining ring is an ear
  kEarClipStopped = 2,      // the check refused an ear
  kEarClipOutOfMemory = 3,  // the working arrays cannot be had
};

// Asked before every cut with the ear's three corners (indices into the points, in ring order:
// the one before, the ear, the one after) and the squared length of the diagonal the cut
// leaves; false stops the triangulation with kEarClipStopped.
using EarCheck = bool (*)(void* argument, uint32_t before, uint32_t ear, uint32_t after,
                          double diagonal2);

// Cuts points[0 .. count) into triangles, written to `triangles` (three indices each: before,
// ear, after, so each triangle turns like the ring) in the order they are cut; `triangles`
// has room for count - 2 of them. *made is the number written, also when the result is not
// kEarClipOk. Fewer than 3 points give no triangle and kEarClipOk. `check` may be null.
[[nodiscard]] int ClipEars(const Vec3d* points, uint32_t count, const Vec3d& normal, EarCheck check,
                           void* argument, uint32_t* triangles, uint32_t* made);
