// The NFF reader on files written in the tests: the grammar, welding, fan triangulation with its
// hidden diagonals, pieces and colours, the end-of-input rules, and hostile counts and indices.
#include "import/nff_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/import_result.h"
#include "support/allocation_failures.h"
#include "text_import_support.h"

namespace {

using namespace textimport;

const char* const kCubeVertices =
    "8\n"
    "0 0 0\n1 0 0\n1 1 0\n0 1 0\n"
    "0 0 1\n1 0 1\n1 1 1\n0 1 1\n";
const char* const kCubeQuads =
    "6\n"
    "4 0 3 2 1 0xf00\n4 4 5 6 7 0xf00\n4 0 1 5 4 0xf00\n"
    "4 1 2 6 5 0xf00\n4 2 3 7 6 0xf00\n4 3 0 4 7 0xf00\n";

std::string cubeFile(const char* version = "2.0") {
  return std::string("nff\nversion ") + version + "\nviewpos 0 0 5\nviewdir 0 0 -1\ncube\n" +
         kCubeVertices + kCubeQuads;
}

// The same cube with every corner written once per face: 24 vertices.
std::string cubeOfCorners() {
  const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                           {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  const char* corners[8] = {"0 0 0", "1 0 0", "1 1 0", "0 1 0", "0 0 1", "1 0 1", "1 1 1", "0 1 1"};
  std::string s = "nff\ncorners\n24\n";
  for (const auto& q : quads) {
    for (int v : q) s += std::string(corners[v]) + "\n";
  }
  s += "6\n";
  for (int f = 0; f < 6; ++f) {
    s += "4";
    for (int k = 0; k < 4; ++k) s += " " + std::to_string(4 * f + k);
    s += "\n";
  }
  return s;
}

Captured readNff(const std::string& text, int32_t options = kImportWeldVertices) {
  return readText(ReadNffFrom, text, options);
}

class NffReaderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerRecordClasses(); }
  void TearDown() override { rtFailAllocation(0); }
};

TEST_F(NffReaderTest, CubeOfQuadsIsOneMeshOfTwelveTrianglesWithHiddenDiagonals) {
  Captured c = readNff(cubeFile());
  ASSERT_EQ(c.result, 0);
  ASSERT_EQ(c.meshes.size(), 1u);
  const MeshSummary& m = c.meshes[0];
  EXPECT_EQ(m.name, "cube");
  EXPECT_EQ(m.vertices, 8u);
  EXPECT_EQ(m.faces, 12u);
  EXPECT_EQ(m.edges, 18u);
  EXPECT_EQ(m.hidden, 6u);  // one diagonal per quadrilateral
  EXPECT_EQ(m.colour, 0x0000F0u);
  for (uint32_t v : m.faceValues) EXPECT_EQ(v, 1u);
}

TEST_F(NffReaderTest, HeadersAndTheirVersions) {
  const std::string object = std::string("box\n") + kCubeVertices + kCubeQuads;
  struct Case {
    std::string text;
    int result;
  } cases[] = {
      {cubeFile("2.1"), kImportBadFormat},
      {cubeFile("1.90"), 0},
      {"s8\nviewpos 1 2 3\n" + object, 0},
      {"s8 " + object, 0},
      // Without "version" view lines are not recognised: "viewpos" is taken as the object name.
      {"nff\nviewpos\n" + std::string(kCubeVertices) + kCubeQuads, 0},
      {"nff\nviewpos 1 2 3\n" + object, kImportBadFormat},
      {"NFF\n" + object, kImportBadFormat},
      {"12\n" + object, kImportBadFormat},
      {"nff // comment\n// more\n" + object + "// last line\n", 0},
      {"nff / not a comment\n" + object, kImportBadFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 30));
    EXPECT_EQ(readNff(c.text).result, c.result);
  }
}

