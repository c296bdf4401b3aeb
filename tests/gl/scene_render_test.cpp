// The scene renderer drawn headless through Mesa's software rasteriser: pixel values computed
// from the inputs, the display-list order, the projection, and reference images.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

#include "fixtures/scene_fixtures.h"
#include "gl/headless_render.h"
#include "gl/view_volume.h"
#include "headless_scene_test.h"
#include "math/motion.h"
#include "model/motion_track.h"
#include "model/tree.h"
#include "model/wire.h"
#include "runtime/memory.h"
#include "runtime/point_list.h"
#include "support/image_compare.h"

namespace {

constexpr int kSide = 96;

Rgb pixel(const RgbImage& image, int x, int y) { return pixelAt(image, x, y); }

Rgb centre(const RgbImage& image) { return pixel(image, image.width / 2, image.height / 2); }

// The 8-bit value OpenGL stores for a colour value in 0..1.
int unorm8(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

void expectNear(Rgb actual, Rgb expected, int tolerance) {
  EXPECT_NEAR(actual.r, expected.r, tolerance);
  EXPECT_NEAR(actual.g, expected.g, tolerance);
  EXPECT_NEAR(actual.b, expected.b, tolerance);
}

class SceneRenderTest : public HeadlessSceneTest {
 protected:
  SceneRenderTest() : HeadlessSceneTest(kSide) {}
};

// A face whose normal is (1, 1, 1), the world direction of the fixed light seen from a camera
// on the same diagonal: it is lit head-on, and the viewer is head-on too.
const Vec3f kU = {0.70710678f, -0.70710678f, 0.0f};
const Vec3f kW = {0.40824829f, 0.40824829f, -0.81649658f};

MESH3* addDiagonalQuad(CONTAINER* parent, float offset, const Look& look, bool facingAway = false) {
  auto at = [&](float su, float sw) {
    const float o = offset * 0.57735027f;
    return Vec3f{su * kU.x + sw * kW.x + o, su * kU.y + sw * kW.y + o, su * kU.z + sw * kW.z + o};
  };
  if (facingAway) return addQuad(parent, at(-1, -1), at(-1, 1), at(1, 1), at(1, -1), look);
  return addQuad(parent, at(-1, -1), at(1, -1), at(1, 1), at(-1, 1), look);
}

void addDiagonalCamera(CONTAINER* parent, Vec3f background = {0, 0, 0}) {
  addCamera(parent, "Diagonal", {3, 3, 3}, {0, 0, 0}, kU, 1.2, background);
}

// Lit head-on with the default scene ambient (0.2) times the default material ambient (0.2):
// emission + 0.04 + diffuse + specular, per channel.
double headOn(double colour, double ambient, double specular) {
  return colour * ambient + 0.2 * 0.2 + colour + specular;
}

TEST_F(SceneRenderTest, BackgroundIsTheCameraColourExactly) {
  addCamera(model_.get(), "Cam", {0, 0, 5}, {0, 0, 0}, {1, 0, 0}, 1.2, {0.2f, 0.4f, 0.6f});
  const RgbImage image = attachAndRender();
  for (int y = 0; y < kSide; y += 7) {
    for (int x = 0; x < kSide; x += 7) {
      const Rgb p = pixel(image, x, y);
      ASSERT_EQ(p.r, 51);
      ASSERT_EQ(p.g, 102);
      ASSERT_EQ(p.b, 153);
    }
  }
}

TEST_F(SceneRenderTest, WithoutModelOrCameraTheViewIsBlack) {
  model_.reset();
  const RgbImage image = attachAndRender();
  const Rgb p = centre(image);
  EXPECT_EQ(p.r + p.g + p.b, 0);
  EXPECT_EQ(renderer().camera, nullptr);
}

TEST_F(SceneRenderTest, ModelWithoutMeshesFramesTheEmptyBounds) {
  const Rgb p = centre(attachAndRender());
  EXPECT_EQ(p.r + p.g + p.b, 0);
  ASSERT_NE(renderer().camera, nullptr);  // the front view
  EXPECT_EQ(renderer().boundsMin[1], 1e30f);
  // Centred on the origin, about 3.5e30 away: the length of the empty box's diagonal.
  EXPECT_NEAR(renderer().camera->eye.z / 1e30, 2 * std::sqrt(3.0), 1e-6);
  EXPECT_EQ(renderer().camera->eye.x, 0.0f);
}

// Images over the view are drawn after the scene, with or without one, where they are placed
// (rows bottom first), blended by their alpha, over the lit face too; one that does not start
// inside the view, or whose pixels do not fill its size, is left out; the scene's state stays.
TEST_F(SceneRenderTest, OverlaysAreBlendedOverTheFrameWhereTheyArePlaced) {
  auto image = [](int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    OverlayImage o;
    o.x = x, o.y = y, o.width = w, o.height = h;
    o.rgba.resize(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < o.rgba.size(); i += 4) {
      o.rgba[i] = r, o.rgba[i + 1] = g, o.rgba[i + 2] = b, o.rgba[i + 3] = a;
    }
    return o;
  };
  OverlayImage bad = image(70, 70, 4, 4, 255, 255, 255, 255);
  bad.rgba.pop_back();
  renderer().overlays = {image(10, 20, 8, 4, 255, 0, 0, 255),        // opaque red
                         image(40, 40, 16, 16, 0, 255, 0, 128),      // half green over the face
                         image(-1, 5, 4, 4, 255, 255, 255, 255),     // starts left of the view
                         image(5, kSide, 4, 4, 255, 255, 255, 255),  // starts above it
                         bad};
  addDiagonalQuad(model_.get(), 0, Look{0.0f, 0.0f, 1.0f});
  addDiagonalCamera(model_.get());
  const RgbImage with = attachAndRender();
  // Rows of the image count from the top: overlay row y from the bottom is kSide - 1 - y.
  expectNear(pixel(with, 10, kSide - 1 - 20), {255, 0, 0}, 0);
  expectNear(pixel(with, 17, kSide - 1 - 23), {255, 0, 0}, 0);
  expectNear(pixel(with, 18, kSide - 1 - 20), {0, 0, 0}, 0);  // right of it
  expectNear(pixel(with, 10, kSide - 1 - 24), {0, 0, 0}, 0);  // above it
  renderer().overlays.clear();
  const RgbImage without = headless_->RenderFrame();
  const Rgb face = pixel(without, 48, kSide - 1 - 48);
  ASSERT_GT(face.b, 100) << "the face is not under the green square";
  const Rgb blended = pixel(with, 48, kSide - 1 - 48);
  EXPECT_NEAR(blended.g, 128 + face.g * 127 / 255, 2);
  EXPECT_NEAR(blended.b, face.b * 127 / 255, 2);
  // Nothing of the images that were left out.
  expectNear(pixel(with, 1, kSide - 1 - 6), {0, 0, 0}, 0);
  expectNear(pixel(with, 71, kSide - 1 - 71), pixel(without, 71, kSide - 1 - 71), 0);
  // The scene draws as it did before the images: lighting, depth and the camera's matrices.
  EXPECT_EQ(without.pixels, attachAndRender().pixels);
  // Without a scene the images are drawn all the same.
  renderer().overlays = {image(0, 0, 2, 2, 0, 0, 255, 255)};
  model_.reset();
  expectNear(pixel(attachAndRender(), 0, kSide - 1), {0, 0, 255}, 0);
}

TEST_F(SceneRenderTest, HeadOnFaceShowsItsMaterialValues) {
  Look look;
  look.red = 0.3f;
  look.green = 0.2f;
  look.blue = 0.1f;
  look.ambient = 0.25f;
  look.specular = 0.2f;
  addDiagonalQuad(model_.get(), 0.0f, look);
  addDiagonalCamera(model_.get());
  const Rgb expected = {unorm8(headOn(0.3, 0.25, 0.2)), unorm8(headOn(0.2, 0.25, 0.2)),
                        unorm8(headOn(0.1, 0.25, 0.2))};
  expectNear(centre(attachAndRender()), expected, 1);
  // Flat shading gives the same colour: every corner normal is the face normal.
  renderer().settings.flatShading = 1;
  renderer().ApplyRenderState();
  expectNear(centre(headless_->RenderFrame()), expected, 1);
}

TEST_F(SceneRenderTest, TheLightTurnsWithTheCamera) {
  Look look;
  look.red = 0.3f;
  look.green = 0.2f;
  look.blue = 0.1f;
  look.ambient = 0.25f;
  look.specular = 0.2f;
  // A face towards +Z; the first camera looks along the diagonal, so the light's direction
  // in view space is the viewing direction.
  addQuad(model_.get(), {-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, look);
  addDiagonalCamera(model_.get());
  const Rgb headOnColour = {unorm8(headOn(0.3, 0.25, 0.2)), unorm8(headOn(0.2, 0.25, 0.2)),
                            unorm8(headOn(0.1, 0.25, 0.2))};
  const Rgb before = centre(attachAndRender());
  EXPECT_LT(before.r, headOnColour.r - 10);  // lit at an angle
  // The front view looks straight at the face: the light came along and lights it head-on.
  ASSERT_TRUE(SelectViewByName(renderer(), "<Front view>"));
  expectNear(centre(headless_->RenderFrame()), headOnColour, 1);
}

// The headlight shines along the view, from whatever side the eye looks, with the views' ambient
// term on the colour; the fixed light comes back as the attach placed it, to the pixel. The mode
// stays for the next scene.
TEST_F(SceneRenderTest, HeadlightShinesFromTheEye) {
  Look look;
  look.red = 0.3f;
  look.green = 0.2f;
  look.blue = 0.1f;
  look.ambient = 0.25f;
  look.specular = 0.2f;
  addQuad(model_.get(), {-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, look);
  addCamera(model_.get(), "Front", {0, 0, 5}, {0, 0, 0}, {1, 0, 0}, 1.2, {0, 0, 0});
  // Emission, the ambient term on the colour, the light head-on and its highlight.
  auto headlit = [](double colour) {
    return unorm8(colour * (0.25 + kViewAmbient + 0.7) + 0.7 * 0.2);
  };
  const Rgb headOnColour = {headlit(0.3), headlit(0.2), headlit(0.1)};
  const Rgb angled = centre(attachAndRender());
  EXPECT_LT(angled.r, headOnColour.r - 10);
  renderer().SetLighting(LightingMode::kHeadlight);
  expectNear(centre(headless_->RenderFrame()), headOnColour, 1);
  ASSERT_TRUE(SelectViewByName(renderer(), "<Back view>"));  // the quad's back, two-sided
  expectNear(centre(headless_->RenderFrame()), headOnColour, 1);
  renderer().SetLighting(LightingMode::kFixed);
  ASSERT_TRUE(SelectViewByName(renderer(), "Front"));
  expectNear(centre(headless_->RenderFrame()), angled, 0);
  renderer().options.lighting = LightingMode::kHeadlight;
  expectNear(centre(attachAndRender()), headOnColour, 1);
  EXPECT_EQ(renderer().options.lighting, LightingMode::kHeadlight);
}

TEST_F(SceneRenderTest, HalfTransparentFaceBlendsBySourceAlpha) {
  Look front;
  front.red = 0.6f;
  front.green = 0.1f;
  front.blue = 0.4f;
  front.transparency = 0.5f;
  Look back;
  back.red = 0.3f;
  back.green = 0.2f;
  back.blue = 0.1f;
  back.ambient = 0.25f;
  back.specular = 0.2f;
  // The transparent face comes first in the walk; it is still drawn after the opaque one.
  addDiagonalQuad(model_.get(), 0.5f, front);
  addDiagonalQuad(model_.get(), 0.0f, back);
  addDiagonalCamera(model_.get());
  const Rgb behind = {unorm8(headOn(0.3, 0.25, 0.2)), unorm8(headOn(0.2, 0.25, 0.2)),
                      unorm8(headOn(0.1, 0.25, 0.2))};
  auto blend = [](double source, int destination) {
    return static_cast<int>(std::lround(0.5 * unorm8(source) + 0.5 * destination));
  };
  const Rgb expected = {blend(headOn(0.6, 0, 0), behind.r), blend(headOn(0.1, 0, 0), behind.g),
                        blend(headOn(0.4, 0, 0), behind.b)};
  expectNear(centre(attachAndRender()), expected, 1);
}

TEST_F(SceneRenderTest, CulledFaceIsAbsent) {
  Look look;
  look.red = 0.9f;
  addDiagonalQuad(model_.get(), 0.0f, look, /*facingAway=*/true);
  addDiagonalCamera(model_.get(), {0.2f, 0.4f, 0.6f});
  // Without culling the back of the face is drawn (lit from both sides).
  const Rgb drawn = centre(attachAndRender());
  EXPECT_FALSE(drawn.r == 51 && drawn.g == 102 && drawn.b == 153);
  renderer().settings.faceCulling = 1;
  renderer().ApplyRenderState();
  const Rgb culled = centre(headless_->RenderFrame());
  EXPECT_EQ(culled.r, 51);
  EXPECT_EQ(culled.g, 102);
  EXPECT_EQ(culled.b, 153);
  // Culling front faces instead keeps it.
  renderer().settings.cullBackFaces = 0;
  renderer().ApplyRenderState();
  const Rgb front = centre(headless_->RenderFrame());
  EXPECT_EQ(front.r, drawn.r);
}

TEST_F(SceneRenderTest, OpaqueListsReplayInReverseWalkOrderThenTransparentInWalkOrder) {
  Look opaque, clear;
  clear.transparency = 0.5f;
  addBox(model_.get(), {0, 0, 0}, {1, 1, 1}, opaque);  // A
  addBox(model_.get(), {1, 0, 0}, {2, 1, 1}, clear);   // B
  addBox(model_.get(), {2, 0, 0}, {3, 1, 1}, opaque);  // C
  addBox(model_.get(), {3, 0, 0}, {4, 1, 1}, clear);   // D
  renderer().batchSmallMeshes = false;                 // one list for every mesh
  attachAndRender();
  const DisplayLists& lists = renderer().displayLists;
  ASSERT_EQ(lists.size(), 4u);
  // Names are handed out in walk order: A < B < C < D.
  const GLuint c = lists[0].name, a = lists[1].name, b = lists[2].name, d = lists[3].name;
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_LT(c, d);
  EXPECT_FLOAT_EQ(renderer().boundsMin[0], 0.0f);
  EXPECT_FLOAT_EQ(renderer().boundsMax[0], 4.0f);
  // No camera in the model: the front standard view frames the bounds.
  ASSERT_NE(renderer().camera, nullptr);
  EXPECT_EQ(renderer().sourceCamera, nullptr);
  EXPECT_NEAR(renderer().camera->eye.z, 0.5 + std::sqrt(16.0 + 1 + 1), 1e-5);
  renderer().ReleaseScene();
  EXPECT_TRUE(renderer().displayLists.empty());
  EXPECT_EQ(renderer().model, nullptr);
  EXPECT_EQ(renderer().boundsMin[0], 1e30f);
}

TEST_F(SceneRenderTest, ProjectionFollowsTheLensRatioAndAspect) {
  addDiagonalQuad(model_.get(), 0.0f, Look{});
  addDiagonalCamera(model_.get());
  attachAndRender();
  renderer().Resize(200, 100);  // aspect 2, lens ratio 1.2, ratio of the width
  EXPECT_DOUBLE_EQ(LastProjectionAspect(), 2.0);
  GLdouble m[16];
  renderer().Table()->glGetDoublev(GL_PROJECTION_MATRIX, m);
  // The field of view is 2 atan(0.5 / 2.4), about 23.5 degrees: cot(fov / 2) = 4.8.
  EXPECT_NEAR(m[5], 4.8, 1e-6);  // OpenGL keeps the matrix in single precision
  EXPECT_NEAR(m[0], 2.4, 1e-6);
  renderer().Resize(0, 100);  // a minimised window changes nothing
  EXPECT_DOUBLE_EQ(LastProjectionAspect(), 2.0);
}

TEST_F(SceneRenderTest, AnimationStepsWrapBothWays) {
  CAMERA* cam = addCamera(model_.get(), "Path", {0, 0, 5}, {0, 0, 0}, {1, 0, 0}, 1.2, {0, 0, 0});
  cam->path = newCameraPath();
  ASSERT_NE(cam->path, nullptr);
  cam->path->keyCount = 5;  // frames 1 to 4
  attachAndRender();
  ASSERT_EQ(renderer().animated, 1);
  EXPECT_EQ(document_->LastTitleFrame(), 1);  // selection shows the title with frame 1
  renderer().StepAnimation(-1);
  EXPECT_EQ(renderer().frame, 3);
  EXPECT_EQ(model_->currentFrame, 3);
  EXPECT_EQ(document_->LastTitleFrame(), 4);
  renderer().StepAnimation(+1);
  EXPECT_EQ(renderer().frame, 0);
  EXPECT_EQ(document_->LastTitleFrame(), 1);
  renderer().StepAnimation(+1);
  renderer().StepAnimation(+1);
  renderer().StepAnimation(0);  // stop: back to the first frame
  EXPECT_EQ(renderer().frame, 0);
  // The working camera is a copy: the model's camera is never changed by the renderer.
  EXPECT_NE(renderer().camera, cam);
  EXPECT_EQ(renderer().sourceCamera, cam);
}

// A file may give a path any key count up to INT32_MAX; stepping near either end of the
// longest one stays inside it (the sum before the wrap used to overflow).
TEST_F(SceneRenderTest, AnimationStepsStayInsideTheLongestPath) {
  CAMERA* cam = addCamera(model_.get(), "Path", {0, 0, 5}, {0, 0, 0}, {1, 0, 0}, 1.2, {0, 0, 0});
  cam->path = newCameraPath();
  ASSERT_NE(cam->path, nullptr);
  cam->path->keyCount = INT32_MAX;
  const int last = INT32_MAX - 2;  // frames are 0 to keyCount - 2
  attachAndRender();
  ASSERT_EQ(renderer().animated, 1);
  renderer().StepAnimation(+1);
  renderer().StepAnimation(+1);
  EXPECT_EQ(renderer().frame, 2);
  EXPECT_EQ(document_->LastTitleFrame(), 3);
  renderer().ShowAnimationFrame(last);
  EXPECT_EQ(renderer().frame, last);
  EXPECT_EQ(model_->currentFrame, last);
  renderer().StepAnimation(+1);
  EXPECT_EQ(renderer().frame, 0);
  renderer().StepAnimation(-1);
  EXPECT_EQ(renderer().frame, last);
  EXPECT_EQ(document_->LastTitleFrame(), INT32_MAX - 1);
}

// A mesh on a motion track is drawn where the track puts it at the model's frame, from the
// first animation step on (a drawing opens in its stored pose), and not at all while its
// visibility keys hide it; with a standard view the steps run over the model's length, since
// only objects move. The mesh's own vertices never change.
TEST_F(SceneRenderTest, MeshesOnTracksMoveAndHideWithTheFrame) {
  const Look red = {1, 0, 0, 0.5f};
  MESH3* quad = addQuad(model_.get(), {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0},
                        {-0.5f, 0.5f, 0}, red);
  // Two still specks in the corners frame the front view on the origin.
  const Look dark = {0.1f, 0.1f, 0.1f, 0};
  addQuad(model_.get(), {-3, -3, -1}, {-2.9f, -3, -1}, {-2.9f, -2.9f, -1}, {-3, -2.9f, -1}, dark);
  addQuad(model_.get(), {2.9f, 2.9f, -1}, {3, 2.9f, -1}, {3, 3, -1}, {2.9f, 3, -1}, dark);
  MotionTrack* t = newTrack(nullptr, quad);
  ASSERT_NE(t, nullptr);
  pushTrack(quad, t);
  ASSERT_TRUE(AllocateKeyList(t->positions, 2));
  t->positions.keys[0].point = {0, 0, 0};
  t->positions.keys[1].key.frame = 4;
  t->positions.keys[1].point = {1.5f, 0, 0};  // out of the middle of the view by frame 4
  ASSERT_TRUE(AllocateKeyList(t->hides, 2));
  t->hides.keys[0].key.frame = 6;  // hidden from frame 6 ...
  t->hides.keys[1].key.frame = 8;  // ... to 7
  model_->animationLength = 10;
  const Vec3f q0 = quad->parts->vertices[0].position;

  // Red pixels on the middle row, left and right of the middle.
  auto redOnTheRow = [](const RgbImage& image) {
    std::pair<int, int> n{0, 0};
    for (int x = 0; x < image.width; ++x) {
      if (pixelAt(image, x, image.height / 2).r > 100) ++(x < image.width / 2 ? n.first : n.second);
    }
    return n;
  };
  auto atFrame = [&](int64_t frame) {
    renderer().ShowAnimationFrame(frame);
    return redOnTheRow(headless_->RenderFrame());
  };
  const auto stored = redOnTheRow(attachAndRender());
  ASSERT_EQ(renderer().animated, 1);
  EXPECT_EQ(renderer().sourceCamera, nullptr);
  EXPECT_EQ(renderer().AnimationKeyCount(), 10);
  EXPECT_GT(stored.first, 0);
  EXPECT_EQ(stored.first, stored.second);
  EXPECT_EQ(atFrame(0), stored);  // frame 0: the first key, where the quad is stored
  const auto moved = atFrame(4);
  EXPECT_EQ(moved.first, 0);
  EXPECT_GT(moved.second, 0);
  EXPECT_EQ(atFrame(6), std::make_pair(0, 0));  // hidden
  EXPECT_EQ(atFrame(8), moved);                 // shown again, still at the last key
  renderer().StepAnimation(+1);                 // frames run from 0 to the length - 2, wrapping
  EXPECT_EQ(renderer().frame, 0);
  EXPECT_EQ(redOnTheRow(headless_->RenderFrame()), stored);
  EXPECT_TRUE(Equal(quad->parts->vertices[0].position, q0));
}

// The runs of triangles wholly outside the view are left out of a frame: fewer triangles go to
// the driver, and the picture is the one every triangle draws, for meshes seen whole, cut by the
// sides of the view, cut by its near plane (the eye above the grid, looking along it), and
// placed by a motion track; with 32-bit indices (a mesh of more than 65,536 vertices) and 16-bit
// ones.
TEST_F(SceneRenderTest, TrianglesOutsideTheViewAreLeftOutAndThePictureStays) {
  const Look green = {0.2f, 0.8f, 0.3f, 0.1f};
  const Look grey = {0.6f, 0.6f, 0.7f, 0.1f};
  MESH3* wide = addGrid(model_.get(), 260, 0, green);      // 67,081 vertices
  MESH3* moved = addGrid(model_.get(), 100, 0.02f, grey);  // 10,201 vertices
  MotionTrack* t = newTrack(nullptr, moved);
  ASSERT_NE(t, nullptr);
  pushTrack(moved, t);
  ASSERT_TRUE(AllocateKeyList(t->positions, 2));
  t->positions.keys[0].point = {0.4f, 0.3f, 0};
  t->positions.keys[1].key.frame = 4;
  t->positions.keys[1].point = {0.4f, 0.3f, 0};
  model_->animationLength = 5;
  const size_t total = 2 * 260 * 260 + 2 * 100 * 100;
  struct View {
    const char* name;
    Vec3f eye, target, right;
    bool cut;
  };
  const View views[] = {
      {"whole", {0.5f, 0.5f, 3}, {0.5f, 0.5f, 0}, {1, 0, 0}, false},
      {"corner", {0.15f, 0.1f, 0.25f}, {0.15f, 0.1f, 0}, {1, 0, 0}, true},
      {"moved mesh's corner", {0.45f, 0.35f, 0.2f}, {0.45f, 0.35f, 0}, {1, 0, 0}, true},
      {"along the grid", {0.5f, 0.5f, 0.05f}, {0.5f, 0.9f, 0}, {1, 0, 0}, true},
  };
  attachAndRender();
  renderer().ShowAnimationFrame(0);  // the track places the small grid
  for (const DisplayListEntry& e : renderer().displayLists) {
    if (e.mesh == wide) {
      EXPECT_EQ(e.indexType, GLenum(GL_UNSIGNED_INT));
    } else if (e.mesh == moved) {
      EXPECT_EQ(e.indexType, GLenum(GL_UNSIGNED_SHORT));
    }
  }
  for (const View& v : views) {
    SCOPED_TRACE(v.name);
    CAMERA* camera = newCamera(v.eye, v.target, v.right, 1.2);
    renderer().SelectCamera(camera, 0);
    deleteRecord(camera);
    renderer().SetModelView();
    RgbImage pictures[2];
    size_t drawn[2] = {};
    for (const bool cull : {false, true}) {
      renderer().cullOutsideView = cull;
      pictures[cull] = headless_->RenderFrame();
      drawn[cull] = renderer().drawnTriangles;
    }
    EXPECT_EQ(drawn[0], total);
    if (v.cut) {
      EXPECT_LT(drawn[1], total * 3 / 4);
    } else {
      EXPECT_EQ(drawn[1], total);
    }
    EXPECT_EQ(pictures[1].pixels, pictures[0].pixels);
  }
}

// A scene in which nothing moves does not animate its standard views, whatever the length.
TEST_F(SceneRenderTest, StillMeshesDoNotAnimateAStandardView) {
  addQuad(model_.get(), {-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, Look{});
  model_->animationLength = 10;
  attachAndRender();
  EXPECT_EQ(renderer().animated, 0);
  EXPECT_EQ(renderer().AnimationKeyCount(), 0);
}

// A box is outside the view volume only when all of it lies beyond one plane by more than the
// rounding of a transform; one that touches the volume, or holds a value that is not finite,
// is kept.
TEST(ViewVolume, ABoxIsOutsideOnlyWhollyBeyondOnePlane) {
  // A 90-degree square view along -z from the origin, near 0.1, far the largest float: the
  // renderer's projection.
  const double n = 0.1, f = 3.4028234663852886e38;
  const double clip[16] = {
      1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -(f + n) / (f - n), -1, 0, 0, -2 * f * n / (f - n), 0};
  const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
  struct Case {
    const char* what;
    Vec3f lo, hi;
    bool outside;
  };
  const Case cases[] = {
      {"ahead", {-1, -1, -10}, {1, 1, -9}, false},
      {"left of the view", {-30, -1, -10}, {-11, 1, -9}, true},
      {"across the left side", {-30, -1, -10}, {-9, 1, -9}, false},
      {"above the view", {-1, 12, -10}, {1, 14, -9}, true},
      {"behind the eye", {-1, -1, 1}, {1, 1, 5}, true},
      {"across the near plane", {-1, -1, -0.2f}, {1, 1, 5}, false},
      {"a hair beyond the right side", {10.00001f, 0, -10}, {11, 1, -10}, false},
      {"far away ahead", {-1, -1, -1e30f}, {1, 1, -1e29f}, false},
      {"empty", {1, 1, -10}, {-1, -1, -9}, true},
      {"not a number", {nan, -30, -10}, {nan, -11, -9}, false},
      {"endless", {-inf, -1, -10}, {-11, 1, -9}, false},
  };
  for (const Case& c : cases) {
    const float lo[3] = {c.lo.x, c.lo.y, c.lo.z}, hi[3] = {c.hi.x, c.hi.y, c.hi.z};
    EXPECT_EQ(BoxOutsideView(clip, lo, hi), c.outside) << c.what;
  }
  // The view turned half round about y: what was behind is ahead.
  const double turn[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
  double turned[16];
  MultiplyClipMatrices(turned, clip, turn);
  const float lo[3] = {-1, -1, 1}, hi[3] = {1, 1, 5};
  EXPECT_FALSE(BoxOutsideView(turned, lo, hi));
}

TEST(SceneProjection, FieldOfView) {
  EXPECT_NEAR(fieldOfViewDegrees(1.2, 0, 2.0), 23.54, 0.01);
  EXPECT_NEAR(fieldOfViewDegrees(1.2, 1, 2.0), 2 * std::atan(0.5 / 1.2) * 180 / kPi, 1e-12);
}

// ---- Reference images ----

void addScene(CONTAINER* parent) {
  Look red, green, blue, grey;
  red.red = 0.9f, red.green = 0.2f, red.blue = 0.1f, red.specular = 0.4f;
  green.red = 0.2f, green.green = 0.8f, green.blue = 0.3f, green.ambient = 0.2f;
  blue.red = 0.2f, blue.green = 0.3f, blue.blue = 0.9f, blue.shininess = 80;
  grey.red = grey.green = grey.blue = 0.6f;
  addBox(parent, {-2, -0.2f, -2}, {2, 0, 2}, grey);
  addBox(parent, {-1.5f, 0, -1.5f}, {-0.5f, 1, -0.5f}, red);
  addBox(parent, {0.5f, 0, -1.2f}, {1.2f, 2, -0.5f}, green);
  addBox(parent, {0, 0, 0.6f}, {1.4f, 0.5f, 1.6f}, blue);
}

TEST_F(SceneRenderTest, ReferenceLitCubeSmoothAndFlat) {
  Look look;
  look.red = 0.8f, look.green = 0.4f, look.blue = 0.2f, look.specular = 0.3f;
  addBox(model_.get(), {-1, -1, -1}, {1, 1, 1}, look);
  addCamera(model_.get(), "Cam", {3, 2, 4}, {0, 0, 0}, {0.8f, 0, -0.6f}, 1.2, {0.1f, 0.1f, 0.15f});
  EXPECT_EQ(compareWithReference("cube_smooth", attachAndRender()), "");
  renderer().settings.flatShading = 1;
  renderer().ApplyRenderState();
  EXPECT_EQ(compareWithReference("cube_flat", headless_->RenderFrame()), "");
}

TEST_F(SceneRenderTest, ReferenceTransparentOverOpaque) {
  Look solid, glass;
  solid.red = 0.9f, solid.green = 0.7f, solid.blue = 0.1f;
  glass.red = 0.1f, glass.green = 0.4f, glass.blue = 0.9f, glass.transparency = 0.6f;
  addBox(model_.get(), {-0.5f, -0.5f, 0.5f}, {1.5f, 1.0f, 1.5f}, glass);
  addBox(model_.get(), {-1, -1, -1}, {1, 1, 0}, solid);
  addCamera(model_.get(), "Cam", {2, 1.5f, 5}, {0, 0, 0}, {0.928f, 0, -0.371f}, 1.2, {0, 0, 0});
  EXPECT_EQ(compareWithReference("transparent_over_opaque", attachAndRender()), "");
}

TEST_F(SceneRenderTest, ReferenceModelCamera) {
  addScene(model_.get());
  addCamera(model_.get(), "Overview", {4, 3.5f, 5}, {0, 0.5f, 0}, {0.781f, 0, -0.625f}, 1.0,
            {0.3f, 0.3f, 0.35f});
  EXPECT_EQ(compareWithReference("model_camera", attachAndRender()), "");
  EXPECT_NE(renderer().sourceCamera, nullptr);
}

TEST_F(SceneRenderTest, ReferenceStandardViews) {
  addScene(model_.get());
  attachAndRender();
  const char* names[6] = {"front", "back", "left", "right", "top", "bottom"};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(names[i]);
    ASSERT_TRUE(SelectViewByName(renderer(), names[i]));
    EXPECT_EQ(compareWithReference(std::string("view_") + names[i], headless_->RenderFrame()), "");
  }
}

// View > Lines: the drawing's curves, hatch lines and text strokes in their colours, framed by
// the standard view (their points are the scene's bounds), over a mesh that stays drawn.
// Off, the same scene shows the mesh alone, as before.
TEST_F(SceneRenderTest, ReferenceLineDrawing) {
  std::string error;
  HeadlessRenderer big(240, 200, &error);
  ASSERT_TRUE(big.ok()) << error;
  addLineDrawing(model_.get());
  Look look;
  look.red = 0.3f, look.green = 0.5f, look.blue = 0.7f;
  addQuad(model_.get(), {6, 0.5f, -0.5f}, {9, 0.5f, -0.5f}, {9, 1.5f, -0.5f}, {6, 1.5f, -0.5f},
          look);
  document_ = std::make_unique<ModelDocument>(model_.get());
  CSceneRenderer& r = big.renderer();
  r.Attach(document_.get());
  EXPECT_EQ(r.boundsMin[0], 6);  // the quad alone
  const RgbImage meshOnly = big.RenderFrame();
  r.ShowLines(true);
  EXPECT_LT(r.boundsMin[0], 0.6);  // the lines count now
  EXPECT_GT(r.boundsMax[1], 9.4);
  r.options.lines = false;
  r.Attach(document_.get());
  EXPECT_TRUE(big.RenderFrame().pixels == meshOnly.pixels);
  r.options.lines = true;
  r.Attach(document_.get());  // the front view frames the lines
  const RgbImage drawn = big.RenderFrame();
  EXPECT_EQ(compareWithReference("line_drawing", drawn), "");
  // Unlit, each record in its colour index's colour: 4 red, 2 green, 14 yellow, 0 white.
  const Rgb colours[] = {{170, 0, 0}, {0, 170, 0}, {255, 255, 85}, {255, 255, 255}};
  for (const Rgb& c : colours) {
    int found = 0;
    for (int y = 0; y < drawn.height; ++y)
      for (int x = 0; x < drawn.width; ++x) {
        const Rgb p = pixel(drawn, x, y);
        found += p.r == c.r && p.g == c.g && p.b == c.b;
      }
    EXPECT_GT(found, 20) << c.r << " " << c.g << " " << c.b;
  }
  r.ShowLines(false);
  EXPECT_EQ(r.boundsMin[0], 6);
  r.ReleaseScene();
}

// Points a damaged drawing may hold (not finite, far beyond any view) draw nothing of
// themselves and break their strip; the rest is drawn and bounded.
TEST_F(SceneRenderTest, LinesLeaveOutPointsThatAreNotFinite) {
  WIRE* wire = newObjectAs<WIRE>(&WIRE_class);
  PointNode* points = nullptr;
  // (0, 0) to (1, 0), a point that is not a number, (1, 1) to (2, 1), an infinite one, (2, 0).
  const float list[7][3] = {{2, 0, 0},   {INFINITY, 0, 0}, {2, 1, 0}, {1, 1, 0},
                            {NAN, 1, 0}, {1, 0, 0},        {0, 0, 0}};
  for (const float* p : list) ASSERT_EQ(pushPoint(&points, p), 0);
  ASSERT_EQ(pushPolyline(&wire->polylines, points), 0);
  addChild(model_.get(), wire);
  renderer().options.lines = true;
  const RgbImage image = attachAndRender();
  EXPECT_EQ(renderer().boundsMin[0], 0);
  EXPECT_EQ(renderer().boundsMax[0], 2);
  EXPECT_EQ(renderer().boundsMax[1], 1);
  int lit = 0;
  for (uint8_t v : image.pixels) lit += v != 0;
  EXPECT_GT(lit, 0);
}

// A grid of 2 x 160 x 160 triangles with heights in waves, so that normals differ from corner
// to corner.
void addWavyGrid(CONTAINER* parent) {
  Look look;
  look.red = 0.3f, look.green = 0.7f, look.blue = 0.4f, look.specular = 0.5f;
  MESH3* grid = addGrid(parent, 160, 0, look);
  MeshPart* part = grid->parts;
  for (uint32_t v = 0; v < part->vertexCount; ++v) {
    Vec3f& p = part->vertices[v].position;
    p.z = 0.05f * std::sin(p.x * 23.0f) * std::cos(p.y * 17.0f);
  }
  addCamera(parent, "Above", {0.5f, -0.6f, 1.2f}, {0.5f, 0.5f, 0}, {1, 0, 0}, 1.2, {0, 0, 0});
}

// Meshes kept in buffer objects draw exactly the pixels of the vertex-by-vertex path, for the
// scenes of the reference images and a large wavy grid, shaded smooth and flat.
TEST_F(SceneRenderTest, BuffersDrawThePixelsOfTheVertexByVertexPath) {
  const std::pair<const char*, std::function<void(CONTAINER*)>> scenes[] = {
      {"boxes",
       [](CONTAINER* c) {
         addScene(c);
         addCamera(c, "Overview", {4, 3.5f, 5}, {0, 0.5f, 0}, {0.781f, 0, -0.625f}, 1.0, {});
       }},
      {"transparent",
       [](CONTAINER* c) {
         Look solid, glass;
         glass.blue = 0.9f, glass.transparency = 0.6f;
         addBox(c, {-0.5f, -0.5f, 0.5f}, {1.5f, 1.0f, 1.5f}, glass);
         addBox(c, {-1, -1, -1}, {1, 1, 0}, solid);
         addCamera(c, "Cam", {2, 1.5f, 5}, {0, 0, 0}, {0.928f, 0, -0.371f}, 1.2, {});
       }},
      {"wavy grid", addWavyGrid},
  };
  for (const auto& [name, build] : scenes) {
    for (const int flat : {0, 1}) {
      SCOPED_TRACE(std::string(name) + (flat ? ", flat" : ", smooth"));
      renderer().ReleaseScene();
      model_ = newTestModel();
      build(model_.get());
      RgbImage pictures[2];
      for (const bool buffers : {true, false}) {
        renderer().useBufferObjects = buffers;
        document_ = std::make_unique<ModelDocument>(model_.get());
        renderer().Attach(document_.get());
        if (buffers) {
          ASSERT_NE(renderer().UsableBuffers(), nullptr) << "Mesa offers buffer objects";
        }
        renderer().settings.flatShading = flat;
        renderer().ApplyRenderState();
        pictures[buffers] = headless_->RenderFrame();
      }
      EXPECT_EQ(pictures[0].pixels, pictures[1].pixels);
    }
  }
}

// A window that lost what it showed gets the last frame again without a new one being drawn,
// when that frame was multisampled at the current size; after a frame of one sample, or at
// another size, nothing is repeated.
TEST_F(SceneRenderTest, TheLastMultisampledFrameIsShownAgainWithoutDrawing) {
  std::string error;
  HeadlessRenderer smooth(kSide, kSide, &error, 4);
  ASSERT_TRUE(smooth.ok()) << error;
  addDiagonalQuad(model_.get(), 0, Look{0.2f, 0.6f, 0.9f, 0.1f});
  addDiagonalCamera(model_.get());
  ModelDocument document(model_.get());
  CSceneRenderer& r = smooth.renderer();
  r.Attach(&document);
  const RgbImage drawn = smooth.RenderFrame();
  if (r.Samples() < 2) GTEST_SKIP() << "the driver draws no multisampled frames";
  const long frames = r.FramesDrawn();
  r.Table()->glClearColor(1, 0, 0, 1);  // what the window showed is lost
  r.Table()->glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_NE(ReadFrame(r, kSide, kSide).pixels, drawn.pixels);
  EXPECT_TRUE(r.RepeatFrame());
  EXPECT_EQ(ReadFrame(r, kSide, kSide).pixels, drawn.pixels);
  EXPECT_EQ(r.FramesDrawn(), frames);
  r.Resize(kSide / 2, kSide);
  EXPECT_FALSE(r.RepeatFrame());
  r.Resize(kSide, kSide);
  EXPECT_TRUE(r.RepeatFrame());
  r.requestedSamples = 1;
  smooth.RenderFrame();
  EXPECT_FALSE(r.RepeatFrame());
  EXPECT_EQ(r.FramesDrawn(), frames + 1);
}

// Small meshes of one material share a list; the picture is the one their own lists draw,
// ties of depth and blending order included.
TEST_F(SceneRenderTest, BatchedMeshesDrawThePixelsOfTheirOwnLists) {
  const std::pair<const char*, std::function<void(CONTAINER*)>> scenes[] = {
      // Boxes of two materials in turn that share faces (ties the depth test breaks by drawing
      // order), and two panes of glass in front of them, overlapping.
      {"touching boxes and glass",
       [](CONTAINER* c) {
         Look red, green, glass;
         red.red = 0.9f, green.green = 0.9f;
         glass.blue = 0.9f, glass.transparency = 0.5f;
         for (int k = 0; k < 6; ++k) {
           const float x = -1.5f + 0.5f * float(k);
           addBox(c, {x, -0.5f, -0.5f}, {x + 0.5f, 0.5f, 0.5f}, k % 3 == 2 ? green : red);
         }
         addBox(c, {-1, -0.4f, 0.8f}, {0.5f, 0.4f, 0.9f}, glass);
         addBox(c, {-0.5f, -0.3f, 0.8f}, {1, 0.3f, 0.9f}, glass);
         addCamera(c, "Cam", {1.5f, 1.2f, 4}, {0, 0, 0}, {0.936f, 0, -0.351f}, 1.2, {});
       }},
      // Tiles of a wavy surface, one quad each, two materials in stripes: smooth normals per
      // tile, and batches that end where the material changes.
      {"wavy tiles",
       [](CONTAINER* c) {
         Look light, dark;
         light.green = 0.9f, light.specular = 0.5f;
         dark.red = 0.3f, dark.specular = 0.5f;
         auto height = [](int i, int j) { return 0.05f * std::sin(float(i)) * std::cos(float(j)); };
         for (int i = 0; i < 12; ++i) {
           for (int j = 0; j < 12; ++j) {
             const float x = float(i) / 12, y = float(j) / 12, d = 1.0f / 12;
             addQuad(c, {x, y, height(i, j)}, {x + d, y, height(i + 1, j)},
                     {x + d, y + d, height(i + 1, j + 1)}, {x, y + d, height(i, j + 1)},
                     j % 4 < 2 ? light : dark);
           }
         }
         addCamera(c, "Above", {0.5f, -0.6f, 1.2f}, {0.5f, 0.5f, 0}, {1, 0, 0}, 1.2, {0, 0, 0});
       }},
  };
  for (const auto& [name, build] : scenes) {
    for (const auto& [buffers, lighting] :
         {std::pair{true, LightingMode::kFixed}, std::pair{false, LightingMode::kFixed},
          std::pair{true, LightingMode::kLightKit}, std::pair{false, LightingMode::kLightKit}}) {
      SCOPED_TRACE(std::string(name) + (buffers ? ", buffers, " : ", vertex by vertex, ") +
                   LightingModeName(lighting));
      renderer().options.lighting = lighting;
      renderer().ReleaseScene();
      model_ = newTestModel();
      build(model_.get());
      RgbImage pictures[2];
      size_t lists[2] = {};
      renderer().useBufferObjects = buffers;
      for (const bool batch : {false, true}) {
        renderer().batchSmallMeshes = batch;
        document_ = std::make_unique<ModelDocument>(model_.get());
        renderer().Attach(document_.get());
        lists[batch] = renderer().displayLists.size();
        pictures[batch] = headless_->RenderFrame();
      }
      EXPECT_LT(lists[1], lists[0]);
      EXPECT_EQ(pictures[0].pixels, pictures[1].pixels);
    }
  }
  renderer().useBufferObjects = true;
  renderer().options.lighting = LightingMode::kFixed;
}

// A scene drawn once may give its meshes' geometry up once the driver holds it: the same
// picture, less memory, the meshes' boxes kept.
TEST_F(SceneRenderTest, ASceneDrawnOnceGivesUpItsMeshesGeometry) {
  addScene(model_.get());
  addWavyGrid(model_.get());
  const RgbImage kept = attachAndRender();
  renderer().ReleaseScene();
  const size_t before = rtMemoryInUse();
  renderer().keepMeshGeometry = false;
  const RgbImage given = attachAndRender();
  renderer().keepMeshGeometry = true;
  EXPECT_EQ(kept.pixels, given.pixels);
  EXPECT_LT(rtMemoryInUse(), before);
  std::vector<MESH3*> meshes;
  walkTree(
      model_.get(),
      [](DBOBJ* record, void* found) {
        if (isA(record, &MESH3_class)) {
          static_cast<std::vector<MESH3*>*>(found)->push_back(
              static_cast<MESH3*>(static_cast<object*>(record)));
        }
        return 0;
      },
      &meshes, 0);
  ASSERT_EQ(meshes.size(), 5u);
  for (const MESH3* mesh : meshes) {
    EXPECT_LT(mesh->minX, mesh->maxX);
    for (const MeshPart* part = mesh->parts; part != nullptr; part = part->next) {
      EXPECT_EQ(part->faceCount, 0u);
      EXPECT_EQ(part->vertices, nullptr);
    }
  }
}

// What the driver keeps of a scene counts against the model's budget while it is attached; a
// scene whose estimate does not fit is refused whole.
TEST_F(SceneRenderTest, TheDriversShareOfTheSceneCountsAgainstTheMemoryBudget) {
  addScene(model_.get());
  const size_t before = rtMemoryInUse();
  attachAndRender();
  const size_t attached = rtMemoryInUse();
  EXPECT_GT(attached, before);
  EXPECT_FALSE(renderer().refusedForMemory);
  renderer().ReleaseScene();
  EXPECT_EQ(rtMemoryInUse(), before);

  rtSetMemoryLimit(before + 1);
  attachAndRender();
  rtSetMemoryLimit(0);
  EXPECT_TRUE(renderer().refusedForMemory);
  EXPECT_TRUE(renderer().displayLists.empty());
  renderer().ReleaseScene();
  EXPECT_FALSE(renderer().refusedForMemory);
  EXPECT_EQ(rtMemoryInUse(), before);
}

}  // namespace
