// Vertex normals of a mesh part in the four shading modes.
//
// Every mode first computes the raw face normals (c2 - c1) x (c3 - c1). The smooth modes then
// list, for every vertex, the (face, corner) uses of it and sum face normals over the uses that
// belong together: all of them (averaged), those whose smoothing masks share a group (groups),
// or runs of a fan of faces around the vertex that meet at no more than the threshold angle
// (angle mode). A corner is identified as face * 3 + corner number.
//
// Angle mode visits vertices in rounds: a round starts at the first vertex without a label and
// repeatedly sweeps the vertices in index order, processing every labelled vertex that is not
// done; processing labels the far corners of the faces it smooths. The sweeps are replayed
// with two heaps (the vertices still ahead of the sweep, and those for the next sweep), which
// gives the same order as sweeping the whole array without its quadratic cost.
#include <algorithm>
#include <cmath>

#include "math/mesh_utils.h"
#include "runtime/memory.h"

NormalMode SelectNormalMode(uint32_t shadingFlags, int flatOnly, int angleFlag) {
  if (flatOnly != 0 || (shadingFlags & (kShadeSmooth | kShadeByAngle)) == 0) return kNormalsFlat;
  if ((shadingFlags & kShadeByAngle) != 0 || angleFlag != 0) return kNormalsAngle;
  if ((shadingFlags & kShadeBySmoothingGroups) != 0) return kNormalsGroups;
  return kNormalsAveraged;
}

void FreeNormals(MeshNormals* out) {
  if (out == nullptr) return;
  rtFree(out->normals);
  rtFree(out->corners);
  *out = MeshNormals{};
}

namespace {

constexpr uint32_t kNone = UINT32_MAX;
constexpr int kProgressInterval = 512;

struct Sum {
  double x = 0, y = 0, z = 0;
  void add(const MeshNormal& n) {
    x += n.x;
    y += n.y;
    z += n.z;
  }
};

// The working state of one call: every array comes from rtAlloc and is released by release().
struct Generator {
  MeshPart* part = nullptr;
  uint32_t faceCount = 0;
  uint32_t vertexCount = 0;
  uint32_t* vertexOf = nullptr;  // 3 per face: the corner's vertex index
  MeshNormal* faceNormals = nullptr;
  uint32_t* start = nullptr;  // vertexCount + 1 offsets into uses
  uint32_t* uses = nullptr;   // 3 per face: corners listed by vertex
  MeshNormal* normals = nullptr;
  uint32_t normalCount = 0;
  uint32_t* corners = nullptr;

  ~Generator() { release(); }
  void release() {
    rtFree(vertexOf);
    rtFree(faceNormals);
    rtFree(start);
    rtFree(uses);
    vertexOf = start = uses = nullptr;
    faceNormals = nullptr;
  }
  void dropOutputs() {
    rtFree(normals);
    rtFree(corners);
    normals = nullptr;
    corners = nullptr;
  }
  uint32_t append(double x, double y, double z) {
    normals[normalCount] = MeshNormal{float(x), float(y), float(z), 0};
    return normalCount++;
  }
  uint32_t append(const Sum& s) { return append(s.x, s.y, s.z); }
  uint32_t degree(uint32_t v) const { return start[v + 1] - start[v]; }
};

// ---- Angle mode ----

// A binary min-heap of vertex indices in caller-provided storage.
struct IndexHeap {
  uint32_t* items = nullptr;
  uint32_t size = 0;
  void push(uint32_t x) {
    uint32_t i = size++;
    while (i > 0) {
      uint32_t parent = (i - 1) / 2;
      if (items[parent] <= x) break;
      items[i] = items[parent];
      i = parent;
    }
    items[i] = x;
  }
  uint32_t pop() {
    uint32_t top = items[0];
    uint32_t last = items[--size];
    uint32_t i = 0;
    for (;;) {
      uint32_t child = 2 * i + 1;
      if (child >= size) break;
      if (child + 1 < size && items[child + 1] < items[child]) ++child;
      if (items[child] >= last) break;
      items[i] = items[child];
      i = child;
    }
    if (size > 0) items[i] = last;
    return top;
  }
};

// One use of the vertex being processed: a face's corner at it, the face's two other corner
// vertices (kNone where that is the vertex itself) and the face's normal taken at the vertex.
struct Use {
  uint32_t corner;  // face * 3 + corner number
  uint32_t w[2];
  Vec3d normal;
  bool removed;
};
struct WKey {
  uint32_t w;
  uint32_t use;
  bool operator<(const WKey& o) const { return w != o.w ? w < o.w : use < o.use; }
};

// Where a vertex stands in the smoothing sweeps.
struct VertexMarks {
  uint32_t done;    // its corners have their normals
  uint32_t label;   // the number of the round that reached it, 0 before
  uint32_t queued;  // waiting in a sweep's heap
};

class AngleSmoother {
 public:
  AngleSmoother(Generator& g, double threshold) : g_(g), threshold_(threshold) {}
  ~AngleSmoother() {
    rtFree(uses_);
    rtFree(keys_);
    rtFree(alive_);
    rtFree(keyOf_);
    rtFree(fan_);
    rtFree(angles_);
    rtFree(back_);
    rtFree(backAngles_);
    rtFree(scratch_);
    rtFree(scratchAngles_);
    rtFree(heapA_.items);
    rtFree(heapB_.items);
    rtFree(marks_);
  }

