// Records of cameras, lights, spot lights, viewports and motion tracks: round trips through the
// writer and the loader (plain and compressed), the readers' failures and edge cases, and
// damaged records that must fail cleanly.
#include "drawfile/camera_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "doc/model_dump.h"
#include "doc/scenora_doc.h"
#include "drawfile/drawing_loader.h"
#include "drawfile/drawing_writer.h"
#include "drawfile/memory_stream.h"
#include "math/motion.h"
#include "model/animation.h"
#include "model/camera.h"
#include "model/light.h"
#include "model/mesh3.h"
#include "model/motion_track.h"
#include "model/surface.h"
#include "model/tree.h"
#include "model/vport.h"
#include "runtime/memory.h"
#include "support/allocation_failures.h"
#include "support/breakage.h"
#include "support/records.h"

namespace {

using Body = std::function<void(IOstream*)>;

// Loads drawing records into a fresh model for each test and checks what the loader makes of them.
// Some tests start from animatedModel, which is written to bytes and then loaded, damaged or
// starved of memory; others write single records by hand through the nested helpers below, to
// reach forms and faults that need exact control of the bytes. Results go into loaded_, which the
// fixture owns: a test that needs another model deletes the old one before it assigns the new one,
// and TearDown deletes the last.
class CameraRecordsTest : public ::testing::Test {
 protected:
  // Runs once, ahead of the first SetUp, so the core is initialised before a MODEL is created.
  static void SetUpTestSuite() { ASSERT_EQ(InitialiseCore(), 0); }
  void SetUp() override { loaded_ = newObjectAs<MODEL>(&MODEL_class); }
  void TearDown() override {
    // The allocation failure setting outlives a test that stops early, so it goes back to 0 before
    // the next test allocates.
    rtFailAllocation(0);
    deleteRecord(loaded_);
  }
  int32_t load(const ByteVector& file) {
    return loadDrawingFromMemory(file.data(), file.size(), loaded_);
  }
  // Loads a model record whose children `children` writes.
  int32_t loadChildren(const Body& children) {
    // The loader expects the children inside a record 1024 that opens with the class name MODEL,
    // so every hand-written test gets this same shell and supplies only what follows it.
    ByteVector body = writeRecordBytes([&](IOstream* s) {
      rec(s, 1024, [&](IOstream*) {
        className(s, "MODEL");
        children(s);
      });
    });
    return load(drawingFileBytes(body, false));
  }
  // The frame lives on this call's stack from beginRecord to endRecord, so calls must nest
  // strictly. The body writes to the same stream it was given; that is why inner lambdas can
  // ignore their parameter and use the outer s.
  static void rec(IOstream* s, uint32_t tag, const Body& body) {
    RecordFrame f;
    beginRecord(s, &f, tag);
    body(s);
    endRecord(s);
  }
  static void className(IOstream* s, const char* name) {
    rec(s, kClassNameTag, [&](IOstream*) { putString(s, name); });
  }
  // Writes three 32-bit floats, while f64s below writes 64-bit doubles. Records mix the two, and
  // swapping the helpers would shift every later field.
  static void point(IOstream* s, float x, float y, float z) {
    const float p[3] = {x, y, z};
    putU32Array(s, p, 3);
  }
  static void f64s(IOstream* s, std::initializer_list<double> values) {
    for (double v : values) putF64(s, v);
  }
  // A new MODEL already has a layer as its first child; the cast relies on that and checks
  // nothing.
  LAYER* layerOf(MODEL* m) { return static_cast<LAYER*>(m->children); }
  MODEL* loaded_ = nullptr;
};

// Fills a list with (frame, value) pairs. The array must be allocated to the full count first, and
// i moves on only in the last assignment, so that frame, tension and value land in the same key.
// The tension of 0.25 is there to be looked for after the round trip.
void valueKeys(KeyList<ValueKey>& list, std::initializer_list<std::pair<uint32_t, float>> keys) {
  AllocateKeyList(list, static_cast<int32_t>(keys.size()));
  int i = 0;
  for (auto [frame, value] : keys) {
    list.keys[i].key.frame = frame;
    list.keys[i].key.tension = 0.25f;
    list.keys[i++].value = value;
  }
}

// Cameras (one with a path and tracks), a light, an animated spot light, a viewport, and a
// mesh whose tracks form a hierarchy with the camera's and carry an object key.
MODEL* animatedModel() {
  // The caller owns the returned model and must delete it. The numbers below are matched literally
  // by the round trip and dump tests, so a change here needs a change there.
  MODEL* m = newObjectAs<MODEL>(&MODEL_class);
  LAYER* layer = static_cast<LAYER*>(m->children);
  CAMERA* still = addRecord<CAMERA>(layer, &CAMERA_class, "Still", 1);
  still->eye = {1, 2, 3};
  still->target = {0, 0, 0};
  still->up = {0, 1, 0};
  still->right = {1, 0, 0};
  still->lensRatio = 1.25;
  still->roll = 0.125;
  still->lens = 35;
  still->z2 = 500;
  still->z3 = 0.25f;
  still->frameHeight = 1;
  still->background->colour[2] = 0.5f;

  CAMERA* moving = addRecord<CAMERA>(layer, &CAMERA_class, "Walk", 2);
  moving->eye = {0, 1.5f, 10};
  moving->lensRatio = 1.0;
  moving->path = newCameraPath();
  // 61 covers the frames 0 to 60, the range of the keys below.
  moving->path->keyCount = 61;
  valueKeys(moving->path->rollKeys, {{0, 0.0f}, {30, 0.2f}, {60, 0.0f}});
  valueKeys(moving->path->lensKeys, {{0, 45.0f}, {60, 60.0f}});
  // pushTrack puts the newest track at the head of the chain. The target is pushed before the eye,
  // so the chain reads eye, target, and the round trip test takes the head as the eye track.
  MotionTrack* target = newTrack("target", moving);
  target->number = 11;
  target->length = 61;
  pushTrack(moving, target);
  // A track without a name must come back with a null name, not an empty one.
  MotionTrack* eye = newTrack(nullptr, moving);
  eye->number = 10;
  eye->length = 61;
  eye->second = 5;
  eye->pivot = {0.5f, 0, 0};
  pushTrack(moving, eye);
  AllocateKeyList(eye->positions, 3);
  // Gives keys at frames 0, 30 and 60 with z = 10, 6 and 2; the last z is checked after loading.
  for (int i = 0; i < 3; ++i) {
    eye->positions.keys[i].key.frame = 30 * i;
    eye->positions.keys[i].point = {float(i), 1.5f, 10.0f - 4 * i};
  }
  eye->positions.flags = kKeyListLoops;
  AllocateKeyList(eye->rotations, 2);
  eye->rotations.keys[1].key.frame = 60;
  eye->rotations.keys[0].axis = eye->rotations.keys[1].axis = {0, 1, 0};
  eye->rotations.keys[1].angle = 0.5f;
  // Needs the axes and angles set above. The round trip test compares the loaded cumulative matrix
  // with the one computed here.
  ComputeCumulativeRotations(eye->rotations);
  eye->rotations.flags = kInheritOffY;
  AllocateKeyList(eye->scales, 1);
  eye->scales.keys[0].scale = {1, 2, 1};

  MESH3* box = addRecord<MESH3>(layer, &MESH3_class, "box", 3);
  MotionTrack* arm = newTrack("arm", box);
  arm->number = 12;
  arm->length = 80;  // the longest track sets the animation length
  pushTrack(box, arm);
  // The order of linking is the order of the children: arm first, then hand. The mesh's own chain
  // runs the other way, since hand was pushed last, so a loader that confuses the two lists is
  // noticed.
  linkTrack(eye, arm);
  MotionTrack* hand = newTrack("hand", box);
  hand->number = 13;
  pushTrack(box, hand);
  linkTrack(eye, hand);
  AllocateKeyList(arm->objects, 2);
  // Only the first of the two keys gets a target. The second keeps a null one, which must also
  // survive the round trip.
  setObjectKeyTarget(arm, &arm->objects.keys[0], still);
  arm->objects.keys[1].key.frame = 40;

  LIGHT* lamp = addRecord<LIGHT>(layer, &LIGHT_class, "Lamp", 4);
  lamp->position = {1, 5, 1};
  lamp->rgba[0] = 1;
  lamp->rgba[1] = 0.5f;
  lamp->rgba[3] = 0.25f;
  lamp->lineWidth = 0.5f;
  lamp->colour = 9;
  SPOTLITE* spot = addRecord<SPOTLITE>(layer, &SPOTLITE_class, "Spot", 5);
  spot->position = {0, 4, 0};
  spot->target = {0, 0, 1};
  spot->s1 = 1;
  spot->s2 = 0.9f;
  spot->s3 = 0.8f;
  spot->animation = newLightAnimation();
  spot->animation->header = 3;
  // Just two value lists and the colours are filled, so the record is also written with lists that
  // have no keys.
  valueKeys(spot->animation->listC, {{0, 1.0f}});
  valueKeys(spot->animation->listD, {{0, 2.0f}, {5, 3.0f}});
  AllocateKeyList(spot->animation->colours, 1);
  spot->animation->colours.keys[0].rgba[2] = 0.75f;

  VPORT* view = addRecord<VPORT>(layer, &VPORT_class, "Viewpoint01", 6);
  // Gives -1, -0.5, 0, 0.5, 1, 1.5: six different values, so that swapped entries show.
  for (int i = 0; i < 6; ++i) view->v[i] = 0.5 * i - 1;
  return m;
}

TEST_F(CameraRecordsTest, AnimatedModelRoundTripsPlainAndCompressed) {
  MODEL* source = animatedModel();
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed);
    RoundTrip trip = roundTrip(source, compressed);
    ASSERT_EQ(trip.writeCode, 0);
    ASSERT_EQ(trip.loadCode, 0);
    // release() hands the loaded model over to the fixture, so the model held until now has to be
    // deleted first.
    deleteRecord(loaded_);
    loaded_ = trip.model.release();
    EXPECT_EQ(loaded_->animationLength, 80);
    // The source has not been through a load: its extents and animation length are the
    // loader's to set.
    callUpdateExtents(source);
    // Set only while the source is dumped, because the dump includes it; the reset below lets the
    // second pass write the source with the same length as the first.
    source->animationLength = 80;
    std::string want;
    want = ModelDumpJson(source, 0, kKindDrawing);
    source->animationLength = 0;
    // Comparing the whole dumps covers every dumped field at once; the checks that follow look at
    // the structures directly, including links between tracks.
    EXPECT_EQ(ModelDumpJson(loaded_, 0, kKindDrawing), want);

