// The clamps of a mesh's surface before it is drawn or exported, and its material values.
#include "model/mesh_look.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "math/mesh_utils.h"
#include "model/patterns.h"
#include "model/surface.h"

namespace {

struct SurfaceDeleter {
  void operator()(SurfaceRecord* s) const { freeSurface(&s); }
};

TEST(SceneSurface, ClampsInPlace) {
  struct Case {
    const char* what;
    float SurfaceRecord::*field;
    float value, expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"specular above 1", &SurfaceRecord::specular, 1.5f, 1.0f},
      {"specular negative", &SurfaceRecord::specular, -0.25f, 0.0f},
      {"specular NaN", &SurfaceRecord::specular, nan, 0.0f},
      {"ambient above 1", &SurfaceRecord::ambient, 3.0f, 1.0f},
      {"ambient kept", &SurfaceRecord::ambient, 0.5f, 0.5f},
      {"shininess 250", &SurfaceRecord::shininess, 250.0f, 100.0f},
      {"shininess negative", &SurfaceRecord::shininess, -1.0f, 0.0f},
      {"shininess kept", &SurfaceRecord::shininess, 99.5f, 99.5f},
      {"transparency 0.1 is opaque", &SurfaceRecord::transparency, 0.1f, 0.0f},
      {"transparency 0.95", &SurfaceRecord::transparency, 0.95f, 0.9f},
      {"transparency 0.2 kept", &SurfaceRecord::transparency, 0.2f, 0.2f},
      {"transparency negative", &SurfaceRecord::transparency, -0.5f, 0.0f},
      {"transparency NaN", &SurfaceRecord::transparency, nan, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<SurfaceRecord, SurfaceDeleter> s(newSurface());
    ASSERT_NE(s, nullptr);
    (*s).*c.field = c.value;
    clampSurface(s.get());
    EXPECT_EQ((*s).*c.field, c.expected);
  }
}

TEST(SceneSurface, ColourClampKeepsNegativeZero) {
  std::unique_ptr<SurfaceRecord, SurfaceDeleter> s(newSurface());
  s->colour[0] = -0.0f;  // the sign bit alone does not make a value negative
  s->colour[1] = -1e-30f;
  s->colour[2] = 7.0f;
  clampSurface(s.get());
  EXPECT_TRUE(std::signbit(s->colour[0]));
  EXPECT_EQ(s->colour[1], 0.0f);
  EXPECT_FALSE(std::signbit(s->colour[1]));
  EXPECT_EQ(s->colour[2], 1.0f);
}

TEST(SceneSurface, MaterialValues) {
  std::unique_ptr<SurfaceRecord, SurfaceDeleter> s(newSurface());
  s->colour[0] = 0.5f;
  s->colour[1] = 0.25f;
  s->colour[2] = 1.0f;
  s->ambient = 0.5f;
  s->specular = 0.3f;
  s->shininess = 250.0f;
  s->transparency = 0.95f;
  clampSurface(s.get());
  const MeshMaterial m = materialOf(*s);
  EXPECT_TRUE(m.transparent);
  EXPECT_FLOAT_EQ(m.diffuse[3], 1.0f - 0.9f);  // 0.95 is drawn with alpha 0.1
  EXPECT_EQ(m.diffuse[1], 0.25f);
  EXPECT_EQ(m.specular[0], 0.3f);
  EXPECT_EQ(m.specular[3], 1.0f);
  EXPECT_EQ(m.emission[0], 0.25f);
  EXPECT_EQ(m.emission[2], 0.5f);
  EXPECT_EQ(m.emission[3], 1.0f);
  EXPECT_EQ(m.shininess, 100.0f);
  s->transparency = 0.1f;
  clampSurface(s.get());
  EXPECT_FALSE(materialOf(*s).transparent);
  EXPECT_EQ(materialOf(*s).diffuse[3], 1.0f);
}

// The scene look reads the surface as it is: any transparency counts (up to 0.9), the record is
// not changed, the ambient colour is the diffuse colour, and a two-sided material says so.
TEST(SceneSurface, SceneLookKeepsTheSurfaceAndCountsAnyTransparency) {
  std::unique_ptr<SurfaceRecord, SurfaceDeleter> s(newSurface());
  s->colour[0] = 0.5f;
  s->colour[1] = 2.0f;
  s->colour[2] = 0.25f;
  s->transparency = 0.17f;
  s->shadingFlags |= kShadeTwoSided;
  const MeshMaterial m = sceneLookMaterialOf(*s);
  EXPECT_TRUE(m.transparent);
  EXPECT_TRUE(m.twoSided);
  EXPECT_FLOAT_EQ(m.diffuse[3], 0.83f);
  EXPECT_EQ(m.diffuse[1], 1.0f);  // clamped in the values drawn ...
  EXPECT_EQ(s->colour[1], 2.0f);  // ... not in the record
  EXPECT_EQ(s->transparency, 0.17f);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(m.ambient[k], m.diffuse[k]);
  for (const float t : {std::numeric_limits<float>::quiet_NaN(), -0.5f, 0.0f}) {
    s->transparency = t;
    EXPECT_FALSE(sceneLookMaterialOf(*s).transparent) << t;
  }
  s->transparency = 0.95f;
  EXPECT_FLOAT_EQ(sceneLookMaterialOf(*s).diffuse[3], 0.1f);
  clampSurface(s.get());
  EXPECT_EQ(materialOf(*s).ambient[0], 0.2f);  // the fixed light's look: OpenGL's default
}

// The texels of the scene look: the colour mixed with the image by the map's amount, a decal's
// key colour showing the colour, a negative map inverted, the image's alpha times the opacity
// map's brightness.
TEST(SceneSurface, TexelsMixTheColourWithTheImage) {
  std::unique_ptr<SurfaceRecord, SurfaceDeleter> s(newSurface());
  s->colour[0] = 1.0f;  // red
  // A 2 x 1 image: grey 100 (also the key colour, the first pixel), then white; half opaque.
  uint8_t pixels[6] = {100, 100, 100, 255, 255, 255};
  uint8_t alpha[2] = {255, 128};
  MATRPATT image{};
  image.width = 2;
  image.height = 1;
  image.pixels = pixels;
  image.alpha = alpha;
  // The opacity map: black then white.
  uint8_t opacityPixels[6] = {0, 0, 0, 255, 255, 255};
  MATRPATT opacity{};
  opacity.width = 2;
  opacity.height = 1;
  opacity.pixels = opacityPixels;
  struct Case {
    const char* what;
    float amount;
    uint8_t flags;
    bool withOpacity;
    float opacityAmount;
    uint8_t first[4], second[4];
  } cases[] = {
      {"the image alone", 1, 0, false, 1, {100, 100, 100, 255}, {255, 255, 255, 128}},
      {"the colour alone", 0, 0, false, 1, {255, 0, 0, 255}, {255, 0, 0, 128}},
      {"half and half", 0.5f, 0, false, 1, {178, 50, 50, 255}, {255, 128, 128, 128}},
      {"a decal's key colour", 1, kApplyDecal, false, 1, {255, 0, 0, 255}, {255, 255, 255, 128}},
      {"negative", 1, kApplyNegative, false, 1, {155, 155, 155, 255}, {0, 0, 0, 128}},
      {"an opacity map", 1, 0, true, 1, {100, 100, 100, 0}, {255, 255, 255, 128}},
      {"half an opacity map", 1, 0, true, 0.5f, {100, 100, 100, 128}, {255, 255, 255, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapSlot slot{};
    slot.amount = c.amount;
    slot.image.flags = c.flags;
    TexelMix mix = sceneLookTexelMix(*s, slot);
    if (mix.decal) std::memcpy(mix.key, pixels, 3);
    if (c.withOpacity) {
      mix.opacity = &opacity;
      mix.opacityAmount = c.opacityAmount;
    }
    uint8_t first[4], second[4];
    sceneLookTexel(mix, image, 0, 0, first);
    sceneLookTexel(mix, image, 1, 0, second);
    EXPECT_EQ(std::vector<int>(first, first + 4), std::vector<int>(c.first, c.first + 4));
    EXPECT_EQ(std::vector<int>(second, second + 4), std::vector<int>(c.second, c.second + 4));
  }
  MapSlot odd{};
  odd.amount = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(sceneLookTexelMix(*s, odd).amount, 1.0f);
  odd.amount = 7;
  EXPECT_EQ(sceneLookTexelMix(*s, odd).amount, 1.0f);
}

}  // namespace
