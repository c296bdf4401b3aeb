// Mesh part records (51, 52, 61) and surface records: round trips through the writer and the
// reader (plain and compressed), the edge cases of the format, and damaged records that must
// fail with their code and leave nothing behind.
#include "drawfile/mesh_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "doc/model_dump.h"
#include "doc/scenora_doc.h"
#include "drawfile/drawing_loader.h"
#include "drawfile/drawing_writer.h"
#include "drawfile/lzw_stream.h"
#include "drawfile/memory_stream.h"
#include "model/mesh3.h"
#include "model/patterns.h"
#include "model/tree.h"
#include "runtime/memory.h"
#include "support/allocation_failures.h"
#include "support/breakage.h"
#include "support/records.h"
#include "support/results.h"

namespace {

using Writer = std::function<void(IOstream*)>;

// Set-up runs once for the whole suite, while the tear-down runs after each test, also after one
// that a failed ASSERT ended early.
class MeshRecordsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(InitialiseCore(), 0); }
  // Passing 0 here keeps an allocation failure that a test armed and did not reach from striking
  // in the next test.
  void TearDown() override { rtFailAllocation(0); }
};

// The frame lives on this function's stack and endRecord is not given it, so a body has to finish
// writing before rec returns. A rec call inside a body gives a nested record, and the innermost
// one is closed first.
void rec(IOstream* s, uint32_t tag, const Writer& body) {
  RecordFrame f;
  beginRecord(s, &f, tag);
  body(s);
  endRecord(s);
}
// Writes the values in the order given and adds no count of its own. Callers spell out every
// count, which is what lets the damaged cases claim more items than they write.
void vus(IOstream* s, std::initializer_list<uint32_t> values) {
  for (uint32_t v : values) putVarUInt(s, v);
}
// A varint count, then three raw 32-bit words per point; the floats go out as their bit patterns,
// not converted.
void vertices(IOstream* s, const std::vector<Vec3f>& points) {
  rec(s, kTagVertices, [&](IOstream*) {
    putVarUInt(s, uint32_t(points.size()));
    for (const Vec3f& p : points) putU32Array(s, &p, 3);
  });
}
// x grows with i, so no two points are equal and a vertex read into the wrong place shows up.
// Index 3, for example, gives (3, 2, 1.5), since 9 % 7 is 2.
std::vector<Vec3f> somePoints(uint32_t n) {
  std::vector<Vec3f> p;
  for (uint32_t i = 0; i < n; ++i) p.push_back({float(i), float(i * i % 7), 0.5f * float(i)});
  return p;
}

// Reads `bytes` as one record holding the content that readBody reads, optionally through the
// LZW decoder, and returns the trap's code.
// Under forEachAllocationFailure, only allocations after the reader's own set-up fail.
int32_t readRecord(const ByteVector& bytes, bool compressed,
                   const std::function<void(IOstream*)>& readBody, MODEL* target = nullptr) {
  MemoryReader reader(compressed ? lzwPack(bytes) : bytes);
  armAllocationFailure();
  return runTrapped([&] {
    // Switching replaces the stream behind reader.stream, so it has to come before the target is
    // set; a target set earlier would stay on the plain stream.
    if (compressed) switchToLzw(&reader.stream);
    reader.stream->target = target;
    RecordFrame frame;
    openRecord(reader.stream, &frame);
    readBody(reader.stream);
    // Closing is part of the check: it skips payload that the body left unread and fails if the
    // body read past the record's end.
    closeRecord(reader.stream);
  });
}

// Owns one MESH3 for the length of a scope, so parts attached before a failed read or a failed
// ASSERT are still released. Pass it by reference: a copy would delete the same record twice.
struct Mesh {
  MESH3* m = newObjectAs<MESH3>(&MESH3_class);
  ~Mesh() { deleteRecord(m); }
  int count() const {
    int n = 0;
    for (MeshPart* p = m->parts; p; p = p->next) ++n;
    return n;
  }
};

int32_t readParts(const ByteVector& bytes, Mesh& mesh, bool compressed = false) {
  return readRecord(bytes, compressed, [&](IOstream* s) { readMeshParts(s, mesh.m); });
}

// Walks both lists in step. The counts are ASSERTs because the loops below index both sides with
// a's counts; such a failure returns from this helper only, and the calling test goes on.
void expectSameParts(const MeshPart* a, const MeshPart* b) {
  for (; a && b; a = a->next, b = b->next) {
    ASSERT_EQ(a->vertexCount, b->vertexCount);
    ASSERT_EQ(a->edgeCount, b->edgeCount);
    ASSERT_EQ(a->faceCount, b->faceCount);
    EXPECT_EQ(a->rows, b->rows);
    EXPECT_EQ(a->columns, b->columns);
    for (uint32_t i = 0; i < a->vertexCount; ++i) {
      EXPECT_EQ(a->vertices[i].position.x, b->vertices[i].position.x);
      EXPECT_EQ(a->vertices[i].position.z, b->vertices[i].position.z);
    }
    for (uint32_t i = 0; i < a->edgeCount; ++i) {
      EXPECT_EQ(a->edges[i].first, b->edges[i].first) << "edge " << i;
      EXPECT_EQ(a->edges[i].second, b->edges[i].second) << "edge " << i;
      // Only the original is masked, because a face record carries one byte of flags per side. The
      // part read back must therefore have nothing above its low byte.
      EXPECT_EQ(a->edges[i].flags & 0xFF, b->edges[i].flags);
    }
    for (uint32_t i = 0; i < a->faceCount; ++i) {
      for (int k = 0; k < 3; ++k) EXPECT_EQ(a->faces[i].edges[k], b->faces[i].edges[k]);
      EXPECT_EQ(a->faces[i].value, b->faces[i].value);
    }
    // Both parts have coordinates or neither has; the loop condition below then skips the
    // comparison when there are none.
    ASSERT_EQ(a->texCoords == nullptr, b->texCoords == nullptr);
    for (uint32_t i = 0; a->texCoords && i < a->vertexCount; ++i) {
      EXPECT_EQ(a->texCoords[i].u, b->texCoords[i].u);
      EXPECT_EQ(a->texCoords[i].v, b->texCoords[i].v);
    }
  }
  // The loop stops at the end of the shorter list, so a pointer that is not null here means that
  // the other list had more parts.
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, nullptr);
}

