// The import mesh: piece labelling against the literal relabelling rule, mesh building by
// piece and material, edges, axes and texture-coordinate kinds, and running out of memory.
#include "import/import_mesh.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "import/import_result.h"
#include "import/import_scene.h"
#include "math/mesh_utils.h"
#include "model/class_registration.h"
#include "model/mesh3.h"
#include "runtime/memory.h"
#include "support/allocation_failures.h"

namespace {

// The labelling as the rule reads: every merge relabels the whole array and closes the gap.
struct LiteralLabels {
  // A vertex holds -1 until a face uses it. The labels in use run from 0 to count - 1 without
  // gaps, which is what lets a new piece take count as its number.
  std::vector<int> L;
  int count = 0;
  explicit LiteralLabels(int n) : L(size_t(n), -1) {}
  // Gives corner s and the corners t and u, which already agree, one label. add calls it only when
  // s and t differ, so at most one side is still -1; the labelled side then wins and count stays
  // as it is.
  void merge(int s, int t, int u) {
    if (L[t] == -1) {
      L[t] = L[u] = L[s];
    } else if (L[s] == -1) {
      L[s] = L[t];
    } else {
      // Both values are copied first because the loop below overwrites L[s] while it is still
      // comparing against the old label.
      const int old = L[s], into = L[t];
      for (int& l : L) {
        if (l == old) l = into;
      }
      // No label equals old any more, so this only moves the higher ones down. With labels 0, 1, 2
      // and old = 0, into = 2, the first loop turns 0 into 2, then 1 becomes 0 and 2 becomes 1.
      // The surviving piece can therefore change its number too.
      for (int& l : L) {
        if (l >= old) --l;
      }
      --count;
    }
  }
  // Sorts a face by which corners already share a label. A face with a corner out of range changes
  // nothing, so its valid corners are not joined either.
  void add(int a, int b, int c) {
    const int n = int(L.size());
    if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) return;
    if (L[b] == L[a] && L[c] == L[a]) {
      if (L[a] == -1) {
        L[a] = L[b] = L[c] = count++;
      }
    } else if (L[b] == L[a]) {
      merge(c, a, b);
    } else if (L[c] == L[a]) {
      merge(b, a, c);
    } else if (L[c] == L[b]) {
      merge(a, b, c);
    } else {
      // Three different labels take two merges, both towards b. The first leaves a and b equal and
      // c still different from them, which is what the second call needs, even if the labels were
      // renumbered in between.
      merge(a, b, b);
      merge(c, b, b);
    }
  }
};

struct MeshDeleter {
  void operator()(ImportMesh* m) const { FreeImportMesh(m); }
};
using MeshPtr = std::unique_ptr<ImportMesh, MeshDeleter>;

// The meshes BuildMeshObjects hands over, owned by the test.
struct Built {
  MESH3* mesh;
  MaterialRef* material;
};
// Meshes stand in the order the builder handed them over, and the tests index by that order. The
// material pointers are borrowed; only the meshes are deleted.
std::vector<Built> built;
int failAfter = -1;  // the callback refuses the object after this many (-1: never)

// Takes ownership of the object in both cases: a refused one is deleted here, an accepted one
// waits in built. The 77 is an arbitrary code that a test expects to get back from build.
int capture(DBOBJ* object, ImportContext*, const char*, MaterialRef* material) {
  if (failAfter >= 0 && int(built.size()) >= failAfter) {
    deleteRecord(object);
    return 77;
  }
  built.push_back({static_cast<MESH3*>(object), material});
  return 0;
}

class ImportMeshTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerRecordClasses(); }
  // The list and the limit are globals, so they are reset here even when a test stopped at a
  // failed ASSERT; otherwise its meshes would be counted in the next test.
  void TearDown() override {
    for (Built& b : built) deleteRecord(b.mesh);
    built.clear();
    failAfter = -1;
    FreeMaterialRefs();
    rtFailAllocation(0);
  }
  // Appends to built without clearing it, so a test that builds more than once must delete and
  // clear the earlier meshes first.
  int build(ImportMesh* record) {
    ImportSink sink{capture, nullptr, nullptr};
    return BuildMeshObjects(record, &sink, 0);
  }
};

// Twelve triangles of a box on vertices first .. first + 7.
std::vector<std::array<int, 3>> boxFaces(int first) {
  static const int f[12][3] = {{0, 1, 2}, {0, 2, 3}, {4, 6, 5}, {4, 7, 6}, {0, 4, 5}, {0, 5, 1},
                               {1, 5, 6}, {1, 6, 2}, {2, 6, 7}, {2, 7, 3}, {3, 7, 4}, {3, 4, 0}};
  std::vector<std::array<int, 3>> out;
  for (const auto& t : f) out.push_back({t[0] + first, t[1] + first, t[2] + first});
  return out;
}

