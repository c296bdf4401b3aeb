// The 3D Studio keyframer, on files written in the test: instances, hierarchy and pivots,
// looping tracks, a camera's path, hidden instances, read into the model's motion tracks and
// placed at frames by the pose the renderer draws, each checked against lib3ds 1.3 (a reader
// of the same format, where it is installed) at the frames of the keys; and damaged keyframers,
// which leave the editor pose and one warning line.
#include "import/keyframer_3ds.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/chunk_writer_3ds.h"
#include "import/import_result.h"
#include "import/import_scene.h"
#include "import/reader_3ds.h"
#include "model/camera.h"
#include "model/class_registration.h"
#include "model/entity_pose.h"
#include "model/light.h"
#include "model/mesh3.h"
#include "model/motion_track.h"
#include "model/tree.h"
#include "runtime/memory.h"
#include "support/allocation_failures.h"
#include "support/breakage.h"
#include "support/records.h"

#ifdef SCENORA_HAVE_LIB3DS
#include <lib3ds/file.h>
#include <lib3ds/matrix.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <lib3ds/vector.h>
#endif

namespace fs = std::filesystem;

namespace {

using Face = Chunks3ds::Face;
using Key = Chunks3ds::Key;
constexpr float kPi = 3.14159265358979f;

// A tetrahedron of unequal sides, so that every turn shows in its box.
const std::vector<float> kTetra = {0, 0, 0, 1, 0, 0, 0, 0.5f, 0, 0, 0, 0.25f};
const std::vector<Face> kTetraFaces = {{0, 2, 1, 7}, {0, 1, 3, 7}, {0, 3, 2, 7}, {1, 2, 3, 7}};
const std::vector<float> kIdentityAxes = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// The tetrahedron placed by local axes (rows x, y, z, origin), as the editor stores it.
std::vector<float> placed(const std::vector<float>& axes) {
  std::vector<float> out;
  for (size_t v = 0; v < kTetra.size(); v += 3) {
    for (int k = 0; k < 3; ++k) {
      out.push_back(kTetra[v] * axes[k] + kTetra[v + 1] * axes[3 + k] +
                    kTetra[v + 2] * axes[6 + k] + axes[9 + k]);
    }
  }
  return out;
}

using Writer = std::function<void(Chunks3ds&)>;

std::vector<uint8_t> sceneFile(const Writer& editor, const Writer& nodes, uint32_t end = 40) {
  Chunks3ds w;
  w.chunk(kChunkMain, [&] {
    w.chunk(0x0002, [&] { w.u32(3); });
    w.chunk(0x3D3D, [&] { editor(w); });
    w.keyframer(0, end, [&] { nodes(w); });
  });
  return w.bytes;
}

// Position, rotation and scale tracks that hold a node still at (x, y, z).
void still(Chunks3ds& w, float x = 0, float y = 0, float z = 0) {
  w.track(0xB020, {{0, {x, y, z}}});
  w.track(0xB021, {{0, {0, 0, 0, 0}}});
  w.track(0xB022, {{0, {1, 1, 1}}});
}

void pivot(Chunks3ds& w, float x, float y, float z) {
  w.chunk(0xB013, [&] { w.floats({x, y, z}); });
}
void instance(Chunks3ds& w, const std::string& name) {
  w.chunk(0xB011, [&] { w.str(name); });
}

struct Box {
  std::string name, instance;
  float lo[3], hi[3];
};

struct CameraView {
  float eye[3], target[3];
  double fov, roll;
};

class KeyframerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerRecordClasses(); }
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("scenora_kf_" + std::to_string(getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    SetImportWarningOutput(nullptr);
    deleteRecord(model_);
    fs::remove_all(folder_);
  }
  // Imports the bytes; the warning lines it printed are in `warnings`.
  int import(const std::vector<uint8_t>& bytes) {
    path_ = (folder_ / "scene.3ds").string();
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    deleteRecord(model_);
    model_ = newObjectAs<MODEL>(&MODEL_class);
    std::FILE* out = std::tmpfile();
    SetImportWarningOutput(out);
    const int r = ImportScene(kImportBinary3ds, path_.c_str(), model_, nullptr, 0, 0);
    SetImportWarningOutput(nullptr);
    std::rewind(out);
    warnings_.clear();
    for (int c; (c = std::fgetc(out)) != EOF;) warnings_.push_back(char(c));
    std::fclose(out);
    return r;
  }
  std::vector<DBOBJ*> layer(const char* name) const {
    std::vector<DBOBJ*> out;
    DBOBJ* l = findByName(model_, name, &LAYER_class);
    if (l == nullptr) return out;
    for (DLIST* c : ListRange(static_cast<CONTAINER*>(l)->children)) {
      out.push_back(static_cast<DBOBJ*>(c));
    }
    return out;
  }
  // The drawn instances at the frame: the meshes of one object and node, as the dump joins them.
  std::vector<Box> instances(int32_t frame) const {
    std::vector<Box> out;
    int32_t lastNumber = -2;
    for (DBOBJ* r : layer("default")) {
      if (!isA(r, &MESH3_class)) {
        lastNumber = -2;
        continue;
      }
      MESH3* mesh = static_cast<MESH3*>(static_cast<object*>(r));
      const EntityPose pose = entityPoseAt(mesh, frame);
      if (pose.hidden) continue;
      const MotionTrack* t = mesh->tracks;
      const int32_t number = t != nullptr ? t->number : -1;
      if (out.empty() || number != lastNumber || out.back().name != mesh->third) {
        out.push_back(Box{mesh->third,
                          t != nullptr && t->name != nullptr ? t->name : "",
                          {1e30f, 1e30f, 1e30f},
                          {-1e30f, -1e30f, -1e30f}});
      }
      lastNumber = number;
      for (const MeshPart* p = mesh->parts; p != nullptr; p = p->next) {
        for (uint32_t i = 0; i < p->vertexCount; ++i) {
          Vec3f v = p->vertices[i].position;
          if (pose.placed) TransformPoint(v, v, pose.world.forward);
          const float c[3] = {v.x, v.y, v.z};
          for (int k = 0; k < 3; ++k) {
            out.back().lo[k] = std::fmin(out.back().lo[k], c[k]);
            out.back().hi[k] = std::fmax(out.back().hi[k], c[k]);
          }
        }
      }
    }
    return out;
  }
  CameraView camera(const char* name, int32_t frame) const {
    CAMERA* c = nullptr;
    for (DBOBJ* r : layer("Cameras")) {
      if (std::string(r->name) == name) c = static_cast<CAMERA*>(static_cast<object*>(r));
    }
    EXPECT_NE(c, nullptr);
    CAMERA* view = newObjectAs<CAMERA>(&CAMERA_class);
    placeCameraAt(view, c, frame);
    CameraView v{{view->eye.x, view->eye.y, view->eye.z},
                 {view->target.x, view->target.y, view->target.z},
                 2 * std::atan(0.5 / view->lensRatio) / k3dsDegree,
                 (c->path != nullptr ? c->path->currentRoll : c->roll) / k3dsDegree};
    deleteRecord(view);
    return v;
  }

  fs::path folder_;
  std::string path_;
  MODEL* model_ = nullptr;
  std::string warnings_;
};

