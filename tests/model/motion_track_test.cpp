// Motion tracks: hierarchy, lookup, deletion with object keys redirected, copying, and the
// evaluation of tracks, camera paths and cameras at the model's frame.
#include "model/motion_track.h"

#include <gtest/gtest.h>

#include <cmath>

#include "math/motion.h"
#include "model/animation.h"
#include "model/camera.h"
#include "model/class_registration.h"
#include "model/entity_pose.h"
#include "model/light.h"
#include "model/mesh3.h"
#include "model/regenerate.h"
#include "model/tree.h"
#include "runtime/memory.h"
#include "support/allocation_failures.h"
#include "support/records.h"

namespace {

class MotionTrackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerRecordClasses(); }
  void SetUp() override { model_ = newObjectAs<MODEL>(&MODEL_class); }
  void TearDown() override {
    rtFailAllocation(0);
    deleteRecord(model_);
    EXPECT_EQ(indexedObjectKeys(), 0u);
  }
  LAYER* layer() { return static_cast<LAYER*>(model_->children); }
  template <class T>
  T* add(ClassRecord* cls) {
    return addRecord<T>(model_, cls);
  }
  MODEL* model_ = nullptr;
};

MotionTrack* addTrack(object* owner, int32_t number, const char* name = nullptr) {
  MotionTrack* t = newTrack(name, owner);
  t->number = number;
  pushTrack(owner, t);
  return t;
}

void movingTrack(MotionTrack* t, Vec3f from, Vec3f to, uint32_t lastFrame) {
  AllocateKeyList(t->positions, 2);
  t->positions.keys[0].point = from;
  t->positions.keys[1].key.frame = lastFrame;
  t->positions.keys[1].point = to;
  t->length = static_cast<int32_t>(lastFrame) + 1;
}

TEST_F(MotionTrackTest, NewTrackDefaults) {
  MESH3* m = add<MESH3>(&MESH3_class);
  MotionTrack* t = newTrack("arm", m);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "arm");
  EXPECT_EQ(t->owner, m);
  EXPECT_EQ(t->number, -1);
  EXPECT_EQ(t->lastFrame, -1);
  EXPECT_EQ(t->base.forward.m[1][1], 1);
  EXPECT_EQ(t->base.inverse.m[3][0], 0);
  freeTrack(t);
  rtFailAllocation(2);  // the name
  EXPECT_EQ(newTrack("arm", m), nullptr);
  rtFailAllocation(0);
  t = newTrack(nullptr, m);
  EXPECT_EQ(t->name, nullptr);
  freeTrack(t);
}

TEST_F(MotionTrackTest, LinkUnlinkAndFind) {
  MESH3* a = add<MESH3>(&MESH3_class);
  MESH3* b = add<MESH3>(&MESH3_class);
  MotionTrack* root = addTrack(a, 1);
  MotionTrack* c1 = addTrack(b, 2);
  MotionTrack* c2 = addTrack(b, 3);
  MotionTrack* c3 = addTrack(a, 4);
  linkTrack(root, c1);
  linkTrack(root, c2);
  linkTrack(root, c3);
  EXPECT_EQ(root->children, c1);
  EXPECT_EQ(c1->next, c2);
  EXPECT_EQ(c3->next, c1);
  EXPECT_EQ(c1->previous, c3);
  unlinkTrack(c1);  // the head leaves: the next child becomes the head
  EXPECT_EQ(root->children, c2);
  EXPECT_EQ(c1->parent, nullptr);
  EXPECT_EQ(c1->next, nullptr);
  EXPECT_EQ(c3->next, c2);
  EXPECT_EQ(findTrackById(model_, 3), c2);
  EXPECT_EQ(findTrackById(model_, 4), c3);
  EXPECT_EQ(findTrackById(model_, 9), nullptr);
  EXPECT_EQ(findTrackById(layer(), 1), root);
  // Deleting the parent's owner leaves the children without a parent.
  deleteRecord(a);
  EXPECT_EQ(c2->parent, nullptr);
  EXPECT_EQ(c2->next, nullptr);
}