    CAMERA* still = static_cast<CAMERA*>(findInTree(loaded_, "Still", 0, &CAMERA_class));
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->roll, 0.125);  // kept without a path
    EXPECT_EQ(still->lens, 35);
    EXPECT_EQ(still->path, nullptr);
    EXPECT_EQ(still->background->colour[2], 0.5f);
    CAMERA* walk = static_cast<CAMERA*>(findInTree(loaded_, "Walk", 0, &CAMERA_class));
    ASSERT_NE(walk, nullptr);
    ASSERT_NE(walk->path, nullptr);
    EXPECT_EQ(walk->path->keyCount, 61);
    EXPECT_EQ(walk->path->lastFrame, -1);
    ASSERT_EQ(walk->path->rollKeys.count, 3);
    EXPECT_EQ(walk->path->rollKeys.keys[1].value, 0.2f);
    EXPECT_EQ(walk->path->rollKeys.keys[1].key.tension, 0.25f);
    EXPECT_EQ(walk->path->lensKeys.keys[1].key.frame, 60u);

    // The chain keeps its order; numbers, names, pivot, flags and keys come back.
    MotionTrack* eye = walk->tracks;
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(eye->number, 10);
    EXPECT_EQ(eye->name, nullptr);
    EXPECT_EQ(eye->second, 5);
    EXPECT_EQ(eye->pivot.x, 0.5f);
    EXPECT_EQ(eye->positions.flags, kKeyListLoops);
    EXPECT_EQ(eye->positions.keys[2].point.z, 2.0f);
    EXPECT_EQ(eye->rotations.flags, kInheritOffY);
    // The expected value is read from the source model rather than written out, and must match
    // exactly.
    EXPECT_EQ(eye->rotations.keys[1].cumulative.forward.m[0][2],
              static_cast<CAMERA*>(findInTree(source, "Walk", 0, &CAMERA_class))
                  ->tracks->rotations.keys[1]
                  .cumulative.forward.m[0][2]);
    EXPECT_EQ(eye->scales.keys[0].scale.y, 2.0f);
    ASSERT_NE(eye->chainNext, nullptr);
    EXPECT_STREQ(eye->chainNext->name, "target");
    EXPECT_EQ(eye->lastFrame, -1);
    // The hierarchy crosses entities: the mesh's tracks are the eye track's children, in order.
    MESH3* box = static_cast<MESH3*>(findInTree(loaded_, "box", 0, &MESH3_class));
    // The chain still has the newest track at its head, so hand comes before arm here, while the
    // child list checked below starts with arm.
    MotionTrack* hand = box->tracks;
    MotionTrack* arm = hand->chainNext;
    EXPECT_STREQ(arm->name, "arm");
    EXPECT_EQ(arm->parent, eye);
    EXPECT_EQ(hand->parent, eye);
    EXPECT_EQ(eye->children, arm);
    // The siblings form a ring: with two children, each one's next is the other. A walk over them
    // must stop at the first child, not at null.
    EXPECT_EQ(arm->next, hand);
    EXPECT_EQ(hand->next, arm);
    // Object keys refer to their targets again, by identifier.
    EXPECT_EQ(arm->objects.keys[0].target, still);
    EXPECT_EQ(arm->objects.keys[1].target, nullptr);

    SPOTLITE* spot = static_cast<SPOTLITE*>(findInTree(loaded_, "Spot", 0, &SPOTLITE_class));
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(spot->target.z, 1.0f);
    EXPECT_EQ(spot->s3, 0.8f);
    ASSERT_NE(spot->animation, nullptr);
    EXPECT_EQ(spot->animation->header, 3);
    EXPECT_EQ(spot->animation->lastFrame, -1);
    EXPECT_EQ(spot->animation->listD.keys[1].value, 3.0f);
    EXPECT_EQ(spot->animation->colours.keys[0].rgba[2], 0.75f);
    LIGHT* lamp = static_cast<LIGHT*>(findInTree(loaded_, "Lamp", 0, &LIGHT_class));
    ASSERT_NE(lamp, nullptr);
    // The search by LIGHT_class alone does not show that the plain light stayed plain, so its
    // class is checked too.
    EXPECT_FALSE(isA(lamp, &SPOTLITE_class));
    EXPECT_EQ(lamp->identifier, 4u);
    EXPECT_EQ(lamp->colour, 9u);
    EXPECT_EQ(lamp->rgba[3], 0.25f);
    VPORT* view = static_cast<VPORT*>(findInTree(loaded_, "Viewpoint01", 0, &VPORT_class));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->v[5], 1.5);
    EXPECT_EQ(view->identifier, 6u);
  }
  deleteRecord(source);
}