  bool allocate() {
    uint32_t maxDegree = 0;
    for (uint32_t v = 0; v < g_.vertexCount; ++v) maxDegree = std::max(maxDegree, g_.degree(v));
    size_t d = size_t(maxDegree) + 1;
    uses_ = static_cast<Use*>(rtAllocArray(d, sizeof(Use)));
    keys_ = static_cast<WKey*>(rtAllocArray(2 * d, sizeof(WKey)));
    alive_ = static_cast<uint32_t*>(rtAllocArray(2 * d + 1, sizeof(uint32_t)));
    keyOf_ = static_cast<uint32_t*>(rtAllocArray(2 * d, sizeof(uint32_t)));
    fan_ = static_cast<uint32_t*>(rtAllocArray(d, sizeof(uint32_t)));
    angles_ = static_cast<double*>(rtAllocArray(d, sizeof(double)));
    back_ = static_cast<uint32_t*>(rtAllocArray(d, sizeof(uint32_t)));
    backAngles_ = static_cast<double*>(rtAllocArray(d, sizeof(double)));
    scratch_ = static_cast<uint32_t*>(rtAllocArray(d, sizeof(uint32_t)));
    scratchAngles_ = static_cast<double*>(rtAllocArray(d, sizeof(double)));
    heapA_.items =
        static_cast<uint32_t*>(rtAllocArray(size_t(g_.vertexCount) + 1, sizeof(uint32_t)));
    heapB_.items =
        static_cast<uint32_t*>(rtAllocArray(size_t(g_.vertexCount) + 1, sizeof(uint32_t)));
    marks_ = static_cast<VertexMarks*>(rtAllocArray(g_.vertexCount, sizeof(VertexMarks)));
    return uses_ && keys_ && alive_ && keyOf_ && fan_ && angles_ && back_ && backAngles_ &&
           scratch_ && scratchAngles_ && heapA_.items && heapB_.items && marks_;
  }

  void run() {
    // The marks start cleared (rtAllocArray zero-fills).
    uint32_t label = 0;
    uint32_t firstUnlabelled = 0;
    for (;;) {
      while (firstUnlabelled < g_.vertexCount && marks_[firstUnlabelled].label != 0) {
        ++firstUnlabelled;
      }
      if (firstUnlabelled == g_.vertexCount) break;
      label_ = ++label;
      marks_[firstUnlabelled].label = label_;
      ahead_ = &heapA_;
      later_ = &heapB_;
      sweepPosition_ = -1;  // a round's first sweep starts before vertex 0
      offer(firstUnlabelled);
      for (;;) {
        if (ahead_->size == 0) {
          if (later_->size == 0) break;
          std::swap(ahead_, later_);  // the next sweep starts from the first vertex again
        }
        uint32_t v = ahead_->pop();
        marks_[v].queued = 0;
        sweepPosition_ = v;
        process(v);
      }
    }
  }

 private:
  // Gives vertex u the current label and queues it for this sweep (ahead of the position) or
  // the next one, unless it is done, already queued or used by no face.
  void label(uint32_t u) {
    marks_[u].label = label_;
    offer(u);
  }
  void offer(uint32_t u) {
    VertexMarks& m = marks_[u];
    if (m.done != 0 || m.queued != 0 || g_.degree(u) == 0) return;
    m.queued = 1;
    if (int64_t(u) > sweepPosition_) {
      ahead_->push(u);
    } else {
      later_->push(u);
    }
  }