// A mesh with a free part (shared edges, flags, face values, texture coordinates) and a grid
// part of each closure.
void buildMesh(MESH3* mesh) {
  MeshPart* free = newMeshPart();
  auto pts = somePoints(5);
  free->vertexCount = 5;
  free->vertices = static_cast<MeshVertex*>(rtAllocArray(5, sizeof(MeshVertex)));
  for (int i = 0; i < 5; ++i) free->vertices[i].position = pts[i];
  // Room for three sides per face with nothing shared, 3 * 3 = 9. The faces below share sides 1-2
  // and 2-3, so 7 edges result, the number that the dump test looks for.
  free->edges = static_cast<MeshEdge*>(rtAllocArray(9, sizeof(MeshEdge)));
  free->faces = static_cast<MeshFace*>(rtAllocArray(3, sizeof(MeshFace)));
  addFace(free, 0, 1, 2, nullptr, nullptr, 0);
  addFace(free, 2, 1, 3, nullptr, nullptr, 0);
  addFace(free, 3, 4, 2, nullptr, nullptr, 0);
  // The top bit is set, so the value needs all five bytes of a varint and would change if it were
  // read as a signed or shorter number.
  free->faces[1].value = 0x80000001u;
  free->faces[2].value = 7;
  // DumpShowsPartsAndSurface looks for one hidden edge, so this flag has to stay if the mesh is
  // changed.
  free->edges[1].flags = kEdgeInvisible;
  free->edges[4].flags = 0x11;
  free->texCoords = static_cast<MeshTexCoord*>(rtAllocArray(5, sizeof(MeshTexCoord)));
  // u runs from 0 to 1 while v runs from 1 to 0, so swapped coordinates would be noticed at every
  // point but the middle one.
  for (int i = 0; i < 5; ++i) free->texCoords[i] = {0.25f * float(i), 1 - 0.25f * float(i)};
  appendMeshPart(mesh, free);
  // The two low bits of closure stand for the two directions, so 0 to 3 covers every combination
  // of open and closed.
  for (uint32_t closure = 0; closure < 4; ++closure) {
    MeshPart* grid = newMeshPart();
    grid->rows = 3;
    grid->columns = 4;
    // An open direction needs one more line of vertices than it has cells, while a closed one
    // reuses its first line. For 3 rows and 4 columns, closures 0 to 3 give 4*5 = 20, 3*5 = 15,
    // 4*4 = 16 and 3*4 = 12 vertices.
    uint32_t L = 3 + ((closure & 1) ? 0 : 1), R = 4 + ((closure & 2) ? 0 : 1);
    grid->vertexCount = L * R;
    grid->vertices = static_cast<MeshVertex*>(rtAllocArray(L * R, sizeof(MeshVertex)));
    auto gp = somePoints(L * R);
    for (uint32_t i = 0; i < L * R; ++i) grid->vertices[i].position = gp[i];
    // Edges and faces come from here; the code above sets only rows, columns and vertices. L and R
    // must be the line counts that gave the vertex count.
    ASSERT_EQ(GenerateGrid(grid, L, R), kGridOk);
    if (closure == 1)
      grid->texCoords = static_cast<MeshTexCoord*>(rtAllocArray(L * R, sizeof(MeshTexCoord)));
    appendMeshPart(mesh, grid);
  }
}

TEST_F(MeshRecordsTest, PartsRoundTripPlainAndCompressed) {
  Mesh original;
  buildMesh(original.m);
  // Starts at the second part because the first is the free mesh. A closure of 0 or more means
  // that the vertex count fits the rows and columns, while -1 would mean no grid.
  for (MeshPart* p = original.m->parts->next; p; p = p->next) EXPECT_GE(gridClosure(p), 0);
  ByteVector bytes = writeRecordBytes([&](IOstream* s) { writeMeshParts(s, original.m); });
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed);
    Mesh back;
    ASSERT_EQ(readParts(bytes, back, compressed), 0);
    // One free part and four grids. Being an ASSERT, it stops before the part-by-part comparison
    // when the list has the wrong length.
    ASSERT_EQ(back.count(), 5);
    expectSameParts(original.m->parts, back.m->parts);
  }
}

