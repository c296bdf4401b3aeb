// The 3D Studio ASCII reader on files written in the tests: object blocks and the blocks it
// skips, vertex and face lists with texture coordinates, edge visibility, smoothing and
// materials, Page lines, the end-of-input rules, and hostile corners, names and counts.
#include "import/asc_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/import_result.h"
#include "text_import_support.h"

namespace {

using namespace textimport;

// One Tri-mesh block in the exporter's layout; `faces` are the face lines after "Face list:".
std::string triMesh(const std::string& name, int vertices, const std::string& vertexLines,
                    int faces, const std::string& faceLines) {
  return "Named object: \"" + name + "\"\r\nTri-mesh, Vertices: " + std::to_string(vertices) +
         "     Faces: " + std::to_string(faces) + "\r\nVertex list:\r\n" + vertexLines +
         "Face list:\r\n" + faceLines;
}

const char* const kTriangleVertices =
    "Vertex 0:  X: 0     Y: 0     Z: 0\r\n"
    "Vertex 1:  X: 1     Y: 0     Z: 0\r\n"
    "Vertex 2:  X:-1.0   Y: 1     Z: 0.5\r\n";

std::string oneTriangle(const std::string& faceLine, const std::string& name = "tri") {
  return triMesh(name, 3, kTriangleVertices, 1, faceLine);
}

const char* const kLight =
    "Named object: \"Light02\"\r\nDirect light\r\nPosition:  X:-2563.9 Y:-3012.1 Z:2450.4\r\n"
    "Light color: Red=1 Green=1 Blue=1\r\n\r\n";

Captured readAsc(const std::string& text) { return readText(ReadAscFrom, text, 0); }

class AscReaderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerRecordClasses(); }
};

TEST_F(AscReaderTest, ObjectBlocksAndTheEndOfInput) {
  const std::string ambient = "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n\r\n";
  const std::string face = "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\r\n";
  struct Case {
    const char* what;
    std::string text;
    int result;
    size_t meshes;
  } cases[] = {
      {"a single face ending the file right after C", oneTriangle("Face 0: A:0 B:1 C:2"), 0, 1},
      {"a file ending after the flags", ambient + oneTriangle(face), 0, 1},
      {"a lone light block", ambient + kLight, kImportBadFormat, 0},
      {"a light after the last mesh", oneTriangle(face) + kLight, 0, 1},
      {"a light before the mesh", kLight + oneTriangle(face), 0, 1},
      {"a camera and other words between meshes",
       oneTriangle(face, "a") + "Named object: \"Camera01\"\r\nCamera (50.000004mm)\r\n" +
           "Named thing\r\n" + oneTriangle(face, "b"),
       0, 2},
      {"the end inside the vertex list", triMesh("t", 3, "Vertex 0: X: 0 Y: 0 Z: 0\r\n", 1, ""),
       kImportBadFormat, 0},
      {"the end before the last face", triMesh("t", 3, kTriangleVertices, 2, face),
       kImportBadFormat, 0},
      {"a number after Named", "Named 12 object", kImportBadFormat, 0},
      {"no Vertices after Tri-mesh", "Named object: \"x\"\r\nTri-mesh, Faces: 1", kImportBadFormat,
       0},
      {"a face line that is not a face", triMesh("t", 3, kTriangleVertices, 1, "Vertex 0: A:0"),
       kImportBadFormat, 0},
      {"an empty file", "", kImportBadFormat, 0},
      // An exported .ase scene is not this format.
      {"an ase scene", "*3DSMAX_ASCIIEXPORT\t200\r\n*COMMENT \"AsciiExport\"\r\n", kImportBadFormat,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Captured r = readAsc(c.text);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.meshes.size(), c.meshes);
  }
}

TEST_F(AscReaderTest, VerticesKeepFileOrderAndCarryUAndVOver) {
  // Vertex numbers out of order; U and V each carry over from the last vertex that gave one.
  Captured c = readAsc(triMesh("mapped", 4,
                               "Vertex 2:  X: 2 Y: 0 Z: 0 U: 0.25 V: 0.75\r\n"
                               "Vertex 0:  X: 0 Y: 0 Z: 0 U: 0.5\r\n"
                               "Vertex 1:  X: 1 Y: 2 Z: 3\r\n"
                               "Vertex 3:  X: 3 Y: 0 Z: 1 V: 0.125\r\n",
                               2, "Face 0: A:0 B:1 C:2\r\nFace 1: A:0 B:2 C:3\r\n"));
  ASSERT_EQ(c.result, 0);
  ASSERT_EQ(c.meshes.size(), 1u);
  // In the model's axes (x, z, -y) and texture (u, -v); the vertex without U and V has (0, 0).
  const std::vector<std::array<float, 2>> uv = {
      {0.25f, -0.75f}, {0.5f, -0.75f}, {0, 0}, {0.5f, -0.125f}};
  EXPECT_EQ(c.meshes[0].texCoords, uv);
}

