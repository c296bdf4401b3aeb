#include "import/vertex_weld.h"

#include <cmath>
#include <cstring>

#include "runtime/memory.h"

namespace {

// Cells are 2^-17 (about 7.6e-6) wide: wider than the tolerance, so a vertex within the
// tolerance of another lies in the same cell or in an adjacent one, and narrow enough that a
// cell holds at most 8 x 8 x 8 vertices that do not weld.
constexpr double kCellsPerUnit = 131072.0;
// A vertex is compared with the cell below (above) along an axis when it lies within the
// tolerance of that cell's border: its place in the cell, in cells, below this (or above 1 minus
// this). Slightly more than the tolerance in cells, 0.131072.
constexpr double kBorderReach = 0.1311;

struct CellKey {
  double x, y, z;
  bool operator==(const CellKey&) const = default;
};

// floor(c * 2^17) is exact for every float (the product is exact in double); adding 0 turns -0
// into +0 so that equal keys hash alike.
inline double cellOf(float c) { return std::floor(double(c) * kCellsPerUnit) + 0.0; }

inline CellKey keyOf(const Vec3f& p) { return {cellOf(p.x), cellOf(p.y), cellOf(p.z)}; }

inline uint64_t bitsOf(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

inline uint32_t hashOf(const CellKey& k) {
  uint64_t h = bitsOf(k.x) * 0x9E3779B97F4A7C15ull;
  h ^= bitsOf(k.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
  h ^= bitsOf(k.z) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
  return uint32_t(h ^ (h >> 32));
}

// The neighbouring cells along one axis that can hold a vertex within the tolerance of c:
// offsets from `first` to `last` (each -1, 0 or 1).
inline void reachOf(float c, int& first, int& last) {
  const double scaled = double(c) * kCellsPerUnit;
  const double place = scaled - std::floor(scaled);
  first = place < kBorderReach ? -1 : 0;
  last = place > 1.0 - kBorderReach ? 1 : 0;
}

}  // namespace

bool WithinWeldTolerance(const Vec3f& a, const Vec3f& b) {
  return std::fabs(double(a.x) - double(b.x)) < kWeldTolerance &&
         std::fabs(double(a.y) - double(b.y)) < kWeldTolerance &&
         std::fabs(double(a.z) - double(b.z)) < kWeldTolerance;
}

VertexWelder::~VertexWelder() {
  rtFree(slots_);
  rtFree(next_);
}

bool VertexWelder::reserve(int32_t maxVertices) {
  rtFree(slots_);
  rtFree(next_);
  slots_ = nullptr;
  next_ = nullptr;
  const uint32_t wanted = maxVertices > 0 ? uint32_t(maxVertices) : 1u;
  uint32_t size = 16;
  while (size < 2 * wanted) size *= 2;  // at most half full
  slots_ = static_cast<uint32_t*>(rtAllocArray(size, sizeof(uint32_t)));
  next_ = static_cast<int32_t*>(rtAllocArray(wanted, sizeof(int32_t)));
  mask_ = size - 1;
  return slots_ != nullptr && next_ != nullptr;
}

int32_t VertexWelder::weld(const Vec3f& p, Vec3f* vertices, int32_t& count) {
  const CellKey home = keyOf(p);
  int reach[3][2];
  reachOf(p.x, reach[0][0], reach[0][1]);
  reachOf(p.y, reach[1][0], reach[1][1]);
  reachOf(p.z, reach[2][0], reach[2][1]);

  int32_t found = -1;
  uint32_t homeSlot = 0;
  for (int dx = reach[0][0]; dx <= reach[0][1]; ++dx) {
    for (int dy = reach[1][0]; dy <= reach[1][1]; ++dy) {
      for (int dz = reach[2][0]; dz <= reach[2][1]; ++dz) {
        // Far from the origin a cell number plus one can equal itself; such a cell is the
        // home cell again, and its vertices are simply compared twice.
        const CellKey key{home.x + dx, home.y + dy, home.z + dz};
        uint32_t slot = hashOf(key) & mask_;
        while (slots_[slot] != 0 && !(keyOf(vertices[slots_[slot] - 1]) == key)) {
          slot = (slot + 1) & mask_;
        }
        if (dx == 0 && dy == 0 && dz == 0) homeSlot = slot;
        // The cell's vertices, newest first: the match with the smallest index is the first in
        // storage order.
        for (int32_t v = int32_t(slots_[slot]) - 1; v >= 0; v = next_[v]) {
          if ((found < 0 || v < found) && WithinWeldTolerance(vertices[v], p)) found = v;
        }
      }
    }
  }
  if (found >= 0) return found;
  const int32_t index = count++;
  vertices[index] = p;
  next_[index] = int32_t(slots_[homeSlot]) - 1;
  slots_[homeSlot] = uint32_t(index) + 1;
  return index;
}