// A parts record without payload is valid: the read succeeds and the list stays null.
TEST_F(MeshRecordsTest, EmptyPartsRecordGivesNoParts) {
  Mesh mesh;
  ByteVector bytes = writeRecordBytes([](IOstream* s) { rec(s, kTagMeshParts, [](IOstream*) {}); });
  ASSERT_EQ(readParts(bytes, mesh), 0);
  EXPECT_EQ(mesh.m->parts, nullptr);
}

TEST_F(MeshRecordsTest, SharedSideKeepsTheFirstDirectionAndTheLaterFlags) {
  ByteVector bytes = writeRecordBytes([](IOstream* s) {
    rec(s, kTagMeshParts, [&](IOstream*) {
      rec(s, 99, [&](IOstream*) { putVarUInt(s, 1); });  // unknown part kind: skipped
      rec(s, kTagFreeMesh, [&](IOstream*) {
        // Four points, because the second face uses vertex index 3.
        vertices(s, somePoints(4));
        rec(s, kTagFacesByVertex, [&](IOstream*) {
          vus(s, {2, 0, 1, 2, 5, 0x030201});  // edges 0-1, 1-2, 2-0 flags 1, 2, 3
          vus(s, {2, 1, 3, 6, 0x060504});     // edges 2-1 (shared), 1-3, 3-2 flags 4, 5, 6
        });
      });
    });
  });
  Mesh mesh;
  ASSERT_EQ(readParts(bytes, mesh), 0);
  ASSERT_EQ(mesh.count(), 1);
  const MeshPart* p = mesh.m->parts;
  // Two triangles have six sides, and 1-2 is used by both, which leaves five edges.
  ASSERT_EQ(p->edgeCount, 5u);
  // The first face ran 1 to 2 and the second runs 2 to 1; the edge keeps the direction in which it
  // was first met.
  EXPECT_EQ(p->edges[1].first, 1u);
  EXPECT_EQ(p->edges[1].second, 2u);
  EXPECT_EQ(p->edges[1].flags, 4u);  // the later face wins
  EXPECT_EQ(p->edges[0].flags, 1u);
  // The second face's first side, 2-1, refers to the existing edge 1 instead of adding a reversed
  // copy.
  EXPECT_EQ(p->faces[1].edges[0], 1u);
  EXPECT_EQ(p->faces[1].value, 6u);
}

TEST_F(MeshRecordsTest, ExplicitEdgeMeshIsRead) {
  ByteVector bytes = writeRecordBytes([](IOstream* s) {
    rec(s, kTagMeshParts, [&](IOstream*) {
      rec(s, kTagEdgeMesh, [&](IOstream*) {
        vus(s, {1, 1});  // rows and columns that describe no grid of these vertices
        vertices(s, somePoints(3));
        // Three edges, each as first vertex, second vertex and flags. The first one's 0x10002 has
        // a bit above the low 16, so that the check below can see it dropped.
        rec(s, kTagEdges, [&](IOstream*) { vus(s, {3, 0, 1, 0x10002, 1, 2, 0, 2, 0, 0}); });
        // One face, given by the numbers of its three edges; unlike a face given by vertices, it
        // has no value or flags here.
        rec(s, kTagFacesByEdge, [&](IOstream*) { vus(s, {1, 0, 1, 2}); });
      });
    });
  });
  Mesh mesh;
  ASSERT_EQ(readParts(bytes, mesh), 0);
  const MeshPart* p = mesh.m->parts;
  ASSERT_EQ(p->edgeCount, 3u);
  EXPECT_EQ(p->edges[0].flags, 2u);  // kept in 16 bits
  ASSERT_EQ(p->faceCount, 1u);
  // One row and one column would need 4, 2, 2 or 1 vertices for closures 0 to 3. This mesh has 3,
  // so no closure fits.
  EXPECT_EQ(gridClosure(p), -1);
  // Written back as a free mesh (which carries no grid counts), it reads as the same topology.
  ByteVector again = writeRecordBytes([&](IOstream* s) { writeMeshParts(s, mesh.m); });
  Mesh back;
  ASSERT_EQ(readParts(again, back), 0);
  EXPECT_EQ(back.m->parts->rows, 0u);
  // expectSameParts also compares rows and columns, so the original's 1 and 1 are cleared to match
  // what a free mesh reads back.
  mesh.m->parts->rows = mesh.m->parts->columns = 0;
  expectSameParts(mesh.m->parts, back.m->parts);
}

TEST_F(MeshRecordsTest, GridVertexCountMustFitRowsColumnsAndClosure) {
  // Four rows and three columns need 5*4 = 20, 4*4 = 16, 5*3 = 15 or 4*3 = 12 vertices for
  // closures 0 to 3. The cases with 0 rows or columns in a closed direction match their count of 0
  // vertices and are refused all the same, while an open 0 by 0 grid is a single vertex and is
  // accepted.
  struct Case {
    uint32_t rows, columns, closure, vertices;
    int32_t code;
  } cases[] = {
      {4, 3, 3, 12, 0},  {4, 3, 0, 20, 0}, {4, 3, 1, 16, 0}, {4, 3, 2, 15, 0}, {4, 3, 0, 19, 13},
      {4, 3, 3, 11, 13}, {0, 3, 1, 0, 13}, {4, 0, 2, 0, 13}, {0, 0, 3, 0, 13}, {0, 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << "x" << c.columns << " closure " << c.closure);
    ByteVector bytes = writeRecordBytes([&](IOstream* s) {
      rec(s, kTagMeshParts, [&](IOstream*) {
        rec(s, kTagGridMesh, [&](IOstream*) {
          vus(s, {c.rows, c.columns, c.closure});
          vertices(s, somePoints(c.vertices));
        });
      });
    });
    Mesh mesh;
    EXPECT_EQ(readParts(bytes, mesh), c.code);
    if (c.code == 0) {
      // The count does not depend on the closure. Four rows and three columns give 4 + 3 * 13 = 43
      // edges and 2 * 4 * 3 = 24 faces, while the 0 by 0 grid gives none of either.
      EXPECT_EQ(mesh.m->parts->edgeCount, c.rows + c.columns * (3 * c.rows + 1));
      EXPECT_EQ(mesh.m->parts->faceCount, 2 * c.rows * c.columns);
    }
  }
}

