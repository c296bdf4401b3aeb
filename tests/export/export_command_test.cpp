// `scenora --export` end to end: every scene the project and the shared corpus hold, exported,
// passes the Khronos glTF validator (one node process for all of them) and reads back (tinygltf)
// with the triangles, cameras, lights and bounds of its model dump; and every way the export can
// fail gives one line, exit status 1, and leaves the old file as it was.
#include <gtest/gtest.h>
#include <tiny_gltf.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "doc/model_dump.h"
#include "doc/scenora_doc.h"
#include "drawfile/drawing_writer.h"
#include "drawfile/legacy_writer.h"
#include "export/gltf_export.h"
#include "fixtures/legacy_scene.h"
#include "fixtures/scene_fixtures.h"
#include "model/camera.h"
#include "model/tree.h"
#include "support/program.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ExportCommandTest : public testing::Test {
 public:
  void SetUp() override {
    ASSERT_EQ(InitialiseCore(), 0);
    dir = fs::temp_directory_path() / ("scenora_export_cmd_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string write(const std::string& name, MODEL* model) {
    std::string path = (dir / name).string();
    EXPECT_EQ(writeDrawingFile(path.c_str(), model, true), 0);
    return path;
  }
  fs::path dir;
};

// What the model dump says of a scene: the triangles of its meshes, its cameras and lights, and
// the bounds of the meshes that have triangles.
struct Counts {
  std::size_t triangles = 0, cameras = 0, lights = 0;
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
};

void countNode(const json& node, Counts* c) {
  const std::string cls = node.value("class", "");
  if (cls == "MESH3") {
    std::size_t faces = 0;
    for (const json& part : node["parts"]) faces += part["faces"].get<std::size_t>();
    c->triangles += faces;
    if (faces > 0) {
      const json& box = node["bbox"];
      for (int k = 0; k < 3; ++k) {
        c->lo[k] = std::min(c->lo[k], box[k].get<double>());
        c->hi[k] = std::max(c->hi[k], box[k + 3].get<double>());
      }
    }
  } else if (cls == "CAMERA") {
    ++c->cameras;
  } else if (cls == "LIGHT" || cls == "SPOTLITE") {
    ++c->lights;
  }
  if (node.contains("children"))
    for (const json& child : node["children"]) countNode(child, c);
}

// The same of the exported file: triangle primitives, cameras, lights, and the bounds of the
// meshes' positions (meshes of scenes at rest stand untransformed).
Counts countGltf(const tinygltf::Model& m) {
  Counts c;
  c.cameras = m.cameras.size();
  c.lights = m.lights.size();
  for (const tinygltf::Mesh& mesh : m.meshes) {
    for (const tinygltf::Primitive& p : mesh.primitives) {
      if (p.mode != TINYGLTF_MODE_TRIANGLES) continue;
      c.triangles += m.accessors[p.indices].count / 3;
      const tinygltf::Accessor& a = m.accessors[p.attributes.at("POSITION")];
      for (int k = 0; k < 3; ++k) {
        c.lo[k] = std::min(c.lo[k], a.minValues[k]);
        c.hi[k] = std::max(c.hi[k], a.maxValues[k]);
      }
    }
  }
  return c;
}

