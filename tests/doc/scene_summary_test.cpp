// The scene's counts for the Scene Information dock, from a scene built in code.
#include "doc/scene_summary.h"

#include <gtest/gtest.h>

#include "fixtures/record_builders.h"
#include "fixtures/scene_fixtures.h"
#include "model/light.h"
#include "model/patterns.h"
#include "model/wire.h"

namespace {

// Builds a small scene in code and checks its summary in three states: a null model, a new model
// without geometry, and a filled one where each kind of record must reach the right count.
TEST(SceneSummary, CountsWhatTheSceneHolds) {
  EXPECT_FALSE(SummariseScene(nullptr).hasBounds);
  ModelPtr model = newTestModel();
  const SceneSummary empty = SummariseScene(model.get());
  EXPECT_EQ(empty.meshes + empty.cameras + empty.textures, 0);
  EXPECT_FALSE(empty.hasBounds);

  addBox(model.get(), {-1, -2, -3}, {1, 2, 3}, Look{});
  addQuad(model.get(), {4, 0, 0}, {5, 0, 0}, {5, 1, 0}, {4, 1, 0}, Look{});
  addCamera(model.get(), "A", {0, 0, 9}, {0, 0, 0}, {1, 0, 0}, 1.2, {0, 0, 0});
  addChild(model.get(), newObjectAs<LIGHT>(&LIGHT_class));
  addChild(model.get(), newObjectAs<XPLINE>(&XPLINE_class));
  addChild(model.get(), newObjectAs<TEXT2>(&TEXT2_class));
  MATRPATT* image = newObjectAs<MATRPATT>(&MATRPATT_class);
  must(callSetString(image, 0, "WOOD.BMP"));
  addPattern(model.get(), image);
  model->animationLength = 30;

  const SceneSummary s = SummariseScene(model.get());
  EXPECT_EQ(s.meshes, 2);
  // A box has six faces of two triangles each, the quad adds two more.
  EXPECT_EQ(s.triangles, 12 + 2);
  EXPECT_GE(s.vertices, 8 + 4);
  EXPECT_EQ(s.cameras, 1);
  EXPECT_EQ(s.lights, 1);
  // XPLINE and TEXT2 are both counted as curves, so one of each makes two.
  EXPECT_EQ(s.curves, 2);
  EXPECT_EQ(s.textures, 1);
  ASSERT_TRUE(s.hasBounds);
  EXPECT_EQ(s.boundsMin[0], -1);
  EXPECT_EQ(s.boundsMin[2], -3);
  // The quad reaches x = 5, the box y = 2: the bounds join both meshes.
  EXPECT_EQ(s.boundsMax[0], 5);
  EXPECT_EQ(s.boundsMax[1], 2);
  EXPECT_EQ(s.animationLength, 30);
}

}  // namespace