// A grid is a few bytes per vertex in the file and about 170 in memory, and a file of zero
// vertices packs tightly: a grid that would pass the memory budget is refused with 8, and
// nothing it made stays counted.
TEST_F(MeshRecordsTest, AGridPastTheMemoryBudgetIsRefused) {
  constexpr uint32_t kSide = 1024;
  ByteVector bytes = writeRecordBytes([&](IOstream* s) {
    rec(s, kTagMeshParts, [&](IOstream*) {
      rec(s, kTagGridMesh, [&](IOstream*) {
        // Closure 3 makes the vertex count exactly 1024 * 1024. The grid then asks for 1024 * 3074
        // = 3,147,776 edges and 2,097,152 faces, none of which take up space in the file.
        vus(s, {kSide, kSide, 3});
        vertices(s, std::vector<Vec3f>(kSide * kSide, Vec3f{0, 0, 0}));
      });
    });
  });
  // Measured after the record bytes are built and before the Mesh exists, so the final comparison
  // covers just what the read and its mesh used.
  const std::size_t before = rtMemoryInUse();
  rtSetMemoryLimit(before + (std::size_t{64} << 20));  // vertices fit, edges and faces do not
  // Cleared first, so that a true flag after the read can only come from this read.
  rtClearMemoryLimitReached();
  {
    // The inner scope destroys the mesh before memory use is compared below.
    Mesh mesh;
    EXPECT_RESULT(kStreamResults, readParts(bytes, mesh), kStreamOutOfMemory);
    // The code alone could also come from an ordinary allocation failure; the flag shows that the
    // limit was the cause.
    EXPECT_TRUE(rtMemoryLimitReached());
  }
  // The limit is process-wide state, so it has to be lifted before another test runs.
  rtSetMemoryLimit(0);
  rtClearMemoryLimitReached();
  EXPECT_EQ(rtMemoryInUse(), before);
}

TEST_F(MeshRecordsTest, DamagedPartsFailWithTheirCode) {
  auto freeMesh = [](const Writer& body) {
    return writeRecordBytes([&](IOstream* s) {
      rec(s, kTagMeshParts, [&](IOstream*) { rec(s, kTagFreeMesh, body); });
    });
  };
  // An edge mesh record begins with its rows and columns. Both are written as 0 here, so each case
  // adds only the sub-records it is about.
  auto edgeMesh = [](const Writer& body) {
    return writeRecordBytes([&](IOstream* s) {
      rec(s, kTagMeshParts, [&](IOstream*) {
        rec(s, kTagEdgeMesh, [&](IOstream*) {
          vus(s, {0, 0});
          body(s);
        });
      });
    });
  };
  // The returned writer holds an initializer_list, and copying one does not copy its values. The
  // values last only until the end of the full expression that lists them, so the writer must be
  // run within that expression, as each case does.
  auto faces = [](std::initializer_list<uint32_t> v) {
    return [v](IOstream* s) { rec(s, kTagFacesByVertex, [&](IOstream*) { vus(s, v); }); };
  };
  // Code 13 goes with content that contradicts itself: an index out of range, sub-records out of
  // order, repeated or of the wrong kind, or counts that disagree. Code 222 goes with counts or
  // fields that need more bytes than the record has.
  struct Case {
    const char* what;
    ByteVector bytes;
    int32_t code;
  } cases[] = {
      {"vertex index at the count", freeMesh([&](IOstream* s) {
         vertices(s, somePoints(3));
         // One face with vertices 0, 1 and 3, where three vertices allow indices 0 to 2 only.
         faces({1, 0, 1, 3, 0, 0})(s);
       }),
       13},
      {"faces before vertices", freeMesh([&](IOstream* s) {
         faces({1, 0, 1, 2, 0, 0})(s);
         vertices(s, somePoints(3));
       }),
       13},
      {"texture coordinates before vertices", freeMesh([&](IOstream* s) {
         // A count of 0 equals the vertex count known at this point, so a check of the counts
         // alone would let this through; the order has to be tested.
         rec(s, kTagTexCoords, [&](IOstream*) { putVarUInt(s, 0); });
         vertices(s, somePoints(3));
       }),
       13},
      {"vertices twice", freeMesh([&](IOstream* s) {
         vertices(s, somePoints(3));
         vertices(s, somePoints(3));
       }),
       13},
      {"faces twice", freeMesh([&](IOstream* s) {
         vertices(s, somePoints(3));
         faces({1, 0, 1, 2, 0, 0})(s);
         faces({1, 0, 1, 2, 0, 0})(s);
       }),
       13},
      {"texture coordinate count", freeMesh([&](IOstream* s) {
         vertices(s, somePoints(3));
         rec(s, kTagTexCoords, [&](IOstream*) {
           // Two coordinate pairs for three vertices. The 16 bytes below are exactly two pairs, so
           // the record is complete and only the count is wrong.
           putVarUInt(s, 2);
           putU32Array(s, "01234567abcdefgh", 4);
         });
       }),
       13},
      {"edges in a free mesh",
       freeMesh([&](IOstream* s) { rec(s, kTagEdges, [&](IOstream*) { putVarUInt(s, 0); }); }), 13},
      {"faces by vertex in an edge mesh", edgeMesh(faces({0})), 13},
      {"edge vertex index", edgeMesh([&](IOstream* s) {
         vertices(s, somePoints(2));
         // One edge from vertex 0 to vertex 2, with only vertices 0 and 1 present.
         rec(s, kTagEdges, [&](IOstream*) { vus(s, {1, 0, 2, 0}); });
       }),
       13},
      {"face edge index", edgeMesh([&](IOstream* s) {
         vertices(s, somePoints(2));
         rec(s, kTagEdges, [&](IOstream*) { vus(s, {1, 0, 1, 0}); });
         // The third side names edge 1, but the only edge is number 0.
         rec(s, kTagFacesByEdge, [&](IOstream*) { vus(s, {1, 0, 0, 1}); });
       }),
       13},
      {"vertex count beyond the record", freeMesh([](IOstream* s) {
         // At 12 bytes a point this claims 3 GiB, so the count has to be checked against the bytes
         // left before memory is asked for.
         rec(s, kTagVertices, [&](IOstream*) { vus(s, {0x10000000}); });
       }),
       222},
      {"face count beyond the record", freeMesh([&](IOstream* s) {
         vertices(s, somePoints(3));
         faces({0x7FFFFFF, 0, 1, 2, 0, 0})(s);
       }),
       222},
      {"edge count beyond the record",
       edgeMesh([](IOstream* s) { rec(s, kTagEdges, [&](IOstream*) { vus(s, {0xFFFFFFFF}); }); }),
       222},
      {"face fields past the record", freeMesh([&](IOstream* s) {
         vertices(s, somePoints(3));
         // Two faces are announced; the first has all five fields, while the second ends after its
         // three vertices, without value and flags.
         faces({2, 0, 1, 2, 0, 0, 0, 1, 2})(s);
       }),
       222},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new mesh for each case, so nothing that a failed read attached can affect the next one.
    Mesh mesh;
    EXPECT_EQ(readParts(c.bytes, mesh), c.code);
  }
}