// The scenes the tests make: the renderer's fixtures, the lines of a drawing, and the tools'
// synthetic 3D Studio, NFF and terrain scenes.
std::vector<std::string> testScenes(ExportCommandTest& t, const fs::path& dir) {
  std::vector<std::string> scenes;
  ModelPtr model = newTestModel();
  Look red, glass;
  red.red = 0.9f, red.green = 0.2f, red.blue = 0.1f, red.specular = 0.4f;
  glass.transparency = 0.6f;
  addBox(model.get(), {-2, -0.2f, -2}, {2, 0, 2}, Look{});
  addBox(model.get(), {-1, 0, -1}, {1, 1.5f, 1}, red);
  addQuad(model.get(), {-1, 0, 2}, {1, 0, 2}, {1, 1, 2}, {-1, 1, 2}, glass);
  addCamera(model.get(), "Overview", {4, 3.5f, 5}, {0, 0.5f, 0}, {0.781f, 0, -0.625f}, 1.0,
            {0.3f, 0.3f, 0.35f});
  scenes.push_back(t.write("fixture.kdf", model.get()));
  model = newTestModel();
  addLineDrawing(model.get());
  addGrid(model.get(), 300, 0, Look{});
  scenes.push_back(t.write("lines.kdf", model.get()));
  // The scene the older drawing formats are tested with, as a drawing of today's version and
  // of an old one (textured mesh, cameras, lights, curves).
  RecordPtr<MODEL> legacy = legacy_scene::sceneFor(112);
  scenes.push_back(t.write("legacy.kdf", legacy.get()));
  legacy = legacy_scene::sceneFor(104);
  const std::string old = (dir / "legacy104.kdf").string();
  EXPECT_EQ(writeFileBytes(old.c_str(), writeLegacyDrawing(legacy.get(), 104)), 0);
  scenes.push_back(old);
  const std::string tools = SCENORA_TOOLS_DIR;
  const std::string made = (dir / "made").string();
  fs::create_directories(made);
  const std::string commands = tools + "/make_3ds_scene " + made + "/synthetic.3ds 20000 && " +
                               tools + "/make_nff_grid " + made + "/grid.nff && " + tools +
                               "/make_terrain 20000 " + made + "/terrain";
  EXPECT_EQ(std::system((commands + " > /dev/null").c_str()), 0) << commands;
  for (const char* name : {"synthetic.3ds", "grid.nff", "terrain.kdf", "terrain.3ds"})
    scenes.push_back(made + "/" + name);
  return scenes;
}

// The eye of every animated camera at animation key `frame`, by camera name.
std::map<std::string, std::vector<double>> animatedEyes(const tinygltf::Model& m, int frame) {
  std::map<std::string, std::vector<double>> eyes;
  for (const tinygltf::Animation& a : m.animations) {
    for (const tinygltf::AnimationChannel& c : a.channels) {
      const tinygltf::Node& node = m.nodes[c.target_node];
      if (node.camera < 0 || c.target_path != "translation") continue;
      const tinygltf::Accessor& out = m.accessors[a.samplers[c.sampler].output];
      const tinygltf::BufferView& v = m.bufferViews[out.bufferView];
      const auto* values = reinterpret_cast<const float*>(m.buffers[v.buffer].data.data() +
                                                          v.byteOffset + out.byteOffset);
      if (frame < int(out.count))
        eyes[node.name] = {values[3 * frame], values[3 * frame + 1], values[3 * frame + 2]};
    }
  }
  return eyes;
}