TEST_F(CameraRecordsTest, NamedLightKeepsItsTracks) {
  // A light read through its class (a named child) takes the common sub-records, tracks too.
  ASSERT_EQ(
      loadChildren([&](IOstream* s) {
        rec(s, 126, [&](IOstream*) {
          className(s, "SPOTLITE");
          // The name inside record 12 wins over this one: the light is found as "Beam" below.
          rec(s, 119, [&](IOstream*) { putString(s, "ignored"); });
          rec(s, 1031, [&](IOstream*) {
            rec(s, 1025, [&](IOstream*) {
              // The first value is the track's number, the fourth its parent and the sixth its
              // length. 0xFFFFFFFF is -1, a link to nothing. The length of 7 must reach the track
              // and, as the longest, the model's animation length.
              for (uint32_t v : {4u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 7u, 0u}) {
                putVarUInt(s, v);
              }
              point(s, 0, 0, 0);
            });
          });
          rec(s, 12, [&](IOstream*) {
            rec(s, 1024, [&](IOstream*) { putString(s, "Beam"); });
            rec(s, 1, [&](IOstream*) {
              point(s, 1, 2, 3);
              f64s(s, {1, 1, 1, 0});
              point(s, 0, 0, 0);
              f64s(s, {0, 0.5, 0.25});
            });
          });
        });
      }),
      0);
  SPOTLITE* spot = static_cast<SPOTLITE*>(findInTree(loaded_, "Beam", 0, &SPOTLITE_class));
  ASSERT_NE(spot, nullptr);
  ASSERT_NE(spot->tracks, nullptr);
  EXPECT_EQ(spot->tracks->length, 7);
  EXPECT_EQ(spot->s3, 0.25f);
  EXPECT_EQ(loaded_->animationLength, 7);
}

