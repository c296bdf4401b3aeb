// Real ".asc" and ".nff" files of the shared corpus opened as the window opens them: every
// 3D Studio ASCII export and Sense8 file opens with the expected triangles (for NFF the figure
// of the peer importer, or the difference explained), and the scenes of other formats that share
// an extension are refused with "Can not read data" without a crash. Also the driver's finish of
// NFF meshes: colour index and surface colour from the faces' colour.
#include <gtest/gtest.h>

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
    ASSERT_EQ(initialiseCore(), 0);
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
      {"nff/assimp-sense8/cokecan.nff", kImportBadFormat, 0, 28,
       "version 3.0 is above the versions this format reader accepts (up to 2.0); the file also "
       "uses the later format's material tables (mtable, matid) and uv coordinates"},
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

// Classic ray-tracing NFF scenes (spheres, cones, lights, "f" materials) and 3ds max ASCII
// exports are other formats: refused, whatever their bytes.
TEST_F(TextCorpusTest, OtherFormatsAreRefusedWithoutACrash) {
  std::vector<fs::path> refused;
  for (const char* folder : {"nff/spd", "nff/assimp"}) {
    for (const auto& e : fs::directory_iterator(kCorpus / folder)) {
      if (e.path().extension() == ".nff") refused.push_back(e.path());
    }
  }
  std::list<TempFile> asAscii;  // files stay where they are made
  for (const auto& e : fs::directory_iterator(kCorpus / "ase")) {
    refused.push_back(e.path());
    // The same bytes under the ASCII export's extension reach the ASCII reader.
    std::FILE* f = std::fopen(e.path().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string bytes;
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) bytes.append(block, n);
    std::fclose(f);
    asAscii.emplace_back(bytes, ".asc");
    refused.push_back(asAscii.back().path());
  }
  ASSERT_GE(refused.size(), 20u);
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
  ASSERT_EQ(initialiseCore(), 0);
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