TEST_F(MeshRecordsTest, FaceReaderFailsCleanlyAtEveryAllocation) {
  Mesh original;
  buildMesh(original.m);
  ByteVector bytes = writeRecordBytes([&](IOstream* s) { writeMeshParts(s, original.m); });
  forEachAllocationFailure(
      [&] {
        // The mesh is created before readRecord arms the failure, so the failing allocations are
        // those of the read itself.
        Mesh back;
        return readParts(bytes, back);
      },
      // A part whose edge array cannot be trimmed keeps the larger one.
      kStreamOutOfMemory, kStreamResults, FailedAllocation::kMayRecover);
}

// Every shorter cut of a valid record, its lengths broken, and byte changes all over it, fail
// cleanly or read.
TEST_F(MeshRecordsTest, CutAndChangedRecordsNeverCrash) {
  Mesh original;
  buildMesh(original.m);
  ByteVector bytes = writeRecordBytes([&](IOstream* s) { writeMeshParts(s, original.m); });
  breakEveryWay(bytes, recordLengthFields(bytes, 0), [](const uint8_t* data, std::size_t size) {
    // Declared outside the callback that reads, so the mesh is destroyed normally whether or not
    // the read fails.
    Mesh back;
    return readRecordsFrom(data, size, [&](IOrec* stream) {
      RecordFrame frame;
      openRecord(stream, &frame);
      readMeshParts(stream, back.m);
      closeRecord(stream);
    });
  });
  // The fixed seed gives the same 2000 changed records on every run, so a failing round can be
  // repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    ByteVector changed = bytes;
    for (int k = 0; k < 3; ++k) changed[random() % changed.size()] = uint8_t(random());
    Mesh back;
    // The result is ignored on purpose: three changed bytes may still leave a readable record, and
    // either outcome is accepted.
    readParts(changed, back);
  }
}

// ---- Surfaces ----

struct Model {
  MODEL* m = newObjectAs<MODEL>(&MODEL_class);
  ~Model() { deleteRecord(m); }
  // cls must be MATRPATT_class or a class derived from it, since the new object is cast without a
  // check. String 0 is the name by which a surface finds its texture. The model takes the pattern
  // over, so the returned pointer is good only while the Model lives.
  MATRPATT* addMaterial(ClassRecord* cls, const char* name) {
    MATRPATT* t = static_cast<MATRPATT*>(static_cast<void*>(newObject(cls)));
    must(dbobjSetString(t, 0, name));
    addPattern(m, t);
    return t;
  }
};

// target is the model whose patterns are searched for texture names; it may be null when the
// record names no texture.
int32_t readSurface(const ByteVector& bytes, SurfaceRecord* s, MODEL* target,
                    bool compressed = false) {
  return readRecord(
      bytes, compressed, [&](IOstream* st) { readSurfaceRecord(st, s); }, target);
}