#ifdef SCENORA_HAVE_LIB3DS
// lib3ds's instances at the frame: every object node with a mesh, depth first, its mesh's
// points taken through the node's matrix, the pivot and the mesh's inverse matrix, in the
// model's axes. Hidden nodes are left out.
void lib3dsBoxes(Lib3dsFile* f, Lib3dsNode* node, std::vector<Box>& out) {
  for (Lib3dsNode* n = node; n != nullptr; n = n->next) {
    Lib3dsMesh* mesh =
        n->type == LIB3DS_OBJECT_NODE ? lib3ds_file_mesh_by_name(f, n->name) : nullptr;
    if (mesh != nullptr && !n->data.object.hide) {
      Lib3dsMatrix m, inverse;
      lib3ds_matrix_copy(m, n->matrix);
      const Lib3dsObjectData& d = n->data.object;
      lib3ds_matrix_translate_xyz(m, -d.pivot[0], -d.pivot[1], -d.pivot[2]);
      lib3ds_matrix_copy(inverse, mesh->matrix);
      lib3ds_matrix_inv(inverse);
      lib3ds_matrix_mult(m, inverse);
      Box b{n->name, d.instance, {1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
      for (unsigned i = 0; i < mesh->points; ++i) {
        Lib3dsVector v;
        lib3ds_vector_transform(v, m, mesh->pointL[i].pos);
        const float c[3] = {v[0], v[2], -v[1]};
        for (int k = 0; k < 3; ++k) {
          b.lo[k] = std::fmin(b.lo[k], c[k]);
          b.hi[k] = std::fmax(b.hi[k], c[k]);
        }
      }
      out.push_back(b);
    }
    lib3dsBoxes(f, n->childs, out);
  }
}

struct Lib3dsScene {
  Lib3dsFile* file;
  explicit Lib3dsScene(const std::string& path) : file(lib3ds_file_load(path.c_str())) {}
  ~Lib3dsScene() {
    if (file != nullptr) lib3ds_file_free(file);
  }
  std::vector<Box> boxes(float frame) {
    lib3ds_file_eval(file, frame);
    std::vector<Box> out;
    lib3dsBoxes(file, file->nodes, out);
    return out;
  }
  CameraView camera(const char* name, float frame) {
    lib3ds_file_eval(file, frame);
    Lib3dsNode* c = lib3ds_file_node_by_name(file, name, LIB3DS_CAMERA_NODE);
    Lib3dsNode* t = lib3ds_file_node_by_name(file, name, LIB3DS_TARGET_NODE);
    EXPECT_TRUE(c != nullptr && t != nullptr);
    if (c == nullptr || t == nullptr) return {};
    auto model = [](const Lib3dsMatrix& m, float out[3]) {
      out[0] = m[3][0];
      out[1] = m[3][2];
      out[2] = -m[3][1];
    };
    CameraView v{};
    model(c->matrix, v.eye);
    model(t->matrix, v.target);
    v.fov = c->data.camera.fov;
    v.roll = c->data.camera.roll;
    return v;
  }
};
#endif

// The instances of both lists paired by name and instance name, in order; the boxes agree to
// within `tolerance` (by default 1e-4 of each value).
void expectSameBoxes(const std::vector<Box>& ours, const std::vector<Box>& theirs,
                     double tolerance = -1) {
  ASSERT_EQ(ours.size(), theirs.size());
  std::vector<bool> used(theirs.size(), false);
  for (const Box& b : ours) {
    SCOPED_TRACE(b.name + " [" + b.instance + "]");
    size_t j = 0;
    while (j < theirs.size() &&
           (used[j] || theirs[j].name != b.name || theirs[j].instance != b.instance)) {
      ++j;
    }
    ASSERT_LT(j, theirs.size()) << "not among lib3ds's instances";
    used[j] = true;
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(b.lo[k], theirs[j].lo[k],
                  tolerance >= 0 ? tolerance : 1e-4 * (1 + std::fabs(b.lo[k])));
      EXPECT_NEAR(b.hi[k], theirs[j].hi[k],
                  tolerance >= 0 ? tolerance : 1e-4 * (1 + std::fabs(b.hi[k])));
    }
  }
}

// ---- The cases ----

struct Case {
  const char* name;
  Writer editor;
  Writer nodes;
  std::vector<int32_t> frames;  // the frames of keys, where the two evaluations must agree
  size_t drawn;                 // instances drawn at the first of them
  uint32_t end = 40;            // the segment's last frame
};

const std::vector<float> kTurnedAxes = {0, 1, 0, -1, 0, 0, 0, 0, 1, 2, 0, 0};  // 90 deg about z

std::vector<Case> cases() {
  return {
      {"one instance",
       [](Chunks3ds& w) { w.meshObject("T", placed(kTurnedAxes), kTetraFaces, kTurnedAxes); },
       [](Chunks3ds& w) {
         w.node(0xB002, 0, "T", 0xFFFF, [&] {
           pivot(w, 0, 0, 0);
           w.track(0xB020, {{0, {2, 0, 0}}, {20, {2, 4, 0}}});
           // The first key repeats the local axes (a turn by -90 degrees in the file's sense);
           // the second turns on about x.
           w.track(0xB021, {{0, {-kPi / 2, 0, 0, 1}}, {20, {kPi / 2, 1, 0, 0}}});
           w.track(0xB022, {{0, {1, 1, 1}}, {20, {2, 1, 0.5f}}});
         });
       },
       {0, 20, 30},
       1},
      {"four instances",
       [](Chunks3ds& w) { w.meshObject("T", kTetra, kTetraFaces, kIdentityAxes); },
       [](Chunks3ds& w) {
         const float at[4][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
         for (int i = 0; i < 4; ++i) {
           w.node(0xB002, i, "T", 0xFFFF, [&] {
             pivot(w, 0, 0, 0);
             instance(w, "0" + std::to_string(i + 1));
             w.track(0xB020, {{0, {at[i][0], at[i][1], 0}}});
             w.track(0xB021, {{0, {i == 2 ? 1.0f : 0.0f, 1, 1, 1}}});
             w.track(0xB022, {{0, {i == 3 ? 1.5f : 1.0f, 1, 1}}});
           });
         }
       },
       {0, 10},
       4},
      {"two-level hierarchy with pivots",
       [](Chunks3ds& w) {
         w.meshObject("T", kTetra, kTetraFaces, kIdentityAxes);
         w.meshObject("U", placed({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 3, 0}), kTetraFaces,
                      {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 3, 0});
       },
       [](Chunks3ds& w) {
         w.node(0xB002, 0, kKfDummyName, 0xFFFF, [&] {
           instance(w, "Group");
           pivot(w, 1, 0, 0);
           w.track(0xB020, {{0, {0, 0, 0}}, {10, {0, 0, 5}}});
           w.track(0xB021, {{0, {0, 0, 0, 1}}, {10, {kPi / 2, 0, 0, 1}}});
           w.track(0xB022, {{0, {1, 1, 1}}});
         });
         w.node(0xB002, 1, "T", 0, [&] {
           pivot(w, 0.5f, 0.25f, 0);
           w.track(0xB020, {{0, {1, 0, 0}}});
           w.track(0xB021, {{0, {0.5f, 0, 1, 0}}, {10, {0.5f, 0, 1, 0}}});
           w.track(0xB022, {{0, {1, 2, 1}}});
         });
         w.node(0xB002, 2, "U", 1, [&] {
           pivot(w, 0, 0.2f, 0);
           still(w, 0, 3, 0);
         });
       },
       {0, 10},
       2},
      {"looping rotation",
       [](Chunks3ds& w) { w.meshObject("T", kTetra, kTetraFaces, kIdentityAxes); },
       [](Chunks3ds& w) {
         w.node(0xB002, 0, "T", 0xFFFF, [&] {
           pivot(w, 0, 0, 0);
           w.track(0xB020, {{0, {0, 0, 0}}});
           w.track(0xB021, {{0, {0, 0, 0, 1}}, {15, {kPi / 2, 0, 0, 1}}, {30, {kPi / 2, 0, 0, 1}}},
                   3);
           w.track(0xB022, {{0, {1, 1, 1}}});
         });
       },
       {0, 15, 30, 45, 60},  // 45 shows 15 again, 60 frame 0
       1,
       60},
      {"hidden instance",
       [](Chunks3ds& w) { w.meshObject("T", kTetra, kTetraFaces, kIdentityAxes); },
       [](Chunks3ds& w) {
         w.node(0xB002, 0, "T", 0xFFFF, [&] {
           instance(w, "A");
           still(w);
         });
         w.node(0xB002, 1, "T", 0xFFFF, [&] {
           instance(w, "B");
           still(w, 3, 0, 0);
           w.track(0xB029, {{0, {}}});  // hidden from the first frame on
         });
       },
       {0, 10},
       1},
  };
}

TEST_F(KeyframerTest, CasesMatchLib3dsAtTheirKeys) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(import(sceneFile(c.editor, c.nodes, c.end)), 0);
    EXPECT_EQ(warnings_, "");
    EXPECT_EQ(model_->animationLength, int32_t(c.end) + 1);
    EXPECT_EQ(model_->currentFrame, 0);
    EXPECT_EQ(instances(c.frames.front()).size(), c.drawn);
#ifdef SCENORA_HAVE_LIB3DS
    Lib3dsScene theirs(path_);
    ASSERT_NE(theirs.file, nullptr);
    for (int32_t frame : c.frames) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      expectSameBoxes(instances(frame), theirs.boxes(float(frame)));
    }
#else
    GTEST_SKIP() << "lib3ds is not installed: the cases are not compared with it";
#endif
  }
}

