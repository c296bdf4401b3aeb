/*
 * Cuts a polygon's ring into triangles by removing one corner at a time. ClipEars links the
 * corners into a ring and classifies each; every pass then picks an ear, offers it to the check,
 * writes its triangle and removes it. Removal reclassifies just the corners whose answer can have
 * changed: the two neighbours and those whose recorded witness was the cut corner.
 */
#include "math/polygon_triangulation.h"

#include <new>
#include <vector>

namespace {

Vec3d sub(const Vec3d& a, const Vec3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3d cross(const Vec3d& a, const Vec3d& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(const Vec3d& a, const Vec3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The ear-clipping state of one ring: a doubly linked index list over the points, and for every
// corner whether it is an ear and, when another point blocks it, which.
struct EarClipper {
  const Vec3d* p;
  // Only the signs of products with n are used, so it need not have unit length.
  Vec3d n;
  std::vector<uint32_t> prev, next;
  std::vector<char> ear;
  std::vector<int64_t> witness;                // a point inside the corner's triangle, or -1
  // Entries are not withdrawn when a corner is reclassified, so remove compares each with the
  // corner's current witness.
  std::vector<std::vector<uint32_t>> blocked;  // corners whose witness each point is
  std::vector<char> alive;
  uint32_t head = 0;

  double diagonal2(uint32_t i) const {
    const Vec3d d = sub(p[next[i]], p[prev[i]]);
    return dot(d, d);
  }
  // Expects a, b, c to turn counter-clockwise about n. Zero counts as inside, so a point that
  // coincides with a corner of the triangle blocks it too.
  bool insideOrOn(const Vec3d& q, const Vec3d& a, const Vec3d& b, const Vec3d& c) const {
    return dot(n, cross(sub(b, a), sub(q, a))) >= 0 && dot(n, cross(sub(c, b), sub(q, b))) >= 0 &&
           dot(n, cross(sub(a, c), sub(q, c))) >= 0;
  }
  void classify(uint32_t i) {
    ear[i] = 0;
    witness[i] = -1;
    const Vec3d& a = p[prev[i]];
    const Vec3d& b = p[i];
    const Vec3d& c = p[next[i]];
    // Reflex and straight corners get no witness: only a new neighbour can make them convex, and
    // remove reclassifies the neighbours anyway.
    if (!(dot(n, cross(sub(b, a), sub(c, b))) > 0)) return;
    for (uint32_t j = next[next[i]]; j != prev[i]; j = next[j]) {
      if (insideOrOn(p[j], a, b, c)) {
        witness[i] = j;
        blocked[j].push_back(i);
        return;
      }
    }
    ear[i] = 1;
  }
  void remove(uint32_t i) {
    alive[i] = 0;
    // Unlinking comes before any classify, so the walks cannot meet i and blocked[i] cannot grow
    // while it is looped over. i keeps its own links, which the calls below read.
    next[prev[i]] = next[i];
    prev[next[i]] = prev[i];
    if (head == i) head = next[i];
    classify(prev[i]);
    classify(next[i]);
    for (uint32_t j : blocked[i]) {
      if (alive[j] && witness[j] == int64_t(i)) classify(j);
    }
    blocked[i].clear();
  }
};

}  // namespace

int ClipEars(const Vec3d* points, uint32_t count, const Vec3d& normal, EarCheck check,
             void* argument, uint32_t* triangles, uint32_t* made) try {
  *made = 0;
  if (count < 3) return kEarClipOk;
  EarClipper e;
  e.p = points;
  e.n = normal;
  e.prev.resize(count);
  e.next.resize(count);
  e.ear.assign(count, 0);
  e.witness.assign(count, -1);
  e.blocked.resize(count);
  e.alive.assign(count, 1);
  for (uint32_t i = 0; i < count; ++i) {
    e.prev[i] = (i + count - 1) % count;
    e.next[i] = (i + 1) % count;
  }
  for (uint32_t i = 0; i < count; ++i) e.classify(i);
  for (uint32_t remaining = count; remaining > 2; --remaining) {
    int64_t best = -1;
    double bestDiagonal = 0;
    uint32_t i = e.head;
    do {
      if (e.ear[i]) {
        const double diagonal = e.diagonal2(i);
        if (best < 0 || diagonal < bestDiagonal) {
          best = i;
          bestDiagonal = diagonal;
        }
      }
      i = e.next[i];
    } while (i != e.head);
    if (best < 0) return kEarClipNoEar;
    const uint32_t b = uint32_t(best);
    if (check != nullptr && !check(argument, e.prev[b], b, e.next[b], bestDiagonal)) {
      return kEarClipStopped;
    }
    uint32_t* t = triangles + 3 * uint64_t(*made);
    t[0] = e.prev[b];
    t[1] = b;
    t[2] = e.next[b];
    ++*made;
    e.remove(b);
  }
  return kEarClipOk;
} catch (const std::bad_alloc&) {
  // The blocked lists may grow during the cuts, so memory can run out after some triangles are
  // written; *made still counts them.
  return kEarClipOutOfMemory;
}