TEST_F(MotionTrackTest, DeletingAMorphTargetRedirectsKeysToTheirHolder) {
  MESH3* holder = add<MESH3>(&MESH3_class);
  MESH3* morph = add<MESH3>(&MESH3_class);  // has no tracks of its own
  MotionTrack* t = addTrack(holder, 1);
  AllocateKeyList(t->objects, 2);
  setObjectKeyTarget(t, &t->objects.keys[0], morph);
  setObjectKeyTarget(t, &t->objects.keys[1], morph);
  EXPECT_EQ(indexedObjectKeys(), 2u);
  deleteRecord(morph);
  EXPECT_EQ(t->objects.keys[0].target, holder);
  EXPECT_EQ(t->objects.keys[1].target, holder);
  // Keys that refer to their own holder leave the index when the holder dies.
}

TEST_F(MotionTrackTest, CopyKeepsOrderAndValuesButNoLinks) {
  MESH3* src = add<MESH3>(&MESH3_class);
  MESH3* morph = add<MESH3>(&MESH3_class);
  MotionTrack* older = addTrack(src, 7, "first");
  MotionTrack* newer = addTrack(src, 8, "second");
  linkTrack(older, newer);
  movingTrack(newer, {0, 0, 0}, {1, 2, 3}, 10);
  newer->pivot = {4, 5, 6};
  newer->lastFrame = 3;
  AllocateKeyList(newer->objects, 1);
  setObjectKeyTarget(newer, &newer->objects.keys[0], morph);
  AllocateKeyList(newer->hides, 1);
  newer->hides.keys[0].key.frame = 9;
  RTC* out = nullptr;
  ASSERT_EQ(cloneObject(&out, src), 0);
  MESH3* copy = reinterpret_cast<MESH3*>(out);
  MotionTrack* c = copy->tracks;
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->name, "second");
  EXPECT_NE(c->name, newer->name);
  ASSERT_NE(c->chainNext, nullptr);
  EXPECT_STREQ(c->chainNext->name, "first");
  EXPECT_EQ(c->owner, copy);
  EXPECT_EQ(c->parent, nullptr);
  EXPECT_EQ(c->chainNext->children, nullptr);
  EXPECT_EQ(c->lastFrame, -1);
  EXPECT_EQ(c->number, 8);
  EXPECT_EQ(c->pivot.y, 5);
  EXPECT_NE(c->positions.keys, newer->positions.keys);
  EXPECT_EQ(c->positions.keys[1].point.z, 3);
  ASSERT_EQ(c->hides.count, 1);
  EXPECT_NE(c->hides.keys, newer->hides.keys);
  EXPECT_EQ(c->hides.keys[0].key.frame, 9u);
  EXPECT_EQ(c->objects.keys[0].target, morph);
  EXPECT_EQ(indexedObjectKeys(), 2u);
  // Deleting the morph target redirects both keys to their own holders.
  deleteRecord(morph);
  EXPECT_EQ(c->objects.keys[0].target, copy);
  EXPECT_EQ(newer->objects.keys[0].target, src);
  deleteObject(out);

  forEachAllocationFailure(
      [&] {
        RTC* again = nullptr;
        int r = cloneObject(&again, src);
        deleteObject(again);
        return r;
      },
      kOutOfMemory);
}