TEST_F(MeshRecordsTest, SurfaceRoundTripPlainAndCompressed) {
  Model model;
  MATRPATT* plain = model.addMaterial(&MATRPATT_class, "wood");
  MATRPATT* file = model.addMaterial(&MATRPMMF_class, "brick.bmp");
  SurfaceRecord* s = newSurface();
  s->colour[0] = 0.25f;
  s->colour[2] = 1;
  s->ambient = 0.3f;
  s->transparency = 0.5f;
  s->f4 = 3.7f;  // whole numbers only
  s->f9 = 0.125f;
  s->e = 2.5f;
  s->shadingFlags = 2 | 16;
  s->smoothingAngle = 0.75f;
  MapSlot& t = s->slots[kSlotTexture];
  t.source = kMapImage;
  t.amount = 0.8f;
  t.coordKind = kCoordStored;
  // Resetting comes before the image fields are set, since it would overwrite them afterwards.
  resetImageApplication(&t);
  t.image.uTiling = 2;
  t.image.angle = 30;
  t.image.flags = kApplyDecal | 0x4;
  t.image.tintFlags = 1;
  t.image.texture = plain;
  t.mapping = NewTransformPair();
  t.mapping->forward.m[3][1] = 4;
  ASSERT_EQ(newRamp(&t.ramp, 2), 0);
  t.ramp->entries[1] = {0.5, {0.1f, 0.2f, 0.3f, 0}};
  // Preset index 3 uses the built-in ramp numbered -4: numbers start at -1 and count down. Unlike
  // the texture slot's own ramp, it is written as that number.
  applyPreset(s, kPresetsBump, 3);
  MapSlot& r = s->slots[kSlotReflection];
  r.source = kMapImage;
  resetImageApplication(&r);
  r.image.texture = file;

  ByteVector bytes = writeRecordBytes([&](IOstream* st) { writeSurfaceRecord(st, s); });
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed);
    SurfaceRecord* b = newSurface();
    ASSERT_EQ(readSurface(bytes, b, model.m, compressed), 0);
    EXPECT_EQ(b->colour[0], 0.25f);
    EXPECT_EQ(b->colour[2], 1.0f);
    EXPECT_FLOAT_EQ(b->ambient, 0.3f);
    EXPECT_FLOAT_EQ(b->transparency, 0.5f);
    // Set to 3.7 above; the fraction is cut off, not rounded, which would have given 4.
    EXPECT_EQ(b->f4, 3.0f);
    EXPECT_FLOAT_EQ(b->f9, 0.12f);  // truncated hundredths
    EXPECT_FLOAT_EQ(b->specular, 0.4f);
    EXPECT_EQ(b->shininess, 40.0f);
    EXPECT_EQ(b->e, 2.5f);
    EXPECT_EQ(b->shadingFlags, 18u);
    EXPECT_EQ(b->smoothingAngle, 0.75f);
    const MapSlot& bt = b->slots[kSlotTexture];
    EXPECT_EQ(bt.source, kMapImage);
    EXPECT_FLOAT_EQ(bt.amount, 0.8f);
    EXPECT_EQ(bt.coordKind, kCoordStored);
    EXPECT_EQ(bt.image.texture, plain);
    EXPECT_EQ(bt.image.angle, 30.0f);
    EXPECT_EQ(bt.image.flags, kApplyDecal | 0x4);
    EXPECT_EQ(bt.image.tintFlags, 1);
    ASSERT_NE(bt.mapping, nullptr);
    EXPECT_EQ(bt.mapping->forward.m[3][1], 4);
    ASSERT_NE(bt.ramp, nullptr);
    EXPECT_EQ(bt.ramp->references, 0);
    EXPECT_EQ(bt.ramp->entries[1].colour[1], 0.2f);
    Matrix43 expected;
    // Built from the tiling of 2 and the angle of 30 set above, so the matrix read back has to
    // agree with the stored parameters.
    buildTextureMatrix(expected, 2, 1, 30, 1, 0, 0, 0);
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(bt.image.textureMatrix.m[i][0], expected.m[i][0], 1e-12);
    const MapSlot& bb = b->slots[kSlotBump];
    EXPECT_EQ(bb.source, s->slots[kSlotBump].source);
    EXPECT_EQ(bb.ramp, findBuiltinRamp(kPresetsBump, -4));  // shared by number
    EXPECT_FLOAT_EQ(bb.procedural.r[5], 0.05f);
    EXPECT_EQ(bb.procedural.b1, s->slots[kSlotBump].procedural.b1);
    EXPECT_EQ(b->slots[kSlotReflection].image.texture, file);  // found through the derived name
    freeSurface(&b);
  }
  freeSurface(&s);
}