  static double angleBetween(const Vec3d& a, const Vec3d& b) {
    double la = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    double lb = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
    if (la < 1e-20 || lb < 1e-20) return 0;
    double c = (a.x * b.x + a.y * b.y + a.z * b.z) / (la * lb);
    return std::acos(std::clamp(c, -1.0, 1.0));
  }

  // The first remaining use (in list order) with an edge from the vertex to w, or kNone.
  uint32_t firstSharing(uint32_t w) {
    if (w == kNone) return kNone;
    WKey probe{w, 0};
    uint32_t k = uint32_t(std::lower_bound(keys_, keys_ + keyCount_, probe) - keys_);
    k = findAlive(k);
    return k < keyCount_ && keys_[k].w == w ? keys_[k].use : kNone;
  }
  uint32_t findAlive(uint32_t k) {
    uint32_t root = k;
    while (alive_[root] != root) root = alive_[root];
    while (alive_[k] != root) {
      uint32_t next = alive_[k];
      alive_[k] = root;
      k = next;
    }
    return root;
  }
  void remove(uint32_t use) {
    uses_[use].removed = true;
    for (int s = 0; s < 2; ++s) {
      uint32_t k = keyOf_[2 * use + s];
      if (k != kNone) alive_[k] = k + 1;
    }
  }
  bool shareEdge(uint32_t a, uint32_t b) const {
    for (uint32_t wa : uses_[a].w) {
      if (wa != kNone && (wa == uses_[b].w[0] || wa == uses_[b].w[1])) return true;
    }
    return false;
  }
  // The next face of a fan grown from `current`, reached through w (an edge other than
  // `through`): the first remaining use sharing one of its other edges.
  uint32_t grow(uint32_t current, uint32_t through, uint32_t* reachedBy) {
    uint32_t best = kNone;
    for (uint32_t w : uses_[current].w) {
      if (w == kNone || w == through) continue;
      uint32_t u = firstSharing(w);
      if (u != kNone && (best == kNone || u < best)) {
        best = u;
        *reachedBy = w;
      }
    }
    return best;
  }

  void process(uint32_t v) {
    MeshVertex* vertices = g_.part->vertices;
    marks_[v].done = 1;
    const uint32_t first = g_.start[v];
    const uint32_t d = g_.degree(v);
    const Vec3f& pv = vertices[v].position;
    keyCount_ = 0;
    for (uint32_t i = 0; i < d; ++i) {
      uint32_t c = g_.uses[first + i];
      uint32_t f = c / 3;
      uint32_t k = c % 3;
      Use& u = uses_[i];
      u.corner = c;
      u.removed = false;
      uint32_t wn = g_.vertexOf[3 * f + (k + 1) % 3];
      uint32_t wp = g_.vertexOf[3 * f + (k + 2) % 3];
      u.w[0] = wn != v ? wn : kNone;
      u.w[1] = wp != v ? wp : kNone;
      TriangleNormal(u.normal, pv, vertices[wn].position, vertices[wp].position);
      for (int s = 0; s < 2; ++s) {
        keyOf_[2 * i + s] = kNone;
        if (u.w[s] != kNone) keys_[keyCount_++] = WKey{u.w[s], i};
      }
    }
    std::sort(keys_, keys_ + keyCount_);
    for (uint32_t k = 0; k <= keyCount_; ++k) alive_[k] = k;
    for (uint32_t k = 0; k < keyCount_; ++k) {
      uint32_t use = keys_[k].use;
      keyOf_[2 * use + (keyOf_[2 * use] == kNone ? 0 : 1)] = k;
    }

    uint32_t nextRemaining = 0;  // every use before it is removed
    uint32_t nextPreferred = 0;  // every use before it is removed or has a face value other than 1
    for (;;) {
      while (nextRemaining < d && uses_[nextRemaining].removed) ++nextRemaining;
      if (nextRemaining == d) break;
      while (nextPreferred < d && (uses_[nextPreferred].removed ||
                                   g_.part->faces[uses_[nextPreferred].corner / 3].value != 1)) {
        ++nextPreferred;
      }
      uint32_t m = buildFan(nextPreferred < d ? nextPreferred : nextRemaining);
      splitRuns(m);
    }
  }