TEST_F(NffReaderTest, TwentyFourCornersWeldToEightVertices) {
  Captured welded = readNff(cubeOfCorners());
  ASSERT_EQ(welded.result, 0);
  ASSERT_EQ(welded.meshes.size(), 1u);
  EXPECT_EQ(welded.meshes[0].vertices, 8u);
  EXPECT_EQ(welded.meshes[0].faces, 12u);
  // Without welding every face is a piece of its own.
  Captured apart = readNff(cubeOfCorners(), 0);
  ASSERT_EQ(apart.result, 0);
  EXPECT_EQ(apart.meshes.size(), 6u);
}

TEST_F(NffReaderTest, PiecesTexturesAndColoursSplitMeshes) {
  // Two cubes in one object (the second on vertices 8..15), then polygons of one piece that
  // differ only in colour or texture name.
  std::string twoCubes = "nff\ntwo\n16\n";
  const int corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                             {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  for (int c = 0; c < 2; ++c) {
    for (const auto& v : corners) {
      twoCubes += std::to_string(v[0] + 3 * c) + " " + std::to_string(v[1]) + " " +
                  std::to_string(v[2]) + "\n";
    }
  }
  twoCubes += "12\n";
  const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                           {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  for (int c = 0; c < 2; ++c) {
    for (const auto& q : quads) {
      twoCubes += "4";
      for (int v : q) twoCubes += " " + std::to_string(v + 8 * c);
      twoCubes += "\n";
    }
  }
  Captured cubes = readNff(twoCubes);
  ASSERT_EQ(cubes.result, 0);
  ASSERT_EQ(cubes.meshes.size(), 2u);
  EXPECT_EQ(cubes.meshes[0].faces, 12u);
  EXPECT_EQ(cubes.meshes[1].faces, 12u);

  Captured split = readNff(
      "nff\nstrip\n5\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n2 0 0\n3\n"
      "3 0 1 2 0xf00\n3 0 2 3 0xff0000 both _brick.tga\n3 1 4 2 0x00ff00 _brick.tga\n");
  ASSERT_EQ(split.result, 0);
  ASSERT_EQ(split.meshes.size(), 3u);
  EXPECT_EQ(split.meshes[0].colour, 0x0000F0u);  // 0xRGB: each digit the high half of its byte
  EXPECT_EQ(split.meshes[0].material, "");
  EXPECT_EQ(split.meshes[1].colour, 0x0000FFu);  // 0xRRGGBB
  EXPECT_EQ(split.meshes[1].material, "_brick.tga");
  EXPECT_EQ(split.meshes[2].colour, 0x00FF00u);
}

TEST_F(NffReaderTest, PentagonFanHidesItsTwoDiagonals) {
  // Triangles (0 1 2), (0 2 3), (0 3 4) with flags 6, 2, 3: the outline is visible, the
  // diagonals 0-2 and 0-3 are hidden. Positions are in the model's axes, (x, z, -y).
  Captured c = readNff("nff\npentagon\n5\n0 0 0\n2 0 0\n3 2 0\n1 3 0\n-1 2 0\n1\n5 0 1 2 3 4\n");
  ASSERT_EQ(c.result, 0);
  ASSERT_EQ(c.meshes.size(), 1u);
  EXPECT_EQ(c.meshes[0].faces, 3u);
  EXPECT_EQ(c.meshes[0].edges, 7u);
  std::vector<std::array<float, 6>> diagonals = {{0, 0, 0, 1, 0, -3}, {0, 0, 0, 3, 0, -2}};
  EXPECT_EQ(c.meshes[0].hiddenEdges, diagonals);
}

TEST_F(NffReaderTest, EndOfInputRules) {
  const std::string start = "nff\nobj\n3\n0 0 0\n1 0 0\n0 1 0\n";
  struct Case {
    std::string text;
    int result;
    size_t meshes;
  } cases[] = {
      {start + "1\n3 0 1 2", 0, 1},                   // right after the last index
      {start + "1\n3 0 1 2 0xfff both _t -x", 0, 1},  // after its attributes
      {start + "1\n3 0 1 2 rot 1.5 scale 2 id 7 trans 1 2", 0, 1},
      {start + "0\n", kImportBadFormat, 0},           // after a polygon count of 0
      {start + "0\nnext\n0\n1\n3 0 0 0", 0, 0},       // an empty object, then a degenerate one
      {start + "2\n3 0 1 2\n", kImportBadFormat, 0},  // inside the polygon list
      {start + "1\n3 0 1", kImportBadFormat, 0},      // inside the last polygon
      {start, kImportBadFormat, 0},
      {"nff\nobj\n3\n0 0 0\n1 0", kImportBadFormat, 0},
      {"nff\n", kImportBadFormat, 0},
      {"", kImportBadFormat, 0},
      // The end of the input while the last polygon is finished, even inside an attribute.
      {start + "1\n3 0 1 2 rot", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Captured r = readNff(c.text);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.meshes.size(), c.meshes);
  }
}

// Attributes stand on the line of the polygon's indices: an object whose name is also an
// attribute word starts a new object instead of being swallowed by the last polygon.
TEST_F(NffReaderTest, ObjectsNamedLikeAttributesStartObjects) {
  for (const char* name : {"both", "rot", "scale", "id", "trans", "_x", "-x", "shading"}) {
    SCOPED_TRACE(name);
    std::string text = "nff\nfirst\n3\n0 0 0\n1 0 0\n0 1 0\n1\n3 0 1 2\n";
    text += std::string(name) + "\n3\n0 0 5\n1 0 5\n0 1 5\n1\n3 0 1 2 0x00f\n";
    Captured c = readNff(text);
    ASSERT_EQ(c.result, 0);
    ASSERT_EQ(c.meshes.size(), 2u);
    EXPECT_EQ(c.meshes[1].name, name);
    EXPECT_EQ(c.meshes[1].colour, 0xF00000u);
  }
}

TEST_F(NffReaderTest, IndicesOutsideTheVerticesKeepTheirTrianglesOut) {
  // The quad's second triangle (0 2 9) and the triangle with -1 are dropped, the rest stays.
  Captured c =
      readNff("nff\nobj\n4\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n3\n4 0 1 2 9\n3 0 -1 3\n3 0 2 3\n");
  ASSERT_EQ(c.result, 0);
  ASSERT_EQ(c.meshes.size(), 1u);
  EXPECT_EQ(c.meshes[0].faces, 2u);
  Captured none = readNff("nff\nobj\n3\n0 0 0\n1 0 0\n0 1 0\n1\n3 0 1 3\n");
  EXPECT_EQ(none.result, 0);
  EXPECT_TRUE(none.meshes.empty());
}

// Counts that the rest of the file cannot hold are refused as bad data before anything is
// allocated: with the allocation the reader would report out of memory instead.
TEST_F(NffReaderTest, CountsBeyondTheRestOfTheFileAreRefusedBeforeAllocating) {
  for (const char* text :
       {"nff\nobj\n2000000000\n0 0 0\n", "nff\nobj\n3\n0 0 0\n1 0 0\n0 1 0\n2000000000\n3 0 1 2\n",
        "nff\nobj\n3\n0 0 0\n1 0 0\n0 1 0\n1\n2000000000 0 1 2\n", "nff\nobj\n-1\n",
        "nff\nobj\n3\n0 0 0\n1 0 0\n0 1 0\n1\n-3 0 1 2\n",
        // 2 vertices need 11 bytes, 10 are left
        "nff\nobj\n2\n0 0 0\n1 0\n"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(readNff(text).result, kImportBadFormat);
  }
}

// Every allocation of the import failing in turn: out of memory (12), or, where building can do
// without the memory (trimming an array), the whole mesh all the same. Leaks show under the
// sanitizer build.
TEST_F(NffReaderTest, OutOfMemoryAnywhereGivesTwelve) {
  const std::string text = cubeFile();
  forEachAllocationFailure(
      [&] {
        const Captured c = readNff(text);
        if (c.result == 0) {
          EXPECT_EQ(c.meshes.size(), 1u);
          if (c.meshes.size() == 1) {
            EXPECT_EQ(c.meshes[0].faces, 12u);
          }
        }
        return c.result;
      },
      kImportReaderMemory, kImportResults, FailedAllocation::kMayRecover);
}

}  // namespace
