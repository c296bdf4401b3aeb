// Real ".asc" and ".nff" files of the shared corpus opened as the window opens them: every
// 3D Studio ASCII export, Sense8 file and classic ray-tracing scene opens with the expected
// triangles (for NFF the figure of the peer importer, or the difference explained), and the
// scenes of another format are refused with "Can not read data" without a crash. Also the driver's
// finish of NFF meshes: colour index and surface colour from the faces' colour.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include "doc/scenora_doc.h"
#include "import/import_result.h"
#include "text_import_support.h"

namespace {

using namespace textimport;
namespace fs = std::filesystem;

const fs::path kCorpus = SCENORA_CORPUS_DIR;

struct Opened {
  bool ok;
  int32_t result;
  std::string message;
  uint32_t triangles = 0;
  size_t meshes = 0;
};

Opened open(const fs::path& path) {
  std::string message;
  CScenoraDoc doc([&](const char* text, const char*) { message = text; });
  Opened o{doc.Open(path.c_str()), doc.lastResult(), ""};
  o.message = message;
  if (doc.model() != nullptr) {
    for (const MESH3* m : meshesOf(doc.model())) {
      o.triangles += summarize(m).faces;
      ++o.meshes;
    }
  }
  return o;
}

// Triangles of the peer importer's raw read (`assimp info FILE -r`): its NFF faces are the
// file's polygons, each with vertices of its own, so a polygon of n corners is n - 2 triangles
// and the total is vertices - 2 x faces. -1 when the peer is not installed.
long peerTriangles(const fs::path& path) {
  const std::string command = "assimp info '" + path.string() + "' -r 2>/dev/null";
  std::FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return -1;
  long vertices = -1, faces = -1;
  char line[512];
  while (std::fgets(line, sizeof line, p) != nullptr) {
    std::sscanf(line, "Vertices: %ld", &vertices);
    std::sscanf(line, "Faces: %ld", &faces);
  }
  const int status = pclose(p);
  return status == 0 && vertices >= 0 && faces >= 0 ? vertices - 2 * faces : -1;
}

class TextCorpusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::is_directory(kCorpus)) GTEST_SKIP() << "no corpus at " << kCorpus;
    ASSERT_EQ(InitialiseCore(), 0);
  }
};

TEST_F(TextCorpusTest, EveryAsciiExportOpens) {
  struct Case {
    const char* file;
    uint32_t triangles;  // faces of the file's Tri-mesh blocks
  } cases[] = {{"asc/second-reality/CITY.ASC", 796},
               {"asc/second-reality/TESTI.ASC", 9},
               {"asc/second-reality/UUSALKU.ASC", 324}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Opened o = open(kCorpus / c.file);
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.triangles, c.triangles);
  }
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(kCorpus / "asc/second-reality"))
    files += e.is_regular_file();
  EXPECT_EQ(files, std::size(cases)) << "a new file in the corpus needs its row";
}

TEST_F(TextCorpusTest, SenseEightFilesOpenWithThePeersTriangles) {
  struct Case {
    const char* file;
    int32_t result;
    uint32_t triangles;      // ours
    long peerTriangles;      // the peer's raw read
    const char* difference;  // why the two differ, when they do
  } cases[] = {
      {"nff/assimp-sense8/teapot.nff", 0, 3752, 3752, ""},
      {"nff/assimp-sense8/HOME4.NFF", 0, 12174, 12174, ""},
      // Version 3.0, with its material table cokecan.mat beside it.
      {"nff/assimp-sense8/cokecan.nff", 0, 28, 28, ""},
  };
  const bool peer = peerTriangles(kCorpus / cases[0].file) >= 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Opened o = open(kCorpus / c.file);
    EXPECT_EQ(o.result, c.result) << c.difference;
    EXPECT_EQ(o.triangles, c.triangles);
    if (c.result != 0) {
      EXPECT_EQ(o.message, "Can not read data");
    }
    if (*c.difference == 0) {
      EXPECT_EQ(long(c.triangles), c.peerTriangles);
    }
    if (peer) {
      EXPECT_EQ(peerTriangles(kCorpus / c.file), c.peerTriangles);
    }
  }
  if (!peer) std::printf("assimp is not installed: the peer's figures come from the table\n");
}