// A surface record of base values and one texture slot, built field by field.
ByteVector surfaceBytes(const Writer& slotBody, double e = 1.0, bool secondSlot = false) {
  return writeRecordBytes([&](IOstream* s) {
    // The surface and its slots use the same tag, 1027; what tells them apart is that slots lie
    // inside the surface record.
    rec(s, 1027, [&](IOstream*) {
      rec(s, 1026, [&](IOstream*) {
        for (int i = 0; i < 4; ++i) putF64(s, 0.5);
        // Fractions are stored as whole hundredths, so the 10 is read back as an ambient of 0.1,
        // while f6 takes its 20 as it is.
        vus(s, {2, 10, 20, 100, 1, 0, 20, 40, 40, 0, 25});
        putF64(s, e);
      });
      rec(s, 1027, slotBody);
      if (secondSlot)
        rec(s, 1027, [&](IOstream*) { rec(s, 1029, [&](IOstream*) { vus(s, {5, 100, 0}); }); });
    });
  });
}
Writer imageSlot(uint32_t w2, bool offsets, const char* texture = "wood",
                 bool parametersFirst = true) {
  // Captures by value, because the writer runs after imageSlot has returned. For texture that
  // copies only the pointer, so the name must outlive the writer, as a literal does.
  return [=](IOstream* s) {
    rec(s, 1029, [&](IOstream*) { vus(s, {1, 100, 1}); });
    // Kept as a local function so that the same parameters can go before or after the texture
    // name.
    auto params = [&] {
      rec(s, 1031, [&](IOstream*) {
        vus(s, {1, w2});
        putF64(s, 1);
        putF64(s, 1);
        for (int i = 0; i < 16; ++i) putF64(s, 0);
      });
    };
    if (parametersFirst) params();
    if (offsets)
      rec(s, 1036, [&](IOstream*) {
        // The third of the four numbers is the explicit rotation angle, 12.5 degrees.
        for (double v : {0.0, 0.0, 12.5, 0.0}) putF64(s, v);
      });
    rec(s, 1032, [&](IOstream*) { putString(s, texture); });
    if (!parametersFirst) params();
  };
}

TEST_F(MeshRecordsTest, ImageRotationComesFromQuarterTurnsWithoutOffsets) {
  Model model;
  model.addMaterial(&MATRPATT_class, "wood");
  struct Case {
    // Without offsets, w2 counts quarter turns of -90 degrees, so 3 gives -270. With them the
    // angle in the offsets record wins, and the same w2 of 3 gives 12.5.
    uint32_t w2;
    bool offsets;
    float angle;
  } cases[] = {
      {0, false, 0}, {1, false, -90}, {2, false, -180}, {3, false, -270}, {3, true, 12.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w2);
    SurfaceRecord* s = newSurface();
    ASSERT_EQ(readSurface(surfaceBytes(imageSlot(c.w2, c.offsets)), s, model.m), 0);
    EXPECT_EQ(s->slots[kSlotTexture].image.angle, c.angle);
    EXPECT_EQ(s->slots[kSlotTexture].image.flags, c.w2);  // the explicit-angle bit is cleared
    EXPECT_EQ(s->slots[kSlotTexture].image.tintFlags, 0);
    freeSurface(&s);
  }
}

TEST_F(MeshRecordsTest, SurfaceEdgeCases) {
  Model model;
  MATRPATT* wood = model.addMaterial(&MATRPATT_class, "wood");
  SurfaceRecord* s = newSurface();
  // E below 1 is raised; a second texture slot record is skipped.
  ASSERT_EQ(readSurface(surfaceBytes(imageSlot(0, true), 0.5, true), s, model.m), 0);
  EXPECT_EQ(s->e, 1.0f);
  // The second slot record has source 5, so finding the image source here shows that it did not
  // replace the first.
  EXPECT_EQ(s->slots[kSlotTexture].source, kMapImage);
  EXPECT_EQ(s->slots[kSlotTexture].image.texture, wood);
  EXPECT_FLOAT_EQ(s->ambient, 0.1f);
  EXPECT_EQ(s->f4, 1.0f);
  EXPECT_EQ(s->f6, 20.0f);
  freeSurface(&s);
  // A texture name that matches nothing switches the map off.
  s = newSurface();
  // An unknown name is no read error: the code is 0 and only this map is lost.
  ASSERT_EQ(readSurface(surfaceBytes(imageSlot(0, true, "missing")), s, model.m), 0);
  EXPECT_EQ(s->slots[kSlotTexture].source, kMapNone);
  EXPECT_EQ(s->slots[kSlotTexture].image.texture, nullptr);
  freeSurface(&s);
  // The texture name must follow the image parameters.
  s = newSurface();
  EXPECT_RESULT(kLoadResults,
                readSurface(surfaceBytes(imageSlot(0, true, "wood", false)), s, model.m),
                kLoadBadData);
  freeSurface(&s);
  // A procedural map without a ramp is switched off; with an unknown built-in number too.
  for (int32_t number : {0, -1, -45}) {
    // 0 writes no ramp record at all, -1 names a built-in ramp that exists and -45 one that does
    // not.
    SCOPED_TRACE(number);
    s = newSurface();
    ByteVector bytes = surfaceBytes([&](IOstream* st) {
      rec(st, 1029, [&](IOstream*) { vus(st, {4, 50, 0}); });
      // A negative number goes out as its 32-bit pattern, so -1 becomes 0xFFFFFFFF in five bytes
      // and has to be turned back into a signed value on reading.
      if (number != 0) rec(st, 1030, [&](IOstream*) { putVarUInt(st, uint32_t(number)); });
      rec(st, 1033, [&](IOstream*) {
        for (double v : {1.0, 2.0, 3.0, 4.0, 5.0}) putF64(st, v);
        // The 7 comes back as 0.07 in r[5], and 0x1FF is cut to its low byte, 0xFF, in b1.
        vus(st, {7, 0x1FF, 2});
      });
    });
    ASSERT_EQ(readSurface(bytes, s, model.m), 0);
    const MapSlot& slot = s->slots[kSlotTexture];
    EXPECT_EQ(slot.source, number == -1 ? 4 : 0);
    // The parameters are kept even where the source was switched off.
    EXPECT_EQ(slot.procedural.enabled, 1);
    EXPECT_FLOAT_EQ(slot.procedural.r[5], 0.07f);
    EXPECT_EQ(slot.procedural.b1, 0xFF);
    freeSurface(&s);
  }
  // A ramp count beyond the record fails before anything is allocated.
  s = newSurface();
  EXPECT_EQ(readSurface(surfaceBytes([](IOstream* st) {
                          rec(st, 1030, [&](IOstream*) { vus(st, {0, 0x10000000}); });
                        }),
                        s, model.m),
            222);
  freeSurface(&s);
}

