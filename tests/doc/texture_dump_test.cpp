// Texture records of a drawing: decoded images and file bytes that loadImage decodes at the
// model's current frame, and the dump's "decoded" objects and "missing_textures" list. The
// records are built in code, as a drawing's material records would hold them.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "doc/model_dump.h"
#include "doc/scenora_doc.h"
#include "fixtures/chunk_writer_3ds.h"
#include "fixtures/image_files.h"
#include "image/image_result.h"
#include "model/patterns.h"
#include "model/tree.h"
#include "runtime/memory.h"
#include "support/program.h"

namespace {
const uint32_t kRed = rgb(255, 0, 0), kBlue = rgb(0, 0, 255), kWhite = rgb(255, 255, 255);

MATRPMMF* fileBytes(MODEL* model, const char* name, int32_t kind, const Bytes& bytes) {
  MATRPMMF* m = static_cast<MATRPMMF*>(newNamedRecord(name, &MATRPMMF_class));
  m->imageKind = kind;
  m->fileName = rtStrdup(name);
  m->bytes = static_cast<uint8_t*>(rtAlloc(bytes.size()));
  std::memcpy(m->bytes, bytes.data(), bytes.size());
  m->byteCount = static_cast<int32_t>(bytes.size());
  addPattern(model, m);
  return m;
}

std::string crcOf(const Bytes& pixels) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08lx",
                crc32(0L, pixels.data(), static_cast<uInt>(pixels.size())));
  return hex;
}

// The dump without its layout (the names here hold no blanks).
std::string compact(const std::string& json) {
  std::string out;
  for (char c : json) {
    if (c != ' ' && c != '\n') out += c;
  }
  return out;
}

Bytes pixelsOf(const MATRPATT* m) {
  return Bytes(m->pixels, m->pixels + static_cast<std::size_t>(m->width) * m->height * 3);
}

// An animation of five 2 x 1 frames: frame 0 red, red; frame k > 0 copies index k % 2 to
// the left pixel and the other to the right (0 red, 1 white).
Bytes fiveFrames() {
  FliLayout s;
  s.width = 2;
  s.height = 1;
  s.frames.push_back({colour256(0, {kRed, kWhite}), copyChunk({0, 0})});
  for (int k = 1; k < 5; ++k) {
    const uint8_t left = static_cast<uint8_t>(k % 2);
    s.frames.push_back({copyChunk({left, static_cast<uint8_t>(1 - left)})});
  }
  return fliFile(s);
}

TEST(TextureRecords, FileBytesDecodeAtTheModelsFrameAndTheDumpShowsThem) {
  ASSERT_EQ(InitialiseCore(), 0);
  MODEL* model = newObjectAs<MODEL>(&MODEL_class);
  // A decoded image as a drawing's MATRPATT record holds it.
  MATRPATT* decoded = static_cast<MATRPATT*>(newNamedRecord("held", &MATRPATT_class));
  decoded->pixels = static_cast<uint8_t*>(rtAlloc(6));
  std::memcpy(decoded->pixels, rgbBytes({kBlue, kRed}).data(), 6);
  decoded->width = 2;
  addPattern(model, decoded);
  BmpLayout bmp;
  bmp.width = 2;
  bmp.bits = 8;
  bmp.palette = {kRed, kBlue};
  bmp.coloursUsed = 2;
  bmp.pixels = {1, 0};
  MATRPMMF* still = fileBytes(model, "wall.bmp", kImageBmp, bmpFile(bmp));
  GifLayout gif;
  gif.colours = {kRed, kBlue, kWhite, 0};
  gif.width = 3;
  gif.pixels = {2, 1, 0};
  MATRPMMF* picture = fileBytes(model, "sky.gif", kImageGif, gifFile(gif));
  MATRPMMF* animation = fileBytes(model, "fire.fli", kImageAnimator, fiveFrames());
  MATRPMMF* broken = fileBytes(model, "broken.gif", kImageGif, {'G', 'I', 'F'});

  // A new model's frame is -1: the animation shows frame 0.
  ASSERT_EQ(model->currentFrame, -1);
  EXPECT_EQ(loadImage(animation), 0);
  EXPECT_EQ(pixelsOf(animation), rgbBytes({kRed, kRed}));
  model->currentFrame = 7;  // frame 2 of 5
  std::vector<std::string> missing = {"WOOD.GIF"};
  DumpOptions options;
  options.decode = true;
  options.missingTextures = &missing;
  std::string dump = compact(ModelDumpJson(model, 0, kKindBinary3ds, options));

  EXPECT_EQ(pixelsOf(still), rgbBytes({kBlue, kRed}));
  EXPECT_EQ(pixelsOf(picture), rgbBytes({kWhite, kBlue, kRed}));
  EXPECT_EQ(pixelsOf(animation), rgbBytes({kRed, kWhite}));
  EXPECT_TRUE(hasDefaultImage(broken));
  for (const MATRPATT* m : {decoded, static_cast<MATRPATT*>(still), static_cast<MATRPATT*>(picture),
                            static_cast<MATRPATT*>(animation)}) {
    std::string expected = "\"decoded\":{\"result\":0,\"width\":" + std::to_string(m->width) +
                           ",\"height\":" + std::to_string(m->height) + ",\"crc32\":\"" +
                           crcOf(pixelsOf(m)) + "\"}";
    EXPECT_NE(dump.find(expected), std::string::npos) << m->name << "\n" << dump;
  }
  EXPECT_NE(dump.find("\"decoded\":{\"result\":" + std::to_string(kImageBadFile) + "}"),
            std::string::npos);
  EXPECT_NE(dump.find("\"missing_textures\":[\"WOOD.GIF\"]"), std::string::npos);
  // A still is decoded once; an animation again at every use.
  uint8_t* stillPixels = still->pixels;
  model->currentFrame = 3;
  EXPECT_EQ(loadImage(still), 0);
  EXPECT_EQ(still->pixels, stillPixels);
  EXPECT_EQ(loadImage(animation), 0);
  EXPECT_EQ(pixelsOf(animation), rgbBytes({kWhite, kRed}));
  deleteRecord(model);
}

