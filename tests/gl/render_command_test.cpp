// `scenora --render` end to end: a drawing written by the project's writer, rendered headless
// by the real program, and its failures (each a clear message and a nonzero status).
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "doc/scenora_doc.h"
#include "drawfile/drawing_writer.h"
#include "fixtures/scene_fixtures.h"
#include "model/tree.h"
#include "support/build_kind.h"
#include "support/image_compare.h"
#include "support/program.h"

namespace {

struct Outcome {
  int status;
  std::string output;  // standard error and output
};

// Under the sanitizers the leak checker stays off in the rendering program: its end-of-run
// scan now and then faults by itself on thread-local memory the GL driver leaves behind
// ("Tracer caught signal 11", depending on the heap's layout, more often on a loaded machine
// with few cores). The leaks of loading and rendering are checked in process by the document
// and renderer tests.
Outcome run(const std::string& arguments, const std::string& environment = "") {
  const ProgramOutcome r =
      runProgram(SCENORA_PROGRAM, arguments,
                 environment + " LIBGL_ALWAYS_SOFTWARE=1 ASAN_OPTIONS=detect_leaks=0");
  return {r.status, r.err + r.out};
}

// The look of the reference pictures: the fixed light (--render's default) without
// multisampling.
const std::string kReferenceLook = " --lighting fixed --samples 1";

class RenderCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    unavailable_ = headlessRenderingUnavailable();
    ASSERT_EQ(InitialiseCore(), 0);
    dir_ =
        std::filesystem::temp_directory_path() / ("scenora_render_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    drawing_ = (dir_ / "empty.kdf").string();
    MODEL* model = newObjectAs<MODEL>(&MODEL_class);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(writeDrawingFile(drawing_.c_str(), model, true), 0);
    deleteRecord(model);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
  std::string drawing_;
  std::string unavailable_;  // why this machine cannot render at all; empty when it can
};

TEST_F(RenderCommandTest, RendersADrawingToPng) {
  if (!unavailable_.empty()) GTEST_SKIP() << unavailable_;
  const std::string out = (dir_ / "out.png").string();
  const Outcome r = run("--render " + out + " --size 40x30 --view top " + drawing_);
  ASSERT_EQ(r.status, 0) << r.output;
  RgbImage image;
  ASSERT_TRUE(readPng(out, &image));
  EXPECT_EQ(image.width, 40);
  EXPECT_EQ(image.height, 30);
  // No mesh and no camera: the standard view shows the black background only.
  for (uint8_t v : image.pixels) ASSERT_EQ(v, 0);
}

// The header of a JPEG file as libjpeg reads it: its size and colour components.
bool readJpegHeader(const std::string& path, int* width, int* height, int* components) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, f);
  const bool ok = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
  *width = static_cast<int>(info.image_width);
  *height = static_cast<int>(info.image_height);
  *components = info.num_components;
  jpeg_destroy_decompress(&info);
  std::fclose(f);
  return ok;
}

TEST_F(RenderCommandTest, TheOutputsExtensionChoosesTheFormat) {
  if (!unavailable_.empty()) GTEST_SKIP() << unavailable_;
  for (const char* name : {"out.jpg", "OUT.JPEG", "out.PNG"}) {
    SCOPED_TRACE(name);
    const std::string out = (dir_ / name).string();
    const Outcome r = run("--render " + out + " --size 40x30 " + drawing_);
    ASSERT_EQ(r.status, 0) << r.output;
    RgbImage image;
    if (std::string(name).ends_with("PNG")) {
      ASSERT_TRUE(readPng(out, &image));
      EXPECT_EQ(image.width, 40);
      continue;
    }
    int width = 0, height = 0, components = 0;
    ASSERT_TRUE(readJpegHeader(out, &width, &height, &components));
    EXPECT_EQ(width, 40);
    EXPECT_EQ(height, 30);
    EXPECT_EQ(components, 3);
  }
}