// Vertex v lies at (v, 2v, 3v): the positions are distinct but on one line, so the faces have no
// area. That is enough for tests of counts, order and indices.
MeshPtr record(int vertices, const std::vector<std::array<int, 3>>& faces, int split,
               uint32_t flags = 7) {
  MeshPtr r(NewImportMesh("Thing", vertices, int32_t(faces.size())));
  for (int v = 0; v < vertices; ++v) r->vertices[v] = Vec3f{float(v), float(2 * v), float(3 * v)};
  for (size_t i = 0; i < faces.size(); ++i) {
    AddFace(r.get(), int32_t(i), faces[i][0], faces[i][1], faces[i][2], flags, split);
  }
  return r;
}

TEST_F(ImportMeshTest, PieceLabelsMatchTheLiteralRuleOnRandomMeshes) {
  // The fixed seed gives the same meshes on every run, so a trial number in a failure message can
  // be reproduced.
  std::mt19937 random(20261218);
  for (int trial = 0; trial < 300; ++trial) {
    const int V = 1 + int(random() % 120);
    const int F = int(random() % 160);
    // Some meshes draw corners from small windows (many separate pieces that later join),
    // some from the whole range; a few corners are out of range.
    const int window = trial % 3 == 0 ? V : 1 + int(random() % 8);
    MeshPtr r(NewImportMesh("random", V, F));
    ASSERT_NE(r, nullptr);
    LiteralLabels literal(V);
    for (int i = 0; i < F; ++i) {
      const int base = int(random() % uint32_t(V));
      int c[3];
      // The remainder wraps a window that starts near the last vertex round to vertex 0, so
      // corners stay in range until the next line spoils one on purpose.
      for (int& k : c) k = (base + int(random() % uint32_t(window))) % V;
      if (random() % 40 == 0) c[random() % 3] = V + int(random() % 3);
      AddFace(r.get(), i, c[0], c[1], c[2], 0, 1);
      literal.add(c[0], c[1], c[2]);
      if (i == F / 2) FinishPieceLabels(r.get());  // finishing early must not change the end
    }
    FinishPieceLabels(r.get());
    SCOPED_TRACE(testing::Message()
                 << "trial " << trial << ", " << V << " vertices, " << F << " faces");
    ASSERT_EQ(r->labelCount, literal.count);
    // Compares the numbers themselves, not just the grouping, so the order in which pieces are
    // numbered and renumbered must match. Vertices that no accepted face uses must still be -1.
    ASSERT_EQ(std::vector<int>(r->labels, r->labels + V), literal.L);
  }
}

