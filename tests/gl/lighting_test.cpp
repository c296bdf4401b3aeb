// The lighting modes and the scene look drawn headless: which scene lights are kept, scene
// lights standing in the world, the light kit reading every side, transparency as 3D Studio
// draws it, and smooth edges from multisampling.
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures/scene_fixtures.h"
#include "gl/headless_render.h"
#include "headless_scene_test.h"
#include "math/mesh_utils.h"
#include "model/light.h"
#include "support/image_compare.h"

namespace {

constexpr int kSide = 96;

int unorm8(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

Rgb centre(const RgbImage& image) { return pixelAt(image, image.width / 2, image.height / 2); }

void expectNear(Rgb actual, Rgb expected, int tolerance) {
  EXPECT_NEAR(actual.r, expected.r, tolerance);
  EXPECT_NEAR(actual.g, expected.g, tolerance);
  EXPECT_NEAR(actual.b, expected.b, tolerance);
}

Rgb scaled(const Look& look, double factor) {
  return {unorm8(look.red * factor), unorm8(look.green * factor), unorm8(look.blue * factor)};
}

LIGHT* addLight(CONTAINER* parent, Vec3f at, float intensity, float multiplier = 1) {
  LIGHT* l = newObjectAs<LIGHT>(&LIGHT_class);
  l->position = at;
  for (int k = 0; k < 3; ++k) l->rgba[k] = intensity;
  l->multiplier = multiplier;
  addChild(parent, l);
  return l;
}

SPOTLITE* addSpot(CONTAINER* parent, Vec3f at, Vec3f target, double falloffDegrees) {
  SPOTLITE* s = newObjectAs<SPOTLITE>(&SPOTLITE_class);
  s->position = at;
  s->target = target;
  for (int k = 0; k < 3; ++k) s->rgba[k] = 1;
  s->s2 = float(std::cos(0.7 * falloffDegrees / 2 * kPi / 180));
  s->s3 = float(std::cos(falloffDegrees / 2 * kPi / 180));
  addChild(parent, s);
  return s;
}

// Of the lights that are on and can be drawn, the eight strongest are kept (colour times
// multiplier, either sign), of equally strong ones those nearest the centre; spot cones come
// from the falloff; the ambient light is the scene's, or a dim default.
TEST(SceneLights, TheStrongestLightsThatAreOnAreKept) {
  ModelPtr model = newTestModel();
  for (int k = 1; k <= 9; ++k) addLight(model.get(), {float(k), 0, 0}, 0.1f * k);
  addLight(model.get(), {0, 0, 0}, 5)->off = 1;
  addLight(model.get(), {NAN, 0, 0}, 5);
  addLight(model.get(), {0, 0, 0}, 1, -1.5f);  // takes light away, strongly
  addLight(model.get(), {50, 0, 0}, 0.2f);     // as strong as the second, farther
  const float centre[3] = {0, 0, 0};
  SceneLightSet set = CollectSceneLights(model.get(), centre, -1);
  EXPECT_EQ(set.total, 13);
  EXPECT_EQ(set.on, 11);
  ASSERT_EQ(set.lights.size(), size_t(kMaxSceneLights));
  EXPECT_EQ(set.lights[0].colour[0], -1.5f);
  EXPECT_FLOAT_EQ(set.lights[1].colour[0], 0.9f);
  EXPECT_EQ(set.lights[1].position[0], 9.0f);
  EXPECT_EQ(set.lights[1].position[3], 1.0f);
  EXPECT_FLOAT_EQ(set.lights[7].colour[0], 0.3f);  // 0.2 and 0.1 are left out
  EXPECT_EQ(set.ambient[0], kDefaultSceneAmbient);
  EXPECT_FALSE(set.moves);

  ModelPtr spots = newTestModel();
  spots->hasAmbientLight = 1;
  spots->ambientLight[1] = 0.5f;
  addSpot(spots.get(), {0, 10, 0}, {0, 0, 0}, 60);
  addSpot(spots.get(), {0, 0, 0}, {3, 0, 0}, 200);  // wider than a half turn: no cone
  addSpot(spots.get(), {1, 1, 1}, {1, 1, 1}, 60);   // pointing nowhere
  set = CollectSceneLights(spots.get(), centre, -1);
  EXPECT_EQ(set.ambient[1], 0.5f);
  ASSERT_EQ(set.lights.size(), 2u);
  const SceneLight& down = set.lights[0].position[1] == 10 ? set.lights[0] : set.lights[1];
  const SceneLight& wide = &down == &set.lights[0] ? set.lights[1] : set.lights[0];
  EXPECT_TRUE(down.spot);
  EXPECT_NEAR(down.cutoff, 30, 1e-3);
  EXPECT_GT(down.exponent, 0);
  EXPECT_NEAR(down.direction[1], -1, 1e-6);
  EXPECT_EQ(wide.cutoff, 180);
  EXPECT_NEAR(wide.direction[0], 1, 1e-6);

  LightingMode mode;
  for (LightingMode m : {LightingMode::kFixed, LightingMode::kScene, LightingMode::kLightKit,
                         LightingMode::kHeadlight}) {
    ASSERT_TRUE(LightingModeOfName(LightingModeName(m), &mode));
    EXPECT_EQ(mode, m);
  }
  EXPECT_TRUE(LightingModeOfName("KIT", &mode));
  EXPECT_FALSE(LightingModeOfName("sun", &mode));
  EXPECT_EQ(DrawnLightingMode(LightingMode::kScene, SceneLightSet{}), LightingMode::kLightKit);
}

class LightingTest : public HeadlessSceneTest {
 protected:
  LightingTest() : HeadlessSceneTest(kSide) {}
  RgbImage attachAndRender(LightingMode mode) {
    renderer().options.lighting = mode;
    return HeadlessSceneTest::attachAndRender();
  }
  RgbImage view(const char* name) {
    EXPECT_TRUE(SelectViewByName(renderer(), name));
    return headless_->RenderFrame();
  }
};

// A quad in the plane z = 0 facing +z, seen from the front and from the back (two-sided).
Look quadLook() {
  Look look;
  look.red = 0.5f, look.green = 0.4f, look.blue = 0.3f;
  return look;
}

void addFrontQuad(MODEL* model) {
  addQuad(model, {-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, quadLook());
  addCamera(model, "Front", {0, 0, 5}, {0, 0, 0}, {1, 0, 0}, 1.2, {0, 0, 0});
  addCamera(model, "Back", {0, 0, -5}, {0, 0, 0}, {-1, 0, 0}, 1.2, {0, 0, 0});
}

// Scene lights stand in the world: a light in front of the quad lights its front from every
// view and leaves its back to the ambient light; its multiplier scales it; a spot light lights
// only inside its cone.
TEST_F(LightingTest, SceneLightsStandInTheWorld) {
  addFrontQuad(model_.get());
  const double ambient = kDefaultSceneAmbient;
  // Far enough that the quad's corners (where the light is computed) see it as its centre does.
  LIGHT* lamp = addLight(model_.get(), {0, 0, 1000}, 0.8f);
  expectNear(centre(attachAndRender(LightingMode::kScene)), scaled(quadLook(), ambient + 0.8), 1);
  EXPECT_EQ(renderer().DrawnLighting(), LightingMode::kScene);
  expectNear(centre(view("Back")), scaled(quadLook(), ambient), 1);
  lamp->multiplier = 0.5f;
  expectNear(centre(attachAndRender(LightingMode::kScene)), scaled(quadLook(), ambient + 0.4), 1);
  // The same lamp as a spot light: aimed at the quad, and away from it.
  lamp->off = 1;
  SPOTLITE* spot = addSpot(model_.get(), {0, 0, 1000}, {0, 0, 0}, 40);
  expectNear(centre(attachAndRender(LightingMode::kScene)), scaled(quadLook(), ambient + 1), 1);
  spot->target = {0, 0, 2000};
  expectNear(centre(attachAndRender(LightingMode::kScene)), scaled(quadLook(), ambient), 1);
  // Every light off: the light kit, as for a scene without lights.
  spot->off = 1;
  attachAndRender(LightingMode::kScene);
  EXPECT_EQ(renderer().DrawnLighting(), LightingMode::kLightKit);
}

// The light kit stands around the view: each of a box's faces seen head-on from its standard
// view has the same colour, clearly above the ambient term; from a corner its three faces all
// read, each in a shade of its own, where the fixed light, shining along the corner's diagonal,
// gives them one shade.
TEST_F(LightingTest, TheLightKitReadsEverySide) {
  Look look;
  look.red = look.green = look.blue = 0.6f;
  // Flat: each face one colour, however its triangles are split.
  addBox(model_.get(), {-1, -1, -1}, {1, 1, 1}, look)->surface->shadingFlags = 0;
  attachAndRender(LightingMode::kLightKit);
  const Rgb front = centre(view("front"));
  EXPECT_GT(front.r, unorm8(0.6 * kViewAmbient) + 60);
  for (const char* name : {"back", "left", "right", "top", "bottom"}) {
    SCOPED_TRACE(name);
    expectNear(centre(view(name)), front, 1);
  }
  addCamera(model_.get(), "Corner", {3, 2.5f, 4}, {0, 0, 0}, {0.8f, 0, -0.6f}, 1.2, {0, 0, 0});
  auto faces = [&](LightingMode mode) {
    attachAndRender(mode);
    const RgbImage image = view("Corner");
    // The top face above the middle, the +x face right of it, the +z face left of it.
    return std::array<int, 3>{pixelAt(image, kSide / 2, kSide / 4).g,
                              pixelAt(image, kSide / 2 + 14, kSide / 2 + 10).g,
                              pixelAt(image, kSide / 2 - 14, kSide / 2 + 10).g};
  };
  const auto kit = faces(LightingMode::kLightKit);
  const auto fixed = faces(LightingMode::kFixed);
  for (int i = 0; i < 3; ++i) {
    EXPECT_GT(kit[i], unorm8(0.6 * kViewAmbient) + 15) << i;
    for (int j = i + 1; j < 3; ++j) {
      EXPECT_GT(std::abs(kit[i] - kit[j]), 8) << i << " " << j;
      EXPECT_LE(std::abs(fixed[i] - fixed[j]), 2) << i << " " << j;
    }
  }
}

// Two quads in one mesh, one behind the other: a front one facing the eye and a back one
// facing away from it, in the order given.
MESH3* twoLayers(MODEL* model, const Look& look, bool frontFirst) {
  const Vec3f front[4] = {{-1, -1, 0.5f}, {1, -1, 0.5f}, {1, 1, 0.5f}, {-1, 1, 0.5f}};
  const Vec3f back[4] = {{-1, -1, -0.5f}, {-1, 1, -0.5f}, {1, 1, -0.5f}, {1, -1, -0.5f}};
  const Vec3f* first = frontFirst ? front : back;
  const Vec3f* second = frontFirst ? back : front;
  MESH3* mesh = addQuad(model, first[0], first[1], first[2], first[3], look);
  MESH3* other = addQuad(model, second[0], second[1], second[2], second[3], look);
  appendMeshPart(mesh, other->parts);
  other->parts = nullptr;
  deleteRecord(other);
  return mesh;
}

// The scene look counts any transparency (the fixed light's look draws 0.17 opaque), and a
// transparent two-sided material draws its back faces before its front faces, whatever their
// order in the mesh; one-sided, the order shows.
TEST_F(LightingTest, TransparencyAsTheSceneSetsIt) {
  Look glass;
  glass.red = 0.9f, glass.green = 0.2f, glass.blue = 0.1f, glass.transparency = 0.17f;
  Look wall;
  wall.green = 0.9f, wall.red = wall.blue = 0.1f;
  MESH3* pane =
      addQuad(model_.get(), {-1, -1, 0.5f}, {1, -1, 0.5f}, {1, 1, 0.5f}, {-1, 1, 0.5f}, glass);
  addQuad(model_.get(), {-2, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, 2, 0}, wall);
  addCamera(model_.get(), "Front", {0, 0, 5}, {0, 0, 0}, {1, 0, 0}, 1.2, {0, 0, 0});
  const Rgb fixed = centre(attachAndRender(LightingMode::kFixed));
  EXPECT_GT(fixed.r, 3 * fixed.g);            // the glass alone
  EXPECT_EQ(pane->surface->transparency, 0);  // clamped in place, as the fixed light's look does
  renderer().SetLighting(LightingMode::kLightKit);  // ... and the scene look still blends it
  const Rgb blended = centre(headless_->RenderFrame());
  renderer().ReleaseScene();
  pane->surface->transparency = 0;
  const Rgb solid = centre(attachAndRender(LightingMode::kLightKit));
  EXPECT_GT(blended.g, solid.g + 10);  // the wall shows through
  EXPECT_LT(blended.r, solid.r);

  auto layers = [&](bool twoSided, bool frontFirst) {
    renderer().ReleaseScene();
    model_ = newTestModel();
    Look look;
    look.red = 0.9f, look.green = 0.6f, look.blue = 0.2f, look.transparency = 0.5f;
    MESH3* mesh = twoLayers(model_.get(), look, frontFirst);
    if (twoSided) mesh->surface->shadingFlags |= kShadeTwoSided;
    addCamera(model_.get(), "Front", {0, 0, 5}, {0, 0, 0}, {1, 0, 0}, 1.2, {0, 0, 0});
    attachAndRender(LightingMode::kHeadlight);
    // One-sided lighting: the layer facing away is darker than the one facing the eye, so the
    // order they are blended in shows.
    renderer().settings.twoSidedLighting = 0;
    renderer().ApplyRenderState();
    return centre(headless_->RenderFrame());
  };
  for (const bool buffers : {true, false}) {
    SCOPED_TRACE(buffers ? "buffers" : "vertex by vertex");
    renderer().useBufferObjects = buffers;
    expectNear(layers(true, true), layers(true, false), 0);
    const Rgb a = layers(false, true), b = layers(false, false);
    EXPECT_NE(a.r + a.g + a.b, b.r + b.g + b.b);
  }
}

// The reference picture of the scene look's transparency: a two-sided glass box (its far faces
// show through its near ones) before an opaque box, under the light kit.
TEST_F(LightingTest, ReferenceTransparentTwoSidedBox) {
  Look glass, solid;
  glass.red = 0.2f, glass.green = 0.5f, glass.blue = 0.9f, glass.transparency = 0.6f;
  glass.specular = 0.5f;
  solid.red = 0.9f, solid.green = 0.6f, solid.blue = 0.1f;
  addBox(model_.get(), {-0.5f, -0.5f, 0.2f}, {1.2f, 1.0f, 1.4f}, glass)->surface->shadingFlags =
      kShadeTwoSided;
  addBox(model_.get(), {-1, -1, -1}, {0.6f, 0.6f, 0}, solid)->surface->shadingFlags = 0;
  addCamera(model_.get(), "Cam", {2.5f, 2, 5}, {0, 0, 0}, {0.894f, 0, -0.447f}, 1.2, {0, 0, 0});
  EXPECT_EQ(
      compareWithReference("transparent_scene_look", attachAndRender(LightingMode::kLightKit)), "");
}

// Multisampling: edges get the in-between colours of the pixels they cross; without samples
// every pixel is the quad's or the background's.
TEST(Multisampling, EdgesAreSmoothWithSamples) {
  const std::string unavailable = headlessRenderingUnavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  ModelPtr model = newTestModel();
  Look white;
  white.red = white.green = white.blue = 1, white.ambient = 1;
  addQuad(model.get(), {-1, -0.8f, 0}, {0.9f, -1, 0}, {1, 0.7f, 0}, {-0.7f, 1, 0}, white);
  addCamera(model.get(), "Front", {0, 0, 3}, {0, 0, 0}, {1, 0, 0}, 1.0, {0, 0, 0});
  ModelDocument document(model.get());
  int between[2] = {0, 0};
  for (const int samples : {1, 4}) {
    std::string error;
    HeadlessRenderer headless(kSide, kSide, &error, samples);
    ASSERT_TRUE(headless.ok()) << error;
    headless.renderer().Attach(&document);
    const RgbImage image = headless.RenderFrame();
    EXPECT_EQ(headless.renderer().Samples(), samples);
    for (size_t i = 0; i < image.pixels.size(); i += 3)
      between[samples > 1] += image.pixels[i] != 0 && image.pixels[i] != 255;
    if (samples > 1) {
      EXPECT_EQ(compareWithReference("smooth_edges", image), "");
    }
    headless.renderer().ReleaseScene();
  }
  EXPECT_EQ(between[0], 0);
  EXPECT_GT(between[1], 100);
}

}  // namespace
