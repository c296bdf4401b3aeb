// Imports that make tens of thousands of objects and materials finish in time: a file of many
// differently coloured triangles becomes as many meshes, and one of many distinct material
// names as many material references. Both once took tens of seconds (each new mesh searched
// every earlier one, each name every earlier name); CTest's timeout for this program catches a
// return of that.
#include <gtest/gtest.h>

#include <string>

#include "doc/scenora_doc.h"
#include "text_import_support.h"

namespace {

using namespace textimport;

constexpr int kTriangles = 60000;

// An NFF object of kTriangles separate triangles; each names its own colour or its own
// material, so each becomes a mesh of its own.
std::string manyTriangles(bool namedMaterials) {
  std::string text = "nff\nversion 2.0\ntris\n" + std::to_string(3 * kTriangles) + "\n";
  char line[96];
  for (int i = 0; i < kTriangles; ++i) {
    const int x = i % 300, y = i / 300;
    std::snprintf(line, sizeof line, "%d 0 %d\n%d.5 0 %d\n%d 0 %d.5\n", x, y, x, y, x, y);
    text += line;
  }
  text += std::to_string(kTriangles) + "\n";
  for (int i = 0; i < kTriangles; ++i) {
    if (namedMaterials) {
      std::snprintf(line, sizeof line, "3 %d %d %d 0x707070 _m%d\n", 3 * i, 3 * i + 1, 3 * i + 2,
                    i);
    } else {
      std::snprintf(line, sizeof line, "3 %d %d %d 0x%06x\n", 3 * i, 3 * i + 1, 3 * i + 2,
                    0x10000 + i);
    }
    text += line;
  }
  return text;
}

TEST(ManyObjectsImportTest, EveryTriangleBecomesAFinishedMesh) {
  ASSERT_EQ(InitialiseCore(), 0);
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "distinct material names" : "distinct colours");
    TempFile file(manyTriangles(named), ".nff");
    CScenoraDoc doc;
    ASSERT_TRUE(doc.Open(file.path()));
    std::vector<const MESH3*> meshes = meshesOf(doc.model());
    ASSERT_EQ(meshes.size(), size_t(kTriangles));
    // The driver's finishing pass reached every mesh: its face colour became its surface
    // colour.
    int finished = 0;
    for (const MESH3* m : meshes) {
      finished += m->surface->colour[0] == (named ? 0x70 : 0x01) / 255.0f;
    }
    EXPECT_EQ(finished, kTriangles);
  }
}

}  // namespace