// The same object placed four times is four meshes, each on its own track; the first is the
// editor's mesh, the others copies filed like it, with the same material.
TEST_F(KeyframerTest, InstancesAreMeshesOfTheirOwn) {
  const Case c = cases()[1];
  ASSERT_EQ(import(sceneFile(c.editor, c.nodes)), 0);
  const std::vector<DBOBJ*> meshes = layer("default");
  ASSERT_EQ(meshes.size(), 4u);
  const MESH3* first = static_cast<MESH3*>(static_cast<object*>(meshes[0]));
  for (size_t i = 0; i < meshes.size(); ++i) {
    MESH3* m = static_cast<MESH3*>(static_cast<object*>(meshes[i]));
    ASSERT_NE(m->tracks, nullptr);
    EXPECT_EQ(m->tracks->chainNext, nullptr);
    EXPECT_EQ(m->tracks->number, int32_t(i));
    EXPECT_STREQ(m->tracks->name, ("0" + std::to_string(i + 1)).c_str());
    EXPECT_STREQ(m->third, "T");
    EXPECT_EQ(m->colour, first->colour);
    if (i > 0) {
      EXPECT_NE(m->parts, first->parts);
    }
  }
}

// A "$$$DUMMY" node is a container that holds its track; its children's tracks link to it.
TEST_F(KeyframerTest, GroupsAreContainersWithTheirTracks) {
  const Case c = cases()[2];
  ASSERT_EQ(import(sceneFile(c.editor, c.nodes)), 0);
  std::vector<DBOBJ*> all = layer("default");
  ASSERT_EQ(all.size(), 3u);
  ASSERT_TRUE(isA(all[2], &CONTAINER_class));
  CONTAINER* group = static_cast<CONTAINER*>(static_cast<object*>(all[2]));
  EXPECT_STREQ(group->name, "Group");
  EXPECT_STREQ(group->third, kKfDummyName);
  ASSERT_NE(group->tracks, nullptr);
  MESH3* t = static_cast<MESH3*>(static_cast<object*>(all[0]));
  MESH3* u = static_cast<MESH3*>(static_cast<object*>(all[1]));
  EXPECT_EQ(t->tracks->parent, group->tracks);
  EXPECT_EQ(u->tracks->parent, t->tracks);
}