TEST_F(CameraRecordsTest, LightChildFormsAndFailures) {
  // Wraps the content in a child record 12 of class LIGHT, so each case writes only what differs.
  auto lightChild = [&](const Body& content) {
    return loadChildren([&](IOstream* s) {
      rec(s, 12, [&](IOstream*) {
        className(s, "LIGHT");
        content(s);
      });
    });
  };
  // The sub-record 0 that the cases below need for a valid light, so that each of them fails for
  // its own reason and not for a missing position.
  auto position = [&](IOstream* s) {
    rec(s, 0, [&](IOstream*) {
      point(s, 1, 2, 3);
      f64s(s, {0.5, 0.25, 1, 0});
    });
  };
  // A record 12 holding sub-record 1 makes a spot light with its target and S values; the
  // identifier, width and colour come from the child's common record.
  ASSERT_EQ(lightChild([&](IOstream* s) {
              rec(s, 1029, [&](IOstream*) {
                // 21 and 3 come back below as the identifier and the colour.
                for (uint32_t v : {21u, 8192u, 3u}) putVarUInt(s, v);
                putF64(s, 1.0);
              });
              rec(s, 12, [&](IOstream*) {
                rec(s, 1, [&](IOstream*) {
                  point(s, 1, 2, 3);
                  f64s(s, {1, 1, 1, 0});
                  point(s, 4, 5, 6);
                  f64s(s, {0.1, 0.2, 0.3});
                });
              });
            }),
            0);
  // The child names the class LIGHT, yet the search asks for SPOTLITE: the sub-record 1 decides
  // the class. The name is empty because no name record was written.
  SPOTLITE* spot = static_cast<SPOTLITE*>(findInTree(loaded_, "", 0, &SPOTLITE_class));
  ASSERT_NE(spot, nullptr);
  EXPECT_EQ(spot->target.y, 5.0f);
  // The file holds doubles and the field a float, so the comparison is with 0.2f; the double 0.2
  // would differ.
  EXPECT_EQ(spot->s2, 0.2f);
  EXPECT_EQ(spot->identifier, 21u);
  EXPECT_EQ(spot->lineWidth, 0.5f);
  EXPECT_EQ(spot->colour, 3u);

  // Each case breaks one rule of the light record. Code 13 is kLoadBadData.
  const struct {
    const char* what;
    Body content;
    int32_t code;
  } failures[] = {
      {"no light record",
       [&](IOstream* s) {
         // The child's common record alone is not enough without a record 12 inside it.
         rec(s, 1030, [&](IOstream*) {
           for (uint32_t v : {1u, 0u, 0u}) putVarUInt(s, v);
         });
       },
       13},
      {"no position",
       [&](IOstream* s) {
         rec(s, 12, [&](IOstream*) { rec(s, 1024, [&](IOstream*) { putString(s, "x"); }); });
       },
       13},
      {"animation before the light",
       [&](IOstream* s) {
         // Both sub-records are present, only their order is wrong: record 1025 may not come
         // before the position.
         rec(s, 12, [&](IOstream*) {
           rec(s, 1025, [&](IOstream*) { putVarUInt(s, 1); });
           position(s);
         });
       },
       13},
      {"list without rec 1025",
       [&](IOstream* s) {
         // The list has no keys, and still fails: what counts is that record 1025 has not come
         // first.
         rec(s, 12, [&](IOstream*) {
           position(s);
           rec(s, 1034, [&](IOstream*) {
             putVarUInt(s, 0);
             putVarUInt(s, 0);
           });
         });
       },
       13},
      {"colours without rec 1025",
       [&](IOstream* s) {
         rec(s, 12, [&](IOstream*) {
           position(s);
           rec(s, 1035, [&](IOstream*) {
             putVarUInt(s, 0);
             putVarUInt(s, 0);
           });
         });
       },
       13},
      {"more keys than bytes",
       [&](IOstream* s) {
         rec(s, 12, [&](IOstream*) {
           position(s);
           rec(s, 1025, [&](IOstream*) { putVarUInt(s, 1); });
           rec(s, 1033, [&](IOstream*) {
             // Announces a hundred million keys and supplies none. The count has to be refused
             // against the bytes left in the record, with 222 and not the 13 of the other cases.
             putVarUInt(s, 100000000);
             putVarUInt(s, 0);
           });
         });
       },
       222},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.what);
    // A fresh model for each case, so that the search below cannot find a light from an earlier
    // one.
    deleteRecord(loaded_);
    loaded_ = newObjectAs<MODEL>(&MODEL_class);
    EXPECT_EQ(lightChild(f.content), f.code);
    EXPECT_EQ(findInTree(loaded_, "", 0, &LIGHT_class), nullptr);  // nothing half-built stays
  }
}

