// Mesh topology, normals and splines, on small parts built in code.
#include "math/mesh_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "runtime/memory.h"
#include "support/allocation_failures.h"
#include "support/results.h"

namespace {

// A part that owns its arrays through rtAlloc, sized for `faces` triangles added with addFace.
struct TestPart {
  // Value initialisation starts the counts at zero and the pointers at null; addFace then appends
  // behind those counts. foldedPair and cube hand the object out by pointer, so one TestPart stays
  // the single owner of its arrays.
  MeshPart part{};
  TestPart(const std::vector<Vec3f>& points, uint32_t faces) {
    part.vertexCount = uint32_t(points.size());
    part.vertices = static_cast<MeshVertex*>(rtAllocArray(points.size(), sizeof(MeshVertex)));
    for (size_t i = 0; i < points.size(); ++i) part.vertices[i].position = points[i];
    // A triangle adds at most three new edges, so 3 * faces is the worst case, with no edge
    // shared. The extra element keeps the request above zero for the grid tests, which pass 0
    // faces.
    part.edges = static_cast<MeshEdge*>(rtAllocArray(3 * faces + 1, sizeof(MeshEdge)));
    part.faces = static_cast<MeshFace*>(rtAllocArray(faces + 1, sizeof(MeshFace)));
  }
  // Frees whatever the pointers hold at the end, so a function under test that replaces an array
  // must leave the part owning the new one. part.normals is not freed here; a test that sets it
  // keeps ownership.
  ~TestPart() {
    rtFree(part.vertices);
    rtFree(part.edges);
    rtFree(part.faces);
  }
  // Appends a triangle without the two lookup arrays that addFace can take. The value is written
  // afterwards to the face just counted; the smoothing-group tests use it as the face's group
  // mask.
  void add(uint32_t a, uint32_t b, uint32_t c, uint32_t value = 0) {
    addFace(&part, a, b, c, nullptr, nullptr, 0);
    part.faces[part.faceCount - 1].value = value;
  }
  // Reads a face's vertices back through FaceCorners, which works from the stored edges, so a
  // wrong edge index or a misread edge direction shows up as wrong corners.
  std::vector<uint32_t> corners(uint32_t f) const {
    uint32_t c[3];
    FaceCorners(part, part.faces[f], c);
    return {c[0], c[1], c[2]};
  }
};

// Owns one GenerateNormals result. The corners array holds three entries per face, each an index
// into normals, so two corners share a normal exactly when their ref values are equal. Tests
// compare ref to see splits and at to see directions.
struct Normals {
  MeshNormals n{};
  ~Normals() { FreeNormals(&n); }
  const MeshNormal& at(uint32_t face, int corner) const {
    return n.normals[n.corners[3 * face + corner]];
  }
  uint32_t ref(uint32_t face, int corner) const { return n.corners[3 * face + corner]; }
};

// Divides by both lengths because smooth modes return unnormalised sums. The clamp keeps rounding
// from pushing the cosine past 1, where acos gives NaN. Neither normal may have zero length, since
// 0 / 0 is NaN too.
double angleOf(const MeshNormal& a, const MeshNormal& b) {
  double d = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
  double la = std::sqrt(double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z);
  double lb = std::sqrt(double(b.x) * b.x + double(b.y) * b.y + double(b.z) * b.z);
  return std::acos(std::clamp(d / (la * lb), -1.0, 1.0));
}

TEST(MeshTopology, TwoTrianglesShareTheEdgeOfTheFirst) {
  // The same two triangles go in once without the lookup arrays and once with them, and both ways
  // must produce identical edges.
  for (bool buckets : {false, true}) {
    SCOPED_TRACE(buckets);
    TestPart t({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, 2);
    uint32_t heads[6] = {};
    uint32_t links[6] = {};
    addFace(&t.part, 0, 1, 2, buckets ? links : nullptr, buckets ? heads : nullptr, 6);
    addFace(&t.part, 2, 1, 3, buckets ? links : nullptr, buckets ? heads : nullptr, 6);
    // Three edges from the first triangle plus two from the second: its side 2-1 finds edge 1,
    // stored as 1-2, and reuses it although it runs the other way.
    ASSERT_EQ(t.part.edgeCount, 5u);
    const MeshEdge& shared = t.part.edges[1];
    EXPECT_EQ(shared.first, 1u);
    EXPECT_EQ(shared.second, 2u);
    EXPECT_EQ(t.part.faces[1].edges[0], 1u);
    EXPECT_EQ(t.corners(0), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(t.corners(1), (std::vector<uint32_t>{2, 1, 3}));
  }
}

TEST(MeshTopology, FaceCornersFollowTheSharedVertexWhicheverWayTheEdgesRun) {
  // Edges as stored (explicit-edge parts run them either way); the last case shares no vertex.
  struct Case {
    MeshEdge e0, e1;
    std::vector<uint32_t> corners;
  } cases[] = {
      {{0, 1, 0}, {1, 2, 0}, {0, 1, 2}}, {{1, 0, 0}, {1, 2, 0}, {0, 1, 2}},
      {{0, 1, 0}, {2, 1, 0}, {0, 1, 2}}, {{1, 0, 0}, {2, 1, 0}, {0, 1, 2}},
      {{0, 1, 0}, {2, 3, 0}, {0, 1, 2}},  // the ends of edge 0, then edge 1's first end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.e0.first << "-" << c.e0.second << ", " << c.e1.first << "-" << c.e1.second);
    TestPart t({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, 1);
    t.part.edges[0] = c.e0;
    t.part.edges[1] = c.e1;
    t.part.edgeCount = 2;
    // Only two edges exist, so the third slot merely repeats edge 0. The expected corners follow
    // from the first two: the free end of edge 0, the shared vertex, then the free end of edge 1.
    t.part.faces[0] = MeshFace{{0, 1, 0}, 0};
    t.part.faceCount = 1;
    EXPECT_EQ(t.corners(0), c.corners);
  }
}

// Vertices of a grid of `rings` rings of `length` points, laid out in the plane z = 0.
std::vector<Vec3f> gridPoints(uint32_t length, uint32_t rings) {
  std::vector<Vec3f> p;
  for (uint32_t r = 0; r < rings; ++r) {
    // Vertex k of ring r gets index r * length + k, the ring-by-ring order that the grid tests
    // pass on as ring length and ring count.
    for (uint32_t k = 0; k < length; ++k) p.push_back({float(k), float(r), 0});
  }
  return p;
}

TEST(MeshTopology, ShrinkEdgesKeepsFacesOnTheirEdgesOrKeepsTheArray) {
  for (bool memory : {true, false}) {
    SCOPED_TRACE(memory);
    TestPart t({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, 2);  // room for 7 edges
    t.add(0, 1, 2);
    t.add(2, 1, 3);
    const MeshEdge* before = t.part.edges;
    // With 1 the allocation inside ShrinkEdges fails; 0 lets it succeed. The second argument of
    // ShrinkEdges is the capacity allocated by TestPart, 3 * 2 + 1 = 7.
    rtFailAllocation(memory ? 0 : 1);
    const int result = ShrinkEdges(&t.part, 7);
    // Switched off before any check, so that a failure left pending cannot hit an unrelated
    // allocation later.
    rtFailAllocation(0);
    EXPECT_EQ(result, memory ? 0 : 1);
    if (!memory) {
      EXPECT_EQ(t.part.edges, before);  // kept as it was
    }
    ASSERT_EQ(t.part.edgeCount, 5u);
    for (uint32_t f = 0; f < 2; ++f) {
      for (const uint32_t e : t.part.faces[f].edges) EXPECT_LT(e, 5u);
    }
    EXPECT_EQ(t.corners(1), (std::vector<uint32_t>{2, 1, 3}));
  }
}

TEST(MeshTopology, GridCountsForEveryClosure) {
  const uint32_t rows = 3, columns = 3;
  for (uint32_t closure = 0; closure < 4; ++closure) {
    SCOPED_TRACE(closure);
    // Bit 0 of closure closes each ring: three segments then need three vertices instead of four,
    // because the last segment ends on the first vertex. Bit 1 does the same across the rings.
    uint32_t L = rows + ((closure & 1) ? 0 : 1);
    uint32_t R = columns + ((closure & 2) ? 0 : 1);
    TestPart t(gridPoints(L, R), 0);
    t.part.rows = rows;
    t.part.columns = columns;
    ASSERT_EQ(GenerateGrid(&t.part, L, R), kGridOk);
    // One line of rows edges, then 3 * rows + 1 for each column: 3 + 3 * 10 = 33 here. The total
    // does not depend on the closure, because a closed grid still stores its seam edges twice.
    EXPECT_EQ(t.part.edgeCount, rows + columns * (3 * rows + 1));
    EXPECT_EQ(t.part.faceCount, 2 * rows * columns);
    uint32_t hidden = 0;
    std::set<std::pair<uint32_t, uint32_t>> distinct;
    for (uint32_t i = 0; i < t.part.edgeCount; ++i) {
      const MeshEdge& e = t.part.edges[i];
      ASSERT_LT(e.first, t.part.vertexCount);
      ASSERT_LT(e.second, t.part.vertexCount);
      if (e.flags & kEdgeInvisible) ++hidden;
      // Sorting the two ends makes an edge and its reverse count as the same pair.
      distinct.insert(std::minmax(e.first, e.second));
    }
    // One hidden edge for each cell of the grid, as a cell is split into two triangles.
    EXPECT_EQ(hidden, rows * columns);
    // Open grids have no repeated edge; every closed direction repeats one line of edges.
    uint32_t repeated = ((closure & 1) ? columns : 0) + ((closure & 2) ? rows : 0);
    // With both directions closed, 3 + 3 edges repeat, leaving 33 - 6 = 27 distinct pairs.
    EXPECT_EQ(distinct.size(), t.part.edgeCount - repeated);
    for (uint32_t f = 0; f < t.part.faceCount; ++f) {
      auto c = t.corners(f);
      EXPECT_TRUE(c[0] != c[1] && c[1] != c[2] && c[0] != c[2]) << "face " << f;
    }
  }
}

TEST(MeshTopology, ClosedGridOfFourByThreeHas43EdgesAnd24Faces) {
  TestPart t(gridPoints(4, 3), 0);
  t.part.rows = 4;
  t.part.columns = 3;
  ASSERT_EQ(GenerateGrid(&t.part, 4, 3), kGridOk);
  // 4 + 3 * (3 * 4 + 1) = 43 edges, and 2 * 4 * 3 = 24 faces.
  EXPECT_EQ(t.part.edgeCount, 43u);
  EXPECT_EQ(t.part.faceCount, 24u);
}

TEST(MeshTopology, OpenGridFacesAreConsistentlyOriented) {
  TestPart t(gridPoints(4, 3), 0);
  t.part.rows = 3;
  t.part.columns = 2;
  ASSERT_EQ(GenerateGrid(&t.part, 4, 3), kGridOk);
  Normals n;
  ASSERT_EQ(GenerateNormals(&t.part, 0, 0.5f, &n.n, nullptr, nullptr, nullptr, 1, 0), kNormalsOk);
  // The points lie in the plane z = 0, so a unit face normal has z of 1 or -1, and a face wound
  // the other way would differ in sign from face 0.
  for (uint32_t f = 0; f < t.part.faceCount; ++f) EXPECT_FLOAT_EQ(n.at(f, 0).z, n.at(0, 0).z);
}

TEST(MeshTopology, GridThatDoesNotFitItsVerticesIsRefused) {
  struct Case {
    uint32_t vertices, rows, columns, L, R;
  } cases[] = {
      {11, 4, 3, 4, 3},  // one vertex short of 4 x 3
      {12, 4, 3, 0, 3},  // zero ring length
      {12, 4, 3, 4, 0},  // zero ring count
      {12, 5, 3, 4, 3},  // more segments than ring vertices
      {12, 4, 4, 4, 3},  // more columns than rings
      {0, 0, 0, 1, 1},   // no vertices at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vertices << " " << c.L << "x" << c.R);
    // The points form a single row whatever L and R say; only their number matters, since the call
    // has to be refused before any edge is made.
    TestPart t(gridPoints(c.vertices, 1), 0);
    t.part.rows = c.rows;
    t.part.columns = c.columns;
    EXPECT_EQ(GenerateGrid(&t.part, c.L, c.R), kGridInvalid);
    EXPECT_EQ(t.part.edgeCount, 0u);
  }
}

TEST(MeshTopology, GridOutOfMemoryReportsOne) {
  TestPart t(gridPoints(4, 3), 0);
  t.part.rows = 4;
  t.part.columns = 3;
  // Every attempt works on the same part, so a failed GenerateGrid has to leave it fit for another
  // call and for the destructor.
  long failures = forEachAllocationFailure([&] { return GenerateGrid(&t.part, 4, 3); },
                                           kGridOutOfMemory, kMathResults);
  EXPECT_EQ(failures, 2);  // the edges and the faces
}

// ---- Normals ----

TEST(MeshNormals, ModeFollowsTheShadingFlags) {
  // The second argument forces flat shading even when bit 2 asks for smooth. Bit 8 alone also
  // stays flat, since it only refines bit 2.
  EXPECT_EQ(SelectNormalMode(2, 1, 0), kNormalsFlat);
  EXPECT_EQ(SelectNormalMode(0, 0, 1), kNormalsFlat);
  EXPECT_EQ(SelectNormalMode(8, 0, 0), kNormalsFlat);
  EXPECT_EQ(SelectNormalMode(2, 0, 0), kNormalsAveraged);
  EXPECT_EQ(SelectNormalMode(2 | 8, 0, 0), kNormalsGroups);
  EXPECT_EQ(SelectNormalMode(16, 0, 0), kNormalsAngle);
  // The third argument turns what would be group mode into angle mode, yet with no smooth flag
  // set, as in the second check, the result is still flat.
  EXPECT_EQ(SelectNormalMode(2 | 8, 0, 1), kNormalsAngle);
}

TEST(MeshNormals, SingleTriangleFlatAndAveraged) {
  TestPart t({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, 1);
  t.add(0, 1, 2);
  Normals flat;
  // Flag 2 asks for averaged normals, but the 1 near the end forces flat, so the three corners
  // share one unit normal.
  ASSERT_EQ(GenerateNormals(&t.part, 2, 0.5f, &flat.n, nullptr, nullptr, nullptr, 1, 0),
            kNormalsOk);
  ASSERT_EQ(flat.n.normalCount, 1u);
  EXPECT_EQ(flat.ref(0, 0), 0u);
  EXPECT_EQ(flat.ref(0, 2), 0u);
  EXPECT_FLOAT_EQ(flat.at(0, 0).z, 1.0f);
  Normals avg;
  int32_t counter = 10;
  ASSERT_EQ(GenerateNormals(&t.part, 2, 0.5f, &avg.n, nullptr, nullptr, &counter, 0, 0),
            kNormalsOk);
  // The counter advances by the number of faces handled: 10 + 1.
  EXPECT_EQ(counter, 11);
  ASSERT_EQ(avg.n.normalCount, 3u);
  // The cross product of the sides (2, 0, 0) and (0, 2, 0) has z = 4. Averaged mode leaves this
  // sum unnormalised, so larger faces weigh more.
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(avg.at(0, k).z, 4.0f);  // raw: twice the area
}

// Normals a part carries are what every smooth mode gives, one per vertex; flat shading still
// makes face normals.
TEST(MeshNormals, StoredNormalsServeEverySmoothMode) {
  TestPart t({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}}, 2);
  t.add(0, 1, 2, 1);
  // Masks 1 and 2 share no bit, so generated group normals would split the common edge and give 6.
  // Getting 4 in that mode shows that the stored normals were used.
  t.add(1, 3, 2, 2);
  Vec3f stored[4] = {{0, 0, 1}, {0.6f, 0, 0.8f}, {0, 0.6f, 0.8f}, {0.6f, 0.6f, 0.52915f}};
  t.part.normals = stored;
  for (uint32_t flags : {uint32_t(kShadeSmooth), uint32_t(kShadeSmooth | kShadeBySmoothingGroups),
                         uint32_t(kShadeByAngle)}) {
    SCOPED_TRACE(flags);
    Normals n;
    int32_t counter = 0;
    ASSERT_EQ(GenerateNormals(&t.part, flags, 0.5f, &n.n, nullptr, nullptr, &counter, 0, 0),
              kNormalsOk);
    EXPECT_EQ(counter, 2);
    ASSERT_EQ(n.n.normalCount, 4u);
    for (uint32_t f = 0; f < 2; ++f) {
      for (int k = 0; k < 3; ++k) {
        const Vec3f& want = stored[t.corners(f)[k]];
        EXPECT_EQ(n.at(f, k).x, want.x);
        EXPECT_EQ(n.at(f, k).z, want.z);
      }
    }
  }
  Normals flat;
  ASSERT_EQ(GenerateNormals(&t.part, kShadeSmooth, 0.5f, &flat.n, nullptr, nullptr, nullptr, 1, 0),
            kNormalsOk);
  EXPECT_EQ(flat.n.normalCount, 2u);
  EXPECT_FLOAT_EQ(flat.at(0, 0).z, 1.0f);
  // The array is a local declared after t, so it goes out of scope before t is destroyed; the part
  // should not keep pointing at it.
  t.part.normals = nullptr;
}

TEST(MeshNormals, UnusedVerticesGetZeroNormalsInAveragedMode) {
  std::vector<Vec3f> points(20, Vec3f{5, 5, 5});
  points[0] = {0, 0, 0};
  points[1] = {1, 0, 0};
  points[2] = {0, 1, 0};
  TestPart t(points, 1);
  t.add(0, 1, 2);
  Normals n;
  ASSERT_EQ(GenerateNormals(&t.part, 2, 0.5f, &n.n, nullptr, nullptr, nullptr, 0, 0), kNormalsOk);
  // The count follows the vertices, not the corners in use: three vertices belong to the face and
  // the other 17 get an entry as well.
  ASSERT_EQ(n.n.normalCount, 20u);
  EXPECT_EQ(n.n.normals[19].z, 0.0f);
}

TEST(MeshNormals, DegenerateFaceGivesZeroFlatNormal) {
  TestPart t({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, 1);
  t.add(0, 1, 2);
  Normals n;
  ASSERT_EQ(GenerateNormals(&t.part, 0, 0.5f, &n.n, nullptr, nullptr, nullptr, 0, 0), kNormalsOk);
  // The three points are collinear, so the cross product is zero. Dividing by its length would
  // give NaN, which fails these comparisons.
  EXPECT_EQ(n.at(0, 0).x, 0.0f);
  EXPECT_EQ(n.at(0, 0).y, 0.0f);
  EXPECT_EQ(n.at(0, 0).z, 0.0f);
}

// Two triangles over the edge 0-1; the second's apex is folded by `degrees` out of the plane.
TestPart* foldedPair(double degrees, uint32_t maskA = 0, uint32_t maskB = 0) {
  // The first face's normal is (0, 0, 1) and the second's points along (0, sin a, cos a), so the
  // angle between them equals the fold. At 0 degrees the pair is flat. The caller owns the
  // returned part.
  double a = degrees * 3.14159265358979323846 / 180;
  auto* t = new TestPart(
      {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {0.5f, float(-std::cos(a)), float(std::sin(a))}}, 2);
  t->add(0, 1, 2, maskA);
  // Runs the common edge from 1 to 0, against the first face, so that both faces are oriented
  // alike and the fold is not measured from a flipped normal.
  t->add(1, 0, 3, maskB);
  return t;
}

TEST(MeshNormals, AngleThresholdSplitsAtTheFoldOnly) {
  struct Case {
    double fold;
    uint32_t normals;
  } cases[] = {{90, 6}, {20, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fold);
    std::unique_ptr<TestPart> t(foldedPair(c.fold));
    Normals n;
    ASSERT_EQ(GenerateNormals(&t->part, 16, 0.5235988f, &n.n, nullptr, nullptr, nullptr, 0, 0),
              kNormalsOk);
    // Split, each face keeps three normals of its own, 6 in all. Merged, the two vertices on the
    // fold have one normal each and the two apexes add theirs, giving 4.
    EXPECT_EQ(n.n.normalCount, c.normals);
    // Face 0 has vertices 0, 1 at corners 0, 1; face 1 has them at corners 1, 0.
    bool split = c.fold > 30;
    EXPECT_EQ(n.ref(0, 0) != n.ref(1, 1), split);
    EXPECT_EQ(n.ref(0, 1) != n.ref(1, 0), split);
    if (split) {
      EXPECT_NEAR(angleOf(n.at(0, 0), n.at(1, 1)), 3.14159265 / 2, 1e-5);
    }
  }
}

TEST(MeshNormals, SmoothingGroupsMergeMasksThatShareBits) {
  struct Case {
    // Masks join when their bitwise AND is not zero: 3 and 2 share a bit, 1 and 2 do not. A zero
    // mask joins nothing, not even another zero mask, so 0,0 still gives 6.
    uint32_t maskA, maskB;
    uint32_t normals;
  } cases[] = {{1, 2, 6}, {3, 2, 4}, {1, 1, 4}, {0, 1, 6}, {0, 0, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.maskA << "," << c.maskB);
    std::unique_ptr<TestPart> t(foldedPair(20, c.maskA, c.maskB));
    Normals n;
    ASSERT_EQ(GenerateNormals(&t->part, 2 | 8, 0.5f, &n.n, nullptr, nullptr, nullptr, 0, 0),
              kNormalsOk);
    EXPECT_EQ(n.n.normalCount, c.normals);
  }
}

TEST(MeshNormals, LaterGroupJoinsWhenAMaskBridgesTwoGroups) {
  // Three faces around vertex 0 with masks 1, 2, 3: the third bridges the first two groups.
  TestPart t({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}, 3);
  t.add(0, 1, 2, 1);
  t.add(0, 2, 3, 2);
  t.add(0, 3, 4, 3);
  Normals n;
  ASSERT_EQ(GenerateNormals(&t.part, 8 | 2, 0.5f, &n.n, nullptr, nullptr, nullptr, 0, 0),
            kNormalsOk);
  // Faces 0 and 1 have no bit in common and start out as separate groups. When mask 3 matches
  // both, the corners assigned earlier must end up on the merged normal too, whatever the order of
  // the faces.
  EXPECT_EQ(n.ref(0, 0), n.ref(1, 0));
  EXPECT_EQ(n.ref(1, 0), n.ref(2, 0));
  EXPECT_FLOAT_EQ(n.at(0, 0).z, 3.0f);  // three unit-square halves: raw normals of length 1
}

// A unit cube of 12 triangles, outward faces.
TestPart* cube() {
  auto* t = new TestPart(
      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, 12);
  const uint32_t quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
  for (const auto& q : quads) {
    // Both triangles of a side are added one after the other, so faces 2i and 2i + 1 are coplanar.
    // The angle test relies on this when it finds a side's first face with f - f % 2.
    t->add(q[0], q[1], q[2]);
    t->add(q[0], q[2], q[3]);
  }
  return t;
}

TEST(MeshNormals, AngleModeKeepsCubeSidesApartAndFlatSidesTogether) {
  std::unique_ptr<TestPart> t(cube());
  struct Case {
    // Neighbouring sides meet at 90 degrees, about 1.571 radians. Below that, each of the 8
    // corners keeps one normal for each of its 3 sides, 24 in all; 1.7 lies above it, so each
    // corner merges to a single normal.
    float threshold;
    uint32_t normals;
  } cases[] = {{0.5235988f, 24}, {1.7f, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threshold);
    Normals n;
    ASSERT_EQ(GenerateNormals(&t->part, 16, c.threshold, &n.n, nullptr, nullptr, nullptr, 0, 0),
              kNormalsOk);
    EXPECT_EQ(n.n.normalCount, c.normals);
    for (uint32_t f = 0; f < 12; ++f) {
      for (int k = 0; k < 3; ++k) {
        const MeshNormal& m = n.at(f, k);
        if (c.normals == 24) {
          // Each corner's normal is its side's direction.
          EXPECT_NEAR(angleOf(m, n.at(f - f % 2, 0)), 0, 1e-6);
        } else {
          // One normal per corner, pointing outwards along all three axes.
          uint32_t corners[3];
          FaceCorners(t->part, t->part.faces[f], corners);
          const Vec3f& p = t->part.vertices[corners[k]].position;
          // A coordinate is 0 or 1, so p - 0.5 carries the outward sign on that axis, and a
          // positive product means the normal points the same way.
          EXPECT_GT(m.x * (p.x - 0.5f), 0);
          EXPECT_GT(m.y * (p.y - 0.5f), 0);
          EXPECT_GT(m.z * (p.z - 0.5f), 0);
        }
      }
    }
  }
}

TEST(MeshNormals, AngleModeOnAPlaneMatchesAveraged) {
  TestPart t(gridPoints(6, 5), 0);
  t.part.rows = 5;
  t.part.columns = 4;
  ASSERT_EQ(GenerateGrid(&t.part, 6, 5), kGridOk);
  Normals avg, angle;
  ASSERT_EQ(GenerateNormals(&t.part, 2, 0.5f, &avg.n, nullptr, nullptr, nullptr, 0, 0), kNormalsOk);
  ASSERT_EQ(GenerateNormals(&t.part, 16, 0.5f, &angle.n, nullptr, nullptr, nullptr, 0, 0),
            kNormalsOk);
  // Coplanar faces differ by no angle, so nothing splits and both modes give one normal per
  // vertex. The equal z values below also show that both sum the faces with the same weights.
  EXPECT_EQ(angle.n.normalCount, avg.n.normalCount);
  for (uint32_t f = 0; f < t.part.faceCount; ++f) {
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(angle.at(f, k).z, avg.at(f, k).z);
  }
}

TEST(MeshNormals, ProgressCallbackCanStop) {
  TestPart t(gridPoints(40, 40), 0);
  t.part.rows = 39;
  t.part.columns = 39;
  ASSERT_EQ(GenerateGrid(&t.part, 40, 40), kGridOk);  // 3042 faces
  struct Log {
    std::vector<int32_t> calls;
    size_t stopAt;
  };
  auto cb = [](void* arg, int32_t done) {
    Log* log = static_cast<Log*>(arg);
    log->calls.push_back(done);
    // The size is at least 1 after the push, so stopAt = 0 lets the run finish, while 3 returns
    // nonzero on the third call and stops it.
    return log->calls.size() == log->stopAt ? 1 : 0;
  };
  Log go{{}, 0};
  Normals n;
  int32_t counter = 100;
  ASSERT_EQ(GenerateNormals(&t.part, 16, 0.5f, &n.n, cb, &go, &counter, 0, 0), kNormalsOk);
  // Reports start at the counter's initial 100 and come every 512 faces. The last one is the final
  // total, 100 + 3042 = 3142, not a full step after 2660.
  EXPECT_EQ(go.calls, (std::vector<int32_t>{100, 612, 1124, 1636, 2148, 2660, 3142}));
  Log stop{{}, 3};
  Normals m;
  EXPECT_EQ(GenerateNormals(&t.part, 16, 0.5f, &m.n, cb, &stop, nullptr, 0, 0), kNormalsStopped);
  EXPECT_EQ(m.n.normals, nullptr);
}

TEST(MeshNormals, OutOfMemoryInEveryModeLeavesNothing) {
  std::unique_ptr<TestPart> t(cube());
  // These flags select flat, averaged, group and angle mode in turn, so the allocations of each
  // mode get their failures.
  for (uint32_t flags : {0u, 2u, 10u, 16u}) {
    SCOPED_TRACE(flags);
    forEachAllocationFailure(
        [&] {
          Normals out;
          int r = GenerateNormals(&t->part, flags, 0.5f, &out.n, nullptr, nullptr, nullptr, 0, 0);
          if (r != kNormalsOk) {
            // After a failure both pointers must be null, as the destructor of out still passes
            // the structure to FreeNormals.
            EXPECT_EQ(out.n.normals, nullptr);
            EXPECT_EQ(out.n.corners, nullptr);
          }
          return r;
        },
        // Normals that cannot be moved into a smaller array stay in the larger one.
        kNormalsOutOfMemory, kMathResults, FailedAllocation::kMayRecover);
  }
}

// ---- Splines ----

TEST(Spline, PassesThroughKnotsAndContinuesAlongTheEndTangents) {
  const double t[] = {0, 1, 2.5, 4};
  const double y[] = {1, 3, 2, 5};
  double m[4];
  ASSERT_EQ(SplineSetup(t, y, 4, m), 0);
  // SplineSetup fills m with second derivatives at the knots; the natural ends fix the first and
  // last at exactly 0.
  EXPECT_EQ(m[0], 0);
  EXPECT_EQ(m[3], 0);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(SplineValue(t, y, m, 4, t[i]), y[i], 1e-12);
  // Natural end: the second derivative is 0 at t3, so beyond it the spline is a straight line.
  double a = SplineValue(t, y, m, 4, 5), b = SplineValue(t, y, m, 4, 6);
  double eps = 1e-6;
  // A one-sided difference just inside the last knot approximates the end slope. The value there
  // is 5, so a - 5 and b - a are the rises over the next two unit steps, and both must equal that
  // slope.
  double slope = (SplineValue(t, y, m, 4, 4) - SplineValue(t, y, m, 4, 4 - eps)) / eps;
  EXPECT_NEAR(b - a, slope, 1e-4);
  EXPECT_NEAR(a - 5, slope, 1e-4);
}

TEST(Spline, CollinearPointsGiveAStraightLine) {
  const Vec3f p[] = {{0, 0, 0}, {1, 2, 2}, {3, 6, 6}, {3, 6, 6}, {4, 8, 8}};
  double t[5];
  ChordLengths(p, 5, t);
  // Parameters are running distances: the step (1, 2, 2) has length 3 and (2, 4, 4) has length 6,
  // giving 3 and 9. The repeated point adds 0, so the setup has to cope with an interval of zero
  // length.
  EXPECT_DOUBLE_EQ(t[1], 3);
  EXPECT_DOUBLE_EQ(t[2], 9);
  EXPECT_DOUBLE_EQ(t[3], 9);  // a repeated point
  Vec3d m[5];
  ASSERT_EQ(SplineSetup3(t, p, 5, m), 0);
  // Parameter 6 lies halfway between 3 and 9, so a straight line gives the midpoint of (1, 2, 2)
  // and (3, 6, 6).
  Vec3d v = SplineValue3(t, p, m, 5, 6);
  EXPECT_NEAR(v.x, 2, 1e-9);
  EXPECT_NEAR(v.y, 4, 1e-9);
  EXPECT_NEAR(v.z, 4, 1e-9);
  rtFailAllocation(1);
  double y[5] = {}, mm[5] = {};
  EXPECT_RESULT(kMathResults, SplineSetup(t, y, 5, mm), kNormalsOutOfMemory);
  rtFailAllocation(0);
}

TEST(Spline, EveryShortIntervalHasNoSlopeSoAReversedSequenceGivesTheSameCurve) {
  // An interval of 0.0005 at the start and another at the end: both enter with slope 0, so the
  // curve through the reversed knots is the same curve run backwards. Were only the first short
  // interval flattened, the two second-derivative sets would differ by about 4.
  const double t[] = {0, 0.0005, 1, 2, 2.0005};
  const double y[] = {0, 0.0005, 1, 0.5, 0.5005};
  double tr[5], yr[5], m[5], mr[5];
  for (int i = 0; i < 5; ++i) {
    // Measures from the far end to keep the reversed knots ascending from 0: 0, 0.0005, 1.0005, 2,
    // 2.0005.
    tr[i] = t[4] - t[4 - i];
    yr[i] = y[4 - i];
  }
  ASSERT_EQ(SplineSetup(t, y, 5, m), 0);
  ASSERT_EQ(SplineSetup(tr, yr, 5, mr), 0);
  // Running a curve backwards negates its slopes but not its second derivatives, so the values
  // compare directly, without a sign change.
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(m[i], mr[4 - i], 1e-9) << i;
  for (double x : {0.25, 1.0, 1.5, 1.9}) {
    EXPECT_NEAR(SplineValue(t, y, m, 5, x), SplineValue(tr, yr, mr, 5, t[4] - x), 1e-9) << x;
  }
}

}  // namespace