// A full disk: the render fails, says why, and the image that was there stays, with no
// temporary file beside it. The disk is a 256 KB tmpfs in a mount namespace of its own.
TEST_F(RenderCommandTest, AFullDiskKeepsTheExistingImage) {
  if (!unavailable_.empty()) GTEST_SKIP() << unavailable_;
  if (std::system("unshare -rm true 2>/dev/null") != 0) {
    GTEST_SKIP() << "no mount namespace for a small file system (unshare -rm)";
  }
  const std::string disk = (dir_ / "disk").string();
  std::filesystem::create_directories(disk);
  // Single-quoted for the shell that runs unshare: the inner one expands $?.
  const std::string script =
      "mount -t tmpfs -o size=256k none " + disk + " || exit 77; cd " + disk +
      " && printf \"the old image\" > out.png && dd if=/dev/zero of=fill bs=4k 2>/dev/null;"
      " LIBGL_ALWAYS_SOFTWARE=1 " SCENORA_PROGRAM " --render out.png --size 400x300 " +
      drawing_ + " 2>&1; echo status=$?; cat out.png; echo; ls -a";
  const ProgramOutcome run = runProgram("unshare", "-rm sh -c '" + script + "'");
  const Outcome r{run.status, run.err + run.out};
  if (r.status == 77) GTEST_SKIP() << "tmpfs cannot be mounted here";
  EXPECT_NE(r.output.find("out.png: no space left on device (28); the existing file is kept\n"
                          "status=1\nthe old image\n"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find(".\n..\nfill\nout.png\n"), std::string::npos) << r.output;
}

// A drawing file written by the project's writer, read back by the program: the loaded
// meshes, surfaces and camera give the same picture as the scene built in memory.
TEST_F(RenderCommandTest, DrawingFileMatchesItsReference) {
  if (!unavailable_.empty()) GTEST_SKIP() << unavailable_;
  ModelPtr model = newTestModel();
  Look red, grey;
  red.red = 0.9f, red.green = 0.2f, red.blue = 0.1f, red.specular = 0.4f;
  grey.red = grey.green = grey.blue = 0.6f;
  addBox(model.get(), {-2, -0.2f, -2}, {2, 0, 2}, grey);
  addBox(model.get(), {-1, 0, -1}, {1, 1.5f, 1}, red);
  addCamera(model.get(), "Overview", {4, 3.5f, 5}, {0, 0.5f, 0}, {0.781f, 0, -0.625f}, 1.0,
            {0.3f, 0.3f, 0.35f});
  const std::string file = (dir_ / "scene.kdf").string();
  ASSERT_EQ(writeDrawingFile(file.c_str(), model.get(), true), 0);
  const std::string out = (dir_ / "scene.png").string();
  const Outcome r = run("--render " + out + " --size 96x96 " + file + kReferenceLook);
  ASSERT_EQ(r.status, 0) << r.output;
  RgbImage image;
  ASSERT_TRUE(readPng(out, &image));
  EXPECT_EQ(compareWithReference("drawing_file", image), "");
  // The named standard view of the same file.
  ASSERT_EQ(run("--render " + out + " --size 96x96 --view \"<Top view>\" " + file + kReferenceLook)
                .status,
            0);
  ASSERT_TRUE(readPng(out, &image));
  EXPECT_EQ(compareWithReference("drawing_file_top", image), "");
}

// A thumbnail of a tall scene without cameras is framed whole, as the window's first view is;
// the standard front view of --render cuts it.
TEST_F(RenderCommandTest, AThumbnailFramesATallSceneWithoutCamerasWhole) {
  if (!unavailable_.empty()) GTEST_SKIP() << unavailable_;
  ModelPtr model = newTestModel();
  addQuad(model.get(), {0, 0, 0}, {1, 0, 0}, {1, 10, 0}, {0, 10, 0}, Look{});
  const std::string file = (dir_ / "tall.kdf").string();
  ASSERT_EQ(writeDrawingFile(file.c_str(), model.get(), true), 0);
  const std::string out = (dir_ / "tall.png").string();
  // The drawn quad's height over its width.
  auto drawnShape = [&](const std::string& options) {
    const Outcome r = run("--render " + out + " --size 128 " + options + " " + file);
    EXPECT_EQ(r.status, 0) << r.output;
    RgbImage image;
    EXPECT_TRUE(readPng(out, &image));
    int left = image.width, right = -1, top = image.height, bottom = -1;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        const uint8_t* p = &image.pixels[3 * (static_cast<size_t>(y) * image.width + x)];
        if (std::max({p[0], p[1], p[2]}) < 30) continue;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    return right < left ? 0.0 : static_cast<double>(bottom - top + 1) / (right - left + 1);
  };
  EXPECT_NEAR(drawnShape("--thumbnail"), 10.0, 1.5);
  EXPECT_LT(drawnShape("--lighting kit"), 9.0);
}

// --lines on a drawing file of curves, a hatch and a text (written by the project's writer):
// the same picture as the scene built in memory; without it, none of the lines' colours.
TEST_F(RenderCommandTest, LinesOfADrawingFileMatchTheirReference) {
  if (!unavailable_.empty()) GTEST_SKIP() << unavailable_;
  ModelPtr model = newTestModel();
  addLineDrawing(model.get());
  Look look;
  look.red = 0.3f, look.green = 0.5f, look.blue = 0.7f;
  addQuad(model.get(), {6, 0.5f, -0.5f}, {9, 0.5f, -0.5f}, {9, 1.5f, -0.5f}, {6, 1.5f, -0.5f},
          look);
  const std::string file = (dir_ / "lines.kdf").string();
  ASSERT_EQ(writeDrawingFile(file.c_str(), model.get(), true), 0);
  const std::string out = (dir_ / "lines.png").string();
  Outcome r = run("--render " + out + " --size 240x200 --lines " + file + kReferenceLook);
  ASSERT_EQ(r.status, 0) << r.output;
  RgbImage image;
  ASSERT_TRUE(readPng(out, &image));
  EXPECT_EQ(compareWithReference("line_drawing", image), "");
  r = run("--render " + out + " --size 240x200 " + file + kReferenceLook);
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_TRUE(readPng(out, &image));
  for (size_t i = 0; i < image.pixels.size(); i += 3)
    ASSERT_FALSE(image.pixels[i] == 255 && image.pixels[i + 1] == 255 && image.pixels[i + 2] == 85)
        << "a hatch line is drawn without --lines";
  // A thumbnail draws the lines of a drawing only when it has no meshes to show.
  auto hatchShown = [&](const std::string& drawing) {
    const Outcome t = run("--render " + out + " --size 240x200 --thumbnail " + drawing);
    EXPECT_EQ(t.status, 0) << t.output;
    RgbImage shown;
    EXPECT_TRUE(readPng(out, &shown));
    for (size_t i = 0; i < shown.pixels.size(); i += 3)
      if (shown.pixels[i] == 255 && shown.pixels[i + 1] == 255 && shown.pixels[i + 2] == 85)
        return true;
    return false;
  };
  EXPECT_FALSE(hatchShown(file));
  ModelPtr lines = newTestModel();
  addLineDrawing(lines.get());
  const std::string linesOnly = (dir_ / "lines_only.kdf").string();
  ASSERT_EQ(writeDrawingFile(linesOnly.c_str(), lines.get(), true), 0);
  EXPECT_TRUE(hatchShown(linesOnly));
}

// --textures on a 3D Studio scene of the shared corpus whose JPEG texture lies beside it: its
// reference image; without --textures the same meshes are drawn in their plain colours.
TEST_F(RenderCommandTest, TexturedSceneMatchesItsReference) {
  if (!unavailable_.empty()) GTEST_SKIP() << unavailable_;
  const std::string scene = std::string(SCENORA_CORPUS_DIR) + "/3ds/assimp-nonbsd/jeep1.3ds";
  if (!std::filesystem::exists(scene)) GTEST_SKIP() << "no shared corpus: " << scene;
  const std::string out = (dir_ / "jeep.png").string();
  Outcome r = run("--render " + out + " --size 200x150 --view left --textures '" + scene + "'" +
                  kReferenceLook);
  ASSERT_EQ(r.status, 0) << r.output;
  RgbImage textured, plain;
  ASSERT_TRUE(readPng(out, &textured));
  EXPECT_EQ(compareWithReference("textured_3ds", textured), "");
  r = run("--render " + out + " --size 200x150 --view left '" + scene + "'" + kReferenceLook);
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_TRUE(readPng(out, &plain));
  EXPECT_FALSE(plain.pixels == textured.pixels);
}

// The bundled sample drawing: its first camera, and the walk-through camera part-way along its
// animation. The compressed copy of the same drawing gives the same picture.
TEST_F(RenderCommandTest, SampleDrawingMatchesItsReferences) {
  if (!unavailable_.empty()) GTEST_SKIP() << unavailable_;
  const std::string sample = std::string(SCENORA_SOURCE_DIR) + "/samples/house.kdf";
  const std::string compressed = std::string(SCENORA_SOURCE_DIR) + "/samples/house_compressed.kdf";
  const std::string out = (dir_ / "house.png").string();
  const Outcome r = run("--render " + out + " --size 160x120 " + sample + kReferenceLook);
  ASSERT_EQ(r.status, 0) << r.output;
  RgbImage first, again;
  ASSERT_TRUE(readPng(out, &first));
  EXPECT_EQ(compareWithReference("sample_house", first), "");
  ASSERT_EQ(run("--render " + out + " --size 160x120 " + compressed + kReferenceLook).status, 0);
  ASSERT_TRUE(readPng(out, &again));
  EXPECT_EQ(again.pixels, first.pixels);
  const Outcome walk = run("--render " + out + " --size 160x120 --view Walkthrough --frame 5 " +
                           sample + kReferenceLook);
  ASSERT_EQ(walk.status, 0) << walk.output;
  ASSERT_TRUE(readPng(out, &again));
  EXPECT_EQ(compareWithReference("sample_house_walkthrough_5", again), "");
}

// The animated 3D Studio scenes of the shared corpus render at several frames of their
// keyframer (counted from 1 as the title counts them), through their camera or the front view;
// where the file moves something the camera sees, a later frame differs from the first. The
// instances of cube_four_instances.3ds are four cubes apart, seen from the top.
TEST_F(RenderCommandTest, KeyframerScenesRenderAtSeveralFrames) {
  if (!unavailable_.empty()) GTEST_SKIP() << unavailable_;
  const std::filesystem::path corpus = std::filesystem::path(SCENORA_CORPUS_DIR) / "3ds";
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  const struct {
    const char* file;
    int last;    // the last frame the title shows
    bool moves;  // something the first view shows moves
  } scenes[] = {
      {"second-reality/CITYBBK.3DS", 1400, true},
      {"second-reality/PASKA2.3DS", 260, true},
      {"second-reality/UUSALKU.3DS", 520, true},
      {"assimp/CameraRollAnim.3ds", 300, true},
      {"assimp/CameraRollAnimWithChildObject.3ds", 300, true},
      {"assimp/TargetCameraAnim.3ds", 300, true},
      {"assimp/RotatingCube.3DS", 300, true},
      {"online3dviewer/cube_four_instances.3ds", 100, false},
      {"online3dviewer/cube_hierarchy.3ds", 100, false},
      {"online3dviewer/cube_instance_scale_rotation.3ds", 100, false},
  };
  const std::string out = (dir_ / "frame.png").string();
  auto render = [&](const std::string& file, const std::string& options) {
    RgbImage image;
    const Outcome r = run("--render " + out + " --size 160x120 " + options + " '" + file + "'");
    EXPECT_EQ(r.status, 0) << r.output;
    if (r.status == 0) {
      EXPECT_TRUE(readPng(out, &image));
    }
    return image;
  };
  for (const auto& scene : scenes) {
    SCOPED_TRACE(scene.file);
    const std::string file = (corpus / scene.file).string();
    if (!std::filesystem::exists(file)) continue;
    const RgbImage first = render(file, "--frame 1");
    bool changed = false;
    for (int frame : {scene.last / 4, scene.last / 2, scene.last}) {
      changed = render(file, "--frame " + std::to_string(frame)).pixels != first.pixels || changed;
    }
    if (scene.moves) {
      EXPECT_TRUE(changed);
    }
    const Outcome past =
        run("--render " + out + " --frame " + std::to_string(scene.last + 1) + " '" + file + "'");
    EXPECT_EQ(past.status, 1);
    EXPECT_NE(
        past.output.find("is outside the animation (1 to " + std::to_string(scene.last) + ")"),
        std::string::npos)
        << past.output;
  }
  const std::string four = (corpus / "online3dviewer/cube_four_instances.3ds").string();
  if (!std::filesystem::exists(four)) return;
  const RgbImage top = render(four, "--view top");
  ASSERT_EQ(top.width, 160);
  // Count the cubes: groups of lit pixels that touch one another.
  std::vector<int> label(size_t(top.width) * top.height, 0);
  int cubes = 0;
  for (int start = 0; start < top.width * top.height; ++start) {
    auto lit = [&](int i) { return std::memcmp(&top.pixels[3 * size_t(i)], "\0\0\0", 3) != 0; };
    if (!lit(start) || label[size_t(start)] != 0) continue;
    ++cubes;
    std::vector<int> todo{start};
    label[size_t(start)] = cubes;
    while (!todo.empty()) {
      const int i = todo.back();
      todo.pop_back();
      const int x = i % top.width, y = i / top.width;
      for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        const int nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= top.width || ny >= top.height) continue;
        const int n = ny * top.width + nx;
        if (lit(n) && label[size_t(n)] == 0) {
          label[size_t(n)] = cubes;
          todo.push_back(n);
        }
      }
    }
  }
  EXPECT_EQ(cubes, 4);
}