// The faces of the peer importer's triangulated read (`assimp info FILE`), -1 when the peer is
// not installed.
long peerTriangulatedFaces(const fs::path& path) {
  const std::string command = "assimp info '" + path.string() + "' 2>/dev/null";
  std::FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return -1;
  long faces = -1;
  char line[512];
  while (std::fgets(line, sizeof line, p) != nullptr) std::sscanf(line, "Faces: %ld", &faces);
  return pclose(p) == 0 ? faces : -1;
}

// Every classic ray-tracing scene of the corpus opens. Its polygons (and the regular solids
// other writers add) give n - 2 triangles each: for a file of polygons only that is the peer's
// count after its triangulation. Spheres and cones are meshes beside them, with the triangles
// the tessellation rule gives at its default picture of 1280 pixels (the peer's tessellation is
// its own, and two of the files it cannot read: a sphere line right behind a cone's on one
// line).
TEST_F(TextCorpusTest, ClassicScenesOpenWithPolygonsAsThePeerCountsThem) {
  unsetenv("SCENORA_TESSELLATION");
  struct Case {
    const char* file;
    uint32_t polygonTriangles;  // n - 2 for every polygon of n corners
    uint32_t shapeTriangles;    // the spheres' and cones'
    uint32_t spheres, cones;
    size_t meshes;  // one per distinct fill
    size_t cameras, lights;
  } cases[] = {
      {"nff/assimp/ManyEarthsNotJustOne.nff", 0, 11560, 10, 0, 1, 1, 3},
      {"nff/assimp/WithCamera.nff", 2, 7648, 3, 0, 4, 1, 0},
      {"nff/assimp/cone.nff", 0, 990, 2, 2, 2, 0, 0},
      {"nff/assimp/cylinder.nff", 0, 76, 0, 1, 1, 0, 0},
      {"nff/assimp/dodecahedron.nff", 36, 0, 0, 0, 1, 0, 0},
      {"nff/assimp/hexahedron.nff", 12, 0, 0, 0, 1, 0, 0},
      {"nff/assimp/octahedron.nff", 8, 0, 0, 0, 1, 0, 0},
      {"nff/assimp/positionTest.nff", 0, 7784, 14, 1, 2, 0, 0},
      {"nff/assimp/spheres.nff", 0, 5488, 4, 0, 4, 0, 0},
      {"nff/assimp/tetrahedron.nff", 4, 0, 0, 0, 1, 0, 0},
      {"nff/spd/balls.nff", 2, 298688, 7381, 0, 2, 1, 3},
      {"nff/spd/balls_s2.nff", 2, 35240, 91, 0, 2, 1, 3},
      {"nff/spd/gears.nff", 36610, 0, 0, 0, 63, 1, 5},
      {"nff/spd/mount.nff", 8192, 8664, 4, 0, 2, 1, 1},
      {"nff/spd/mount_s7.nff", 32768, 8664, 4, 0, 2, 1, 1},
      {"nff/spd/rings.nff", 2, 349260, 4200, 4200, 7, 1, 3},
      {"nff/spd/teapot.nff", 2328, 0, 0, 0, 3, 1, 2},
      {"nff/spd/teapot_s16.nff", 16768, 0, 0, 0, 3, 1, 2},
      {"nff/spd/tetra.nff", 4096, 0, 0, 0, 1, 1, 1},
      {"nff/spd/tree.nff", 2, 152332, 4095, 4095, 2, 1, 7},
  };
  const bool peer = peerTriangulatedFaces(kCorpus / "nff/spd/tetra.nff") >= 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string message;
    CScenoraDoc doc([&](const char* text, const char*) { message = text; });
    ASSERT_TRUE(doc.Open((kCorpus / c.file).c_str())) << message;
    uint32_t triangles = 0;
    size_t meshes = 0;
    for (const MESH3* m : meshesOf(doc.model())) {
      triangles += summarize(m).faces;
      ++meshes;
    }
    EXPECT_EQ(triangles, c.polygonTriangles + c.shapeTriangles);
    EXPECT_EQ(meshes, c.meshes);
    EXPECT_EQ(c.shapeTriangles == 0, c.spheres + c.cones == 0);
    auto count = [&](const char* layer) {
      auto* l =
          static_cast<CONTAINER*>(static_cast<void*>(findByName(doc.model(), layer, &LAYER_class)));
      size_t n = 0;
      for (DLIST* d : ListRange(l != nullptr ? l->children : nullptr)) n += d != nullptr;
      return n;
    };
    EXPECT_EQ(count("Cameras"), c.cameras);
    EXPECT_EQ(count("Lights"), c.lights);
    if (peer && c.shapeTriangles == 0) {
      EXPECT_EQ(long(c.polygonTriangles), peerTriangulatedFaces(kCorpus / c.file));
    }
  }
  // Every ".nff" of the corpus, of either dialect, opens; a new classic one needs its row.
  size_t classic = 0;
  for (const auto& e : fs::recursive_directory_iterator(kCorpus / "nff")) {
    std::string ext = e.path().extension().string();
    for (char& ch : ext) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (!e.is_regular_file() || ext != ".nff") continue;
    SCOPED_TRACE(e.path().string());
    EXPECT_TRUE(open(e.path()).ok);
    classic += e.path().parent_path().filename() != "assimp-sense8";
  }
  EXPECT_EQ(classic, std::size(cases));
  if (!peer) std::printf("assimp is not installed: the peer's figures are not compared\n");
}