  // Orders the fan that starts at use `head` into fan_[0..m), with angles_[i] the angle between
  // fan_[i] and fan_[i + 1] and angles_[m - 1] the closing angle; returns m.
  uint32_t buildFan(uint32_t head) {
    remove(head);
    uint32_t forward = 0;
    fan_[forward++] = head;
    uint32_t current = head;
    uint32_t through = kNone;
    uint32_t firstStep = kNone;
    for (;;) {
      uint32_t reached = kNone;
      uint32_t next = grow(current, through, &reached);
      if (next == kNone) break;
      if (current == head) firstStep = reached;
      remove(next);
      angles_[forward - 1] = angleBetween(uses_[current].normal, uses_[next].normal);
      fan_[forward++] = next;
      current = next;
      through = reached;
    }
    uint32_t backward = 0;
    current = head;
    through = firstStep;
    for (;;) {
      uint32_t reached = kNone;
      uint32_t next = grow(current, through, &reached);
      if (next == kNone) break;
      remove(next);
      backAngles_[backward] = angleBetween(uses_[next].normal, uses_[current].normal);
      back_[backward++] = next;
      current = next;
      through = reached;
    }
    // Assemble: the backward faces (last found first), then the forward ones.
    uint32_t m = backward + forward;
    for (uint32_t i = 0; i < backward; ++i) {
      scratch_[i] = back_[backward - 1 - i];
      scratchAngles_[i] = backAngles_[backward - 1 - i];
    }
    for (uint32_t i = 0; i < forward; ++i) {
      scratch_[backward + i] = fan_[i];
      if (i + 1 < forward) scratchAngles_[backward + i] = angles_[i];
    }
    if (m < 2) {
      fan_[0] = scratch_[0];
      angles_[0] = 0;
      return m;
    }
    uint32_t last = scratch_[m - 1];
    scratchAngles_[m - 1] = shareEdge(last, scratch_[0])
                                ? angleBetween(uses_[last].normal, uses_[scratch_[0]].normal)
                                : 100.0;
    // Begin just after the largest angle; the closing angle wins ties, then the earliest.
    uint32_t largest = m - 1;
    for (uint32_t i = 0; i + 1 < m; ++i) {
      if (scratchAngles_[i] > scratchAngles_[largest]) largest = i;  // strictly: ties stay put
    }
    for (uint32_t i = 0; i < m; ++i) {
      uint32_t from = (largest + 1 + i) % m;
      fan_[i] = scratch_[from];
      angles_[i] = scratchAngles_[from];
    }
    return m;
  }

  void splitRuns(uint32_t m) {
    Sum sum;
    uint32_t runStart = 0;
    for (uint32_t i = 0; i < m; ++i) {
      sum.add(g_.faceNormals[uses_[fan_[i]].corner / 3]);
      if (i + 1 < m && !(angles_[i] > threshold_)) continue;
      uint32_t n = g_.append(sum);
      for (uint32_t j = runStart; j <= i; ++j) {
        uint32_t c = uses_[fan_[j]].corner;
        g_.corners[c] = n;
        uint32_t f = c / 3;
        label(g_.vertexOf[3 * f + (c % 3 + 1) % 3]);
        label(g_.vertexOf[3 * f + (c % 3 + 2) % 3]);
      }
      sum = Sum{};
      runStart = i + 1;
    }
  }

