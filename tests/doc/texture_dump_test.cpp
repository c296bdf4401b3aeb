// Texture records of a drawing: decoded images and file bytes that loadImage decodes at the
// model's current frame, and the dump's "decoded" objects and "missing_textures" list. The
// records are built in code, as a drawing's material records would hold them.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "../image/image_files.h"
#include "doc/model_dump.h"
#include "doc/scenora_doc.h"
#include "image/image_result.h"
#include "model/patterns.h"
#include "model/tree.h"
#include "runtime/memory.h"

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
  FliSpec s;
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
  ASSERT_EQ(initialiseCore(), 0);
  MODEL* model = newObjectAs<MODEL>(&MODEL_class);
  // A decoded image as a drawing's MATRPATT record holds it.
  MATRPATT* decoded = static_cast<MATRPATT*>(newNamedRecord("held", &MATRPATT_class));
  decoded->pixels = static_cast<uint8_t*>(rtAlloc(6));
  std::memcpy(decoded->pixels, rgbBytes({kBlue, kRed}).data(), 6);
  decoded->width = 2;
  addPattern(model, decoded);
  BmpSpec bmp;
  bmp.width = 2;
  bmp.bits = 8;
  bmp.palette = {kRed, kBlue};
  bmp.coloursUsed = 2;
  bmp.pixels = {1, 0};
  MATRPMMF* still = fileBytes(model, "wall.bmp", kImageBmp, bmpFile(bmp));
  GifSpec gif;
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
  std::string dump = compact(modelDumpJson(model, 0, kKindBinary3ds, options));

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
      compact(modelDumpJson(model, 0, kKindAscii3ds, options)).find("\"missing_textures\":[]"),
      std::string::npos);
  EXPECT_EQ(modelDumpJson(model, 0, kKindDrawing, options).find("missing_textures"),
            std::string::npos);
  deleteRecord(model);
}
}  // namespace