TEST_F(AscReaderTest, EdgeFlagsSmoothingAndMaterials) {
  struct Case {
    const char* faceLine;
    uint32_t hidden;  // hidden edges of the single triangle
    uint32_t smoothing;
    const char* material;
  } cases[] = {
      {"Face 0: A:0 B:1 C:2 AB:1 BC:0 CA:1", 1, 1, ""},
      {"Face 0: A:0 B:1 C:2 AB:0 BC:0 CA:0", 3, 1, ""},
      {"Face 0: A:0 B:1 C:2 AB:2 BC:1 CA:7", 0, 1, ""},
      {"Face 0: A:0 B:1 C:2\r\nSmoothing:  1, 3\r\n", 0, 0x5, ""},
      {"Face 0: A:0 B:1 C:2\r\nSmoothing:  40\r\n", 0, 0x80000000u, ""},
      {"Face 0: A:0 B:1 C:2\r\nSmoothing:  0\r\n", 0, 0x1, ""},
      {"Face 0: A:0 B:1 C:2\r\nMaterial:\"BLUE METAL\"\r\nSmoothing: 2, 11\r\n", 0, 0x402,
       "BLUE METAL"},
      {"Face 0: A:0 B:1 C:2\r\nSmoothing: 17\r\nMtl: GRAYCEMENT\r\n", 0, 0x10000, "GRAYCEMENT"},
      {"Face 0: A:0 B:1 C:2\r\nPage 3\r\nSmoothing: 4\r\nPage 4\r\nMaterial: \"X\"\r\nPage 5", 0,
       0x8, "X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faceLine);
    Captured r = readAsc(oneTriangle(c.faceLine));
    ASSERT_EQ(r.result, 0);
    ASSERT_EQ(r.meshes.size(), 1u);
    EXPECT_EQ(r.meshes[0].hidden, c.hidden);
    EXPECT_EQ(r.meshes[0].faceValues, std::vector<uint32_t>{c.smoothing});
    EXPECT_EQ(r.meshes[0].material, c.material);
  }
  // "Smoothing" must be followed by a group; a material name by a string or an identifier.
  EXPECT_EQ(readAsc(oneTriangle("Face 0: A:0 B:1 C:2 Smoothing: Material: \"A\"")).result,
            kImportBadFormat);
  EXPECT_EQ(readAsc(oneTriangle("Face 0: A:0 B:1 C:2 Material: 12")).result, kImportBadFormat);
}

TEST_F(AscReaderTest, MaterialsSplitAnObjectInTheirFirstOrder) {
  Captured c = readAsc(triMesh("two", 4,
                               "Vertex 0: X: 0 Y: 0 Z: 0\r\nVertex 1: X: 1 Y: 0 Z: 0\r\n"
                               "Vertex 2: X: 1 Y: 1 Z: 0\r\nVertex 3: X: 0 Y: 1 Z: 0\r\n",
                               3,
                               "Face 0: A:0 B:1 C:2\r\nMaterial:\"RED\"\r\n"
                               "Face 1: A:0 B:2 C:3\r\nMaterial:\"GREEN\"\r\n"
                               "Face 2: A:1 B:2 C:3\r\nMaterial:\"RED\"\r\n"));
  ASSERT_EQ(c.result, 0);
  ASSERT_EQ(c.meshes.size(), 2u);
  EXPECT_EQ(c.meshes[0].material, "RED");
  EXPECT_EQ(c.meshes[0].faces, 2u);
  EXPECT_EQ(c.meshes[1].material, "GREEN");
  EXPECT_EQ(c.meshes[1].name, "two");
}

TEST_F(AscReaderTest, PageLinesMayStandBetweenTheParts) {
  const std::string text =
      "Named object: \"paged\"\r\n Page 1\r\nTri-mesh, Vertices: 3 Faces: 2\r\nPage 2\r\n"
      "Mapped\r\nPage 3\r\nHidden\r\nPage 4\r\nVertex List:\r\nVertex 0: X: 0 Y: 0 Z: 0\r\n"
      "\r\n                                     Page 5\r\n\r\n"
      "Vertex 1: X: 1 Y: 0 Z: 0\r\nVertex 2: X: 0 Y: 1 Z: 0\r\nPage 6\r\nFace List:\r\n"
      "Face 0: A:0 B:1 C:2\r\nPage 7\r\nFace 1: A:2 B:1 C:0\r\n";
  Captured c = readAsc(text);
  ASSERT_EQ(c.result, 0);
  ASSERT_EQ(c.meshes.size(), 1u);
  EXPECT_EQ(c.meshes[0].faces, 2u);
}

// A negative corner is out of range like any other: that face stays out of the mesh.
TEST_F(AscReaderTest, FacesWithACornerOutsideTheVerticesAreDropped) {
  Captured c = readAsc(triMesh("t", 3, kTriangleVertices, 4,
                               "Face 0: A:0 B:1 C:2\r\nFace 1: A:-1 B:1 C:2\r\n"
                               "Face 2: A:0 B:3 C:2\r\nFace 3: A:0 B:1 C:-2147483648\r\n"));
  ASSERT_EQ(c.result, 0);
  ASSERT_EQ(c.meshes.size(), 1u);
  EXPECT_EQ(c.meshes[0].faces, 1u);
  EXPECT_TRUE(readAsc(oneTriangle("Face 0: A:-1 B:0 C:1")).meshes.empty());
}

TEST_F(AscReaderTest, LongNamesAreCutTo63Characters) {
  const std::string longName(100, 'n');
  Captured c = readAsc(oneTriangle("Face 0: A:0 B:1 C:2", longName));
  ASSERT_EQ(c.meshes.size(), 1u);
  EXPECT_EQ(c.meshes[0].name, longName.substr(0, 63));
}

// Counts that the rest of the file cannot hold are refused as bad data before anything is
// allocated: with the allocation the reader would report out of memory instead.
TEST_F(AscReaderTest, CountsBeyondTheRestOfTheFileAreRefusedBeforeAllocating) {
  for (const char* counts : {"Vertices: 2000000000 Faces: 1", "Vertices: 3 Faces: 2000000000",
                             "Vertices: -3 Faces: 1", "Vertices: 3 Faces: -1"}) {
    SCOPED_TRACE(counts);
    const std::string text = std::string("Named object: \"x\"\r\nTri-mesh, ") + counts +
                             "\r\nVertex list:\r\n" + kTriangleVertices +
                             "Face list:\r\nFace 0: A:0 B:1 C:2\r\n";
    EXPECT_EQ(readAsc(text).result, kImportBadFormat);
  }
}

}  // namespace