// Each lighting mode on the bundled house (lights of its own), a 3D Studio scene without lights
// (textured, so the scene lights fall back to the light kit), one with a spot light and one
// with several omni lights; and --thumbnail, which draws the window's first look.
TEST_F(RenderCommandTest, LightingModesMatchTheirReferences) {
  if (!unavailable_.empty()) GTEST_SKIP() << unavailable_;
  const std::string corpus = SCENORA_CORPUS_DIR;
  const struct {
    const char* name;
    std::string file, options;
  } scenes[] = {
      {"house", std::string(SCENORA_SOURCE_DIR) + "/samples/house.kdf", ""},
      {"jeep", corpus + "/3ds/assimp-nonbsd/jeep1.3ds", "--textures"},
      {"spot", corpus + "/3ds/assimp-nonbsd/pyramob.3DS", ""},
      {"omni", corpus + "/3ds/glscene/mushroom.3ds", ""},
  };
  const std::string out = (dir_ / "lit.png").string();
  for (const auto& scene : scenes) {
    if (!std::filesystem::exists(scene.file)) {
      std::printf("no shared corpus: %s left out\n", scene.file.c_str());
      continue;
    }
    for (const char* mode : {"scene", "kit", "headlight", "fixed"}) {
      const std::string name = std::string("lighting_") + mode + "_" + scene.name;
      SCOPED_TRACE(name);
      const Outcome r = run("--render " + out + " --size 160x120 --samples 1 --lighting " + mode +
                            " " + scene.options + " '" + scene.file + "'");
      ASSERT_EQ(r.status, 0) << r.output;
      RgbImage image;
      ASSERT_TRUE(readPng(out, &image));
      EXPECT_EQ(compareWithReference(name, image), "");
    }
  }
  // The thumbnail of the house is its scene lights with the textures, smooth-edged.
  const std::string house = std::string(SCENORA_SOURCE_DIR) + "/samples/house.kdf";
  ASSERT_EQ(run("--render " + out + " --size 128 --thumbnail " + house).status, 0);
  RgbImage thumbnail;
  ASSERT_TRUE(readPng(out, &thumbnail));
  EXPECT_EQ(compareWithReference("thumbnail_house", thumbnail), "");
}