// 3ds max ASCII exports are another format: refused, whatever their extension, without a
// crash.
TEST_F(TextCorpusTest, OtherFormatsAreRefusedWithoutACrash) {
  std::vector<fs::path> refused;
  std::list<TempFile> asAscii;  // files stay where they are made
  for (const auto& e : fs::directory_iterator(kCorpus / "ase")) {
    refused.push_back(e.path());
    // The same bytes under the ASCII export's extension reach the ASCII reader, and under the
    // neutral file's the NFF readers.
    std::FILE* f = std::fopen(e.path().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string bytes;
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) bytes.append(block, n);
    std::fclose(f);
    for (const char* extension : {".asc", ".nff"}) {
      asAscii.emplace_back(bytes, extension);
      refused.push_back(asAscii.back().path());
    }
  }
  ASSERT_GE(refused.size(), 18u);
  for (const fs::path& path : refused) {
    SCOPED_TRACE(path.string());
    Opened o = open(path);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.message, "Can not read data");
    EXPECT_EQ(o.meshes, 0u);
  }
}

// The driver turns each NFF mesh's face colour into its colour index and its surface colour:
// 0xf00 (240, 0, 0) and 0xff0000 (255, 0, 0) are two meshes with index 224; no colour is black
// with index 16.
TEST(TextImportDriverTest, NffColoursGiveIndexAndSurface) {
  ASSERT_EQ(InitialiseCore(), 0);
  TempFile file(
      "nff\nversion 2.0\nstrip\n5\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n2 0 0\n3\n"
      "3 0 1 2 0xf00\n3 0 2 3 0xff0000\n3 1 4 2\n",
      ".nff");
  CScenoraDoc doc;
  ASSERT_TRUE(doc.Open(file.path()));
  std::vector<const MESH3*> meshes = meshesOf(doc.model());
  ASSERT_EQ(meshes.size(), 3u);
  struct Expected {
    uint32_t index;
    std::array<float, 3> colour;
  } expected[] = {{224, {240 / 255.0f, 0, 0}}, {224, {1, 0, 0}}, {16, {0, 0, 0}}};
  // The layer lists the meshes newest first or in the order of filing; match by colour.
  for (const Expected& e : expected) {
    bool found = false;
    for (const MESH3* m : meshes) {
      MeshSummary s = summarize(m);
      if (s.surfaceColour == e.colour) {
        EXPECT_EQ(s.colour, e.index);
        found = true;
      }
    }
    EXPECT_TRUE(found) << e.colour[0] << " " << e.colour[1] << " " << e.colour[2];
  }
}

}  // namespace