TEST_F(KeyframerTest, CameraFollowsItsNodesWithRollAndFieldOfView) {
  const Writer editor = [](Chunks3ds& w) {
    w.meshObject("T", kTetra, kTetraFaces, kIdentityAxes);
    w.camera("Cam", {0, -10, 0}, {0, 0, 0}, 0, 50);
  };
  const Writer nodes = [](Chunks3ds& w) {
    w.node(0xB002, 0, "T", 0xFFFF, [&] { still(w); });
    w.node(0xB003, 1, "Cam", 0xFFFF, [&] {
      w.track(0xB020, {{0, {0, -10, 0}}, {20, {10, -10, 5}}});
      w.track(0xB023, {{0, {45}}, {20, {60}}});
      w.track(0xB024, {{0, {0}}, {20, {30}}});
    });
    w.node(0xB004, 2, "Cam", 0xFFFF, [&] { w.track(0xB020, {{0, {0, 0, 0}}, {20, {1, 1, 1}}}); });
  };
  ASSERT_EQ(import(sceneFile(editor, nodes)), 0);
  const std::vector<DBOBJ*> cameras = layer("Cameras");
  ASSERT_EQ(cameras.size(), 1u);
  CAMERA* cam = static_cast<CAMERA*>(static_cast<object*>(cameras[0]));
  ASSERT_NE(cam->path, nullptr);
  EXPECT_EQ(cam->path->keyCount, 41);
  EXPECT_EQ(cam->path->lensKeys.count, 2);
  // At frame 10, halfway, the values between the keys: the field of view and the roll are
  // linear in the frame.
  const CameraView half = camera("Cam", 10);
  EXPECT_NEAR(half.fov, 52.5, 1e-4);
  EXPECT_NEAR(half.roll, 15, 1e-4);
#ifdef SCENORA_HAVE_LIB3DS
  Lib3dsScene theirs(path_);
  ASSERT_NE(theirs.file, nullptr);
  for (int32_t frame : {0, 20, 25}) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const CameraView a = camera("Cam", frame), b = theirs.camera("Cam", float(frame));
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(a.eye[k], b.eye[k], 1e-4);
      EXPECT_NEAR(a.target[k], b.target[k], 1e-4);
    }
    EXPECT_NEAR(a.fov, b.fov, 1e-3);
    EXPECT_NEAR(a.roll, b.roll, 1e-3);
  }