TEST_F(RenderCommandTest, FailuresAreOneClearLine) {
  const std::string out = (dir_ / "out.png").string();
  struct Case {
    std::string arguments, environment, message;
  };
  const Case cases[] = {
      {"--render " + out + " " + (dir_ / "missing.kdf").string(), "",
       "missing.kdf: no such file or directory (2)"},
      {"--render " + out + " --view nowhere " + drawing_, "",
       "no camera or standard view is named \"nowhere\"; the views are front, back, left, right, "
       "top, bottom\n"},
      {"--render " + out + " --frame 2 " + drawing_, "", "has no animation"},
      {"--render " + out + " --size 9000x10 " + drawing_, "", "between 1x1 and 8192x8192"},
      {"--render " + (dir_ / "no" / "out.png").string() + " " + drawing_, "",
       "no/out.png: no such file or directory (2)"},
      // The output is checked before the scene is read or rendered.
      {"--render " + (dir_ / "out.bmp").string() + " " + (dir_ / "missing.kdf").string(), "",
       "out.bmp: the image format follows the extension: .png, .jpg or .jpeg\n"},
      {"--render " + dir_.string() + "/.png " + drawing_, "",
       "/.png: the image format follows the extension"},
      {"--render " + (dir_ / "no" / "out.jpg").string() + " " + (dir_ / "missing.kdf").string(), "",
       "no/out.jpg: no such file or directory (2)\n"},
      // No GL driver: the EGL dispatcher finds no vendor library.
      {"--render " + out + " " + drawing_, "__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json",
       "no OpenGL driver"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome r = run(c.arguments, c.environment);
    if (!unavailable_.empty() && c.message != "no OpenGL driver" &&
        r.output.find("no OpenGL driver") != std::string::npos) {
      continue;  // this machine has no driver at all; only that case can be checked
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  }
  EXPECT_FALSE(std::filesystem::exists(out));
}

// A scene of 800,000 one-triangle objects fits a 1 GB budget as a model; drawn, it is either
// drawn (its small meshes share lists) or refused with the budget's words, never a crash.
TEST_F(RenderCommandTest, EightHundredThousandObjectsAreDrawnOrRefusedWithinTheBudget) {
  if (!unavailable_.empty()) GTEST_SKIP() << unavailable_;
  if (kSanitized)
    GTEST_SKIP() << "the program takes minutes under the sanitizers; the dev build runs it";
  const std::string scene = (dir_ / "objects.nff").string();
  {
    std::FILE* f = std::fopen(scene.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("nff\nversion 2.0\n", f);
    for (int k = 0; k < 800000; ++k) {
      const int x = k % 900, y = k / 900;
      std::fprintf(f, "o%d\n3\n%d %d 0\n%d.9 %d 0\n%d %d.9 0\n1\n3 0 1 2 0x808080\n", k, x, y, x, y,
                   x, y);
    }
    ASSERT_EQ(std::fclose(f), 0);
  }
  const std::string out = (dir_ / "objects.png").string();
  const Outcome r =
      run("--render " + out + " --size 320x240 --view top " + scene, "SCENORA_MEMORY_LIMIT=1024");
  if (r.status == 0) {
    EXPECT_TRUE(std::filesystem::exists(out));
  } else {
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("needs more than 1024 MB of memory"), std::string::npos) << r.output;
  }
}

// Every 3D Studio scene of the shared corpus, binary or ASCII, and every neutral file of either
// dialect gives a picture with something in it, through its first camera or the framed front
// view; where that shows a single colour (a plane seen edge on, a camera that looks away from
// the scene in the editor's positions, a room's far wall filling the frame) the top view,
// cleared to black, must show some of the scene. Five of the scenes are compared with their
// references: two of the ray-tracing benchmarks from their own camera, as their pictures are
// known, at the files' square resolution.
TEST_F(RenderCommandTest, CorpusScenesRenderAndFiveMatchTheirReferences) {
  if (!unavailable_.empty()) GTEST_SKIP() << unavailable_;
  const std::filesystem::path corpus = SCENORA_CORPUS_DIR;
  if (!std::filesystem::is_directory(corpus / "3ds")) GTEST_SKIP() << "no corpus at " << corpus;
  const std::pair<const char*, const char*> folders[] = {
      {"3ds", ".3ds"}, {"asc", ".asc"}, {"nff", ".nff"}};
  const std::map<std::string, std::pair<std::string, std::string>> references = {
      {"3ds/assimp-nonbsd/jeep1.3ds", {"corpus_jeep1_top", "--view top"}},
      {"3ds/assimp-nonbsd/pyramob.3DS", {"corpus_pyramob", ""}},
      {"3ds/second-reality/PXLSHIP.3DS", {"corpus_pxlship", ""}},
      {"nff/spd/balls.nff", {"corpus_balls", "--size 256x256"}},
      {"nff/spd/tetra.nff", {"corpus_tetra", "--size 256x256"}},
  };
  const std::string out = (dir_ / "corpus.png").string();
  auto render = [&](const std::filesystem::path& file, const std::string& view, RgbImage* image) {
    const Outcome r = run("--render " + out + " --size 160x120 " + view + " '" + file.string() +
                          "'" + kReferenceLook);
    EXPECT_EQ(r.status, 0) << r.output;
    return r.status == 0 && readPng(out, image);
  };
  auto oneColour = [](const RgbImage& image) {
    for (size_t i = 3; i < image.pixels.size(); i += 3) {
      if (std::memcmp(&image.pixels[i], &image.pixels[0], 3) != 0) return false;
    }
    return true;
  };
  int rendered = 0;
  std::vector<std::filesystem::path> files;
  for (const auto& [folder, extension] : folders) {
    if (!std::filesystem::is_directory(corpus / folder)) continue;
    for (const auto& e : std::filesystem::recursive_directory_iterator(corpus / folder)) {
      std::string ext = e.path().extension().string();
      for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
      if (e.is_regular_file() && ext == extension) files.push_back(e.path());
    }
  }
  for (const std::filesystem::path& file : files) {
    const std::string name = std::filesystem::relative(file, corpus).generic_string();
    SCOPED_TRACE(name);
    auto reference = references.find(name);
    RgbImage image;
    ASSERT_TRUE(
        render(file, reference != references.end() ? reference->second.second : "", &image));
    if (reference != references.end()) {
      EXPECT_EQ(compareWithReference(reference->second.first, image), "");
    }
    if (oneColour(image)) {
      ASSERT_TRUE(render(file, "--view top", &image));
      EXPECT_TRUE(
          std::any_of(image.pixels.begin(), image.pixels.end(), [](uint8_t v) { return v != 0; }));
    }
    ++rendered;
  }
  EXPECT_GT(rendered, 0);
}

}  // namespace