TEST_F(MotionTrackTest, EvaluateObjectNeedsAModelFrameInRange) {
  MESH3* m = add<MESH3>(&MESH3_class);
  EXPECT_FALSE(EvaluateObject(m));  // no tracks
  MotionTrack* t = addTrack(m, 1);
  movingTrack(t, {0, 0, 0}, {10, 0, 0}, 10);
  model_->animationLength = 11;
  model_->currentFrame = -1;
  EXPECT_FALSE(EvaluateObject(m));
  model_->currentFrame = 11;
  EXPECT_FALSE(EvaluateObject(m));
  model_->currentFrame = 5;
  ASSERT_TRUE(EvaluateObject(m));
  Vec3f p;
  TransformByPair(p, {0, 0, 0}, t->world, 0);
  EXPECT_NEAR(p.x, 5, 1e-6);
  EXPECT_EQ(t->lastFrame, 5);
  // The same frame again does no work: keys changed behind its back are not seen.
  t->positions.keys[1].point.x = 100;
  ASSERT_TRUE(EvaluateObject(m));
  TransformByPair(p, {0, 0, 0}, t->world, 0);
  EXPECT_NEAR(p.x, 5, 1e-6);
  model_->animationLength = 0;
  EXPECT_FALSE(EvaluateObject(m));
  MESH3* loose = newObjectAs<MESH3>(&MESH3_class);  // no model owns it
  addTrack(loose, 1);
  EXPECT_FALSE(EvaluateObject(loose));
  deleteRecord(loose);
}

TEST_F(MotionTrackTest, CameraWithOneTrackIsNotEvaluated) {
  CAMERA* c = add<CAMERA>(&CAMERA_class);
  c->eye = {0, 0, 10};
  MotionTrack* t = addTrack(c, 1);
  movingTrack(t, {5, 5, 5}, {6, 6, 6}, 10);
  model_->animationLength = 11;
  model_->currentFrame = 3;
  EXPECT_FALSE(EvaluateObject(c));
  EXPECT_EQ(t->lastFrame, -1);
  CAMERA* view = newObjectAs<CAMERA>(&CAMERA_class);
  EvaluateCamera(view, c, c->roll, c->lens, 3);
  EXPECT_EQ(view->eye.z, 10);  // stays where it was stored
  // A second track without keys makes the camera evaluable; it stays at the stored target.
  c->target = {1, 2, 3};
  addTrack(c, 2, "target");
  EXPECT_TRUE(EvaluateObject(c));
  EvaluateCamera(view, c, c->roll, c->lens, 3);
  EXPECT_EQ(view->target.y, 2);
  EXPECT_GT(view->eye.x, 5.0f);  // on the eye track, 3 frames of 10 from (5, 5, 5) to (6, 6, 6)
  EXPECT_LT(view->eye.x, 6.0f);
  deleteRecord(view);
}

TEST_F(MotionTrackTest, CameraFollowsItsTracksAndPath) {
  CAMERA* c = add<CAMERA>(&CAMERA_class);
  c->eye = {0, 0, 10};
  c->lensRatio = 1.0;
  c->lens = 50;
  MotionTrack* target = addTrack(c, 2, "target");  // chain: target, then eye
  MotionTrack* eye = addTrack(c, 1);
  (void)target;
  movingTrack(eye, {0, 0, 10}, {10, 0, 10}, 10);
  movingTrack(c->tracks->chainNext, {0, 0, 0}, {0, 4, 0}, 10);
  c->path = newCameraPath();
  c->path->keyCount = 11;
  AllocateKeyList(c->path->lensKeys, 2);
  c->path->lensKeys.keys[0].value = 90;
  c->path->lensKeys.keys[1].key.frame = 10;
  c->path->lensKeys.keys[1].value = 30;
  AllocateKeyList(c->path->rollKeys, 1);
  c->path->rollKeys.keys[0].value = 0;
  model_->animationLength = 11;
  model_->currentFrame = 5;
  CAMERA* view = newObjectAs<CAMERA>(&CAMERA_class);
  EvaluateCamera(view, c, c->roll, c->lens, 5);
  EXPECT_NEAR(view->eye.x, 5, 1e-5);
  EXPECT_NEAR(view->target.y, 2, 1e-5);
  // The field of view halfway is 60 degrees: lens ratio 0.5 / tan(30 degrees).
  EXPECT_NEAR(c->path->currentFov, 60, 1e-9);
  EXPECT_NEAR(view->lensRatio, 0.5 / std::tan(kPi / 6), 1e-9);
  // Right is horizontal and perpendicular to the view direction; up completes the frame.
  const Vec3f dir = {view->eye.x - view->target.x, view->eye.y - view->target.y,
                     view->eye.z - view->target.z};
  EXPECT_NEAR(Dot(view->right, dir), 0, 1e-5);
  EXPECT_NEAR(view->right.y, 0, 1e-6);
  EXPECT_NEAR(Length(view->up), 1, 1e-6);
  EXPECT_NEAR(Dot(view->up, dir), 0, 1e-5);
  // The stored camera is untouched.
  EXPECT_EQ(c->eye.x, 0);
  deleteRecord(view);
}