TEST_F(MeshRecordsTest, SurfaceReaderFailsCleanlyAtEveryAllocation) {
  SurfaceRecord* s = newSurface();
  // A map with its own ramp and a mapping makes the reader allocate for both, so there are several
  // points at which it can fail.
  s->slots[kSlotTexture].source = 3;
  ASSERT_EQ(newRamp(&s->slots[kSlotTexture].ramp, 3), 0);
  s->slots[kSlotTexture].mapping = NewTransformPair();
  ByteVector bytes = writeRecordBytes([&](IOstream* st) { writeSurfaceRecord(st, s); });
  freeSurface(&s);
  forEachAllocationFailure(
      [&] {
        SurfaceRecord* b = newSurface();
        int32_t r = readSurface(bytes, b, nullptr);
        // Disarmed before the clean-up, so the failure under test is confined to the read.
        disarmAllocationFailure();
        freeSurface(&b);
        return r;
      },
      kStreamOutOfMemory, kStreamResults);
}

// ---- Whole drawings ----

MODEL* modelWithMeshes() {
  // The caller owns the result and must pass it to deleteRecord, which releases the layer and both
  // meshes too.
  MODEL* model = newObjectAs<MODEL>(&MODEL_class);
  // Relies on a new MODEL already having a layer as its first child.
  LAYER* layer = static_cast<LAYER*>(model->children);
  MESH3* a = static_cast<MESH3*>(newNamedRecord("parts", &MESH3_class));
  a->identifier = 21;
  buildMesh(a);
  SurfaceRecord* s = a->surface;
  s->colour[1] = 0.75f;
  s->shadingFlags = 2 | 8;
  applyPreset(s, kPresetsReflection, 0);
  addChild(layer, a);
  // A mesh without parts, so the empty case also passes through a whole drawing.
  MESH3* b = static_cast<MESH3*>(newNamedRecord("empty", &MESH3_class));
  b->identifier = 22;
  addChild(layer, b);
  return model;
}

TEST_F(MeshRecordsTest, DrawingWithMeshesRoundTripsPlainAndCompressed) {
  MODEL* source = modelWithMeshes();
  std::string expected = ModelDumpJson(source, 0, kKindDrawing);
  // Makes sure that the dump describes the meshes at all; otherwise two equally empty dumps would
  // pass as equal.
  EXPECT_NE(expected.find("\"hidden_edges\""), std::string::npos);
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed);
    RoundTrip trip = roundTrip(source, compressed);
    ASSERT_EQ(trip.writeCode, 0);
    ASSERT_EQ(trip.loadCode, 0);
    MODEL* loaded = trip.model.get();
    EXPECT_EQ(ModelDumpJson(loaded, 0, kKindDrawing), expected);
    MESH3* back = static_cast<MESH3*>(findInTree(loaded, "parts", 0, &MESH3_class));
    MESH3* orig = static_cast<MESH3*>(findInTree(source, "parts", 0, &MESH3_class));
    ASSERT_NE(back, nullptr);
    // The dump gives counts such as 7 edges, so the vertices, edges and faces themselves are
    // compared here.
    expectSameParts(orig->parts, back->parts);
    // Compares addresses: a built-in ramp is shared by both surfaces, not copied on loading.
    EXPECT_EQ(back->surface->slots[kSlotReflection].ramp,
              orig->surface->slots[kSlotReflection].ramp);
    EXPECT_EQ(back->surface->colour[1], 0.75f);
  }
  deleteRecord(source);
}

TEST_F(MeshRecordsTest, DumpShowsPartsAndSurface) {
  MODEL* model = modelWithMeshes();
  std::string json = ModelDumpJson(model, 0, kKindDrawing);
  // The 5 vertices, 7 edges and 3 faces are those of the free part, the 3 rows and 4 columns those
  // of the grids. Flags 10 is the 2 | 8 set on the surface.
  for (const char* field : {"\"parts\"", "\"rows\": 3", "\"columns\": 4", "\"vertices\": 5",
                            "\"edges\": 7", "\"faces\": 3", "\"hidden_edges\": 1",
                            "\"texcoords\": true", "\"surface\"", "\"smoothing_angle\"",
                            "\"coord_kind\"", "\"texture\": null", "\"flags\": 10", "\"E\": 1"}) {
    EXPECT_NE(json.find(field), std::string::npos) << field;
  }
  deleteRecord(model);
}

}  // namespace