TEST_F(CameraRecordsTest, CameraRecordDefaultsAndPathWithoutCount) {
  ASSERT_EQ(loadChildren([&](IOstream* s) {
              rec(s, 13, [&](IOstream*) {
                className(s, "CAMERA");
                rec(s, 13, [&](IOstream*) {
                  rec(s, 0, [&](IOstream*) { putString(s, "Cam"); });
                  // One key: the count 1, the flags 0, the frame 5, then six doubles of which the
                  // last is the roll value, 0.75. This list alone must create the path.
                  rec(s, 1031, [&](IOstream*) {
                    putVarUInt(s, 1);
                    putVarUInt(s, 0);
                    putVarUInt(s, 5);
                    f64s(s, {0, 0, 0, 0, 0, 0.75});
                  });
                });
              });
            }),
            0);
  CAMERA* c = static_cast<CAMERA*>(findInTree(loaded_, "Cam", 0, &CAMERA_class));
  ASSERT_NE(c, nullptr);
  // No record gives these two values, so they are the ones a new camera starts with.
  EXPECT_EQ(c->z2, 500.0f);
  EXPECT_EQ(c->z3, 0.25f);
  ASSERT_NE(c->path, nullptr);
  EXPECT_EQ(c->path->keyCount, 0);  // no rec 3
  EXPECT_EQ(c->path->lastFrame, -1);
  EXPECT_EQ(c->path->rollKeys.keys[0].value, 0.75f);
  EXPECT_EQ(loaded_->animationLength, 0);  // no object has a track
}