  Generator& g_;
  double threshold_;
  uint32_t label_ = 0;
  int64_t sweepPosition_ = -1;
  IndexHeap heapA_, heapB_;
  VertexMarks* marks_ = nullptr;  // one per vertex
  IndexHeap* ahead_ = nullptr;
  IndexHeap* later_ = nullptr;
  Use* uses_ = nullptr;
  WKey* keys_ = nullptr;
  uint32_t keyCount_ = 0;
  uint32_t* alive_ = nullptr;
  uint32_t* keyOf_ = nullptr;
  uint32_t* fan_ = nullptr;
  double* angles_ = nullptr;
  uint32_t* back_ = nullptr;
  double* backAngles_ = nullptr;
  uint32_t* scratch_ = nullptr;
  double* scratchAngles_ = nullptr;
};

// ---- Averaged and smoothing-group modes ----

void averaged(Generator& g) {
  for (uint32_t v = 0; v < g.vertexCount; ++v) {
    Sum s;
    for (uint32_t i = g.start[v]; i < g.start[v + 1]; ++i) s.add(g.faceNormals[g.uses[i] / 3]);
    uint32_t n = g.append(s);
    for (uint32_t i = g.start[v]; i < g.start[v + 1]; ++i) g.corners[g.uses[i]] = n;
  }
}

void bySmoothingGroups(Generator& g) {
  const MeshFace* faces = g.part->faces;
  for (uint32_t v = 0; v < g.vertexCount; ++v) {
    uint32_t groups[32];
    int groupCount = 0;
    for (uint32_t i = g.start[v]; i < g.start[v + 1]; ++i) {
      uint32_t mask = faces[g.uses[i] / 3].value;
      if (mask == 0) continue;
      int hit = -1;
      for (int k = 0; k < groupCount; ++k) {
        if ((groups[k] & mask) != 0) {
          hit = k;
          break;
        }
      }
      if (hit < 0) {
        groups[groupCount++] = mask;  // disjoint nonzero groups: at most 32
        continue;
      }
      groups[hit] |= mask;
      int kept = hit + 1;
      for (int k = hit + 1; k < groupCount; ++k) {
        if ((groups[k] & groups[hit]) != 0) {
          groups[hit] |= groups[k];
        } else {
          groups[kept++] = groups[k];
        }
      }
      groupCount = kept;
    }
    for (int k = 0; k < groupCount; ++k) {
      Sum s;
      for (uint32_t i = g.start[v]; i < g.start[v + 1]; ++i) {
        if ((faces[g.uses[i] / 3].value & groups[k]) != 0) s.add(g.faceNormals[g.uses[i] / 3]);
      }
      uint32_t n = g.append(s);
      for (uint32_t i = g.start[v]; i < g.start[v + 1]; ++i) {
        if ((faces[g.uses[i] / 3].value & groups[k]) != 0) g.corners[g.uses[i]] = n;
      }
    }
    for (uint32_t i = g.start[v]; i < g.start[v + 1]; ++i) {
      if (faces[g.uses[i] / 3].value != 0) continue;
      const MeshNormal& fn = g.faceNormals[g.uses[i] / 3];
      g.corners[g.uses[i]] = g.append(fn.x, fn.y, fn.z);
    }
  }
}

// Shrinks the normal array to the normals made; corner references are indices and stay valid.
void shrinkNormals(Generator& g, uint32_t room) {
  if (g.normalCount == room) return;
  auto* shrunk = static_cast<MeshNormal*>(rtAllocArray(g.normalCount, sizeof(MeshNormal)));
  if (shrunk == nullptr) return;  // keep the larger array: still correct
  std::copy(g.normals, g.normals + g.normalCount, shrunk);
  rtFree(g.normals);
  g.normals = shrunk;
}

}  // namespace

namespace {

// The normals a file gave, one per vertex: each corner takes its vertex's normal. Progress is
// reported as the other modes report it.
int storedNormals(MeshPart* part, MeshNormals* out, NormalProgressFn progress, void* argument,
                  int32_t* counter) {
  const int32_t counted = counter != nullptr ? *counter : 0;
  auto* normals = static_cast<MeshNormal*>(rtAllocArray(part->vertexCount, sizeof(MeshNormal)));
  auto* corners = static_cast<uint32_t*>(rtAllocArray(3 * uint64_t(part->faceCount), 4));
  auto drop = [&](int code) {
    rtFree(normals);
    rtFree(corners);
    return code;
  };
  if (normals == nullptr || corners == nullptr) return drop(kNormalsOutOfMemory);
  for (uint32_t v = 0; v < part->vertexCount; ++v) {
    const Vec3f& n = part->normals[v];
    normals[v] = MeshNormal{n.x, n.y, n.z, 0};
  }
  for (uint32_t f = 0; f < part->faceCount; ++f) {
    if (progress != nullptr && f % kProgressInterval == 0 &&
        progress(argument, counted + int32_t(f)) != 0) {
      return drop(kNormalsStopped);
    }
    FaceCorners(*part, part->faces[f], corners + 3 * uint64_t(f));
  }
  if (counter != nullptr) *counter += int32_t(part->faceCount);
  if (progress != nullptr &&
      progress(argument, counter != nullptr ? *counter : int32_t(part->faceCount)) != 0) {
    return drop(kNormalsStopped);
  }
  *out = MeshNormals{normals, part->vertexCount, corners};
  return kNormalsOk;
}

}  // namespace

