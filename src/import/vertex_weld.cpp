#include "import/vertex_weld.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/memory.h"

namespace {

// Cells are 2^-17 (about 7.6e-6) wide: wider than the tolerance, so a vertex within the
// tolerance of another lies in the same cell or in an adjacent one, and narrow enough that a
// cell holds at most 8 x 8 x 8 vertices that do not weld. Cell k covers (k - 1/2) .. (k + 1/2)
// cell widths: round coordinates (0.5, 0.25, whole numbers) then lie in the middle of a cell
// rather than on a border, where their neighbours would have to be searched too.
constexpr double kCellsPerUnit = 131072.0;
// A vertex is compared with the cell below (above) along an axis when it lies within the
// tolerance of that cell's border: its place in the cell, in cells, below this (or above 1 minus
// this). Slightly more than the tolerance in cells, 0.131072.
constexpr double kBorderReach = 0.1311;

using CellKey = VertexWelder::CellKey;

// The coordinate in cell widths from the first border: c * 2^17 is exact in double for every
// float, and so is adding 1/2 while the product is below 2^52; beyond that the float's own steps
// are far wider than the tolerance, so only equal coordinates weld and any cell of the value
// will do.
inline double scaledOf(float c) { return double(c) * kCellsPerUnit + 0.5; }

// floor without a library call: below 2^52 through a 64-bit integer, above it every double is
// whole already. Adding 0 turns -0 into +0 so that equal keys hash alike.
inline double floorOf(double d) {
  if (!(std::fabs(d) < 4503599627370496.0)) return d + 0.0;
  const double t = double(int64_t(d));
  return (t > d ? t - 1 : t) + 0.0;
}

inline double cellOf(float c) { return floorOf(scaledOf(c)); }

inline CellKey keyOf(const Vec3f& p) { return {cellOf(p.x), cellOf(p.y), cellOf(p.z)}; }

inline uint64_t bitsOf(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

// Both halves of the 128-bit product, folded: every bit of either factor reaches the high half,
// so cell numbers (whole doubles, whose low bits are all zero) spread over the whole table.
inline uint64_t foldedProduct(uint64_t a, uint64_t b) {
  const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
  return uint64_t(r) ^ uint64_t(r >> 64);
}

inline uint32_t hashOf(const CellKey& k) {
  const uint64_t u =
      foldedProduct(bitsOf(k.x) ^ 0x9E3779B97F4A7C15ull, bitsOf(k.y) ^ 0xBF58476D1CE4E5B9ull);
  return uint32_t(foldedProduct(u ^ bitsOf(k.z), 0x94D049BB133111EBull));
}

// The slots of the table of welded vertices: at most this many, so that it stays in the cache.
constexpr uint32_t kMostRecent = 4096;

// A vertex's slot in that table, from its coordinates' bits.
inline uint32_t recentSlotOf(const Vec3f& p, uint32_t mask) {
  uint32_t x, y, z;
  std::memcpy(&x, &p.x, sizeof x);
  std::memcpy(&y, &p.y, sizeof y);
  std::memcpy(&z, &p.z, sizeof z);
  const uint64_t u =
      (uint64_t(x) << 32 | y) * 0x9E3779B97F4A7C15ull ^ uint64_t(z) * 0xC2B2AE3D27D4EB4Full;
  return uint32_t(u >> 40) & mask;
}

// The neighbouring cells along one axis that can hold a vertex within the tolerance of c:
// offsets from `first` to `last` (each -1, 0 or 1).
inline void reachOf(float c, int& first, int& last) {
  const double scaled = scaledOf(c);
  const double place = scaled - floorOf(scaled);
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
  rtFree(recent_);
}

bool VertexWelder::reserve(int32_t maxVertices) {
  rtFree(slots_);
  rtFree(next_);
  rtFree(recent_);
  slots_ = nullptr;
  cells_ = 0;
  const uint32_t wanted = maxVertices > 0 ? uint32_t(maxVertices) : 1u;
  next_ = static_cast<int32_t*>(rtAllocArray(wanted, sizeof(int32_t)));
  uint32_t recent = 8;
  while (recent < std::min(wanted, kMostRecent)) recent *= 2;
  recent_ = static_cast<Recent*>(rtAllocArray(recent, sizeof(Recent)));
  recentMask_ = recent - 1;
  if (recent_ == nullptr) return false;
  // The first table holds the object's vertices (up to a thousand of them) at half its size; a
  // file of many small objects then zeroes small tables. A larger object starts with a slot for
  // every second vertex: a file that writes each polygon's corners (a quad grid: each place four
  // times) then needs no growing, which would touch twice the table's memory.
  uint32_t first = 8;
  while (first < 2 * std::min(wanted, 1024u) || first < wanted / 2) first *= 2;
  return next_ != nullptr && grow(first);
}

// A table of `size` slots (a power of two) holding the cells of the table before it: each cell
// moves with its hash and its chain, which stay as they are. The table starts small and doubles
// when half full, so that it stays as small as the welded vertices allow: its slots are what
// the search touches at random.
bool VertexWelder::grow(uint32_t size) {
  auto* table = static_cast<Slot*>(rtAllocArray(size, sizeof(Slot)));
  if (table == nullptr) return false;
  const uint32_t mask = size - 1;
  if (slots_ != nullptr) {
    for (uint32_t i = 0; i <= mask_; ++i) {
      const Slot cell = slots_[i];
      if (cell.head == 0) continue;
      // Every cell has one slot, so the first free one from its hash is its place.
      uint32_t slot = cell.hash & mask;
      while (table[slot].head != 0) slot = (slot + 1) & mask;
      table[slot] = cell;
    }
  }
  rtFree(slots_);
  slots_ = table;
  mask_ = mask;
  return true;
}

uint32_t VertexWelder::slotOf(const CellKey& key, uint32_t hash, const Vec3f* vertices) const {
  uint32_t slot = hash & mask_;
  while (slots_[slot].head != 0 &&
         (slots_[slot].hash != hash || !(keyOf(vertices[slots_[slot].head - 1]) == key))) {
    slot = (slot + 1) & mask_;
  }
  return slot;
}

int32_t VertexWelder::weld(const Vec3f& p, Vec3f* vertices, int32_t& count) {
  // A vertex equal to one welded before has the same answer: the first stored vertex within the
  // tolerance of the same coordinates, which later stored vertices do not change. Polygons
  // written one after the other share corners, and so do neighbouring rows of a grid.
  Recent& r = recent_[recentSlotOf(p, recentMask_)];
  if (r.answer != 0 && r.p.x == p.x && r.p.y == p.y && r.p.z == p.z) return int32_t(r.answer - 1);
  const int32_t index = search(p, vertices, count);
  if (index >= 0) r = Recent{p, uint32_t(index) + 1};
  return index;
}

int32_t VertexWelder::search(const Vec3f& p, Vec3f* vertices, int32_t& count) {
  const CellKey home = keyOf(p);
  const uint32_t homeHash = hashOf(home);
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
        const CellKey cell{home.x + dx, home.y + dy, home.z + dz};
        const uint32_t hash = dx == 0 && dy == 0 && dz == 0 ? homeHash : hashOf(cell);
        const uint32_t slot = slotOf(cell, hash, vertices);
        if (dx == 0 && dy == 0 && dz == 0) homeSlot = slot;
        // The cell's vertices, newest first: the match with the smallest index is the first in
        // storage order.
        for (int32_t v = int32_t(slots_[slot].head) - 1; v >= 0; v = next_[v]) {
          if ((found < 0 || v < found) && WithinWeldTolerance(vertices[v], p)) found = v;
        }
      }
    }
  }
  if (found >= 0) return found;
  if (slots_[homeSlot].head == 0) {
    if (2 * (cells_ + 1) > mask_ + 1) {
      if (!grow(2 * (mask_ + 1))) return -1;
      homeSlot = slotOf(home, homeHash, vertices);
    }
    ++cells_;
  }
  const int32_t index = count++;
  vertices[index] = p;
  next_[index] = int32_t(slots_[homeSlot].head) - 1;
  slots_[homeSlot] = Slot{uint32_t(index) + 1, homeHash};
  return index;
}