TEST_F(ExportCommandTest, EveryExportedSceneIsValidAndReadsBackAsItsDump) {
  const std::string validator = SCENORA_GLTF_VALIDATOR_DIR;
  const bool validate = fs::exists(fs::path(validator) / "node_modules" / "gltf-validator") &&
                        std::system("node --version > /dev/null 2>&1") == 0;
  std::vector<std::string> scenes = {
      std::string(SCENORA_SOURCE_DIR) + "/samples/house.kdf",
      std::string(SCENORA_SOURCE_DIR) + "/samples/house_compressed.kdf"};
  for (const std::string& s : testScenes(*this, dir)) scenes.push_back(s);
  const fs::path corpus = SCENORA_CORPUS_DIR;
  std::vector<std::string> corpusScenes;
  if (fs::is_directory(corpus)) {
    for (const auto& e : fs::recursive_directory_iterator(corpus)) {
      std::string ext = e.path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
      if (e.is_regular_file() && e.path().string().find("/fuzz/") == std::string::npos &&
          (ext == ".3ds" || ext == ".asc" || ext == ".nff"))
        corpusScenes.push_back(e.path().string());
    }
    std::sort(corpusScenes.begin(), corpusScenes.end());
  }
  scenes.insert(scenes.end(), corpusScenes.begin(), corpusScenes.end());

  std::vector<std::string> outputs;
  std::size_t exported = 0, animatedCameraFrames = 0;
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    SCOPED_TRACE(scenes[i]);
    CScenoraDoc doc;
    const bool fromCorpus = i >= scenes.size() - corpusScenes.size();
    if (!doc.Open(scenes[i].c_str())) {
      // Corpus files some reader refuses are not the exporter's to write.
      EXPECT_TRUE(fromCorpus) << doc.lastResultText();
      continue;
    }
    Counts dumped;
    countNode(json::parse(ModelDumpJson(doc.model(), 0, doc.lastKind()))["tree"], &dumped);
    if (dumped.triangles == 0) continue;
    // The samples both ways; the lines drawing with its lines.
    const bool both = i < 2;
    for (const char* ext : {".glb", ".gltf"}) {
      if (!both && std::string(ext) == ".gltf") continue;
      const std::string out = (dir / ("out" + std::to_string(i) + ext)).string();
      SceneExportOptions options;
      options.lines = scenes[i].ends_with("lines.kdf");
      std::string error;
      ASSERT_TRUE(ExportScene(doc.model(), out, options, &error)) << error;
      outputs.push_back(out);
      tinygltf::Model m;
      tinygltf::TinyGLTF loader;
      std::string err, warn;
      ASSERT_TRUE(std::string(ext) == ".glb" ? loader.LoadBinaryFromFile(&m, &err, &warn, out)
                                             : loader.LoadASCIIFromFile(&m, &err, &warn, out))
          << err;
      const Counts read = countGltf(m);
      EXPECT_EQ(read.triangles, dumped.triangles);
      EXPECT_EQ(read.cameras, dumped.cameras);
      EXPECT_EQ(read.lights, dumped.lights);
      for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(float(read.lo[k]), float(dumped.lo[k])) << k;
        EXPECT_FLOAT_EQ(float(read.hi[k]), float(dumped.hi[k])) << k;
      }
      // An animated camera's key at frame f holds the eye --info --json --frame f gives.
      for (int frame : {0, 7, 25}) {
        const auto eyes = animatedEyes(m, frame);
        if (eyes.empty()) continue;
        DumpOptions at;
        at.frame = frame;
        const json evaluated =
            json::parse(ModelDumpJson(doc.model(), 0, doc.lastKind(), at))["evaluated"];
        for (const json& camera : evaluated["cameras"]) {
          auto eye = eyes.find(camera["name"].get<std::string>());
          if (eye == eyes.end()) continue;
          ++animatedCameraFrames;
          for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(eye->second[k], camera["eye"][k].get<double>(),
                        1e-4 * (1 + std::fabs(eye->second[k])))
                << camera["name"] << " frame " << frame;
        }
      }
    }
    ++exported;
  }
  EXPECT_GE(exported, 8u);
  EXPECT_GE(animatedCameraFrames, 6u);  // the samples' walk at least
  if (!fs::is_directory(corpus)) std::printf("no shared corpus at %s\n", corpus.c_str());
  if (!validate)
    GTEST_SKIP() << "no glTF validator in " << validator
                 << " (tools/install_gltf_validator.sh) or no node";

  std::string command =
      "node " + std::string(SCENORA_SOURCE_DIR) + "/tests/export/validate_gltf.js " + validator;
  for (const std::string& out : outputs) command += " '" + out + "'";
  const ProgramOutcome r = runProgram("sh", "-c \"" + command + "\"");
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string line;
  std::size_t reports = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("  ", 0) == 0) continue;
    ++reports;
    EXPECT_EQ(line.rfind("0 ", 0), 0u) << r.out;  // no errors
  }
  EXPECT_EQ(reports, outputs.size()) << r.out;
}

struct Outcome {
  int status;
  std::string err;
};

Outcome run(const std::string& arguments) {
  const ProgramOutcome r = runProgram(SCENORA_PROGRAM, arguments, "ASAN_OPTIONS=detect_leaks=0");
  return {r.status, r.err};
}