// The pose API the renderer, the dump and the exporters share: frames below 0 give the stored
// pose, frames past the end hold the last one, visibility keys toggle, and cameras and lights
// are placed as the view places them.
TEST_F(MotionTrackTest, PosesAtAFrame) {
  MESH3* still = add<MESH3>(&MESH3_class);
  MESH3* m = add<MESH3>(&MESH3_class);
  MotionTrack* t = addTrack(m, 1);
  movingTrack(t, {0, 0, 0}, {10, 0, 0}, 10);
  AllocateKeyList(t->hides, 2);
  t->hides.keys[0].key.frame = 3;
  t->hides.keys[1].key.frame = 5;
  model_->animationLength = 8;
  EXPECT_FALSE(entityMoves(still));
  EXPECT_TRUE(entityMoves(m));
  EXPECT_FALSE(entityPoseAt(still, 2).placed);
  EXPECT_FALSE(entityPoseAt(nullptr, 2).placed);
  auto onTrack = [&](int32_t f) {
    Vec3d p;
    PositionAt(p, t->positions, f);
    return p.x;
  };
  struct Case {
    int32_t frame;
    bool placed, hidden;
    double x;
  };
  for (const Case& c :
       {Case{-1, false, false, 0}, Case{0, true, false, 0}, Case{3, true, true, onTrack(3)},
        Case{4, true, true, onTrack(4)}, Case{5, true, false, onTrack(5)},
        Case{100, true, false, onTrack(7)}}) {  // past the end: frame 7 holds
    SCOPED_TRACE(c.frame);
    const EntityPose pose = entityPoseAt(m, c.frame);
    EXPECT_EQ(pose.placed, c.placed);
    EXPECT_EQ(pose.hidden, c.hidden);
    Vec3f p;
    TransformByPair(p, {0, 0, 0}, pose.world, 0);
    EXPECT_NEAR(p.x, c.x, 1e-5);
  }
  EXPECT_GT(onTrack(7), onTrack(5));
  EXPECT_EQ(poseFrame(model_, 100), 7);
  model_->animationLength = 0;  // no animation: everything as stored
  EXPECT_FALSE(entityPoseAt(m, 3).placed);
  model_->animationLength = 8;

  CAMERA* c = add<CAMERA>(&CAMERA_class);
  c->eye = {0, 0, 10};
  c->lens = 50;
  c->lensRatio = 0.5 / std::tan(DegToRad(24));
  movingTrack(addTrack(c, 2, "target"), {0, 0, 0}, {0, 7, 0}, 7);
  movingTrack(addTrack(c, 3), {0, 0, 10}, {7, 0, 10}, 7);
  CAMERA* view = newObjectAs<CAMERA>(&CAMERA_class);
  model_->currentFrame = 2;  // the model's own frame is not what the pose asks for
  placeCameraAt(view, c, 100);
  EXPECT_NEAR(view->eye.x, 7, 1e-5);
  EXPECT_NEAR(view->target.y, 7, 1e-5);
  placeCameraAt(view, c, -1);
  EXPECT_EQ(view->eye.x, 0);
  EXPECT_EQ(model_->currentFrame, 2);
  deleteRecord(view);

  SPOTLITE* spot = add<SPOTLITE>(&SPOTLITE_class);
  spot->position = {1, 1, 1};
  spot->target = {2, 2, 2};
  Vec3f at, aim;
  lightAt(spot, 3, &at, &aim);  // one track: a spot light is not evaluated
  movingTrack(addTrack(spot, 4), {0, 0, 0}, {0, 0, 7}, 7);
  EXPECT_EQ(at.x, 1);
  addTrack(spot, 5, "target");  // without keys: the target stays
  lightAt(spot, 3, &at, &aim);
  Vec3d expected;
  PositionAt(expected, spot->tracks->chainNext->positions, 3);
  EXPECT_NEAR(at.z, expected.z, 1e-5);
  EXPECT_GT(at.z, 0);
  EXPECT_EQ(aim.x, 2);
}

