// Sense8 files of version 3.0: the material table beside the scene colours the polygons that
// name its entries, texture coordinates keep their vertices apart, and a table name from the
// file never makes the reader look anywhere but the scene's own folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "doc/scenora_doc.h"
#include "import/import_result.h"
#include "import/import_scene.h"
#include "text_import_support.h"

namespace {

using namespace textimport;
namespace fs = std::filesystem;

const char* const kTable =
    "mat // the table\n"
    "version 3.0\n"
    "valid ambientdiffuse specular shininess opacity\n"
    "matdef // #0 shiny grey\n"
    "ambientdiffuse 0.9 0.9 0.9\nspecular 1.0 0.5 0.5\nshininess 128.0\n"
    "matdef // #1 see-through green\n"
    "diffuse 0.0 1.0 0.0\nopacity 0.6\n";

// A scene of four triangles on their own vertices, each with "uv", naming the table `name`:
// entry 0, entry 1, entry 1 with a colour of its own, and entry 7, which the table lacks.
std::string scene(const std::string& version, const std::string& name) {
  std::string s = "nff\nversion " + version + "\nthings\nmtable " + name + "\n12\n";
  for (int t = 0; t < 4; ++t) {
    for (const char* corner : {"0 0", "1 0", "0 1"}) {
      s += std::string(corner) + " " + std::to_string(t) + " uv 0.5 0.5\n";
    }
  }
  s += "4\n3 0 1 2 matid 0\n3 3 4 5 matid 1 both\n3 6 7 8 0xf00 matid 1\n3 9 10 11 matid 7\n";
  return s;
}

class NffMaterialTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitialiseCore(), 0);
    char pattern[] = "/tmp/scenora_nff_tables_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    fs::create_directory(folder_ / "scenes");
  }
  void TearDown() override { fs::remove_all(folder_); }
  void write(const fs::path& path, const std::string& text) {
    std::ofstream(folder_ / path, std::ios::binary) << text;
  }

  struct Opened {
    int32_t result;
    std::string warnings;
    // Mesh surfaces by their face colour (red bits 0..7): colour, specular, shininess,
    // transparency, and whether the mesh keeps texture coordinates and its vertices.
    std::map<std::array<float, 3>, std::array<float, 3>> surfaces;
    uint32_t vertices = 0;
    bool texcoords = true;
  };
  Opened open(const fs::path& path) {
    Opened o{};
    std::FILE* warnings = std::tmpfile();
    SetImportWarningOutput(warnings);
    CScenoraDoc doc;
    o.result = doc.Open((folder_ / path).c_str()) ? 0 : doc.lastResult();
    SetImportWarningOutput(nullptr);
    std::rewind(warnings);
    char line[512];
    while (std::fgets(line, sizeof line, warnings) != nullptr) o.warnings += line;
    std::fclose(warnings);
    if (o.result != 0) return o;
    for (const MESH3* m : meshesOf(doc.model())) {
      const SurfaceRecord* s = m->surface;
      o.surfaces[{s->colour[0], s->colour[1], s->colour[2]}] = {s->specular, s->shininess,
                                                                s->transparency};
      o.vertices += m->parts->vertexCount;
      o.texcoords = o.texcoords && m->parts->texCoords != nullptr;
    }
    return o;
  }

  fs::path folder_;
};

TEST_F(NffMaterialTableTest, TableEntriesGiveTheirPolygonsColourAndShine) {
  write("scenes/Colours.MAT", kTable);  // matched without regard to case
  write("scenes/things.nff", scene("3.0", "colours.mat"));
  const Opened o = open("scenes/things.nff");
  ASSERT_EQ(o.result, 0) << o.warnings;
  using Key = std::array<float, 3>;
  const std::map<Key, Key> expected = {
      {{0.9f, 0.9f, 0.9f}, {1.0f, 100, 0}},  // shininess held to 100, specular its strongest
      {{0, 1, 0}, {0, 0, 0.4f}},             // opacity 0.6, no highlight
      {{240 / 255.0f, 0, 0}, {0, 0, 0.4f}},  // its own colour, the rest the entry's
      {{0, 0, 0}, {0.4f, 40, 0}},            // an entry the table lacks: black, as before
  };
  ASSERT_EQ(o.surfaces.size(), expected.size());
  for (const auto& [colour, values] : expected) {
    SCOPED_TRACE(colour[0]);
    ASSERT_EQ(o.surfaces.count(colour), 1u);
    const Key& got = o.surfaces.at(colour);
    EXPECT_NEAR(got[0], values[0], 1e-6f);
    EXPECT_NEAR(got[1], values[1], 1e-6f);
    EXPECT_NEAR(got[2], values[2], 1e-6f);
  }
  EXPECT_EQ(o.vertices, 12u);  // texture coordinates: nothing welded
  EXPECT_TRUE(o.texcoords);
  EXPECT_NE(o.warnings.find("things.nff: 1 polygons name material table entries that are not"),
            std::string::npos)
      << o.warnings;
}

// A name with a folder part is never looked up, even where such a file exists; a table that
// is not there or not of the form leaves the polygons their own colours. The scene still opens.
TEST_F(NffMaterialTableTest, OnlyAPlainNameBesideTheSceneIsRead) {
  write("colours.mat", kTable);  // beside the folder of the scene, not in it
  write("scenes/broken.mat", "mat\nmatdef\nglitter 1 2 3\n");
  write("scenes/empty.mat", "");
  struct Case {
    std::string name;
    const char* warning;
  } cases[] = {
      {"\"../colours.mat\"", "not a plain file name"},
      {"\"" + (folder_ / "colours.mat").string() + "\"", "not a plain file name"},
      {"\"..\"", "not a plain file name"},
      {"\"..\\\\colours.mat\"", "not a plain file name"},
      {"missing.mat", "missing.mat is not found"},
      {"broken.mat", "broken.mat is not a material table of this format, or damaged"},
      {"empty.mat", "empty.mat is not a material table of this format, or damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write("scenes/things.nff", scene("3.0", c.name));
    const Opened o = open("scenes/things.nff");
    ASSERT_EQ(o.result, 0) << o.warnings;
    EXPECT_NE(o.warnings.find(c.warning), std::string::npos) << o.warnings;
    EXPECT_EQ(o.surfaces.count({0.9f, 0.9f, 0.9f}), 0u);
  }
}

// Version 3.0 joins the versions up to 2.0; others stay refused.
TEST_F(NffMaterialTableTest, VersionThreeIsKnownAndOthersStayRefused) {
  write("scenes/colours.mat", kTable);
  for (const auto& [version, result] : std::vector<std::pair<std::string, int32_t>>{
           {"3.0", 0}, {"2.0", 0}, {"2.5", kImportBadFormat}, {"3.1", kImportBadFormat}}) {
    SCOPED_TRACE(version);
    write("scenes/things.nff", scene(version, "colours.mat"));
    EXPECT_EQ(open("scenes/things.nff").result, result);
  }
}

}  // namespace