int GenerateNormals(MeshPart* part, uint32_t shadingFlags, float smoothingAngle, MeshNormals* out,
                    NormalProgressFn progress, void* argument, int32_t* counter, int flatOnly,
                    int angleFlag) {
  *out = MeshNormals{};
  const NormalMode mode = SelectNormalMode(shadingFlags, flatOnly, angleFlag);
  const uint64_t faceCount = part->faceCount;
  if (3 * faceCount > UINT32_MAX - 1) return kNormalsOutOfMemory;
  const int32_t counted = counter != nullptr ? *counter : 0;

  if (mode != kNormalsFlat && part->normals != nullptr) {
    return storedNormals(part, out, progress, argument, counter);
  }

  Generator g;
  g.part = part;
  g.faceCount = part->faceCount;
  g.vertexCount = part->vertexCount;
  uint64_t room = mode == kNormalsFlat ? faceCount : 3 * faceCount;
  if (mode == kNormalsAveraged) room = std::max<uint64_t>(room, g.vertexCount);  // one per vertex
  g.vertexOf = static_cast<uint32_t*>(rtAllocArray(3 * faceCount, sizeof(uint32_t)));
  g.faceNormals = static_cast<MeshNormal*>(rtAllocArray(faceCount, sizeof(MeshNormal)));
  g.start = static_cast<uint32_t*>(rtAllocArray(size_t(g.vertexCount) + 1, sizeof(uint32_t)));
  g.uses = static_cast<uint32_t*>(rtAllocArray(3 * faceCount, sizeof(uint32_t)));
  g.normals = static_cast<MeshNormal*>(rtAllocArray(room, sizeof(MeshNormal)));
  g.corners = static_cast<uint32_t*>(rtAllocArray(3 * faceCount, sizeof(uint32_t)));
  if (!g.vertexOf || !g.faceNormals || !g.start || !g.uses || !g.normals || !g.corners) {
    g.dropOutputs();
    return kNormalsOutOfMemory;
  }

  const MeshVertex* vertices = part->vertices;
  for (uint32_t f = 0; f < g.faceCount; ++f) {
    if (progress != nullptr && f % kProgressInterval == 0 &&
        progress(argument, counted + int32_t(f)) != 0) {
      g.dropOutputs();
      return kNormalsStopped;
    }
    uint32_t c[3];
    FaceCorners(*part, part->faces[f], c);
    for (int k = 0; k < 3; ++k) {
      g.vertexOf[3 * f + k] = c[k];
      ++g.start[c[k] + 1];
    }
    Vec3d n;
    TriangleNormal(n, vertices[c[0]].position, vertices[c[1]].position, vertices[c[2]].position);
    g.faceNormals[f] = MeshNormal{float(n.x), float(n.y), float(n.z), 0};
    if (mode == kNormalsFlat) {
      double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
      if (len > 0 && std::isfinite(len)) n = {n.x / len, n.y / len, n.z / len};
      uint32_t idx = g.append(n.x, n.y, n.z);
      g.corners[3 * f] = g.corners[3 * f + 1] = g.corners[3 * f + 2] = idx;
    }
  }

  if (mode != kNormalsFlat) {
    // Vertex lists: counts into start offsets, then fill face by face, corner by corner.
    for (uint32_t v = 0; v < g.vertexCount; ++v) g.start[v + 1] += g.start[v];
    for (uint32_t f = 0; f < g.faceCount; ++f) {
      for (uint32_t k = 0; k < 3; ++k) {
        uint32_t v = g.vertexOf[3 * f + k];
        // start[v] runs ahead while filling and is restored below.
        g.uses[g.start[v]++] = 3 * f + k;
      }
    }
    for (uint32_t v = g.vertexCount; v > 0; --v) g.start[v] = g.start[v - 1];
    g.start[0] = 0;

    if (mode == kNormalsAveraged) {
      averaged(g);
    } else if (mode == kNormalsGroups) {
      bySmoothingGroups(g);
    } else {
      AngleSmoother smoother(g, smoothingAngle);
      if (!smoother.allocate()) {
        g.dropOutputs();
        return kNormalsOutOfMemory;
      }
      smoother.run();
    }
  }

  g.release();
  shrinkNormals(g, uint32_t(room));
  if (counter != nullptr) *counter += int32_t(g.faceCount);
  if (progress != nullptr &&
      progress(argument, counter != nullptr ? *counter : int32_t(g.faceCount)) != 0) {
    g.dropOutputs();
    return kNormalsStopped;
  }
  out->normals = g.normals;
  out->normalCount = g.normalCount;
  out->corners = g.corners;
  g.normals = nullptr;
  g.corners = nullptr;
  return kNormalsOk;
}