#endif
}

// Visibility keys each turn the instance over: hidden from 5 to 14, shown again from 15.
TEST_F(KeyframerTest, HideKeysTurnTheInstanceOffAndOn) {
  const Writer editor = [](Chunks3ds& w) { w.meshObject("T", kTetra, kTetraFaces, kIdentityAxes); };
  const Writer nodes = [](Chunks3ds& w) {
    w.node(0xB002, 0, "T", 0xFFFF, [&] {
      still(w);
      w.track(0xB029, {{5, {}}, {15, {}}});
    });
  };
  ASSERT_EQ(import(sceneFile(editor, nodes)), 0);
  for (const auto& [frame, shown] :
       std::vector<std::pair<int32_t, size_t>>{{0, 1}, {4, 1}, {5, 0}, {14, 0}, {15, 1}, {40, 1}}) {
    EXPECT_EQ(instances(frame).size(), shown) << "frame " << frame;
  }
}

// Without a keyframer, or with one that holds no node, nothing moves and the scene has no
// animation; an object the keyframer does not name stays where the editor put it.
TEST_F(KeyframerTest, ScenesWithoutNodesStayAsTheyWere) {
  const Writer editor = [](Chunks3ds& w) {
    w.meshObject("T", kTetra, kTetraFaces, kIdentityAxes);
    w.meshObject("V", kTetra, kTetraFaces, kIdentityAxes);
  };
  ASSERT_EQ(import(sceneFile(editor, [](Chunks3ds&) {})), 0);
  EXPECT_EQ(model_->animationLength, 0);
  EXPECT_EQ(model_->currentFrame, -1);
  for (DBOBJ* r : layer("default")) EXPECT_EQ(static_cast<object*>(r)->tracks, nullptr);
  ASSERT_EQ(import(sceneFile(
                editor,
                [](Chunks3ds& w) { w.node(0xB002, 0, "T", 0xFFFF, [&] { still(w, 5, 0, 0); }); })),
            0);
  const std::vector<DBOBJ*> meshes = layer("default");
  ASSERT_EQ(meshes.size(), 2u);
  EXPECT_NE(static_cast<object*>(meshes[0])->tracks, nullptr);
  EXPECT_EQ(static_cast<object*>(meshes[1])->tracks, nullptr);
  const std::vector<Box> at0 = instances(0);
  ASSERT_EQ(at0.size(), 2u);
  EXPECT_FLOAT_EQ(at0[0].lo[0], 5);
  EXPECT_FLOAT_EQ(at0[1].lo[0], 0);
}

