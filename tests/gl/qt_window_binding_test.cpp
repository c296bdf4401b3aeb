// The window binding on a real QWindow (run under xvfb-run): the renderer creates its
// QOpenGLContext through the entry table, and a scene drawn into the window's back buffer shows
// the camera's background and a lit face.
// The model headers come before Qt's: Qt defines `slots` as a macro, and the surface record has
// a member of that name.
#include "fixtures/scene_fixtures.h"
#include "gl/headless_render.h"
// clang-format off
#include "gl/qt_window_binding.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QWindow>
// clang-format on

namespace {

TEST(QtWindowBinding, SurfaceFormatNeverAsksForACoreProfile) {
  const PixelFormatDescriptor request = CGLRenderer::RequestedFormat(0, 37);
  const QSurfaceFormat f = SurfaceFormatFor(request);
  EXPECT_NE(f.profile(), QSurfaceFormat::CoreProfile);
  EXPECT_EQ(f.redBufferSize(), 8);
  EXPECT_EQ(f.greenBufferSize(), 8);
  EXPECT_EQ(f.blueBufferSize(), 8);
  EXPECT_EQ(f.depthBufferSize(), 32);
  EXPECT_EQ(f.swapBehavior(), QSurfaceFormat::DoubleBuffer);
  EXPECT_EQ(f.renderableType(), QSurfaceFormat::OpenGL);
}

TEST(QtWindowBinding, RendersIntoAWindow) {
  if (qgetenv("DISPLAY").isEmpty() && qgetenv("WAYLAND_DISPLAY").isEmpty()) {
    GTEST_SKIP() << "no display (run under xvfb-run)";
  }
  int argc = 1;
  char name[] = "qt_binding_test";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  QWindow window;
  window.resize(64, 48);

  ModelPtr model = newTestModel();
  addCamera(model.get(), "Cam", {0, 0, 5}, {0, 0, 0}, {1, 0, 0}, 1.2, {0.2f, 0.4f, 0.6f});
  Look look;
  look.red = 1.0f;
  look.green = look.blue = 0.0f;
  addQuad(model.get(), {-0.2f, -0.2f, 0}, {0.2f, -0.2f, 0}, {0.2f, 0.2f, 0}, {-0.2f, 0.2f, 0},
          look);
  ModelDocument document(model.get());

  CSceneRenderer renderer(&QtWindowBinding::Instance());
  ASSERT_TRUE(renderer.Create(&window, 0, 37));
  EXPECT_EQ(window.surfaceType(), QSurface::OpenGLSurface);
  window.show();
  ASSERT_TRUE(renderer.MakeCurrent());
  EXPECT_EQ(QOpenGLContext::currentContext(), renderer.Context());
  EXPECT_NE(window.format().profile(), QSurfaceFormat::CoreProfile);

  renderer.Attach(&document);
  renderer.Resize(64, 48);
  renderer.SetModelView();
  renderer.DrawScene();  // into the back buffer, read before any swap
  renderer.Table()->glFinish();
  const RgbImage image = ReadFrame(renderer, 64, 48);
  ASSERT_FALSE(image.pixels.empty());
  const uint8_t* corner = &image.pixels[0];
  EXPECT_EQ(corner[0], 51);
  EXPECT_EQ(corner[1], 102);
  EXPECT_EQ(corner[2], 153);
  const uint8_t* middle = &image.pixels[(24 * 64 + 32) * 3];
  // The red face facing the viewer, lit by the light along (1, 1, 1): the scene ambient 0.04
  // plus the diffuse cosine 1 / sqrt(3).
  EXPECT_NEAR(middle[0], 157, 1);
  EXPECT_NEAR(middle[1], 10, 1);
  EXPECT_EQ(renderer.Render(), 1);
  renderer.ReleaseScene();
  renderer.Destroy();
  EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
}

}  // namespace
