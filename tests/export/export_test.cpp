// The glTF export read back by an independent reader (tinygltf): the scene's counts, bounds,
// normals, materials, textures and camera poses, in both container forms.
#include <gtest/gtest.h>
#include <tiny_gltf.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "export/gltf_export.h"
#include "fixtures/scene_fixtures.h"
#include "math/keys.h"
#include "math/mesh_utils.h"
#include "math/motion.h"
#include "model/camera.h"
#include "model/camera_view.h"
#include "model/entity_pose.h"
#include "model/light.h"
#include "model/mesh3.h"
#include "model/motion_track.h"
#include "model/patterns.h"
#include "model/surface.h"
#include "model/tree.h"
#include "runtime/memory.h"
#include "runtime/record_ptr.h"
#include "support/allocation_failures.h"

namespace {

namespace fs = std::filesystem;

class ExportTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("scenora_export_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    model_ = newTestModel();
    ASSERT_TRUE(model_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Exports the model to `name` in the test folder and reads it back.
  tinygltf::Model exportAndRead(const std::string& name, const SceneExportOptions& options = {}) {
    const std::string path = (dir_ / name).string();
    std::string error;
    EXPECT_TRUE(ExportScene(model_.get(), path, options, &error)) << error;
    tinygltf::Model read;
    tinygltf::TinyGLTF loader;
    std::string err, warn;
    const bool ok = name.ends_with(".glb") ? loader.LoadBinaryFromFile(&read, &err, &warn, path)
                                           : loader.LoadASCIIFromFile(&read, &err, &warn, path);
    EXPECT_TRUE(ok) << err;
    return read;
  }

  fs::path dir_;
  ModelPtr model_;
};

// The accessor's elements as floats (tightly packed or strided).
std::vector<float> floatsOf(const tinygltf::Model& m, int index) {
  const tinygltf::Accessor& a = m.accessors[index];
  const tinygltf::BufferView& v = m.bufferViews[a.bufferView];
  const int n = tinygltf::GetNumComponentsInType(a.type);
  const std::size_t stride = v.byteStride != 0 ? v.byteStride : n * sizeof(float);
  const unsigned char* base = m.buffers[v.buffer].data.data() + v.byteOffset + a.byteOffset;
  std::vector<float> out(a.count * n);
  for (std::size_t i = 0; i < a.count; ++i) std::memcpy(&out[i * n], base + i * stride, n * 4);
  return out;
}

std::size_t trianglesOf(const tinygltf::Model& m) {
  std::size_t n = 0;
  for (const tinygltf::Mesh& mesh : m.meshes) {
    for (const tinygltf::Primitive& p : mesh.primitives) {
      if (p.mode == TINYGLTF_MODE_TRIANGLES) n += m.accessors[p.indices].count / 3;
    }
  }
  return n;
}

const tinygltf::Node* nodeNamed(const tinygltf::Model& m, const std::string& name) {
  for (const tinygltf::Node& n : m.nodes) {
    if (n.name == name) return &n;
  }
  return nullptr;
}

void setFlags(MESH3* mesh, uint32_t flags) { mesh->surface->shadingFlags = flags; }

TEST_F(ExportTest, CountsBoundsIndicesAndMaterialsReadBackInBothForms) {
  Look red;
  red.red = 0.9f, red.green = 0.2f, red.blue = 0.1f, red.ambient = 0.5f, red.shininess = 40;
  Look glass;
  glass.transparency = 0.5f;
  MESH3* box = addBox(model_.get(), {-1, 0, -2}, {1, 3, 2}, red);
  box->surface->colour[0] = 1.5f;  // clamped as the view clamps it
  MESH3* pane = addQuad(model_.get(), {-4, 0, 0}, {-2, 0, 0}, {-2, 2, 0}, {-4, 2, 0}, glass);
  pane->surface->shadingFlags |= kShadeTwoSided;
  addGrid(model_.get(), 256, 5, Look{});  // 257 x 257 vertices: beyond 16-bit indices
  addCamera(model_.get(), "Overview", {4, 3.5f, 5}, {0, 0.5f, 0}, {0.781f, 0, -0.625f}, 1.0,
            {0.3f, 0.3f, 0.35f});
  LIGHT* lamp = newObjectAs<LIGHT>(&LIGHT_class);
  lamp->rgba[0] = lamp->rgba[1] = lamp->rgba[2] = 1;
  lamp->position = {0, 10, 0};
  lamp->multiplier = 1;
  addChild(model_.get(), lamp);
  SPOTLITE* spot = newObjectAs<SPOTLITE>(&SPOTLITE_class);
  spot->position = {0, 5, 5};
  spot->target = {0, 0, 0};
  spot->s2 = std::cos(0.3f);
  spot->s3 = std::cos(0.5f);
  spot->multiplier = 1;
  addChild(model_.get(), spot);

  for (const char* name : {"scene.glb", "scene.gltf"}) {
    SCOPED_TRACE(name);
    const tinygltf::Model m = exportAndRead(name);
    EXPECT_EQ(m.meshes.size(), 3u);
    EXPECT_EQ(trianglesOf(m), 12u + 2u + 2u * 256u * 256u);
    EXPECT_EQ(m.cameras.size(), 1u);
    ASSERT_EQ(m.lights.size(), 2u);
    EXPECT_EQ(m.lights[1].type, "spot");
    EXPECT_NEAR(m.lights[1].spot.innerConeAngle, 0.3, 1e-6);
    EXPECT_NEAR(m.lights[1].spot.outerConeAngle, 0.5, 1e-6);
    // The spot light's node looks from its position at its target, along -Z.
    const tinygltf::Node* spotNode = nullptr;
    for (const tinygltf::Node& n : m.nodes)
      if (n.extensions.count("KHR_lights_punctual") && n.translation.size() == 3 &&
          n.translation[2] == 5)
        spotNode = &n;
    ASSERT_NE(spotNode, nullptr);
    ASSERT_EQ(spotNode->rotation.size(), 4u);
    const double qx = spotNode->rotation[0], qy = spotNode->rotation[1], qz = spotNode->rotation[2],
                 qw = spotNode->rotation[3];
    // The rotated -Z axis: -(third column of the rotation matrix).
    const double dx = -(2 * (qx * qz + qw * qy)), dy = -(2 * (qy * qz - qw * qx)),
                 dz = -(1 - 2 * (qx * qx + qy * qy));
    EXPECT_NEAR(dx, 0, 1e-6);
    EXPECT_NEAR(dy, -std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(dz, -std::sqrt(0.5), 1e-6);

    // Bounds and index sizes, mesh by mesh in tree order.
    const tinygltf::Primitive& boxPrim = m.meshes[0].primitives[0];
    const tinygltf::Accessor& position = m.accessors[boxPrim.attributes.at("POSITION")];
    EXPECT_EQ(position.minValues, (std::vector<double>{-1, 0, -2}));
    EXPECT_EQ(position.maxValues, (std::vector<double>{1, 3, 2}));
    EXPECT_EQ(m.accessors[boxPrim.indices].componentType, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT);
    const tinygltf::Primitive& gridPrim = m.meshes[2].primitives[0];
    EXPECT_EQ(m.accessors[gridPrim.indices].componentType, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT);

    // Materials: clamped colour, emission from the ambient factor, roughness from shininess,
    // transparency as blending, two sides where the material has them.
    const tinygltf::Material& boxLook = m.materials[boxPrim.material];
    EXPECT_EQ(boxLook.pbrMetallicRoughness.baseColorFactor,
              (std::vector<double>{1, 0.2f, 0.1f, 1}));
    EXPECT_NEAR(boxLook.emissiveFactor[0], 0.5, 1e-6);
    EXPECT_NEAR(boxLook.emissiveFactor[1], 0.1, 1e-6);
    EXPECT_NEAR(boxLook.pbrMetallicRoughness.roughnessFactor, std::pow(2.0 / 42.0, 0.25), 1e-9);
    EXPECT_EQ(boxLook.alphaMode, "OPAQUE");
    const tinygltf::Material& glassLook = m.materials[m.meshes[1].primitives[0].material];
    EXPECT_EQ(glassLook.alphaMode, "BLEND");
    EXPECT_NEAR(glassLook.pbrMetallicRoughness.baseColorFactor[3], 0.5, 1e-6);
    EXPECT_TRUE(glassLook.doubleSided);  // a two-sided material
    EXPECT_FALSE(boxLook.doubleSided);
  }
  // The .gltf keeps its buffer beside it.
  EXPECT_TRUE(fs::exists(dir_ / "scene.bin"));
}

// Each exported vertex carries the normal the view shades it with: flat shading gives every
// triangle its own three corners with the face's normal; smooth shading shares a corner's
// vertex among the faces around it with their averaged normal.
TEST_F(ExportTest, NormalsAreTheOnesTheViewShadesWith) {
  const struct {
    const char* what;
    uint32_t flags;
    std::size_t vertices;
  } cases[] = {
      {"flat", 0, 36},
      {"averaged", kShadeSmooth, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    model_ = newTestModel();
    MESH3* box = addBox(model_.get(), {0, 0, 0}, {1, 1, 1}, Look{});
    setFlags(box, c.flags);
    const tinygltf::Model m = exportAndRead("normals.glb");
    const tinygltf::Primitive& p = m.meshes[0].primitives[0];
    const std::vector<float> positions = floatsOf(m, p.attributes.at("POSITION"));
    const std::vector<float> normals = floatsOf(m, p.attributes.at("NORMAL"));
    ASSERT_EQ(positions.size(), 3 * c.vertices);
    for (std::size_t i = 0; i < positions.size(); i += 3) {
      const float* n = &normals[i];
      EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-5);
      // Outward: each normal points away from the box's centre.
      const double out = (positions[i] - 0.5) * n[0] + (positions[i + 1] - 0.5) * n[1] +
                         (positions[i + 2] - 0.5) * n[2];
      EXPECT_GT(out, 0);
      if (c.flags == 0) {
        // A face normal is one of the axes.
        EXPECT_NEAR(std::fabs(n[0]) + std::fabs(n[1]) + std::fabs(n[2]), 1.0, 1e-6);
      } else {
        // A corner's normal sums the faces around it: no axis is left out.
        for (int k = 0; k < 3; ++k) EXPECT_GT(std::fabs(n[k]), 0.2);
      }
    }
  }
}

// A textured mesh: its image embedded as PNG with the texels the view draws (and their opacity),
// its coordinates and its texture matrix (tiling, offset, angle, mirroring) as a texture
// transform that samples the image where the view samples it.
TEST_F(ExportTest, TextureImageAndMatrixSampleWhereTheViewSamples) {
  Look white;
  white.red = white.green = white.blue = 1;
  MESH3* quad = addQuad(model_.get(), {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, white);
  MeshPart* part = quad->parts;
  part->texCoords =
      static_cast<MeshTexCoord*>(rtAllocArray(part->vertexCount, sizeof(MeshTexCoord)));
  for (uint32_t i = 0; i < part->vertexCount; ++i) {
    part->texCoords[i] = {part->vertices[i].position.x, part->vertices[i].position.y};
  }
  MATRPATT* image = newObjectAs<MATRPATT>(&MATRPATT_class);
  ASSERT_EQ(callSetString(image, 0, "checker"), 0);
  image->width = 2;
  image->height = 2;
  image->pixels = static_cast<uint8_t*>(rtAlloc(12));
  const uint8_t rgb[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  std::memcpy(image->pixels, rgb, 12);
  image->alpha = static_cast<uint8_t*>(rtAlloc(4));
  const uint8_t opacity[4] = {255, 0, 255, 255};  // a cut-out
  std::memcpy(image->alpha, opacity, 4);
  addPattern(model_.get(), image);
  MapSlot& slot = quad->surface->slots[kSlotTexture];
  slot.source = kMapImage;
  resetImageApplication(&slot);
  slot.image.texture = image;
  slot.image.uTiling = 2;
  slot.image.vTiling = 3;
  slot.image.uOffset = 0.25f;
  slot.image.angle = 30;
  buildTextureMatrix(slot.image.textureMatrix, 2, 3, 30, 1, 0, 0.25, 0);

  const tinygltf::Model m = exportAndRead("textured.glb");
  const tinygltf::Material& look = m.materials[m.meshes[0].primitives[0].material];
  EXPECT_EQ(look.alphaMode, "MASK");
  ASSERT_EQ(look.pbrMetallicRoughness.baseColorTexture.index, 0);
  ASSERT_EQ(m.images.size(), 1u);
  const tinygltf::Image& png = m.images[0];
  ASSERT_EQ(png.width, 2);
  ASSERT_EQ(png.component, 4);
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(png.image[4 * i + k], rgb[3 * i + k]);
    EXPECT_EQ(png.image[4 * i + 3], opacity[i]);
  }
  EXPECT_EQ(m.samplers[0].wrapS, TINYGLTF_TEXTURE_WRAP_REPEAT);

  // The transform the reader sees, applied to the exported coordinates, against the slot's
  // matrix applied to the mesh's own (glTF counts v from the image's top, the view from its
  // bottom row).
  const tinygltf::Value& t =
      look.pbrMetallicRoughness.baseColorTexture.extensions.at("KHR_texture_transform");
  const double ox = t.Get("offset").Get(0).GetNumberAsDouble();
  const double oy = t.Get("offset").Get(1).GetNumberAsDouble();
  const double r = t.Get("rotation").GetNumberAsDouble();
  const double sx = t.Get("scale").Get(0).GetNumberAsDouble();
  const double sy = t.Get("scale").Get(1).GetNumberAsDouble();
  const std::vector<float> uv = floatsOf(m, m.meshes[0].primitives[0].attributes.at("TEXCOORD_0"));
  const std::vector<float> xyz = floatsOf(m, m.meshes[0].primitives[0].attributes.at("POSITION"));
  ASSERT_EQ(uv.size() / 2, xyz.size() / 3);
  for (std::size_t i = 0; i < uv.size() / 2; ++i) {
    const double u = uv[2 * i] * sx, v = uv[2 * i + 1] * sy;
    const double s = std::cos(r) * u + std::sin(r) * v + ox;
    const double gltfT = -std::sin(r) * u + std::cos(r) * v + oy;
    Vec3f at;
    TransformPoint(at, Vec3f{xyz[3 * i], xyz[3 * i + 1], 0}, slot.image.textureMatrix);
    EXPECT_NEAR(s, at.x, 1e-5);
    EXPECT_NEAR(gltfT, 1 - at.y, 1e-5);
  }

  // At half the map's amount the texels are the material's colour mixed with the image, as the
  // window draws them, and the colour they carry is not multiplied in again.
  slot.amount = 0.5f;
  quad->surface->colour[1] = quad->surface->colour[2] = 0;  // red under the image
  const tinygltf::Model half = exportAndRead("half.glb");
  const tinygltf::Image& mixed = half.images.at(0);
  EXPECT_EQ(std::vector<int>(mixed.image.begin(), mixed.image.begin() + 8),
            (std::vector<int>{255, 0, 0, 255, 128, 128, 0, 0}));
  EXPECT_EQ(half.materials[0].pbrMetallicRoughness.baseColorFactor,
            (std::vector<double>{1, 1, 1, 1}));
}

// A camera on a path and on motion tracks: its node is animated at every frame the view plays,
// each key the eye and orientation the view shows there; --frame exports that frame's pose.
TEST_F(ExportTest, CameraAnimationKeysAreTheViewsPoses) {
  addBox(model_.get(), {-1, -1, -1}, {1, 1, 1}, Look{});
  CAMERA* cam = addCamera(model_.get(), "Orbit", {0, 0, 10}, {0, 0, 0}, {1, 0, 0}, 1.2, {0, 0, 0});
  cam->path = newCameraPath();
  cam->path->keyCount = 5;  // the view plays frames 0 to 3
  MotionTrack* target = newTrack("target", cam);
  MotionTrack* eye = newTrack(nullptr, cam);
  pushTrack(cam, target);
  pushTrack(cam, eye);
  ASSERT_TRUE(AllocateKeyList(eye->positions, 2));
  eye->positions.keys[0].point = {0, 0, 10};
  eye->positions.keys[1].key.frame = 3;
  eye->positions.keys[1].point = {10, 5, 0};
  ASSERT_TRUE(AllocateKeyList(target->positions, 1));
  target->positions.keys[0].point = {0, 0, 0};
  ASSERT_TRUE(AllocateKeyList(cam->path->rollKeys, 2));
  cam->path->rollKeys.keys[1].key.frame = 3;
  cam->path->rollKeys.keys[1].value = 0.4f;
  model_->animationLength = 4;

  SceneExportOptions options;
  options.framesPerSecond = 10;
  const tinygltf::Model m = exportAndRead("path.glb", options);
  ASSERT_EQ(m.animations.size(), 1u);
  const tinygltf::Node* node = nodeNamed(m, "Orbit");
  ASSERT_NE(node, nullptr);
  const int nodeIndex = int(node - m.nodes.data());
  std::vector<float> times, translations, rotations;
  for (const tinygltf::AnimationChannel& c : m.animations[0].channels) {
    if (c.target_node != nodeIndex) continue;
    const tinygltf::AnimationSampler& s = m.animations[0].samplers[c.sampler];
    EXPECT_EQ(s.interpolation, "LINEAR");
    times = floatsOf(m, s.input);
    (c.target_path == "translation" ? translations : rotations) = floatsOf(m, s.output);
  }
  ASSERT_EQ(times, (std::vector<float>{0, 0.1f, 0.2f, 0.3f}));
  ASSERT_EQ(translations.size(), 12u);
  ASSERT_EQ(rotations.size(), 16u);
  RecordPtr<CAMERA> placed(newObjectAs<CAMERA>(&CAMERA_class));
  for (int f = 0; f < 4; ++f) {
    SCOPED_TRACE(f);
    placeCameraAt(placed.get(), cam, f);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(translations[3 * f + k], (&placed->eye.x)[k], 1e-4);
    // The node's rotation takes the camera's -Z to the view direction and +X to its right.
    const float* q = &rotations[4 * f];
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double right[3] = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(right[k], (&placed->right.x)[k], 1e-4);
  }

  // --frame 3: the static pose of frame 3 (index 2); --no-animation: no animation.
  options.frame = 3;
  options.animation = false;
  const tinygltf::Model still = exportAndRead("frame3.glb", options);
  EXPECT_TRUE(still.animations.empty());
  placeCameraAt(placed.get(), cam, 2);
  const tinygltf::Node* pose = nodeNamed(still, "Orbit");
  ASSERT_NE(pose, nullptr);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(pose->translation[k], (&placed->eye.x)[k], 1e-5);
  // Outside the animation, --frame is refused.
  options.frame = 5;
  std::string error;
  EXPECT_FALSE(ExportScene(model_.get(), (dir_ / "frame5.glb").string(), options, &error));
  EXPECT_EQ(error, (dir_ / "frame5.glb").string() + ": frame 5 is outside the animation (1 to 4)");
}

// A keyframer hierarchy: a mesh whose node's parent is a dummy (a container on tracks) is that
// container's child, its transform relative to the dummy's, so that at every frame the two
// together put its vertices where the view draws them; a hidden frame shrinks it to nothing.
TEST_F(ExportTest, KeyframerHierarchyIsNestedNodesThatPlaceMeshesAsTheViewDoes) {
  CONTAINER* dummy = newObjectAs<CONTAINER>(&CONTAINER_class);
  ASSERT_EQ(callSetString(dummy, 0, "$$$DUMMY"), 0);
  addChild(model_.get(), dummy);
  MESH3* box = addBox(model_.get(), {0, 0, 0}, {1, 1, 1}, Look{});
  MotionTrack* carrier = newTrack(nullptr, dummy);
  pushTrack(dummy, carrier);
  ASSERT_TRUE(AllocateKeyList(carrier->positions, 2));
  carrier->positions.keys[0].point = {0, 0, 0};
  carrier->positions.keys[1].key.frame = 3;
  carrier->positions.keys[1].point = {6, 0, 0};
  MotionTrack* spin = newTrack(nullptr, box);
  pushTrack(box, spin);
  linkTrack(carrier, spin);
  ASSERT_TRUE(AllocateKeyList(spin->rotations, 2));
  spin->rotations.keys[0].axis = {0, 1, 0};
  spin->rotations.keys[1].key.frame = 3;
  spin->rotations.keys[1].angle = 1.5f;
  spin->rotations.keys[1].axis = {0, 1, 0};
  ComputeCumulativeRotations(spin->rotations);
  ASSERT_TRUE(AllocateKeyList(spin->hides, 2));
  spin->hides.keys[0].key.frame = 2;  // hidden at frame 2 only
  spin->hides.keys[1].key.frame = 3;
  model_->animationLength = 5;
  model_->currentFrame = 0;

  const tinygltf::Model m = exportAndRead("hierarchy.glb");
  const tinygltf::Node* parent = nodeNamed(m, "$$$DUMMY");
  ASSERT_NE(parent, nullptr);
  ASSERT_EQ(parent->children.size(), 1u);
  const int child = parent->children[0];
  EXPECT_EQ(m.nodes[child].mesh, 0);
  // The keys of a node's channel at frame f (the node's static value when it has none).
  auto keyOf = [&](int node, const char* path, int f, std::vector<double> still) {
    for (const tinygltf::AnimationChannel& c : m.animations.at(0).channels) {
      if (c.target_node != node || c.target_path != path) continue;
      const std::vector<float> v = floatsOf(m, m.animations[0].samplers[c.sampler].output);
      const std::size_t n = still.size();
      return std::vector<double>(v.begin() + n * f, v.begin() + n * (f + 1));
    }
    return still;
  };
  auto orElse = [](const std::vector<double>& v, const std::vector<double>& d) {
    return v.empty() ? d : v;
  };
  const int parentIndex = int(parent - m.nodes.data());
  for (int f = 0; f < 4; ++f) {
    SCOPED_TRACE(f);
    // The corner (1, 0, 0) through the child's and then the parent's transform.
    auto apply = [&](int node, std::array<double, 3> p) {
      const tinygltf::Node& n = m.nodes[node];
      const auto s = keyOf(node, "scale", f, orElse(n.scale, {1, 1, 1}));
      const auto q = keyOf(node, "rotation", f, orElse(n.rotation, {0, 0, 0, 1}));
      const auto t = keyOf(node, "translation", f, orElse(n.translation, {0, 0, 0}));
      for (int k = 0; k < 3; ++k) p[k] *= s[k];
      const double x = q[0], y = q[1], z = q[2], w = q[3];
      const std::array<double, 3> r = {(1 - 2 * (y * y + z * z)) * p[0] +
                                           2 * (x * y - w * z) * p[1] + 2 * (x * z + w * y) * p[2],
                                       2 * (x * y + w * z) * p[0] +
                                           (1 - 2 * (x * x + z * z)) * p[1] +
                                           2 * (y * z - w * x) * p[2],
                                       2 * (x * z - w * y) * p[0] + 2 * (y * z + w * x) * p[1] +
                                           (1 - 2 * (x * x + y * y)) * p[2]};
      return std::array<double, 3>{r[0] + t[0], r[1] + t[1], r[2] + t[2]};
    };
    const std::array<double, 3> drawn = apply(parentIndex, apply(child, {1, 0, 0}));
    const EntityPose pose = entityPoseAt(box, f);
    Vec3d expected;
    TransformPoint(expected, Vec3d{1, 0, 0}, pose.world.forward);
    if (pose.hidden) {
      EXPECT_EQ(f, 2);
      Vec3d origin;
      TransformPoint(origin, Vec3d{0, 0, 0}, pose.world.forward);
      expected = origin;  // shrunk onto its node's origin
    }
    EXPECT_NEAR(drawn[0], expected.x, 1e-4);
    EXPECT_NEAR(drawn[1], expected.y, 1e-4);
    EXPECT_NEAR(drawn[2], expected.z, 1e-4);
  }
}

// Curves, hatches and texts become line primitives in their colours with --lines only.
TEST_F(ExportTest, LinesAreExportedInTheirColoursOnRequest) {
  addLineDrawing(model_.get());
  addBox(model_.get(), {20, 0, 0}, {21, 1, 1}, Look{});
  EXPECT_EQ(exportAndRead("plain.glb").meshes.size(), 1u);
  SceneExportOptions options;
  options.lines = true;
  const tinygltf::Model m = exportAndRead("lines.glb", options);
  ASSERT_EQ(m.meshes.size(), 2u);
  std::set<std::vector<double>> colours;
  std::size_t segments = 0;
  for (const tinygltf::Primitive& p : m.meshes[1].primitives) {
    const tinygltf::Material& look = m.materials[p.material];
    EXPECT_TRUE(look.extensions.count("KHR_materials_unlit"));
    colours.insert(look.pbrMetallicRoughness.baseColorFactor);
    if (p.mode == TINYGLTF_MODE_LINE) segments += m.accessors[p.indices].count / 2;
  }
  EXPECT_GT(segments, 100u);
  // Colour indices 4 (spline), 2 (circle), 14 (hatch) and 0 (text, white).
  EXPECT_EQ(colours.size(), 4u);
  EXPECT_TRUE(colours.count({170 / 255.0, 0, 0, 1}));
  EXPECT_TRUE(colours.count({1, 1, 85 / 255.0, 1}));
}

// Out of memory at any step of an export (normals, a camera's working copy) fails it with "out
// of memory" and keeps the old file (only the normals' final trim may fail and be done without);
// a progress callback that says stop cancels it the same way.
TEST_F(ExportTest, OutOfMemoryOrACancelWritesNothing) {
  addBox(model_.get(), {0, 0, 0}, {1, 1, 1}, Look{});
  CAMERA* cam = addCamera(model_.get(), "Still", {0, 0, 5}, {0, 0, 0}, {1, 0, 0}, 1.2, {0, 0, 0});
  cam->path = newCameraPath();
  cam->path->keyCount = 4;
  const std::string path = (dir_ / "scene.glb").string();
  forEachAllocationFailure(
      [&] {
        std::FILE* old = std::fopen(path.c_str(), "wb");
        std::fputs("old", old);
        std::fclose(old);
        std::string error;
        const bool ok = ExportScene(model_.get(), path, {}, &error);
        EXPECT_EQ(ok, fs::file_size(path) > 3);
        if (ok) return int32_t{0};
        EXPECT_EQ(error, path + ": out of memory; the existing file is kept");
        return int32_t{kOutOfMemory};
      },
      kOutOfMemory, kModelResults, FailedAllocation::kMayRecover);  // the normals' trim may fail
  fs::remove(path);
  SceneExportOptions options;
  options.progress = [](double) { return false; };
  std::string error;
  EXPECT_FALSE(ExportScene(model_.get(), path, options, &error));
  EXPECT_EQ(error, path + ": the export was cancelled");
  EXPECT_FALSE(fs::exists(path));
}

// A scene without meshes is refused and leaves an existing file as it was.
TEST_F(ExportTest, ASceneWithoutMeshesIsRefusedAndTheOldFileKept) {
  const std::string path = (dir_ / "old.glb").string();
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("old", f);
    std::fclose(f);
  }
  addCamera(model_.get(), "Only", {0, 0, 5}, {0, 0, 0}, {1, 0, 0}, 1.2, {0, 0, 0});
  std::string error;
  EXPECT_FALSE(ExportScene(model_.get(), path, {}, &error));
  EXPECT_EQ(error, path + ": the scene holds no meshes to export; the existing file is kept");
  EXPECT_EQ(fs::file_size(path), 3u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

}  // namespace