TEST_F(MotionTrackTest, ChildTrackInheritsItsParent) {
  MESH3* body = add<MESH3>(&MESH3_class);
  MESH3* arm = add<MESH3>(&MESH3_class);
  MotionTrack* parent = addTrack(body, 1);
  MotionTrack* child = addTrack(arm, 2);
  linkTrack(parent, child);
  movingTrack(parent, {0, 0, 0}, {10, 0, 0}, 10);
  movingTrack(child, {0, 1, 0}, {0, 1, 0}, 10);
  // The parent also turns a quarter about Z by the end.
  AllocateKeyList(parent->rotations, 2);
  parent->rotations.keys[0].axis = {0, 0, 1};
  parent->rotations.keys[1].key.frame = 10;
  parent->rotations.keys[1].axis = {0, 0, 1};
  parent->rotations.keys[1].angle = float(kPi / 2);
  ComputeCumulativeRotations(parent->rotations);
  EvaluateTrack(child, 10);
  EXPECT_EQ(parent->lastFrame, 10);  // the parent came first
  Vec3f p;
  TransformByPair(p, {0, 0, 0}, child->world, 0);
  // (0, 1, 0) turned a quarter about Z is (-1, 0, 0), then moved by the parent to x = 10.
  EXPECT_NEAR(p.x, 9, 1e-5);
  EXPECT_NEAR(p.y, 0, 1e-5);
  // Switching off the inherited rotation about Z keeps the position but not the turn.
  child->lastFrame = -1;
  child->rotations.flags = kInheritOffZ;
  EvaluateTrack(child, 10);
  TransformByPair(p, {0, 0, 0}, child->world, 0);
  EXPECT_NEAR(p.x, 9, 1e-5);
  EXPECT_NEAR(p.y, 0, 1e-5);
  Vec3f q;
  TransformByPair(q, {1, 0, 0}, child->world, 0);
  EXPECT_NEAR(q.x - p.x, 1, 1e-5);  // not turned
  TransformByPair(q, q, child->world, 1);
  EXPECT_NEAR(q.x, 1, 1e-5);
}

TEST_F(MotionTrackTest, PartialInheritanceOfAScaledTurnedParentKeepsItsScale) {
  // The parent scales by (2, 1, 1) and then turns a quarter about Z; the child stands at
  // (2, 0, 0) in the parent's frame. Fully inherited, the child's origin goes to
  // (2, 0, 0) x 2 = (4, 0, 0), turned to (0, 4, 0); its local (0, 1, 0) goes to (4, 1, 0),
  // turned to (-1, 4, 0). Switching off the X turn, which the parent does not have, must change
  // nothing; taking the scale from the wrong side of the matrix puts the origin at (0, 2, 0).
  MESH3* body = add<MESH3>(&MESH3_class);
  MESH3* arm = add<MESH3>(&MESH3_class);
  MotionTrack* parent = addTrack(body, 1);
  MotionTrack* child = addTrack(arm, 2);
  linkTrack(parent, child);
  AllocateKeyList(parent->scales, 1);
  parent->scales.keys[0].scale = {2, 1, 1};
  AllocateKeyList(parent->rotations, 1);
  parent->rotations.keys[0].axis = {0, 0, 1};
  parent->rotations.keys[0].angle = float(kPi / 2);
  ComputeCumulativeRotations(parent->rotations);
  movingTrack(child, {2, 0, 0}, {2, 0, 0}, 10);
  for (int32_t flags : {0, int32_t(kInheritOffX)}) {
    SCOPED_TRACE(flags);
    child->rotations.flags = flags;
    child->lastFrame = -1;
    EvaluateTrack(child, 5);
    Vec3f p;
    TransformByPair(p, {0, 0, 0}, child->world, 0);
    EXPECT_NEAR(p.x, 0, 1e-5);
    EXPECT_NEAR(p.y, 4, 1e-5);
    TransformByPair(p, {0, 1, 0}, child->world, 0);
    EXPECT_NEAR(p.x, -1, 1e-5);
    EXPECT_NEAR(p.y, 4, 1e-5);
    EXPECT_NEAR(p.z, 0, 1e-5);
  }
}