#ifdef SCENORA_HAVE_LIB3DS
// Every 3D Studio scene of the shared corpus with a keyframer, against lib3ds: at frame 0 the
// drawn instances and the cameras agree (up to 1e-4 of the scene's size), but for instances
// whose keys all come later (lib3ds carries their first span back before its first key; here
// the first key holds). Between keys the two evaluations differ by design (splines without
// the key spacing, eases of their own, the incremental rotation scheme), and the test prints
// by how much: the largest distance of a box corner, and of a camera's eye or target, over
// every frame of the segment (every 1400 / 300th for long ones), as a share of the scene's
// size.
TEST_F(KeyframerTest, CorpusScenesAgreeWithLib3dsAtFrameZero) {
  const fs::path root = fs::path(SCENORA_CORPUS_DIR) / "3ds";
  if (!fs::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string ext = e.path().extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (e.is_regular_file() && ext == ".3ds") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  int compared = 0;
  for (const fs::path& file : files) {
    const std::string name = fs::relative(file, root).generic_string();
    SCOPED_TRACE(name);
    path_ = file.string();
    deleteRecord(model_);
    model_ = newObjectAs<MODEL>(&MODEL_class);
    SetImportWarningOutput(std::tmpfile());
    ASSERT_EQ(ImportScene(kImportBinary3ds, path_.c_str(), model_, nullptr, 0, 0), 0);
    SetImportWarningOutput(nullptr);
    if (model_->animationLength < 1) continue;
    Lib3dsScene theirs(path_);
    ASSERT_NE(theirs.file, nullptr);
    // Meshes without points are not drawn here; lib3ds lists their nodes.
    auto drawn = [&](float frame) {
      std::vector<Box> out;
      for (const Box& b : theirs.boxes(frame)) {
        if (b.lo[0] <= b.hi[0]) out.push_back(b);
      }
      return out;
    };
    const std::vector<Box> start = drawn(0);
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (const Box& b : start) {
      for (int k = 0; k < 3; ++k)
        lo[k] = std::fmin(lo[k], b.lo[k]), hi[k] = std::fmax(hi[k], b.hi[k]);
    }
    const double size = std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
    if (!(size > 0)) continue;
    // The instances whose first key comes after frame 0, by name and instance name.
    std::vector<std::pair<std::string, std::string>> late;
    for (DBOBJ* r : layer("default")) {
      const MotionTrack* t = static_cast<object*>(r)->tracks;
      if (t == nullptr) continue;
      const bool after = (t->positions.count > 0 && t->positions.keys[0].key.frame > 0) ||
                         (t->rotations.count > 0 && t->rotations.keys[0].key.frame > 0);
      if (after) late.emplace_back(r->third, t->name != nullptr ? t->name : "");
    }
    auto isLate = [&](const Box& b) {
      return std::find(late.begin(), late.end(), std::make_pair(b.name, b.instance)) != late.end();
    };
    std::vector<Box> ours0 = instances(0), theirs0 = start;
    ours0.erase(std::remove_if(ours0.begin(), ours0.end(), isLate), ours0.end());
    theirs0.erase(std::remove_if(theirs0.begin(), theirs0.end(), isLate), theirs0.end());
    expectSameBoxes(ours0, theirs0, 1e-4 * size);
    // Between keys: the largest differences over the segment.
    const int32_t last = model_->animationLength - 1;
    const int32_t step = std::max(1, last / 300);
    double boxes = 0, eyes = 0;
    int32_t worstFrame = 0;
    for (int32_t f = 0; f <= last; f += step) {
      const std::vector<Box> a = instances(f), b = drawn(float(f));
      std::vector<bool> used(b.size(), false);
      for (const Box& x : a) {
        for (size_t j = 0; j < b.size(); ++j) {
          const Box& y = b[j];
          if (used[j] || y.name != x.name || y.instance != x.instance) continue;
          used[j] = true;
          for (int k = 0; k < 3; ++k) {
            const double d = std::max(std::fabs(x.lo[k] - y.lo[k]), std::fabs(x.hi[k] - y.hi[k]));
            if (d > boxes) boxes = d, worstFrame = f;
          }
          break;
        }
      }
      for (DBOBJ* r : layer("Cameras")) {
        if (lib3ds_file_node_by_name(theirs.file, r->third, LIB3DS_TARGET_NODE) == nullptr)
          continue;
        const CameraView x = camera(r->name, f), y = theirs.camera(r->third, float(f));
        eyes = std::max(
            {eyes,
             double(std::hypot(x.eye[0] - y.eye[0], x.eye[1] - y.eye[1], x.eye[2] - y.eye[2])),
             double(std::hypot(x.target[0] - y.target[0], x.target[1] - y.target[1],
                               x.target[2] - y.target[2]))});
      }
    }
    std::printf(
        "lib3ds %-52s frames 0-%-5d boxes %.2g (frame %d)  cameras %.2g  of the size %.4g\n",
        name.c_str(), last, boxes / size, worstFrame, eyes / size, size);
    ++compared;
  }
  EXPECT_GT(compared, 10);
}
#endif

// ---- Damage ----

// A keyframer with one node of "T", its position track written by `track`.
std::vector<uint8_t> withTrack(const Writer& track) {
  return sceneFile([](Chunks3ds& w) { w.meshObject("T", kTetra, kTetraFaces, kIdentityAxes); },
                   [&](Chunks3ds& w) { w.node(0xB002, 0, "T", 0xFFFF, [&] { track(w); }); });
}

TEST_F(KeyframerTest, DamageLeavesTheEditorPoseWithOneWarning) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* damage;
  } damaged[] = {
      {"a key count beyond the chunk", withTrack([](Chunks3ds& w) {
         w.chunk(0xB020, [&] {
           w.u16(0).u32(0).u32(0).u32(1000);
           w.u32(0).u16(0).floats({1, 2, 3});
         });
       }),
       "a key count beyond its chunk"},
      {"a key count in the billions", withTrack([](Chunks3ds& w) {
         w.chunk(0xB020, [&] { w.u16(0).u32(0).u32(0).u32(0xFFFFFFFFu); });
       }),
       "a key count beyond its chunk"},
      {"frames out of order", withTrack([](Chunks3ds& w) {
         w.track(0xB020, {{10, {0, 0, 0}}, {5, {1, 0, 0}}});
       }),
       "key frames out of order"},
      {"a parent no node has",
       sceneFile([](Chunks3ds& w) { w.meshObject("T", kTetra, kTetraFaces, kIdentityAxes); },
                 [](Chunks3ds& w) { w.node(0xB002, 0, "T", 7, [&] { still(w); }); }),
       "a parent that no node has"},
      {"parents in a loop",
       sceneFile([](Chunks3ds& w) { w.meshObject("T", kTetra, kTetraFaces, kIdentityAxes); },
                 [](Chunks3ds& w) {
                   w.node(0xB002, 0, "T", 1, [&] { still(w); });
                   w.node(0xB002, 1, kKfDummyName, 0, [&] { still(w); });
                 }),
       "parents that form a loop"},
      {"a segment that ends before it starts",
       [] {
         Chunks3ds w;
         w.chunk(kChunkMain, [&] {
           w.chunk(0x3D3D, [&] { w.meshObject("T", kTetra, kTetraFaces, kIdentityAxes); });
           w.keyframer(20, 10, [&] { w.node(0xB002, 0, "T", 0xFFFF, [&] { still(w); }); });
         });
         return w.bytes;
       }(),
       "a segment that ends before it starts"},
      {"a node that runs past the keyframer",
       [] {
         Chunks3ds w;
         w.chunk(kChunkMain, [&] {
           w.chunk(0x3D3D, [&] { w.meshObject("T", kTetra, kTetraFaces, kIdentityAxes); });
           w.chunk(0xB000, [&] { w.rawHeader(0xB002, 1000).u32(0); });
         });
         return w.bytes;
       }(),
       "a chunk that runs past its parent"},
      {"a key that runs past its track", withTrack([](Chunks3ds& w) {
         w.chunk(0xB020, [&] {
           w.u16(0).u32(0).u32(0).u32(2);
           w.u32(0).u16(0).floats({1, 2, 3});
           w.u32(9).u16(31).floats({1, 2, 3, 4, 5, 6, 7});  // five spline values, two of three
         });
       }),
       "a value that runs past its chunk"},
  };
  for (const auto& d : damaged) {
    SCOPED_TRACE(d.name);
    ASSERT_EQ(import(d.bytes), 0);
    const std::vector<DBOBJ*> meshes = layer("default");
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(static_cast<object*>(meshes[0])->tracks, nullptr);
    EXPECT_EQ(model_->animationLength, 0);
    EXPECT_EQ(model_->currentFrame, -1);
    EXPECT_EQ(warnings_, std::string("scene.3ds: the keyframer is damaged (") + d.damage +
                             "); the scene keeps its editor pose\n");
  }
}

