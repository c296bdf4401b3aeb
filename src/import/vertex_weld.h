// Welding of coincident vertices, as the NFF reader does it: a vertex is replaced by the first
// vertex stored before it (in storage order) whose three coordinates each differ from it by less
// than kWeldTolerance; otherwise it is stored as the next one.
//
// The stored vertices are found through a spatial hash of cells 2^-17 wide (more than the
// tolerance), so a vertex is compared only with the vertices of its own cell and of the
// neighbouring cells it lies within the tolerance of. The result is exactly that of comparing it
// with every stored vertex in order; the cost is linear in the number of vertices.
//
// Ownership: the welder owns its table (rtAlloc); the caller owns the vertex array it stores into.
#pragma once
#include <cstdint>

#include "math/vector.h"

constexpr double kWeldTolerance = 0.000001;

// True when each coordinate of a and b differs by less than kWeldTolerance.
bool WithinWeldTolerance(const Vec3f& a, const Vec3f& b);

class VertexWelder {
 public:
  VertexWelder() = default;
  VertexWelder(const VertexWelder&) = delete;
  VertexWelder& operator=(const VertexWelder&) = delete;
  ~VertexWelder();

  // Room for up to `maxVertices` stored vertices. False when out of memory.
  bool reserve(int32_t maxVertices);
  // The index of the first of vertices[0 .. count) within the tolerance of p; when there is
  // none, p is stored as vertices[count], count grows by one, and that index is returned; -1
  // when the table cannot grow (out of memory). count stays below the reserved number.
  int32_t weld(const Vec3f& p, Vec3f* vertices, int32_t& count);

  // A cell: its number along each axis.
  struct CellKey {
    double x, y, z;
    bool operator==(const CellKey&) const = default;
  };

 private:
  int32_t search(const Vec3f& p, Vec3f* vertices, int32_t& count);
  bool grow(uint32_t size);
  uint32_t slotOf(const CellKey& key, uint32_t hash, const Vec3f* vertices) const;

  // A slot of the table: the vertex index + 1 of the newest vertex of its cell (0 empty) and
  // the cell's hash, which turns most other cells away without a look at their vertices.
  struct Slot {
    uint32_t head;
    uint32_t hash;
  };
  Slot* slots_ = nullptr;
  int32_t* next_ = nullptr;  // per stored vertex: the previous vertex of its cell, or -1
  uint32_t mask_ = 0;
  uint32_t cells_ = 0;  // slots in use
  // Vertices welded before and their answers, one per slot of a direct-mapped table (by the
  // coordinates' bits) of up to 4096 slots, sized by the object.
  struct Recent {
    Vec3f p;
    uint32_t answer;  // the index + 1; 0 for an empty slot
  };
  Recent* recent_ = nullptr;
  uint32_t recentMask_ = 0;
};