TEST(TextureRecords, MissingTexturesAreListedAfterAnImportOnly) {
  MODEL* model = newObjectAs<MODEL>(&MODEL_class);
  std::vector<std::string> none;
  DumpOptions options;
  options.missingTextures = &none;
  EXPECT_NE(
      compact(ModelDumpJson(model, 0, kKindAscii3ds, options)).find("\"missing_textures\":[]"),
      std::string::npos);
  EXPECT_EQ(ModelDumpJson(model, 0, kKindDrawing, options).find("missing_textures"),
            std::string::npos);
  deleteRecord(model);
}
}  // namespace

namespace {
// A 3D Studio scene of three quads with texture coordinates, each under a material whose
// texture map opens without an amount (the name first, as many exporters write it): one names
// a PNG kept in the scene's Textures folder, one a damaged bitmap beside the scene, one a
// file that is nowhere.
Bytes sceneNamingTextures() {
  Chunks3ds w;
  w.chunk(0x4D4D, [&] {
    w.chunk(0x3D3D, [&] {
      const char* const maps[][2] = {
          {"Wood", "WOOD.PNG"}, {"Bad", "BAD.BMP"}, {"Gone", "GONE.GIF"}};
      for (const auto& m : maps) {
        w.material(m[0], 1, 1, 1,
                   [&] { w.chunk(0xA200, [&] { w.chunk(0xA300, [&] { w.str(m[1]); }); }); });
      }
      for (const auto& m : maps) {
        w.chunk(0x4000, [&] {
          w.str(std::string("Quad") + m[0]);
          w.chunk(0x4100, [&] {
            w.meshBody({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {{0, 1, 2, 7}, {0, 2, 3, 7}},
                       {{m[0], {0, 1}}});
            w.chunk(0x4140, [&] {
              w.u16(4);
              w.floats({0, 0, 1, 0, 1, 1, 0, 1});
            });
          });
        });
      }
    });
  });
  return w.bytes;
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

TEST(TextureRecords, AScenesTexturesAreFoundWhereTheyAreKeptAndTheRestSaysWhy) {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("scenora_scene_textures_" + std::to_string(getpid()));
  fs::remove_all(dir);
  writeFile(dir / "scene" / "room.3ds", sceneNamingTextures());
  PngLayout png;
  png.width = 2;
  png.colourType = 6;
  png.samples = {255, 0, 0, 255, 0, 0, 255, 128};
  writeFile(dir / "scene" / "Textures" / "wood.png", pngFile(png));
  writeFile(dir / "scene" / "bad.bmp", {'B', 'M', 0, 0});
  const ProgramOutcome run = runProgram(
      SCENORA_BINARY, "--info --json --decode '" + (dir / "scene" / "room.3ds").string() + "'");
  fs::remove_all(dir);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string dump = compact(run.out);
  EXPECT_NE(dump.find("\"missing_textures\":[\"GONE.GIF\"]"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"unreadable_textures\":[{\"name\":\"BAD.BMP\",\"reason\":"
                      "\"notanimageofitskind,ordamaged(22)\"}]"),
            std::string::npos)
      << dump;
  const std::string wood = "{\"class\":\"MATRPMMF\",\"name\":\"WOOD.PNG\"";
  const std::size_t at = dump.find(wood);
  ASSERT_NE(at, std::string::npos) << dump;
  EXPECT_NE(dump.find("\"image_kind\":5", at), std::string::npos);
  const Bytes rgb = {255, 0, 0, 0, 0, 255};
  EXPECT_NE(dump.find("\"decoded\":{\"result\":0,\"width\":2,\"height\":1,\"crc32\":\"" +
                          crcOf(rgb) + "\"}",
                      at),
            std::string::npos)
      << dump;
  EXPECT_NE(run.err.find("BAD.BMP cannot be read: not an image of its kind, or damaged (22)\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("GONE.GIF is not found\n"), std::string::npos) << run.err;
}
}  // namespace