// The chunks' length fields of a file, for breakEveryWay: every chunk of the containers the
// reader walks, keyframer nodes included.
std::vector<LengthField> lengthFields(const std::vector<uint8_t>& b) {
  auto childrenAt = [&](uint32_t id, size_t data, size_t stop) {
    size_t kids = std::string::npos;
    if (id == kChunkMain || id == 0x3D3D || id == 0x4100 || id == 0xB000 ||
        (id >= 0xB001 && id <= 0xB007)) {
      kids = data;
    } else if (id == 0x4000) {
      for (kids = data; kids < stop && b[kids] != 0;) ++kids;
      ++kids;
    }
    return kids;
  };
  std::vector<ChunkLength> lengths;
  chunkLengths(b, 0, b.size(), childrenAt, lengths);
  std::vector<LengthField> fields;
  for (const ChunkLength& l : lengths) fields.push_back({l.offset, 4, l.parentSize});
  return fields;
}

// Where the keyframer chunk starts among the main chunk's children.
size_t keyframerStart(const std::vector<uint8_t>& b) {
  for (size_t p = 6; p + 6 <= b.size();) {
    const uint32_t length = uint32_t(b[p + 2] | b[p + 3] << 8 | b[p + 4] << 16 | b[p + 5] << 24);
    if ((b[p] | b[p + 1] << 8) == 0xB000) return p;
    p += length;
  }
  return b.size();
}

