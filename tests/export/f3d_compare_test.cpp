// Exported scenes in another program: f3d (Debian's, under a private X server) draws three of
// them, a drawing with its camera, a textured 3D Studio scene and a Sense8 scene from a standard
// view, and its picture is compared with `scenora --render` of the same file by the overlap of
// their silhouettes: intersection over union of the pixels that are not background. Lighting,
// shading and texture filtering differ between the two programs; where the scene stands in the
// frame must not. Skips when f3d, xvfb-run or headless rendering is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "doc/scenora_doc.h"
#include "export/gltf_export.h"
#include "fixtures/scene_fixtures.h"
#include "model/camera.h"
#include "model/mesh3.h"
#include "model/tree.h"
#include "support/image_compare.h"
#include "support/program.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kWidth = 400, kHeight = 300;
// f3d's background, a colour none of the scenes shows.
constexpr int kF3dBackground[3] = {255, 0, 255};

struct Scene {
  const char* name;
  std::string file;
  const char* view;  // a standard view, or null for the scene's first camera
  bool textures;
};

// The pixels that differ from `background` by more than a little in any channel.
std::vector<bool> silhouette(const RgbImage& image, const int background[3]) {
  std::vector<bool> mask(std::size_t(image.width) * image.height);
  for (std::size_t i = 0; i < mask.size(); ++i) {
    const uint8_t* p = &image.pixels[3 * i];
    mask[i] = std::abs(p[0] - background[0]) > 4 || std::abs(p[1] - background[1]) > 4 ||
              std::abs(p[2] - background[2]) > 4;
  }
  return mask;
}

double intersectionOverUnion(const std::vector<bool>& a, const std::vector<bool>& b) {
  std::size_t both = 0, either = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    both += a[i] && b[i];
    either += a[i] || b[i];
  }
  return either == 0 ? 0 : double(both) / double(either);
}