TEST_F(CameraRecordsTest, TrackLinksAndKeysResolveByNumber) {
  auto track = [&](IOstream* s, uint32_t number, uint32_t parent, uint32_t length) {
    rec(s, 1031, [&](IOstream*) {
      rec(s, 1025, [&](IOstream*) {
        // 99, 98 and 97 are link numbers that no track here has, so they must resolve to null
        // instead of failing the load. The fourth value is the parent, which each call chooses.
        for (uint32_t v : {number, 99u, 98u, parent, 97u, length, 0u}) putVarUInt(s, v);
        point(s, 0, 0, 0);
      });
      rec(s, 1030, [&](IOstream*) {
        putVarUInt(s, 2);
        putVarUInt(s, 0);
        // Every track gets two object keys: one with identifier -1 and one with 77, the identifier
        // that mesh a is given below.
        for (uint32_t id : {0xFFFFFFFFu, 77u}) {
          putVarUInt(s, 0);
          f64s(s, {0, 0, 0, 0, 0});
          putVarUInt(s, id);
        }
      });
    });
  };
  auto mesh = [&](IOstream* s, const char* name, uint32_t id, const Body& tracks) {
    rec(s, 6, [&](IOstream*) {
      className(s, "MESH3");
      rec(s, 119, [&](IOstream*) { putString(s, name); });
      rec(s, 1030, [&](IOstream*) {
        putVarUInt(s, id);
        putVarUInt(s, 0);
        putVarUInt(s, 0);
      });
      tracks(s);
    });
  };
  ASSERT_EQ(loadChildren([&](IOstream* s) {
              // Tracks 1 and 2 name each other as parents; track 3 names a missing parent;
              // track 4 names itself.
              mesh(s, "a", 77, [&](IOstream*) {
                track(s, 1, 2, 10);
                track(s, 2, 1, 20);
              });
              mesh(s, "b", 78, [&](IOstream*) {
                track(s, 3, 50, 5);
                track(s, 4, 4, 5);
              });
            }),
            0);
  // The longest of the lengths 10, 20, 5 and 5.
  EXPECT_EQ(loaded_->animationLength, 20);
  object* a = static_cast<object*>(findInTree(loaded_, "a", 0, &MESH3_class));
  object* b = static_cast<object*>(findInTree(loaded_, "b", 0, &MESH3_class));
  ASSERT_NE(a, nullptr);
  // Tracks are chained newest first, so the second one read is the head.
  MotionTrack* t2 = a->tracks;
  MotionTrack* t1 = t2->chainNext;
  // The loop of parents is cut: exactly one of them keeps its parent.
  EXPECT_TRUE((t1->parent == nullptr) != (t2->parent == nullptr));
  MotionTrack* t4 = b->tracks;
  MotionTrack* t3 = t4->chainNext;
  EXPECT_EQ(t3->parent, nullptr);
  // Track 4 named itself as its parent; that link is dropped like the one to the missing track 50.
  EXPECT_EQ(t4->parent, nullptr);
  EXPECT_EQ(t3->next, nullptr);  // sibling numbers that do not exist give no links
  EXPECT_EQ(t3->children, nullptr);
  // Identifier -1 has no object; 77 is mesh a.
  EXPECT_EQ(t3->objects.keys[0].target, nullptr);
  EXPECT_EQ(t3->objects.keys[1].target, a);
  // Evaluating the tracks cannot loop.
  EvaluateTrack(t1, 3);
  EvaluateTrack(t2, 3);
}