TEST_F(KeyframerTest, AKeyframerBrokenEveryWayNeverFailsTheEditorSection) {
  const Case c = cases()[2];
  const std::vector<uint8_t> whole = sceneFile(c.editor, c.nodes);
  const std::vector<LengthField> fields = lengthFields(whole);
  ASSERT_GE(fields.size(), 20u);
  SetImportWarningOutput(std::tmpfile());
  breakEveryWay(
      whole, fields,
      [](const uint8_t* data, std::size_t size) {
        std::FILE* file =
            size > 0 ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : std::tmpfile();
        RecordPtr<MODEL> m = makeRecord<MODEL>(&MODEL_class);
        const int32_t r =
            ImportSceneFile(kImportBinary3ds, file, "/nonexistent/broken.3ds", m.get(), nullptr, 0);
        std::fclose(file);
        EXPECT_TRUE(r == 0 || r == kImportBadFormat) << r;
        return r;
      },
      // Every cut inside the keyframer leaves the editor section whole: the file reads.
      whole.size() - keyframerStart(whole));
}

TEST_F(KeyframerTest, RunningOutOfMemoryFailsTheImportCleanly) {
  const Case c = cases()[2];
  const std::vector<uint8_t> bytes = sceneFile(c.editor, c.nodes);
  ASSERT_EQ(import(bytes), 0);
  // Every allocation of the keyframer's tracks, keys, copies and containers fails once: the
  // import then fails and leaves no object behind, as any import does.
  const long runs = forEachAllocationFailure(
      [&] {
        RecordPtr<MODEL> m = makeRecord<MODEL>(&MODEL_class);
        armAllocationFailure();
        const int32_t r = ImportScene(kImportBinary3ds, path_.c_str(), m.get(), nullptr, 0, 0);
        disarmAllocationFailure();
        if (r != 0) {
          DBOBJ* l = findByName(m.get(), "default", &LAYER_class);
          EXPECT_TRUE(l == nullptr || static_cast<CONTAINER*>(l)->children == nullptr);
        }
        return r;
      },
      {kImportOutOfMemory, kImportReaderMemory}, kImportResults, FailedAllocation::kMayRecover);
  EXPECT_GT(runs, 20);
}

}  // namespace