TEST_F(MotionTrackTest, DeepAndLoopedParentChainsAreEvaluatedWithoutRecursion) {
  // Each track moves by (1, 0, 0) from its parent: the deepest of a long chain lies at the
  // chain's length.
  MESH3* m = add<MESH3>(&MESH3_class);
  constexpr int kDepth = 5000;
  MotionTrack* parent = nullptr;
  for (int i = 0; i < kDepth; ++i) {
    MotionTrack* t = addTrack(m, i);
    movingTrack(t, {1, 0, 0}, {1, 0, 0}, 10);
    linkTrack(parent, t);
    parent = t;
  }
  EvaluateTrack(parent, 5);
  Vec3f p;
  TransformByPair(p, {0, 0, 0}, parent->world, 0);
  EXPECT_NEAR(p.x, kDepth, 1e-3);
  EXPECT_EQ(m->tracks->chainNext->lastFrame, 5);  // every ancestor came up to date

  // A loop of parents, which no loader builds, ends the walk instead of running round it.
  MESH3* looped = add<MESH3>(&MESH3_class);
  MotionTrack* loop[3];
  for (int i = 0; i < 3; ++i) {
    loop[i] = addTrack(looped, 100 + i);
    movingTrack(loop[i], {1, 0, 0}, {1, 0, 0}, 10);
  }
  for (int i = 0; i < 3; ++i) linkTrack(loop[i], loop[(i + 1) % 3]);
  EvaluateTrack(loop[0], 5);
  for (MotionTrack* t : loop) EXPECT_EQ(t->lastFrame, 5);
}

TEST_F(MotionTrackTest, TrackWithoutKeysFollowsItsOwner) {
  SPOTLITE* s = add<SPOTLITE>(&SPOTLITE_class);
  s->position = {1, 2, 3};
  s->target = {4, 5, 6};
  MotionTrack* t = addTrack(s, 1, "target");
  MotionTrack* p = addTrack(s, 2);
  EvaluateTrack(t, 0);
  EvaluateTrack(p, 0);
  EXPECT_EQ(t->lastFrame, -1);
  EXPECT_EQ(t->world.forward.m[3][0], 4);
  EXPECT_EQ(p->world.forward.m[3][2], 3);
}

TEST_F(MotionTrackTest, RegenerateTakesOneKeyPathsAsConstants) {
  CAMERA* c = add<CAMERA>(&CAMERA_class);
  c->eye = {0, 0, 10};
  c->lensRatio = 2;
  c->path = newCameraPath();
  AllocateKeyList(c->path->lensKeys, 1);
  c->path->lensKeys.keys[0].value = 90;
  AllocateKeyList(c->path->rollKeys, 1);
  c->path->rollKeys.keys[0].value = float(kPi / 2);
  ASSERT_EQ(regenerate(c), 0);
  EXPECT_NEAR(c->lensRatio, 0.5, 1e-6);
  EXPECT_NEAR(c->roll, kPi / 2, 1e-6);
  // Looking down -Z with a quarter roll: right points along -Y or +Y, up along X.
  EXPECT_NEAR(std::fabs(c->right.y), 1, 1e-6);
  EXPECT_NEAR(std::fabs(c->up.x), 1, 1e-6);
  EXPECT_EQ(c->maxZ, c->eye.z);  // extents updated
}

}  // namespace
