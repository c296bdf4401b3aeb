// The fixture of the renderer's picture tests: a headless renderer of side x side pixels and a
// new model to fill; a test is skipped where this machine cannot render headless. The scene is
// released before the model goes.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fixtures/scene_fixtures.h"
#include "gl/headless_render.h"
#include "gl/scene_document.h"

class HeadlessSceneTest : public testing::Test {
 protected:
  explicit HeadlessSceneTest(int side) : side_(side) {}
  void SetUp() override {
    const std::string unavailable = headlessRenderingUnavailable();
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    std::string error;
    headless_ = std::make_unique<HeadlessRenderer>(side_, side_, &error);
    ASSERT_TRUE(headless_->ok()) << error;
    model_ = newTestModel();
  }
  void TearDown() override {
    if (headless_) headless_->renderer().ReleaseScene();
    headless_.reset();
  }
  // Attaches the model, as a document, with the renderer's options as they are, and draws.
  RgbImage attachAndRender() {
    document_ = std::make_unique<ModelDocument>(model_.get());
    renderer().Attach(document_.get());
    return headless_->RenderFrame();
  }
  CSceneRenderer& renderer() { return headless_->renderer(); }

  std::unique_ptr<HeadlessRenderer> headless_;
  ModelPtr model_;
  std::unique_ptr<ModelDocument> document_;

 private:
  int side_;
};
