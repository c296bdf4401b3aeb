// Textured drawing (View > Textures) drawn headless: where the image lands on a face, the two
// ways of keeping it (texture objects, or the image inside each list), an Animator texture
// following the model's frame, and the resampling of an image to the sizes a driver takes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "fixtures/image_files.h"
#include "fixtures/scene_fixtures.h"
#include "gl/headless_render.h"
#include "gl/mesh_textures.h"
#include "headless_scene_test.h"
#include "image/image_reader.h"
#include "model/camera.h"
#include "model/light.h"
#include "model/patterns.h"
#include "model/surface.h"
#include "runtime/memory.h"
#include "support/image_compare.h"

namespace {

constexpr int kSide = 64;

Rgb at(const RgbImage& image, int x, int y) { return pixelAt(image, x, y); }

// An 8 x 8 image of four blocks: red, green on the top half; blue, white below (blocks, so
// that linear filtering leaves each quarter its colour away from the middle lines).
MATRPATT* fourColours(MODEL* model) {
  auto* image = static_cast<MATRPATT*>(newNamedRecord("four.bmp", &MATRPATT_class));
  image->width = image->height = 8;
  image->pixels = static_cast<uint8_t*>(rtAlloc(8 * 8 * 3));
  const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      std::memcpy(image->pixels + (y * 8 + x) * 3, colours[(y / 4) * 2 + x / 4], 3);
  addPattern(model, image);
  return image;
}

// A quad facing the camera over the whole view, its texture coordinates (0, 0) at the bottom
// left to (1, 1) at the top right, lit only by its own emission (ambient 1, white), so a pixel
// shows the texel times white.
MESH3* texturedQuad(MODEL* model, MATRPATT* image) {
  Look look;
  look.red = look.green = look.blue = 1;
  look.ambient = 1;
  MESH3* quad = addQuad(model, {-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, look);
  MeshPart* part = quad->parts;
  part->texCoords = static_cast<MeshTexCoord*>(rtAllocArray(4, sizeof(MeshTexCoord)));
  const MeshTexCoord uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  std::memcpy(part->texCoords, uv, sizeof uv);
  MapSlot* slot = &quad->surface->slots[kSlotTexture];
  resetImageApplication(slot);
  slot->source = kMapImage;
  slot->coordKind = kCoordStored;
  EXPECT_EQ(attachTexture(slot, image), 0);
  // The camera sees exactly the quad: at distance 1 / 0.5 = 2 with lens ratio 1 and square
  // pixels the view is 2 wide.
  addCamera(model, "Front", {0, 0, 2}, {0, 0, 0}, {1, 0, 0}, 1.0, {0, 0, 0});
  return quad;
}

class TextureRenderTest : public HeadlessSceneTest {
 protected:
  TextureRenderTest() : HeadlessSceneTest(kSide) {}
  void SetUp() override {
    installImageDecoders();
    HeadlessSceneTest::SetUp();
  }
  RgbImage render(bool textures, bool objects) {
    renderer().options.textures = textures;
    renderer().useTextureObjects = objects;
    return attachAndRender();
  }
};

TEST_F(TextureRenderTest, TheImageLiesUprightOnTheFaceEitherWay) {
  texturedQuad(model_.get(), fourColours(model_.get()));
  const RgbImage plain = render(false, true);
  const Rgb white = at(plain, kSide / 2, kSide / 2);
  EXPECT_EQ(white.r + white.g + white.b, 3 * 255) << "untextured, the quad is its colour";
  const RgbImage objects = render(true, true);
  // The image's top row at the top of the view: red at the top left, white at the bottom right.
  const struct {
    int x, y;
    Rgb colour;
  } corners[] = {{4, 4, {255, 0, 0}},
                 {kSide - 5, 4, {0, 255, 0}},
                 {4, kSide - 5, {0, 0, 255}},
                 {kSide - 5, kSide - 5, {255, 255, 255}}};
  for (const auto& c : corners) {
    const Rgb p = at(objects, c.x, c.y);
    EXPECT_NEAR(p.r, c.colour.r, 8) << c.x << "," << c.y;
    EXPECT_NEAR(p.g, c.colour.g, 8) << c.x << "," << c.y;
    EXPECT_NEAR(p.b, c.colour.b, 8) << c.x << "," << c.y;
  }
  // The OpenGL 1.0 way (the image inside the list) draws the same pixels, and so do the
  // triangles compiled vertex by vertex instead of kept in buffers.
  EXPECT_TRUE(render(true, false).pixels == objects.pixels);
  headless_->renderer().useBufferObjects = false;
  EXPECT_TRUE(render(true, true).pixels == objects.pixels);
  EXPECT_TRUE(render(true, false).pixels == objects.pixels);
  headless_->renderer().useBufferObjects = true;
  // Off again at run time, the quad is its colour once more; the camera stays.
  CSceneRenderer& r = headless_->renderer();
  r.ShowTextures(true);
  r.ShowTextures(false);
  EXPECT_TRUE(headless_->RenderFrame().pixels == plain.pixels);
  r.ShowTextures(true);
  EXPECT_TRUE(headless_->RenderFrame().pixels == objects.pixels);
}

// The material colour modulates the image: a red quad shows only the image's red.
TEST_F(TextureRenderTest, TheMaterialColourModulatesTheImage) {
  MESH3* quad = texturedQuad(model_.get(), fourColours(model_.get()));
  quad->surface->colour[1] = quad->surface->colour[2] = 0;
  const RgbImage image = render(true, true);
  const Rgb topRight = at(image, kSide - 5, 4);  // green in the image
  EXPECT_LT(topRight.r + topRight.g + topRight.b, 40);
  const Rgb bottomRight = at(image, kSide - 5, kSide - 5);  // white in the image
  EXPECT_GT(bottomRight.r, 200);
  EXPECT_LT(bottomRight.g + bottomRight.b, 40);
}

// An FLI texture shows the frame the animation is at, with or without texture objects.
TEST_F(TextureRenderTest, AnAnimatedTextureFollowsTheModelsFrame) {
  FliLayout fli;
  fli.width = 2;
  fli.height = 2;
  fli.frames = {{colour256(0, {rgb(255, 0, 0), rgb(0, 0, 255)}), copyChunk({0, 0, 0, 0})},
                {copyChunk({1, 1, 1, 1})}};
  const Bytes bytes = fliFile(fli);
  auto* film = static_cast<MATRPMMF*>(newNamedRecord("film.fli", &MATRPMMF_class));
  film->imageKind = kImageAnimator;
  film->bytes = static_cast<uint8_t*>(rtAlloc(bytes.size()));
  std::memcpy(film->bytes, bytes.data(), bytes.size());
  film->byteCount = static_cast<int32_t>(bytes.size());
  addPattern(model_.get(), film);
  texturedQuad(model_.get(), film);
  // The camera's path of 3 keys gives frames 1 and 2.
  CAMERA* camera = FindCameraByName(model_.get(), "Front");
  camera->path = newCameraPath();
  camera->path->keyCount = 3;
  for (bool objects : {true, false}) {
    SCOPED_TRACE(objects);
    model_->currentFrame = -1;
    const Rgb first = at(render(true, objects), kSide / 2, kSide / 2);
    EXPECT_GT(first.r, 200);
    EXPECT_LT(first.b, 40);
    CSceneRenderer& r = headless_->renderer();
    ASSERT_EQ(r.animated, 1);
    r.ShowAnimationFrame(1);
    EXPECT_EQ(model_->currentFrame, 1);
    const Rgb second = at(headless_->RenderFrame(), kSide / 2, kSide / 2);
    EXPECT_LT(second.r, 40);
    EXPECT_GT(second.b, 200);
  }
}

// The scene look, lit so that the white surface under a texture stays white (an ambient light
// of 1 and a scene light that adds nothing): each pixel is the texel the scene look makes.
void flatLit(MODEL* model) {
  model->hasAmbientLight = 1;
  for (float& c : model->ambientLight) c = 1;
  addChild(model, newObjectAs<LIGHT>(&LIGHT_class));  // black, but on: the scene's lights
}

// The colour mixed with the texture by the map's amount (not multiplied by it), the image's
// alpha over what lies behind, an opacity map's brightness, a decal's key colour.
TEST_F(TextureRenderTest, TheSceneLookMixesTheColourWithTheTextureByTheMapsAmount) {
  MATRPATT* four = fourColours(model_.get());
  MESH3* quad = texturedQuad(model_.get(), four);
  quad->surface->colour[0] = 1;  // a red material under the image
  quad->surface->colour[1] = quad->surface->colour[2] = 0;
  flatLit(model_.get());
  CSceneRenderer& r = headless_->renderer();
  r.options.lighting = LightingMode::kScene;
  struct Case {
    const char* what;
    float amount;
    uint8_t flags;
    Rgb topLeft, topRight;  // red and green in the image
  } cases[] = {
      {"the texture alone", 1, 0, {255, 0, 0}, {0, 255, 0}},
      {"half and half", 0.5f, 0, {255, 0, 0}, {128, 128, 0}},
      {"the colour alone", 0, 0, {255, 0, 0}, {255, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    quad->surface->slots[kSlotTexture].amount = c.amount;
    const RgbImage image = render(true, true);
    for (auto [x, p] : {std::pair{4, c.topLeft}, std::pair{kSide - 5, c.topRight}}) {
      const Rgb got = at(image, x, 4);
      EXPECT_NEAR(got.r, p.r, 3) << x;
      EXPECT_NEAR(got.g, p.g, 3) << x;
      EXPECT_NEAR(got.b, p.b, 3) << x;
    }
  }
  // Half the image transparent (its right half): the black background shows through there.
  quad->surface->slots[kSlotTexture].amount = 1;
  four->alpha = static_cast<uint8_t*>(rtAlloc(8 * 8));
  for (int i = 0; i < 64; ++i) four->alpha[i] = (i % 8) < 4 ? 255 : 0;
  for (const bool objects : {true, false}) {
    SCOPED_TRACE(objects ? "texture objects" : "images in the lists");
    const RgbImage image = render(true, objects);
    EXPECT_EQ(at(image, 4, 4).r, 255);
    const Rgb behind = at(image, kSide - 5, 4);
    EXPECT_EQ(behind.r + behind.g + behind.b, 0);
  }
  EXPECT_EQ(compareWithReference("alpha_texture", render(true, true)), "");
  rtFree(four->alpha);
  four->alpha = nullptr;

  // A decal: the texels of its key colour (the first pixel, red) show the material, here blue.
  quad->surface->colour[0] = 0;
  quad->surface->colour[2] = 1;
  quad->surface->slots[kSlotTexture].image.flags = kApplyDecal;
  RgbImage image = render(true, true);
  EXPECT_GT(at(image, 4, 4).b, 250);
  EXPECT_LT(at(image, 4, 4).r, 5);
  EXPECT_GT(at(image, kSide - 5, 4).g, 250);  // green stays
  quad->surface->slots[kSlotTexture].image.flags = 0;

  // An opacity map on the same coordinates: white above, black below (transparent there).
  auto* mask = static_cast<MATRPATT*>(newNamedRecord("mask.bmp", &MATRPATT_class));
  mask->width = mask->height = 2;
  mask->pixels = static_cast<uint8_t*>(rtAlloc(2 * 2 * 3));
  std::memset(mask->pixels, 255, 6);
  std::memset(mask->pixels + 6, 0, 6);
  addPattern(model_.get(), mask);
  ASSERT_NE(opacitySlotOf(quad->surface), nullptr);
  MapSlot& opacity = *quad->surface->opacity;
  resetImageApplication(&opacity);
  opacity.source = kMapImage;
  opacity.coordKind = kCoordStored;
  opacity.image.texture = mask;
  // (At the middles of its two texel rows: between them the filtering blends.)
  image = render(true, true);
  EXPECT_EQ(at(image, 4, kSide / 4).r, 255);
  const Rgb below = at(image, 4, 3 * kSide / 4);
  EXPECT_LT(below.r + below.g + below.b, 8);
  // Without a texture map the opacity map alone: the material's colour with its opacity.
  quad->surface->slots[kSlotTexture].source = kMapNone;
  quad->surface->slots[kSlotTexture].image.texture = nullptr;
  image = render(true, true);
  EXPECT_GT(at(image, kSide - 5, kSide / 4).b, 250);
  EXPECT_LT(at(image, kSide - 5, 3 * kSide / 4).b, 8);
}

// A plane of fine checks seen at a grazing angle: with mipmaps (the scene look) the distant
// checks average to an even grey, where without them (the fixed light's look) they break up
// into noise; without GLU's mipmap builder the scene look draws as without mipmaps.
TEST_F(TextureRenderTest, DistantTexturesAreMipmapped) {
  auto* checks = static_cast<MATRPATT*>(newNamedRecord("checks.bmp", &MATRPATT_class));
  checks->width = checks->height = 64;
  checks->pixels = static_cast<uint8_t*>(rtAlloc(64 * 64 * 3));
  for (int i = 0; i < 64 * 64; ++i)
    std::memset(checks->pixels + 3 * i, ((i / 64 + i) % 2) * 255, 3);
  addPattern(model_.get(), checks);
  Look look;
  look.red = look.green = look.blue = 1;
  look.ambient = 1;
  MESH3* plane =
      addQuad(model_.get(), {-20, 0, 20}, {20, 0, 20}, {20, 0, -20}, {-20, 0, -20}, look);
  MeshPart* part = plane->parts;
  part->texCoords = static_cast<MeshTexCoord*>(rtAllocArray(4, sizeof(MeshTexCoord)));
  const MeshTexCoord uv[4] = {{0, 0}, {16, 0}, {16, 16}, {0, 16}};
  std::memcpy(part->texCoords, uv, sizeof uv);
  MapSlot* slot = &plane->surface->slots[kSlotTexture];
  resetImageApplication(slot);
  slot->source = kMapImage;
  slot->coordKind = kCoordStored;
  ASSERT_EQ(attachTexture(slot, checks), 0);
  addCamera(model_.get(), "Low", {0, 0.6f, 20}, {0, 0, 0}, {1, 0, 0}, 1.0, {0, 0, 0.3f});
  flatLit(model_.get());
  // The spread of the grey values in a band of rows just below the horizon.
  auto spread = [](const RgbImage& image) {
    double sum = 0, squares = 0;
    int n = 0;
    for (int y = kSide / 2 + 2; y < kSide / 2 + 8; ++y)
      for (int x = 8; x < kSide - 8; ++x) {
        const double v = at(image, x, y).g;
        sum += v;
        squares += v * v;
        ++n;
      }
    const double mean = sum / n;
    return std::sqrt(squares / n - mean * mean);
  };
  CSceneRenderer& r = headless_->renderer();
  r.options.lighting = LightingMode::kFixed;
  const double noisy = spread(render(true, true));
  r.options.lighting = LightingMode::kScene;
  const RgbImage mipmapped = render(true, true);
  EXPECT_GT(noisy, 20);
  EXPECT_LT(spread(mipmapped), 5);
  EXPECT_TRUE(render(true, false).pixels == mipmapped.pixels);  // the images in the lists too
  EXPECT_EQ(compareWithReference("mipmapped_plane", mipmapped), "");
  // A GLU without the builder: drawn, linearly filtered.
  CGLArrayTable* optional = const_cast<CGLArrayTable*>(r.ArrayTable());
  const MipmapBuilder builder = optional->gluBuild2DMipmaps;
  ASSERT_NE(builder, nullptr);
  optional->gluBuild2DMipmaps = nullptr;
  EXPECT_GT(spread(render(true, true)), 20);
  optional->gluBuild2DMipmaps = builder;
}

TEST(TextureImages, SidesAndResamplingForTheDriver) {
  const struct {
    int side;
    bool powerOfTwo;
    int largest, drawn;
  } sides[] = {{300, false, 4096, 300},  {300, true, 4096, 256},   {400, true, 4096, 512},
               {384, true, 4096, 512},   {1, true, 4096, 1},       {5000, false, 4096, 4096},
               {5000, true, 4096, 4096}, {3000, true, 2000, 1024}, {0, false, 64, 1}};
  for (const auto& s : sides) {
    EXPECT_EQ(TextureSide(s.side, s.powerOfTwo, s.largest), s.drawn)
        << s.side << " " << s.powerOfTwo << " " << s.largest;
  }
  // Two rows, top first: red, green over blue, white. Same size: the rows swap (bottom first).
  const uint8_t four[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  const TextureImage same = ResampleImage(four, 2, 2, 2, 2);
  const std::vector<uint8_t> flipped = {0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0};
  EXPECT_EQ(same.pixels, flipped);
  // A 1 x 3 column resampled to 1 x 4 keeps its ends and blends between them.
  const uint8_t column[9] = {0, 0, 0, 120, 120, 120, 240, 240, 240};
  const TextureImage taller = ResampleImage(column, 1, 3, 1, 4);
  ASSERT_EQ(taller.pixels.size(), 12u);
  EXPECT_EQ(taller.pixels[0], 240);  // bottom row first: the source's last row
  EXPECT_EQ(taller.pixels[9], 0);
  EXPECT_GT(taller.pixels[3], 120);
  EXPECT_LT(taller.pixels[6], 120);
}

}  // namespace
