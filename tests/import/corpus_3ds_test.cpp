// Every 3D Studio scene and project file of the shared corpus opens, and its triangle, camera
// and light counts agree with the peer importer's (`assimp info FILE -r`, run at test time) or
// differ in the way the table of expected deviations below explains.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "image/texture_lookup.h"
#include "import/import_scene.h"
#include "model/camera.h"
#include "model/class_registration.h"
#include "model/light.h"
#include "model/mesh3.h"
#include "model/motion_track.h"
#include "model/patterns.h"
#include "model/tree.h"

namespace fs = std::filesystem;

namespace {

struct Counts {
  long triangles = 0, cameras = 0, lights = 0;
  bool operator==(const Counts&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Counts& c) {
  return o << c.triangles << " triangles, " << c.cameras << " cameras, " << c.lights << " lights";
}

// Where this reader and the peer are expected to differ, and why. A deviation that no longer
// shows fails the test, so the table stays true.
struct Deviation {
  const char* file;  // name inside the corpus's 3ds folder
  Counts peer;       // what the peer reports
  const char* reason;
};
const Deviation kDeviations[] = {
    {"second-reality/ALKU2.PRJ", {}, "project file: the peer finds no faces (\"No faces loaded\")"},
    {"second-reality/CITYREL3.PRJ", {}, "project file: the peer finds no faces"},
    {"second-reality/PEILI.PRJ", {}, "project file: the peer finds no faces"},
    {"second-reality/PEILI2.PRJ", {}, "project file: the peer finds no faces"},
    {"second-reality/U2E.PRJ", {}, "project file: the peer finds no faces"},
    {"second-reality/UUSALKU.PRJ", {}, "project file: the peer finds no faces"},
};

// Textures a scene names only in a map the importer does not look up (it looks up the texture
// and bump maps of meshes with texture coordinates, and reflection maps): never read, never
// reported.
const std::set<std::pair<std::string, std::string>> kUnusedMaps = {
    {"assimp/cube_with_specular_texture.3DS", "TEST.PNG"},  // a specular map
};

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<fs::path> corpusFiles(const fs::path& root) {
  std::vector<fs::path> files;
  if (!fs::is_directory(root)) return files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string ext = lower(e.path().extension().string());
    if (e.is_regular_file() && (ext == ".3ds" || ext == ".prj")) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The texture names the manifest's note lists for a file, with what the corpus says of each
// ("present", "case-mismatch:file", "missing").
std::map<std::string, std::string> manifestTextures(const fs::path& corpus,
                                                    const std::string& file) {
  std::map<std::string, std::string> out;
  std::FILE* f = std::fopen((corpus / "MANIFEST.tsv").c_str(), "r");
  if (f == nullptr) return out;
  std::string line;
  for (int c; (c = std::fgetc(f)) != EOF;) {
    if (c != '\n') {
      line += char(c);
      continue;
    }
    if (line.rfind("3ds/" + file + "\t", 0) == 0) {
      const size_t open = line.find("textures: ");
      const size_t from = open == std::string::npos ? open : line.find('[', open);
      const size_t to = from == std::string::npos ? from : line.find(']', from);
      if (to != std::string::npos) {
        std::string list = line.substr(from + 1, to - from - 1);
        for (size_t at = 0; at <= list.size();) {
          size_t end = list.find("; ", at);
          if (end == std::string::npos) end = list.size();
          const std::string entry = list.substr(at, end - at);
          const size_t eq = entry.rfind('=');
          std::string name = entry.substr(0, eq);
          if (name == "''") name.clear();
          if (eq != std::string::npos) out[name] = entry.substr(eq + 1);
          at = end + 2;
        }
      }
    }
    line.clear();
  }
  std::fclose(f);
  return out;
}

// The names of the textures the meshes' slots hold.
int collectTextures(DBOBJ* record, void* argument) {
  auto& names = *static_cast<std::set<std::string>*>(argument);
  if (!isA(record, &MESH3_class)) return 0;
  for (const MapSlot& slot : static_cast<MESH3*>(record)->surface->slots) {
    if (slot.image.texture != nullptr) names.insert(slot.image.texture->name);
  }
  return 0;
}

// The counts, with each object's meshes counted once: the peer lists a mesh once and places
// it by every keyframer node that names it, where this reader gives each further instance
// copies of the meshes (on tracks of another node's number).
struct Counting {
  Counts counts;
  std::map<std::string, int32_t> firstNode;  // per object: the node its first instance has
};

int countObject(DBOBJ* record, void* argument) {
  Counting& counting = *static_cast<Counting*>(argument);
  Counts& c = counting.counts;
  if (isA(record, &MESH3_class)) {
    const MESH3* mesh = static_cast<MESH3*>(record);
    const int32_t node = mesh->tracks != nullptr ? mesh->tracks->number : -1;
    if (counting.firstNode.emplace(mesh->third, node).first->second != node) return 0;
    for (const MeshPart* p = mesh->parts; p != nullptr; p = p->next) {
      c.triangles += p->faceCount;
    }
  } else if (isA(record, &CAMERA_class)) {
    ++c.cameras;
  } else if (isA(record, &LIGHT_class)) {
    ++c.lights;
  }
  return 0;
}

bool peerAvailable() { return std::system("assimp version >/dev/null 2>&1") == 0; }

// The peer's counts; a file it refuses counts as empty.
Counts peerCounts(const fs::path& file) {
  const std::string command = "assimp info '" + file.string() + "' -r 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  Counts c;
  if (pipe == nullptr) return c;
  std::array<char, 512> line;
  while (fgets(line.data(), line.size(), pipe) != nullptr) {
    long v = 0;
    if (std::sscanf(line.data(), "Faces: %ld", &v) == 1) c.triangles = v;
    if (std::sscanf(line.data(), "Cameras: %ld", &v) == 1) c.cameras = v;
    if (std::sscanf(line.data(), "Lights: %ld", &v) == 1) c.lights = v;
  }
  pclose(pipe);
  return c;
}

class Corpus3dsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerRecordClasses(); }
  // A texture beside the file is found whatever the case of its name, when its kind of image
  // is one this program reads; any other is reported missing, once.
  void checkTextures(const std::string& name, const std::set<std::string>& found,
                     const std::vector<std::string>& missing) {
    for (const auto& [texture, status] : manifestTextures(fs::path(SCENORA_CORPUS_DIR), name)) {
      SCOPED_TRACE(texture + " " + status);
      const bool readable = ExtensionKind(texture.c_str()) >= 0;
      const bool there = status == "present" || status.rfind("case-mismatch", 0) == 0;
      const long reported = std::count(missing.begin(), missing.end(), texture);
      if (kUnusedMaps.count({name, texture}) != 0) {
        EXPECT_EQ(found.count(texture), 0u);
        EXPECT_EQ(reported, 0);
      } else if (there && readable) {
        ++texturesFound_;
        EXPECT_EQ(found.count(texture), 1u);
        EXPECT_EQ(reported, 0);
      } else if (!texture.empty()) {
        EXPECT_EQ(found.count(texture), 0u);
        EXPECT_LE(reported, 1);
      }
    }
  }
  const fs::path root_ = fs::path(SCENORA_CORPUS_DIR) / "3ds";
  int texturesFound_ = 0;
};

TEST_F(Corpus3dsTest, EveryFileOpensAndAgreesWithThePeer) {
  const std::vector<fs::path> files = corpusFiles(root_);
  if (files.empty()) GTEST_SKIP() << "no corpus at " << root_;
  const bool peer = peerAvailable();
  std::map<std::string, const Deviation*> deviations;
  for (const Deviation& d : kDeviations) deviations[d.file] = &d;
  for (const fs::path& file : files) {
    const std::string name = fs::relative(file, root_).generic_string();
    SCOPED_TRACE(name);
    MODEL* model = newObjectAs<MODEL>(&MODEL_class);
    ASSERT_NE(model, nullptr);
    std::vector<std::string> missing;
    {
      MissingTextureScope scope;
      EXPECT_EQ(ImportScene(kImportBinary3ds, file.c_str(), model, nullptr, 0, 0), 0);
      missing = scope.names();
    }
    Counting counting;
    walkTree(model, countObject, &counting, 1);
    const Counts ours = counting.counts;
    std::set<std::string> found;
    walkTree(model, collectTextures, &found, 1);
    deleteRecord(model);
    checkTextures(name, found, missing);
    EXPECT_GT(ours.triangles, 0);
    if (!peer) continue;
    const Counts theirs = peerCounts(file);
    auto d = deviations.find(name);
    if (d == deviations.end()) {
      EXPECT_EQ(ours, theirs);
    } else {
      EXPECT_EQ(theirs, d->second->peer) << "the deviation no longer shows: " << d->second->reason;
      EXPECT_NE(ours, theirs) << d->second->reason;
    }
  }
  EXPECT_GE(texturesFound_, 5);  // the manifest's notes were read
  if (!peer) GTEST_SKIP() << "assimp (assimp-utils) is not installed: counts not compared";
}

}  // namespace