// Exports the scene with a camera where the renderer's standard view `view` (front or left)
// stands: the eye one bounds diagonal away from the centre of the meshes' bounds, a lens ratio
// of 1.2 across the image's width, so that f3d draws from the glTF camera as for a scene that
// has its own.
void exportWithStandardView(const std::string& file, const std::string& view,
                            const std::string& out) {
  CScenoraDoc doc;
  ASSERT_TRUE(doc.Open(file.c_str())) << file;
  MODEL* model = doc.model();
  struct Box {
    float lo[3], hi[3];
  } box{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
  walkTree(
      model,
      [](DBOBJ* record, void* argument) {
        if (!isA(record, &MESH3_class)) return 0;
        const object* mesh = static_cast<object*>(record);
        auto* b = static_cast<Box*>(argument);
        const float l[3] = {mesh->minX, mesh->minY, mesh->minZ};
        const float h[3] = {mesh->maxX, mesh->maxY, mesh->maxZ};
        for (int k = 0; k < 3; ++k) {
          b->lo[k] = std::min(b->lo[k], l[k]);
          b->hi[k] = std::max(b->hi[k], h[k]);
        }
        return 0;
      },
      &box, 1);
  const Vec3f centre = {(box.lo[0] + box.hi[0]) / 2, (box.lo[1] + box.hi[1]) / 2,
                        (box.lo[2] + box.hi[2]) / 2};
  const float length = std::sqrt((box.hi[0] - box.lo[0]) * (box.hi[0] - box.lo[0]) +
                                 (box.hi[1] - box.lo[1]) * (box.hi[1] - box.lo[1]) +
                                 (box.hi[2] - box.lo[2]) * (box.hi[2] - box.lo[2]));
  const bool left = view == "left";
  const Vec3f eye = left ? Vec3f{centre.x - length, centre.y, centre.z}
                         : Vec3f{centre.x, centre.y, centre.z + length};
  CAMERA* camera =
      addCamera(model, "View", eye, centre, left ? Vec3f{0, 0, 1} : Vec3f{1, 0, 0}, 1.2, {0, 0, 0});
  camera->up = {0, 1, 0};
  SceneExportOptions options;
  options.aspect = double(kWidth) / kHeight;
  std::string error;
  ASSERT_TRUE(ExportScene(model, out, options, &error)) << error;
}

TEST(F3dCompare, ThreeExportedScenesLookAsTheRendererDrawsThem) {
  ASSERT_EQ(InitialiseCore(), 0);
  const std::string unavailable = headlessRenderingUnavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  if (std::system("command -v f3d > /dev/null && command -v xvfb-run > /dev/null") != 0)
    GTEST_SKIP() << "f3d or xvfb-run is not installed (tools/install_deps.sh installs them)";
  const std::string corpus = SCENORA_CORPUS_DIR;
  const Scene scenes[] = {
      {"house", std::string(SCENORA_SOURCE_DIR) + "/samples/house.kdf", nullptr, false},
      {"jeep", corpus + "/3ds/assimp-nonbsd/jeep1.3ds", "left", true},
      {"teapot", corpus + "/nff/assimp-sense8/teapot.nff", "front", false},
  };
  const fs::path out = fs::path(SCENORA_ARTIFACTS_DIR);
  fs::create_directories(out);
  for (const Scene& s : scenes) {
    SCOPED_TRACE(s.name);
    if (!fs::exists(s.file)) {
      std::printf("skipped %s: no shared corpus (%s)\n", s.name, s.file.c_str());
      continue;
    }
    const std::string base = (out / s.name).string();
    const std::string rendered = base + "_render.png", exported = base + ".glb",
                      drawn = base + "_f3d.png";
    const ProgramOutcome info = runProgram(SCENORA_PROGRAM, "--info --json '" + s.file + "'");
    ASSERT_EQ(info.status, 0) << info.err;
    const json dump = json::parse(info.out);
    std::string render = "--render '" + rendered + "' --size " + std::to_string(kWidth) + "x" +
                         std::to_string(kHeight);
    if (s.view != nullptr) render += std::string(" --view ") + s.view;
    if (s.textures) render += " --textures";
    // Lit from the eye, no side the camera sees is left dark enough to pass for the black
    // background of a standard view.
    render += " --lighting headlight";
    ProgramOutcome r = runProgram(SCENORA_PROGRAM, render + " '" + s.file + "'",
                                  "LIBGL_ALWAYS_SOFTWARE=1 ASAN_OPTIONS=detect_leaks=0");
    ASSERT_EQ(r.status, 0) << r.err;
    if (s.view == nullptr) {
      r = runProgram(SCENORA_PROGRAM, "--export '" + exported + "' '" + s.file + "'",
                     "ASAN_OPTIONS=detect_leaks=0");
      ASSERT_EQ(r.status, 0) << r.err;
    } else {
      exportWithStandardView(s.file, s.view, exported);
    }
    // f3d looks through the scene's first camera.
    const std::string camera = "--camera-index=0";
    r = runProgram("xvfb-run",
                   "-a -s '-screen 0 1024x768x24' f3d --output='" + drawn +
                       "' --resolution=" + std::to_string(kWidth) + "," + std::to_string(kHeight) +
                       " --bg-color=1,0,1 " + camera + " '" + exported + "'",
                   "LIBGL_ALWAYS_SOFTWARE=1");
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    RgbImage ours, theirs;
    ASSERT_TRUE(readPng(rendered, &ours));
    ASSERT_TRUE(readPng(drawn, &theirs)) << drawn;
    ASSERT_EQ(theirs.width, kWidth);
    ASSERT_EQ(theirs.height, kHeight);
    // The render's background is the camera's background colour, or black for a standard view.
    int background[3] = {0, 0, 0};
    if (s.view == nullptr) {
      std::function<bool(const json&)> first = [&](const json& node) {
        if (node.value("class", "") == "CAMERA") {
          for (int k = 0; k < 3; ++k)
            background[k] = int(std::lround(node["background"][k].get<double>() * 255));
          return true;
        }
        if (node.contains("children"))
          for (const json& child : node["children"])
            if (first(child)) return true;
        return false;
      };
      first(dump["tree"]);
    }
    const double iou =
        intersectionOverUnion(silhouette(ours, background), silhouette(theirs, kF3dBackground));
    std::printf("%s: silhouette overlap (intersection over union) %.3f\n", s.name, iou);
    // Measured 0.93 (the textured scene, whose darkest texels f3d shades darker still) to
    // 0.996; what is left is edges, anti-aliasing and shading near black. A scene placed,
    // turned or framed wrongly falls far below.
    EXPECT_GT(iou, 0.9);
  }
}

}  // namespace