TEST_F(ImportMeshTest, PiecesAndMaterialGroupsGiveOneMeshEach) {
  struct Case {
    const char* what;
    int split;
    std::vector<int> materialOfFace;  // per face: index into the two references, -1 none
    std::vector<uint32_t> vertices;   // of each mesh, in order
    std::vector<uint32_t> faces;
    std::vector<int> materials;  // of each mesh
  };
  auto faces = boxFaces(0);
  auto second = boxFaces(8);
  faces.insert(faces.end(), second.begin(), second.end());
  std::vector<int> none(24, -1), halves(24, 0), mixed(24, 1);
  for (int i = 12; i < 24; ++i) halves[i] = 1;
  // Faces 0, 3, 6 and 9 of each box get the first material and the other eight the second. Either
  // group still touches all eight corners, hence 8 vertices in each of the four meshes but 4 or 8
  // faces.
  for (int i = 0; i < 24; i += 3) mixed[i] = 0;
  const Case cases[] = {
      {"two boxes cut into pieces", 1, none, {8, 8}, {12, 12}, {-1, -1}},
      {"two boxes kept together", 0, none, {16}, {24}, {-1}},
      {"one material per box", 0, halves, {8, 8}, {12, 12}, {0, 1}},
      {"materials mixed: order of first appearance",
       1,
       mixed,
       {8, 8, 8, 8},
       {4, 8, 4, 8},
       {0, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeshPtr r = record(16, faces, c.split);
    MaterialRef* refs[2] = {FindMaterialRef("First"), FindMaterialRef("Second")};
    for (int i = 0; i < 24; ++i) {
      r->faceMaterials[i] = c.materialOfFace[i] >= 0 ? refs[c.materialOfFace[i]] : nullptr;
    }
    ASSERT_EQ(build(r.get()), 0);
    ASSERT_EQ(built.size(), c.vertices.size());
    for (size_t m = 0; m < built.size(); ++m) {
      const MeshPart* part = built[m].mesh->parts;
      EXPECT_EQ(part->vertexCount, c.vertices[m]);
      EXPECT_EQ(part->faceCount, c.faces[m]);
      EXPECT_EQ(built[m].material, c.materials[m] >= 0 ? refs[c.materials[m]] : nullptr);
      EXPECT_STREQ(built[m].mesh->third, "Thing");
      EXPECT_EQ(built[m].mesh->identifier, 0xFFFFFFFFu);
    }
    for (Built& b : built) deleteRecord(b.mesh);
    built.clear();
  }
}

TEST_F(ImportMeshTest, VerticesTurnToTheModelsAxesAndFacesKeepTheirCorners) {
  MeshPtr r = record(4, {{2, 1, 3}, {3, 1, 0}}, 0);
  r->vertices[1] = Vec3f{1, 2, 3};
  ASSERT_EQ(AllocTexVertices(r.get()), 0);
  r->texVertices[1] = MeshTexCoord{0.25f, 0.75f};
  r->faceWords[0] = 5;
  ASSERT_EQ(build(r.get()), 0);
  ASSERT_EQ(built.size(), 1u);
  const MeshPart* part = built[0].mesh->parts;
  // Vertices in order of first appearance: 2, 1, 3, 0.
  ASSERT_EQ(part->vertexCount, 4u);
  // Mesh vertex 1 happens to be file vertex 1. The file's (x, y, z) becomes (x, z, -y), so (1, 2,
  // 3) arrives as (1, 3, -2).
  const Vec3f& p = part->vertices[1].position;
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.y, 3);
  EXPECT_EQ(p.z, -2);
  ASSERT_NE(part->texCoords, nullptr);
  EXPECT_EQ(part->texCoords[1].u, 0.25f);
  EXPECT_EQ(part->texCoords[1].v, -0.75f);
  uint32_t corners[3];
  // The second face names file vertices 3, 1, 0. In order of first appearance these are mesh
  // vertices 2, 1, 3, and the corner order is kept.
  FaceCorners(*part, part->faces[1], corners);
  EXPECT_EQ(corners[0], 2u);  // file vertex 3
  EXPECT_EQ(corners[1], 1u);
  EXPECT_EQ(corners[2], 3u);
  EXPECT_EQ(part->faces[0].value, 5u);
  EXPECT_EQ(part->edgeCount, 5u);  // the shared edge once, and the array trimmed to it
  EXPECT_NE(built[0].mesh->surface->shadingFlags & kShadeBySmoothingGroups, 0u);
  EXPECT_EQ(built[0].mesh->surface->slots[kSlotTexture].coordKind, kCoordStored);
}

TEST_F(ImportMeshTest, AnEdgeIsHiddenUnlessAFaceThatHasItShowsIt) {
  // Face 0 shows only its edge b-c (1-2), which face 1 has as well; face 1 shows nothing.
  MeshPtr r = record(4, {{0, 1, 2}, {2, 1, 3}}, 0, 0);
  r->faces[0].edgeFlags = kEdgeBCVisible;
  ASSERT_EQ(build(r.get()), 0);
  const MeshPart* part = built[0].mesh->parts;
  // Two triangles have six sides, and 1-2 is common to both. The vertices first appear as 0, 1, 2,
  // 3, so the indices checked below equal the file's.
  ASSERT_EQ(part->edgeCount, 5u);
  int visible = 0;
  for (uint32_t e = 0; e < part->edgeCount; ++e) {
    if ((part->edges[e].flags & kEdgeInvisible) == 0) {
      ++visible;
      EXPECT_EQ(part->edges[e].first, 1u);
      EXPECT_EQ(part->edges[e].second, 2u);
    }
  }
  EXPECT_EQ(visible, 1);
}

TEST_F(ImportMeshTest, FacesWithACornerOutOfRangeAreDropped) {
  MeshPtr some = record(3, {{0, 1, 2}, {0, 1, 3}, {-1, 0, 1}}, 1);
  ASSERT_EQ(build(some.get()), 0);
  ASSERT_EQ(built.size(), 1u);
  EXPECT_EQ(built[0].mesh->parts->faceCount, 1u);
  for (Built& b : built) deleteRecord(b.mesh);
  built.clear();

  MeshPtr all = record(3, {{0, 1, 3}, {3, 0, 1}}, 0);
  // A dropped face keeps its slot in the record, marked by -1 in its first corner. When no face is
  // left, the build succeeds without handing over a mesh.
  EXPECT_EQ(all->faces[0].a, -1);
  EXPECT_EQ(build(all.get()), 0);
  EXPECT_TRUE(built.empty());
}

TEST_F(ImportMeshTest, PlanarMappingThatReproducesTheCoordinatesReplacesThem) {
  // Identity mapping: u = x + 0.5, v = -y - 0.5 of the model's point (x, z, -y of the file).
  for (float shift : {0.0f, 1.0f, 0.3f}) {
    SCOPED_TRACE(shift);
    MeshPtr r = record(3, {{0, 1, 2}}, 0);
    ASSERT_EQ(AllocTexVertices(r.get()), 0);
    for (int v = 0; v < 3; ++v) {
      const Vec3f p{0.1f * float(v), 0.0f, 0.2f * float(v)};
      r->vertices[v] = p;
      // The stored coordinate is (u, -v) of the file's: the file holds (x + 0.5, -(-z - 0.5)).
      r->texVertices[v] = MeshTexCoord{p.x + 0.5f + shift, -(-p.z - 0.5f)};
    }
    r->mappingKind = 1;
    r->uTiling = r->vTiling = 1;
    SetIdentity(r->mapping);
    SetIdentity(r->inverseMapping);
    ASSERT_EQ(build(r.get()), 0);
    const MESH3* mesh = built[0].mesh;
    const bool whole = shift == std::floor(shift);
    EXPECT_EQ(mesh->parts->texCoords == nullptr, whole);
    EXPECT_EQ(mesh->surface->slots[kSlotTexture].coordKind, whole ? kCoordPlanar : kCoordStored);
    EXPECT_EQ(mesh->surface->slots[kSlotBump].coordKind, whole ? kCoordPlanar : kCoordStored);
    EXPECT_EQ(mesh->surface->slots[kSlotBump].mapping != nullptr, whole);
    for (Built& b : built) deleteRecord(b.mesh);
    built.clear();
  }
}

TEST_F(ImportMeshTest, MapPointFollowsEachKind) {
  struct Case {
    int32_t kind;
    Vec3d p;
    double u, v;
  };
  // Expected values are the untiled coordinate times the tilings 2 and 3. The cylinder's u is the
  // share of a turn about y, from 0 at -z through 0.25 at -x and 0.5 at +z to 0.75 at +x; on the
  // axis, where there is no angle, it is 0.
  const Case cases[] = {
      {kCoordPlanar, {0.25, 0.5, 7}, 0.75 * 2, -1.0 * 3},
      {kCoordCylindrical, {0, 0, 1}, 0.5 * 2, -0.5 * 3},
      {kCoordCylindrical, {0, 0, -1}, 0, -0.5 * 3},
      {kCoordCylindrical, {1, 1, 0}, 0.75 * 2, -1.5 * 3},
      {kCoordCylindrical, {-1, 0, 0}, 0.25 * 2, -0.5 * 3},
      {kCoordCylindrical, {0, 2, 0}, 0, -2.5 * 3},
      {kCoordSpherical, {0, 0, 0}, 0, 0},
      {kCoordSpherical, {0, 3, 0}, 0, 0},
      {kCoordSpherical, {2, 0, 0}, 0.75 * 2, 0.5 * 3},
      {kCoordNone, {1, 1, 1}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.kind << " (" << c.p.x << ", " << c.p.y << ", " << c.p.z << ")");
    // Starting from -9 makes a kind that leaves its outputs unwritten fail, since 0 is an expected
    // result.
    double u = -9, v = -9;
    MapPoint(c.p, c.kind, 2, 3, &u, &v);
    EXPECT_NEAR(u, c.u, 1e-12);
    EXPECT_NEAR(v, c.v, 1e-12);
  }
}

TEST_F(ImportMeshTest, RunningOutOfMemoryGivesTwelveAndLeavesNothing) {
  auto faces = boxFaces(0);
  auto second = boxFaces(8);
  faces.insert(faces.end(), second.begin(), second.end());
  MeshPtr r = record(16, faces, 1);
  ASSERT_EQ(AllocTexVertices(r.get()), 0);
  r->mappingKind = 2;
  SetIdentity(r->mapping);
  SetIdentity(r->inverseMapping);
  // The same record is built again on each run, so a failed build must leave it fit for the next.
  // The lambda frees whatever was handed over before the failure, so that it does not count as
  // left behind.
  forEachAllocationFailure(
      [&] {
        const int result = build(r.get());
        for (Built& b : built) deleteRecord(b.mesh);
        built.clear();
        return result;
      },
      // A part whose edge array cannot be trimmed keeps the larger one.
      kImportReaderMemory, kImportResults, FailedAllocation::kMayRecover);
  // A refusing callback stops the building with its own code.
  failAfter = 1;
  // The two boxes give two meshes: the first is accepted and the second refused. The accepted one
  // stays with the test and is deleted in TearDown.
  EXPECT_EQ(build(r.get()), 77);
  EXPECT_EQ(built.size(), 1u);
}

}  // namespace