TEST_F(CameraRecordsTest, NumberingGivesEveryTrackItsOwnNumber) {
  MODEL* m = newObjectAs<MODEL>(&MODEL_class);
  MESH3* mesh = addRecord<MESH3>(layerOf(m), &MESH3_class, "m", 1);
  // Pushed in this order, the chain reads 2, 5, 5, -1. The first 2 and 5 keep their numbers; the
  // repeated 5 and the -1 get the next ones above the highest, 6 and 7.
  int32_t numbers[] = {-1, 5, 5, 2};
  for (int32_t n : numbers) {
    MotionTrack* t = newTrack(nullptr, mesh);
    t->number = n;
    pushTrack(mesh, t);
  }
  numberMotionTracks(m);
  std::vector<int32_t> got;
  for (MotionTrack* t = mesh->tracks; t != nullptr; t = t->chainNext) got.push_back(t->number);
  EXPECT_EQ(got, (std::vector<int32_t>{2, 5, 6, 7}));  // chain order: newest first
  deleteRecord(m);
}

TEST_F(CameraRecordsTest, TrackReaderFailsCleanlyAtEveryAllocation) {
  MODEL* source = animatedModel();
  int32_t code = -1;
  ByteVector file = writeDrawingBytes(source, false, &code);
  ASSERT_EQ(code, 0);
  deleteRecord(source);
  forEachAllocationFailure(
      [&] {
        // The model is created before the failure is armed, so that the failure hits the loader
        // and not this setup.
        RecordPtr<MODEL> m = newModel();
        armAllocationFailure();
        return loadDrawingFromMemory(file.data(), file.size(), m.get());
      },
      kLoadOutOfMemory, kLoadResults);
  // Every model is gone by now, so an object key still indexed would have been left behind by a
  // load that failed halfway.
  EXPECT_EQ(indexedObjectKeys(), 0u);
}

// Callback for walkTree. Cameras are tested for first, so that one which also counts as an object
// gets the camera evaluation. The camera is both source and destination of the call.
int evaluateCameras(DBOBJ* record, void*) {
  if (isA(record, &CAMERA_class)) {
    CAMERA* c = static_cast<CAMERA*>(record);
    EvaluateCamera(c, c, c->roll, c->lens, 1);
  } else if (isA(record, &object_class)) {
    EvaluateObject(static_cast<object*>(record));
  }
  return 0;
}

TEST_F(CameraRecordsTest, EveryCutAndFlippedByteFailsCleanly) {
  MODEL* source = animatedModel();
  int32_t code = -1;
  ByteVector file = writeDrawingBytes(source, false, &code);
  deleteRecord(source);
  ASSERT_EQ(code, 0);
  // Every attempt loads into its own model, which RecordPtr deletes whether or not the load
  // succeeds.
  breakEveryWay(file, drawingLengthFields(file), [](const uint8_t* data, std::size_t size) {
    RecordPtr<MODEL> m = newModel();
    return loadDrawingFromMemory(data, size, m.get());
  });
  // Leaves the first 12 bytes alone, then damages every third byte, one at a time in a fresh copy.
  // XOR with 0xA5 flips four bits, so the byte always changes.
  for (std::size_t n = 12; n < file.size(); n += 3) {
    MODEL* m = newObjectAs<MODEL>(&MODEL_class);
    ByteVector changed = file;
    changed[n] ^= 0xA5;
    (void)loadDrawingFromMemory(changed.data(), changed.size(), m);  // any result, no crash
    // Whatever loaded can be evaluated: damaged keys never read outside their arrays.
    m->currentFrame = 1;
    // A damaged or failed load can leave the length at 0; raising it to 2 puts frame 1 inside the
    // animation.
    if (m->animationLength < 2) m->animationLength = 2;
    walkTree(m, evaluateCameras, nullptr, 1);
    deleteRecord(m);
  }
  EXPECT_EQ(indexedObjectKeys(), 0u);
}