// Each failure: exit status 1, one line on standard error, the old file as it was, and no
// temporary file left beside it.
TEST_F(ExportCommandTest, EveryFailureIsOneLineAndKeepsTheOldFile) {
  ModelPtr empty = newTestModel();
  const std::string emptyScene = write("empty.kdf", empty.get());
  ModelPtr cameraOnly = newTestModel();
  addCamera(cameraOnly.get(), "Alone", {0, 0, 5}, {0, 0, 0}, {1, 0, 0}, 1.2, {0, 0, 0});
  const std::string noMeshes = write("camera.kdf", cameraOnly.get());
  ModelPtr still = newTestModel();
  addBox(still.get(), {0, 0, 0}, {1, 1, 1}, Look{});
  const std::string box = write("box.kdf", still.get());
  const std::string old = (dir / "old.glb").string();
  std::ofstream(old) << "the old scene";
  fs::create_directories(dir / "folder.glb");
  const std::string missing = (dir / "missing" / "out.glb").string();
  const struct {
    std::string arguments, line;
  } cases[] = {
      {"--export " + missing + " " + box, missing + ": no such file or directory (2)"},
      // The output is checked before the scene is read.
      {"--export " + missing + " /no/such.kdf", missing + ": no such file or directory (2)"},
      {"--export " + (dir / "folder.glb").string() + " " + box,
       (dir / "folder.glb").string() + ": is a directory (21)"},
      {"--export " + (dir / "out.obj").string() + " " + box,
       (dir / "out.obj").string() + ": the scene format follows the extension: .glb or .gltf"},
      {"--export " + old + " " + emptyScene,
       old + ": the scene holds no meshes to export; the existing file is kept"},
      {"--export " + old + " " + noMeshes,
       old + ": the scene holds no meshes to export; the existing file is kept"},
      {"--export " + old + " --frame 2 " + box,
       old + ": the scene has no animation, so --frame cannot be used; the existing file is kept"},
      {"--export " + old + " /no/such.kdf", "/no/such.kdf: no such file or directory (2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome r = run(c.arguments);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "scenora: " + c.line + "\n");
    EXPECT_EQ(slurp(old), "the old scene");
  }
  if (geteuid() != 0) {  // a folder that takes no new files (root may write anywhere)
    fs::create_directories(dir / "locked");
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const std::string locked = (dir / "locked" / "out.glb").string();
    const Outcome r = run("--export " + locked + " " + box);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "scenora: " + locked + ": permission denied (13)\n");
    fs::permissions(dir / "locked", fs::perms::owner_all);
    fs::remove(dir / "locked");
  }
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"box.kdf", "camera.kdf", "empty.kdf", "folder.glb",
                                             "old.glb"}));
}

// A full disk: the export fails, says why, and the scene that was there stays, with no temporary
// file beside it, for .glb and for .gltf with its buffer. The disk is a 256 KB tmpfs in a mount
// namespace of its own.
TEST_F(ExportCommandTest, AFullDiskKeepsTheExistingScene) {
  if (std::system("unshare -rm true 2>/dev/null") != 0) {
    GTEST_SKIP() << "no mount namespace for a small file system (unshare -rm)";
  }
  const std::string scene = std::string(SCENORA_SOURCE_DIR) + "/samples/house.kdf";
  const std::string disk = (dir / "disk").string();
  fs::create_directories(disk);
  const std::string script =
      "mount -t tmpfs -o size=256k none " + disk + " || exit 77; cd " + disk +
      " && printf \"the old scene\" > out.glb && printf \"old\" > out.gltf && printf \"bin\" > "
      "out.bin && dd if=/dev/zero of=fill bs=4k 2>/dev/null; " SCENORA_PROGRAM
      " --export out.glb " +
      scene + " 2>&1; echo status=$?; " SCENORA_PROGRAM " --export out.gltf " + scene +
      " 2>&1; echo status=$?; cat out.glb out.gltf out.bin; echo; ls -a";
  const ProgramOutcome run = runProgram("unshare", "-rm sh -c '" + script + "'");
  if (run.status == 77) GTEST_SKIP() << "tmpfs cannot be mounted here";
  EXPECT_NE(run.out.find("out.glb: no space left on device (28); the existing file is kept\n"
                         "status=1\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("out.bin: no space left on device (28); the existing file is kept\n"
                         "status=1\nthe old sceneoldbin\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(".\n..\nfill\nout.bin\nout.glb\nout.gltf\n"), std::string::npos)
      << run.out;
}

}  // namespace