TEST_F(CameraRecordsTest, DumpShowsCamerasLightsViewportsAndTracks) {
  MODEL* m = animatedModel();
  std::string json = ModelDumpJson(m, 0, kKindDrawing);
  // The fields are searched for anywhere in the text, so the values in animatedModel must be
  // distinct enough to point at one record. 0.800000012 is the float 0.8 with nine digits, and the
  // parent 10 is the eye track's number.
  for (const char* field :
       {"\"eye\": [0, 1.5, 10]", "\"lens_ratio\": 1.25", "\"frame_height\": 1", "\"key_count\": 61",
        "\"roll_keys\": 3", "\"fov_keys\": 2", "\"background\": [0, 0, 0.5]", "\"path\": null",
        "\"rgba\": [1, 0.5, 0, 0.25]", "\"spot_target\": [0, 0, 1]", "\"S3\": 0.800000012",
        "\"animation\": true", "\"v\": [-1, -0.5, 0, 0.5, 1, 1.5]", "\"number\": 12",
        "\"parent\": 10", "\"name\": \"arm\"", "\"object_keys\": 2", "\"position_keys\": 3"}) {
    EXPECT_NE(json.find(field), std::string::npos) << field;
  }
  deleteRecord(m);
}

}  // namespace

namespace {

// The sample drawings made by tools/make_samples: both forms load alike, and the dump shows
// the cameras, the walk-through's path and the model's animation length.
TEST_F(CameraRecordsTest, SampleDrawingsShowTheirCamerasAndAnimation) {
  const std::string samples = std::string(SCENORA_SAMPLES_DIR) + "/";
  std::string plain;
  for (const char* name : {"house.kdf", "house_compressed.kdf"}) {
    SCOPED_TRACE(name);
    deleteRecord(loaded_);
    loaded_ = newObjectAs<MODEL>(&MODEL_class);
    ASSERT_EQ(loadDrawing((samples + name).c_str(), loaded_), 0);
    std::string json = ModelDumpJson(loaded_, 0, kKindDrawing);
    for (const char* field :
         {"\"animation_length\": 121", "\"name\": \"Entrance\"", "\"name\": \"Corner\"",
          "\"name\": \"Walkthrough\"", "\"key_count\": 121", "\"class\": \"SPOTLITE\"",
          "\"class\": \"LIGHT\"", "\"name\": \"target\"", "\"transparency\": 0.600000024"}) {
      EXPECT_NE(json.find(field), std::string::npos) << field;
    }
    // The first pass keeps the dump of the plain file, and the second compares the compressed
    // file's dump with it; the order of the names matters only for which one is the reference.
    if (plain.empty()) {
      plain = json;
    } else {
      EXPECT_EQ(json, plain);
    }
    // The walk-through moves: its eye differs between two frames of the path.
    CAMERA* walk = static_cast<CAMERA*>(findInTree(loaded_, "Walkthrough", 0, &CAMERA_class));
    ASSERT_NE(walk, nullptr);
    // The evaluated camera goes into a separate record, so walk itself stays as loaded. It is in
    // no tree, so this test must delete it.
    CAMERA* view = newObjectAs<CAMERA>(&CAMERA_class);
    loaded_->currentFrame = 10;
    EvaluateCamera(view, walk, walk->roll, walk->lens, 11);
    // A copy, because the second evaluation overwrites the eye in the same record.
    const Vec3f first = view->eye;
    loaded_->currentFrame = 50;
    EvaluateCamera(view, walk, walk->roll, walk->lens, 51);
    EXPECT_GT(Distance3(first, view->eye), 0.5);
    deleteRecord(view);
  }
}

}  // namespace
