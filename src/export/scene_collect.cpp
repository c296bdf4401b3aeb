#include "export/scene_collect.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <system_error>
#include <thread>
#include <tuple>

#include "export/gltf_lines.h"
#include "export/gltf_transform.h"
#include "image/png_writer.h"
#include "math/matrix.h"
#include "math/mesh_utils.h"
#include "math/vector.h"
#include "model/animation.h"
#include "model/camera.h"
#include "model/camera_view.h"
#include "model/entity_pose.h"
#include "model/light.h"
#include "model/mesh3.h"
#include "model/mesh_arrays.h"
#include "model/mesh_look.h"
#include "model/motion_track.h"
#include "model/patterns.h"
#include "model/surface.h"
#include "model/tree.h"
#include "model/wire.h"
#include "runtime/dlist.h"
#include "runtime/record_ptr.h"

namespace {

using gltf::Document;

// A mesh whose arrays the workers make.
struct MeshJob {
  MESH3* mesh = nullptr;
  int gltfMesh = -1;  // its glTF mesh, whose primitive gets the accessors
  int material = -1;
  bool textured = false;
  // The texture coordinates' map when KHR_texture_transform cannot express it (not a rotation
  // and scale): baked into the coordinates instead.
  bool bake = false;
  double bakeLinear[2][2] = {{1, 0}, {0, 1}};
  double bakeOffset[2] = {0, 0};
  // Results.
  bool ok = false;
  MeshArrays arrays;
  std::vector<uint16_t> shortIndices;  // when every index fits 16 bits
  float min[3], max[3];
};

// Makes the arrays of one mesh: the normals the renderer shades it with, each distinct vertex
// and normal pair once. Texture coordinates get glTF's orientation (v from the image's top).
void prepare(MeshJob& job) {
  try {
    job.arrays.textured = job.textured;
    if (!appendMeshTriangles(*job.mesh, &job.arrays)) return;  // out of memory
    const std::size_t stride = job.arrays.stride();
    std::vector<float>& v = job.arrays.vertices;
    for (int k = 0; k < 3; ++k) {
      job.min[k] = std::numeric_limits<float>::infinity();
      job.max[k] = -std::numeric_limits<float>::infinity();
    }
    for (std::size_t i = 0; i < v.size(); i += stride) {
      for (int k = 0; k < 3; ++k) {
        job.min[k] = std::min(job.min[k], v[i + k]);
        job.max[k] = std::max(job.max[k], v[i + k]);
      }
      // A degenerate face has no normal, and glTF wants unit normals: any direction shades a
      // face of no area alike.
      if (!(v[i + 3] * v[i + 3] + v[i + 4] * v[i + 4] + v[i + 5] * v[i + 5] > 0.5f)) {
        v[i + 3] = 0;
        v[i + 4] = 1;
        v[i + 5] = 0;
      }
      if (!job.textured) continue;
      float& s = v[i + 6];
      float& t = v[i + 7];
      t = 1.0f - t;
      if (job.bake) {
        const double a = s, b = t;
        s = float(job.bakeLinear[0][0] * a + job.bakeLinear[0][1] * b + job.bakeOffset[0]);
        t = float(job.bakeLinear[1][0] * a + job.bakeLinear[1][1] * b + job.bakeOffset[1]);
      }
      if (!std::isfinite(s)) s = 0;
      if (!std::isfinite(t)) t = 0;
    }
    // 65535 is the restart value glTF keeps out of 16-bit indices.
    if (job.arrays.vertexCount() < 65535) {
      job.shortIndices.assign(job.arrays.indices.begin(), job.arrays.indices.end());
      job.arrays.indices = {};
    }
    job.ok = true;
  } catch (const std::bad_alloc&) {
    job.arrays = MeshArrays{};
    job.shortIndices = {};
  }
}

// Prepares every job on a few threads (the calling thread among them), telling `progress` the
// share done as meshes finish. False when the progress callback asked to stop.
bool prepareAll(std::vector<MeshJob>& jobs, const std::function<bool(double)>& progress) {
  std::atomic<std::size_t> next{0}, done{0};
  std::atomic<bool> stop{false};
  auto work = [&] {
    for (;;) {
      if (stop.load()) return;
      const std::size_t i = next.fetch_add(1);
      if (i >= jobs.size()) return;
      prepare(jobs[i]);
      done.fetch_add(1);
    }
  };
  std::vector<std::thread> workers;
  if (jobs.size() > 1) {
    const unsigned cores = std::thread::hardware_concurrency();
    // Three, as the renderer's attach: more threads hold more normals' working arrays at once
    // (and the allocator an arena each) for little time saved.
    const unsigned count = std::min<unsigned>(cores > 1 ? cores - 1 : 0, 3);
    for (unsigned k = 0; k < count; ++k) {
      try {
        workers.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // fewer workers: the calling thread does the rest
      } catch (const std::bad_alloc&) {
        break;
      }
    }
  }
  for (;;) {
    if (stop.load()) break;
    const std::size_t i = next.fetch_add(1);
    if (i >= jobs.size()) break;
    prepare(jobs[i]);
    done.fetch_add(1);
    if (progress && !progress(0.8 * double(done.load()) / double(jobs.size()))) stop = true;
  }
  for (std::thread& t : workers) t.join();
  return !stop.load();
}

// A record's name; an imported object's meshes keep the file's object name in their third string.
std::string nameOf(const DBOBJ* record) {
  for (const char* name : {record->name, record->third, record->second}) {
    if (name != nullptr && name[0] != '\0') return name;
  }
  return "";
}

double clamp01(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

// Whether the entity's node moves in the animation: a camera on its path or its tracks, a light
// on its tracks, a mesh placed or hidden by its first track.
bool nodeMoves(const object* entity) {
  if (isA(entity, &CAMERA_class)) {
    const CAMERA* c = static_cast<const CAMERA*>(entity);
    return (c->path != nullptr && c->path->keyCount > 2) || c->tracks != nullptr;
  }
  if (isA(entity, &LIGHT_class)) return entity->tracks != nullptr;
  return entityMoves(entity);
}

void setNodeTransform(gltf::Node& node, Transform t) {
  // What evaluation leaves of an identity (a scale of 0.99999998) is written as the identity.
  for (double& v : t.scale)
    if (std::fabs(v - 1) < 1e-6) v = 1;
  for (int k = 0; k < 3; ++k)
    if (std::fabs(t.rotation[k]) < 1e-9) t.rotation[k] = 0;
  if (t.rotation[0] == 0 && t.rotation[1] == 0 && t.rotation[2] == 0) t.rotation[3] = 1;
  node.hasTranslation = t.translation[0] != 0 || t.translation[1] != 0 || t.translation[2] != 0;
  node.hasRotation = t.rotation[0] != 0 || t.rotation[1] != 0 || t.rotation[2] != 0;
  node.hasScale = t.scale[0] != 1 || t.scale[1] != 1 || t.scale[2] != 1;
  std::copy_n(t.translation, 3, node.translation);
  std::copy_n(t.rotation, 4, node.rotation);
  std::copy_n(t.scale, 3, node.scale);
}

// The rotation that turns the node's -Z (where a spot light shines) from `from` towards `to`;
// the identity when they are the same point.
void spotRotation(Matrix43& m, const Vec3f& from, const Vec3f& to) {
  SetIdentity(m);
  const Vec3d away = {double(from.x) - to.x, double(from.y) - to.y, double(from.z) - to.z};
  if (!std::isfinite(away.x) || !std::isfinite(away.y) || !std::isfinite(away.z) ||
      !(Length(away) > 0))
    return;
  AlignWithZ(m, nullptr, away, 0);
}

// The track that places an entity's node below another's: the parent of its first track, when
// that track places it (a 3D Studio keyframer node's parent node).
const MotionTrack* placingParent(const object* entity) {
  const MotionTrack* t = entity->tracks;
  if (t == nullptr || !entityMoves(entity)) return nullptr;
  return t->parent;
}

// What an exported image's opacity does.
enum class ImageAlpha { kOpaque, kCutOut, kPartial };

class Collector {
 public:
  Collector(MODEL* model, const SceneExportOptions& options, bool embedded,
            const std::function<std::string(int)>& imageName, Document* doc)
      : model_(model), options_(options), embedded_(embedded), imageName_(imageName), doc_(doc) {}

  bool run(std::string* error);

 private:
  int walkContainer(CONTAINER* container);
  int addEntity(DBOBJ* record);
  int addMesh(MESH3* mesh);
  int addCamera(CAMERA* camera);
  int addLight(LIGHT* light);
  int materialOf(MESH3* mesh, MeshJob* job);
  int textureOf(const MapSlot& slot, TexelMix mix, int wrap, ImageAlpha* alpha);
  void finishMeshes();
  void addAnimation();
  int addNode(gltf::Node node, object* entity);
  // Moves the nodes of meshes whose keyframer node has a parent below that parent's node.
  void nestByTracks();
  // Where the entity of node `index` stands in the model at `frame` (for a camera, -1: as
  // stored): the map from the node's space to the model's, and its inverse. The identity for a
  // node without an entity (a layer) and for an entity that stands as stored.
  TransformPair ownPose(int index, int32_t frame, bool* hidden);
  // The node's transform at `frame` (a camera's at `cameraFrame`): its own pose relative to its
  // parent node's.
  Transform localAt(int index, int32_t frame, int32_t cameraFrame);
  // Whether node `index` has a transform that changes from frame to frame.
  bool moves(int index) const;

  MODEL* model_;
  const SceneExportOptions& options_;
  bool embedded_;
  const std::function<std::string(int)>& imageName_;
  Document* doc_;
  std::vector<MeshJob> jobs_;
  std::map<std::string, int> materialIndex_;                  // by the material's written values
  std::map<std::pair<int, int>, int> textures_;               // by image index and wrap
  std::map<std::string, std::pair<int, ImageAlpha>> images_;  // by image and mix (mixKey)
  std::map<int, int> samplers_;                               // by wrap
  std::vector<object*> nodeEntity_;                           // per node: its entity, or null
  std::vector<int> nodeParent_;                               // per node: its parent node, or -1
  std::map<const object*, int> entityNode_;                   // the node of each entity
  RecordPtr<CAMERA> work_;                                    // where cameras are placed
  int32_t poseFrame_ = -1;                                    // the model's frame of the pose
  int32_t cameraFrame_ = -1;                                  // -1: cameras as stored
};

// ---- Materials and textures ----

// The key of one image as the scene look draws it: the image and its mix (the key colour follows
// the image).
std::string mixKey(const MATRPATT* image, const TexelMix& m) {
  std::string key(reinterpret_cast<const char*>(&image), sizeof image);
  key.append(reinterpret_cast<const char*>(m.colour), sizeof m.colour);
  key.append(reinterpret_cast<const char*>(&m.amount), sizeof m.amount);
  key += static_cast<char>(int(m.decal) + 2 * int(m.negative));
  key.append(reinterpret_cast<const char*>(&m.opacity), sizeof m.opacity);
  key.append(reinterpret_cast<const char*>(&m.opacityAmount), sizeof m.opacityAmount);
  return key;
}

int Collector::textureOf(const MapSlot& slot, TexelMix mix, int wrap, ImageAlpha* alpha) {
  MATRPATT* material = slot.image.texture;
  const std::string key = mixKey(material, mix);
  auto found = images_.find(key);
  int image = -1;
  if (found != images_.end()) {
    image = found->second.first;
    *alpha = found->second.second;
  } else {
    if (!decodeTextureImage(material)) {
      images_[key] = {-1, ImageAlpha::kOpaque};
      return -1;
    }
    // The texels the scene look draws: the image mixed with the colour by the map's amount,
    // a decal's key colour, a negative image, an opacity map.
    if (mix.decal) std::memcpy(mix.key, material->pixels, 3);
    if (mix.opacity != nullptr && !decodeTextureImage(const_cast<MATRPATT*>(mix.opacity)))
      mix.opacity = nullptr;
    const int width = material->width, height = material->height;
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    std::vector<uint8_t> rgb(3 * pixels), opacity(pixels);
    bool partial = false, cut = false;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        uint8_t texel[4];
        sceneLookTexel(mix, *material, x, y, texel);
        const std::size_t at = std::size_t(y) * width + x;
        std::memcpy(&rgb[3 * at], texel, 3);
        opacity[at] = texel[3];
        cut |= texel[3] == 0;
        partial |= texel[3] != 0 && texel[3] != 255;
      }
    }
    *alpha = partial ? ImageAlpha::kPartial : cut ? ImageAlpha::kCutOut : ImageAlpha::kOpaque;
    std::vector<uint8_t> png = encodePngPixels(
        rgb.data(), *alpha == ImageAlpha::kOpaque ? nullptr : opacity.data(), width, height, 6);
    if (png.empty()) throw std::bad_alloc();
    gltf::Image img;
    img.name = nameOf(material);
    img.blob = doc_->addBlob(std::move(png));
    image = int(doc_->images.size());
    if (embedded_) {
      img.view = doc_->addView(img.blob, 0);
    } else {
      img.uri = imageName_(image);
    }
    doc_->images.push_back(std::move(img));
    images_[key] = {image, *alpha};
  }
  if (image < 0) return -1;
  auto t = textures_.find({image, wrap});
  if (t != textures_.end()) return t->second;
  auto s = samplers_.find(wrap);
  int sampler;
  if (s == samplers_.end()) {
    sampler = int(doc_->samplers.size());
    doc_->samplers.push_back(gltf::Sampler{wrap});
    samplers_[wrap] = sampler;
  } else {
    sampler = s->second;
  }
  doc_->textures.push_back(gltf::Texture{sampler, image});
  const int index = int(doc_->textures.size()) - 1;
  textures_[{image, wrap}] = index;
  return index;
}

// The texture matrix as glTF's texture transform, in glTF's orientation of v (from the image's
// top: v' = 1 - v on both sides of the map). False when the map is not a rotation and a scale
// plus an offset, which the transform cannot express.
bool textureTransformOf(const Matrix43& m, gltf::TextureTransform* out, double linear[2][2],
                        double offset[2]) {
  // The map in column form: (s, t) = L (u, v) + T, then conjugated by the flip of v.
  const double a = m.m[0][0], b = m.m[1][0], c = m.m[0][1], d = m.m[1][1];
  linear[0][0] = a, linear[0][1] = -b;
  linear[1][0] = -c, linear[1][1] = d;
  offset[0] = b + m.m[3][0];
  offset[1] = 1.0 - (d + m.m[3][1]);
  for (double v : {a, b, c, d, offset[0], offset[1]}) {
    if (!std::isfinite(v)) return false;
  }
  // KHR_texture_transform: L = R(r) S with R(r) = [cos r, sin r; -sin r, cos r].
  const double sx = std::hypot(linear[0][0], linear[1][0]);
  if (sx < 1e-12) return false;
  const double r = std::atan2(-linear[1][0], linear[0][0]);
  const double sy = linear[0][1] * std::sin(r) + linear[1][1] * std::cos(r);
  const double residual =
      std::hypot(linear[0][1] - sy * std::sin(r), linear[1][1] - sy * std::cos(r));
  if (residual > 1e-9 * std::max(1.0, std::fabs(sy))) return false;
  out->offset[0] = offset[0];
  out->offset[1] = offset[1];
  out->rotation = r;
  out->scale[0] = sx;
  out->scale[1] = sy;
  return true;
}

bool isIdentity(const gltf::TextureTransform& t) {
  return std::fabs(t.offset[0]) < 1e-12 && std::fabs(t.offset[1]) < 1e-12 &&
         std::fabs(t.rotation) < 1e-12 && std::fabs(t.scale[0] - 1) < 1e-12 &&
         std::fabs(t.scale[1] - 1) < 1e-12;
}

int Collector::materialOf(MESH3* mesh, MeshJob* job) {
  // The scene look, the window's: the values as read (clamped into their ranges in a copy; the
  // model is not changed), any transparency counting.
  const MeshMaterial look = sceneLookMaterialOf(*mesh->surface);
  gltf::Material m;
  for (int k = 0; k < 4; ++k) m.baseColour[k] = look.diffuse[k];
  for (int k = 0; k < 3; ++k) m.emissive[k] = look.emission[k];
  m.roughness = std::pow(2.0 / (double(look.shininess) + 2.0), 0.25);
  m.specular = look.specular[0];
  m.alphaMode = look.transparent ? "BLEND" : "OPAQUE";
  m.doubleSided = look.twoSided;
  const MapSlot* slot = nullptr;
  TexelMix mix{};
  if (sceneLookMapOf(mesh, &slot, &mix)) {
    ImageAlpha alpha = ImageAlpha::kOpaque;
    const int wrap = imageClampsAtEdges(*slot) ? gltf::kClampToEdge : gltf::kRepeat;
    const int texture = textureOf(*slot, mix, wrap, &alpha);
    if (texture >= 0) {
      job->textured = true;
      // The texels carry the colour; the lit surface under them is white.
      for (int k = 0; k < 3; ++k) m.baseColour[k] = 1;
      m.baseTexture = texture;
      if (m.emissive[0] != 0 || m.emissive[1] != 0 || m.emissive[2] != 0)
        m.emissiveTexture = texture;  // the view modulates the emitted colour by the image too
      if (alpha == ImageAlpha::kPartial) m.alphaMode = "BLEND";
      if (alpha == ImageAlpha::kCutOut && !look.transparent) m.alphaMode = "MASK";
      gltf::TextureTransform t;
      if (!textureTransformOf(slot->image.textureMatrix, &t, job->bakeLinear, job->bakeOffset)) {
        job->bake = true;
      } else if (!isIdentity(t)) {
        m.hasTransform = true;
        m.transform = t;
      }
    }
  }
  // Meshes that look alike share one material.
  char key[512];
  std::snprintf(
      key, sizeof key,
      "%.9g %.9g %.9g %.9g|%.9g %.9g %.9g|%.9g %.9g|%s|%d|%d %d|%d|%.17g %.17g %.17g %.17g %.17g",
      m.baseColour[0], m.baseColour[1], m.baseColour[2], m.baseColour[3], m.emissive[0],
      m.emissive[1], m.emissive[2], m.roughness, m.specular, m.alphaMode, m.doubleSided ? 1 : 0,
      m.baseTexture, m.emissiveTexture, m.hasTransform ? 1 : 0, m.transform.offset[0],
      m.transform.offset[1], m.transform.rotation, m.transform.scale[0], m.transform.scale[1]);
  auto found = materialIndex_.find(key);
  if (found != materialIndex_.end()) return found->second;
  m.name = "material" + std::to_string(doc_->materials.size());
  doc_->materials.push_back(std::move(m));
  const int index = int(doc_->materials.size()) - 1;
  materialIndex_[key] = index;
  return index;
}

// ---- Entities ----

int Collector::addMesh(MESH3* mesh) {
  bool any = false;
  for (const MeshPart* part = mesh->parts; part != nullptr && !any; part = part->next)
    any = part->faceCount > 0;
  if (!any || mesh->surface == nullptr) return -1;
  MeshJob job;
  job.mesh = mesh;
  job.material = materialOf(mesh, &job);
  gltf::Mesh m;
  m.name = nameOf(mesh);
  doc_->meshes.push_back(std::move(m));
  job.gltfMesh = int(doc_->meshes.size()) - 1;
  jobs_.push_back(std::move(job));
  gltf::Node node;
  node.name = nameOf(mesh);
  node.mesh = jobs_.back().gltfMesh;
  return addNode(std::move(node), mesh);
}

int Collector::addNode(gltf::Node node, object* entity) {
  doc_->nodes.push_back(std::move(node));
  nodeEntity_.push_back(entity);
  nodeParent_.push_back(-1);
  const int index = int(doc_->nodes.size()) - 1;
  if (entity != nullptr) entityNode_[entity] = index;
  return index;
}

TransformPair Collector::ownPose(int index, int32_t frame, bool* hidden) {
  *hidden = false;
  TransformPair pair;
  SetIdentity(pair);
  object* entity = nodeEntity_[index];
  if (entity == nullptr) return pair;
  if (isA(entity, &CAMERA_class)) {
    CAMERA* camera = static_cast<CAMERA*>(entity);
    const CAMERA* placed = camera;
    if (frame >= 0) {
      if (!work_) {
        RTC* copy = nullptr;
        if (cloneObject(&copy, camera) != 0) throw std::bad_alloc();
        work_.reset(static_cast<CAMERA*>(copy));
      }
      placeCameraAt(work_.get(), camera, frame);
      placed = work_.get();
    }
    // The camera's node looks down its -Z with its right on +X: the view transform's inverse.
    TransformPair view;
    viewTransform(*placed, &view);
    pair.forward = view.inverse;
    pair.inverse = view.forward;
    return pair;
  }
  if (isA(entity, &LIGHT_class)) {
    LIGHT* light = static_cast<LIGHT*>(entity);
    Vec3f position = light->position, target = position;
    if (frame >= 0) {
      lightAt(light, frame, &position, &target);
    } else if (isA(light, &SPOTLITE_class)) {
      target = static_cast<SPOTLITE*>(light)->target;
    }
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
      position = {0, 0, 0};
    TransformPair turn, move;
    SetIdentity(turn);
    if (isA(light, &SPOTLITE_class)) {
      spotRotation(turn.forward, position, target);
      // A rotation's inverse is its transpose.
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) turn.inverse.m[i][j] = turn.forward.m[j][i];
    }
    Translation(move, position.x, position.y, position.z);
    Compose(pair, turn, move);
    return pair;
  }
  const EntityPose pose = entityPoseAt(entity, frame);
  *hidden = pose.hidden;
  if (pose.placed) pair = pose.world;
  return pair;
}

Transform Collector::localAt(int index, int32_t frame, int32_t cameraFrame) {
  const bool camera = nodeEntity_[index] != nullptr && isA(nodeEntity_[index], &CAMERA_class);
  bool hidden = false, parentHidden = false;
  const TransformPair own = ownPose(index, camera ? cameraFrame : frame, &hidden);
  Matrix43 local = own.forward;
  if (nodeParent_[index] >= 0) {
    const TransformPair parent = ownPose(nodeParent_[index], frame, &parentHidden);
    Multiply(local, own.forward, parent.inverse);
  }
  Transform t = TransformOfMatrix(local);
  if (hidden) {
    // glTF has no visibility: a hidden mesh shrinks to nothing.
    t.scale[0] = t.scale[1] = t.scale[2] = 0;
  }
  return t;
}

bool Collector::moves(int index) const {
  auto entityMovesAt = [&](int i) {
    return i >= 0 && nodeEntity_[i] != nullptr && nodeMoves(nodeEntity_[i]);
  };
  return entityMovesAt(index) || entityMovesAt(nodeParent_[index]);
}

void Collector::nestByTracks() {
  for (std::size_t i = 0; i < nodeEntity_.size(); ++i) {
    object* entity = nodeEntity_[i];
    if (entity == nullptr || !isA(entity, &MESH3_class)) continue;
    const MotionTrack* parent = placingParent(entity);
    if (parent == nullptr || parent->owner == nullptr || parent->owner == entity) continue;
    auto found = entityNode_.find(parent->owner);
    if (found == entityNode_.end()) continue;
    const int from = nodeParent_[i], to = found->second;
    // A mesh's node is a leaf: below any other node it makes no loop.
    std::vector<int>& old = from >= 0 ? doc_->nodes[from].children : doc_->sceneNodes;
    old.erase(std::remove(old.begin(), old.end(), int(i)), old.end());
    doc_->nodes[to].children.push_back(int(i));
    nodeParent_[i] = to;
  }
}

int Collector::addCamera(CAMERA* camera) {
  gltf::Camera c;
  c.name = nameOf(camera);
  const CAMERA* placed = camera;
  if (cameraFrame_ >= 0) {
    RTC* copy = nullptr;
    if (cloneObject(&copy, camera) != 0) throw std::bad_alloc();
    work_.reset(static_cast<CAMERA*>(copy));
    placeCameraAt(work_.get(), camera, cameraFrame_);
    placed = work_.get();
  }
  double fov =
      fieldOfViewDegrees(placed->lensRatio, placed->frameHeight, options_.aspect) * kPi / 180;
  if (!std::isfinite(fov) || fov <= 0 || fov >= kPi) fov = 2 * std::atan(0.5 / 1.2);
  c.yfov = fov;
  c.aspect = options_.aspect;
  doc_->cameras.push_back(std::move(c));
  gltf::Node node;
  node.name = nameOf(camera);
  node.camera = int(doc_->cameras.size()) - 1;
  return addNode(std::move(node), camera);
}

int Collector::addLight(LIGHT* light) {
  gltf::Light l;
  l.name = nameOf(light);
  for (int k = 0; k < 3; ++k) l.colour[k] = clamp01(light->rgba[k]);
  const double multiplier = std::isfinite(light->multiplier) ? std::fabs(light->multiplier) : 1.0;
  l.intensity = light->off != 0 ? 0.0 : multiplier;
  gltf::Node node;
  node.name = nameOf(light);
  if (isA(light, &SPOTLITE_class)) {
    const SPOTLITE* spot = static_cast<const SPOTLITE*>(light);
    l.type = "spot";
    auto coneAngle = [](float cosine) {
      const double c = std::isfinite(cosine) ? std::clamp(double(cosine), 0.0, 1.0) : 0.0;
      return std::acos(c);
    };
    double inner = coneAngle(spot->s2), outer = coneAngle(spot->s3);
    if (inner > outer) std::swap(inner, outer);
    // glTF wants 0 <= inner < outer <= pi/2.
    outer = std::clamp(outer, 1e-4, kPi / 2);
    if (inner >= outer) inner = outer * 0.999;
    l.innerCone = inner;
    l.outerCone = outer;
  }
  doc_->lights.push_back(std::move(l));
  node.light = int(doc_->lights.size()) - 1;
  return addNode(std::move(node), light);
}

int Collector::addEntity(DBOBJ* record) {
  if (isA(record, &MESH3_class)) return addMesh(static_cast<MESH3*>(static_cast<object*>(record)));
  if (isA(record, &CAMERA_class))
    return addCamera(static_cast<CAMERA*>(static_cast<object*>(record)));
  if (isA(record, &LIGHT_class)) return addLight(static_cast<LIGHT*>(static_cast<object*>(record)));
  return -1;
}

int Collector::walkContainer(CONTAINER* container) {
  gltf::Node node;
  node.name = nameOf(container);
  // A container that a keyframer node places (a dummy) stands where its tracks put it.
  const int index = addNode(std::move(node), entityMoves(container) ? container : nullptr);
  std::vector<int> children;
  for (DLIST* item : ListRange(container->children)) {
    DBOBJ* record = static_cast<DBOBJ*>(item);
    const int child =
        isContainer(record) ? walkContainer(static_cast<CONTAINER*>(record)) : addEntity(record);
    if (child >= 0) children.push_back(child);
  }
  if (options_.lines) {
    const int lines = AddContainerLines(container, doc_);
    if (lines >= 0) {
      nodeEntity_.push_back(nullptr);
      nodeParent_.push_back(-1);
      children.push_back(lines);
    }
  }
  for (int child : children) nodeParent_[child] = index;
  doc_->nodes[index].children = std::move(children);
  return index;
}

// ---- The meshes' accessors ----

void Collector::finishMeshes() {
  for (MeshJob& job : jobs_) {
    gltf::Primitive p;
    p.material = job.material;
    const uint64_t vertexCount = job.arrays.vertexCount();
    const int stride = int(job.arrays.stride() * sizeof(float));
    const int view =
        doc_->addView(doc_->addBlob(std::move(job.arrays.vertices)), gltf::kArrayBuffer, stride);
    gltf::Accessor a;
    a.view = view;
    a.count = vertexCount;
    a.type = "VEC3";
    a.min.assign(job.min, job.min + 3);
    a.max.assign(job.max, job.max + 3);
    p.position = doc_->addAccessor(a);
    a.byteOffset = 12;
    a.min.clear();
    a.max.clear();
    p.normal = doc_->addAccessor(a);
    if (job.textured) {
      a.byteOffset = 24;
      a.type = "VEC2";
      p.texcoord = doc_->addAccessor(a);
    }
    gltf::Accessor i;
    i.type = "SCALAR";
    if (!job.shortIndices.empty()) {
      i.componentType = gltf::kUnsignedShort;
      i.count = job.shortIndices.size();
      i.view = doc_->addView(doc_->addBlob(std::move(job.shortIndices)), gltf::kElementArrayBuffer);
    } else {
      i.componentType = gltf::kUnsignedInt;
      i.count = job.arrays.indices.size();
      i.view =
          doc_->addView(doc_->addBlob(std::move(job.arrays.indices)), gltf::kElementArrayBuffer);
    }
    p.indices = doc_->addAccessor(i);
    doc_->meshes[job.gltfMesh].primitives.push_back(p);
  }
  jobs_.clear();
}

// ---- Animation ----

// The frames of the scene's animation, as the view plays them: a camera path of K keys (more than
// 2) has K - 1 frames, and so has the model's animation of K frames when something moves in it
// (the view steps frame f to f + 1 modulo K - 1). The longest counts; 0 for none.
int32_t sceneFrames(MODEL* model) {
  struct Walk {
    int32_t keys;
    bool moves;
  } walk{0, false};
  walkTree(
      model,
      [](DBOBJ* record, void* argument) {
        auto* w = static_cast<Walk*>(argument);
        object* entity = static_cast<object*>(record);
        if (isA(record, &CAMERA_class)) {
          const CAMERA* c = static_cast<const CAMERA*>(entity);
          if (c->path != nullptr && c->path->keyCount > 2)
            w->keys = std::max(w->keys, c->path->keyCount);
        }
        if (isA(record, &object_class) && entity->tracks != nullptr) w->moves = true;
        return 0;
      },
      &walk, 1);
  if (walk.moves && model->animationLength > 2)
    walk.keys = std::max(walk.keys, model->animationLength);
  return walk.keys > 2 ? walk.keys - 1 : 0;
}

// Appends a channel sampled at every frame, unless its values never change.
void addChannel(gltf::Document* doc, gltf::Animation& animation, int input, int node,
                const char* path, std::vector<float>&& values, int components) {
  bool changes = false;
  for (std::size_t i = components; i < values.size() && !changes; ++i)
    changes = values[i] != values[i % components];
  if (!changes) return;
  const int output = doc->addFloats(std::move(values), components, false);
  animation.samplers.push_back({input, output});
  animation.channels.push_back({int(animation.samplers.size()) - 1, node, path});
}

void Collector::addAnimation() {
  const int32_t frames = sceneFrames(model_);
  std::vector<int> moving;
  for (std::size_t i = 0; i < nodeEntity_.size(); ++i) {
    if (moves(int(i))) moving.push_back(int(i));
  }
  if (frames < 2 || moving.empty()) return;
  const double rate = options_.framesPerSecond > 0 ? options_.framesPerSecond : 15;
  struct Samples {
    std::vector<float> translations, rotations, scales;
    std::vector<double> fovs;
  };
  std::vector<Samples> samples(moving.size());
  std::vector<float> times;
  for (int32_t f = 0; f < frames; ++f) {
    times.push_back(float(f / rate));
    model_->currentFrame = f;
    for (std::size_t i = 0; i < moving.size(); ++i) {
      const Transform t = localAt(moving[i], f, f);
      Samples& s = samples[i];
      for (int k = 0; k < 3; ++k) s.translations.push_back(float(t.translation[k]));
      // Each key on the side of the one before, so that LINEAR goes the short way round.
      double q[4] = {t.rotation[0], t.rotation[1], t.rotation[2], t.rotation[3]};
      const std::size_t n = s.rotations.size();
      if (n >= 4 && q[0] * s.rotations[n - 4] + q[1] * s.rotations[n - 3] +
                            q[2] * s.rotations[n - 2] + q[3] * s.rotations[n - 1] <
                        0) {
        for (double& v : q) v = -v;
      }
      for (double v : q) s.rotations.push_back(float(v));
      for (int k = 0; k < 3; ++k) s.scales.push_back(float(t.scale[k]));
      if (doc_->nodes[moving[i]].camera >= 0 && work_) {
        // localAt placed the working camera at f.
        double fov =
            fieldOfViewDegrees(work_->lensRatio, work_->frameHeight, options_.aspect) * kPi / 180;
        s.fovs.push_back(std::isfinite(fov) ? fov : 0);
      }
    }
  }
  gltf::Animation animation;
  animation.name = "Animation";
  const int input = doc_->addFloats(std::move(times), 1, true);
  for (std::size_t i = 0; i < moving.size(); ++i) {
    const int node = moving[i];
    Samples& s = samples[i];
    addChannel(doc_, animation, input, node, "translation", std::move(s.translations), 3);
    addChannel(doc_, animation, input, node, "rotation", std::move(s.rotations), 4);
    addChannel(doc_, animation, input, node, "scale", std::move(s.scales), 3);
    const bool fovChanges =
        std::any_of(s.fovs.begin(), s.fovs.end(), [&](double v) { return v != s.fovs.front(); });
    if (fovChanges) doc_->cameras[doc_->nodes[node].camera].yfovPerFrame = std::move(s.fovs);
  }
  if (!animation.channels.empty()) doc_->animations.push_back(std::move(animation));
}

bool Collector::run(std::string* error) {
  const int32_t savedFrame = model_->currentFrame;
  struct Restore {
    MODEL* model;
    int32_t frame;
    ~Restore() { model->currentFrame = frame; }
  } restore{model_, savedFrame};
  if (options_.frame != 0) {
    const int32_t frames = sceneFrames(model_);
    if (frames < 1) {
      *error = "the scene has no animation, so --frame cannot be used";
      return false;
    }
    if (options_.frame < 1 || options_.frame > frames) {
      *error = "frame " + std::to_string(options_.frame) + " is outside the animation (1 to " +
               std::to_string(frames) + ")";
      return false;
    }
    poseFrame_ = cameraFrame_ = options_.frame - 1;
    model_->currentFrame = poseFrame_;
  } else {
    // As the view shows the scene when it opens: cameras as stored, everything else at the
    // model's frame (a keyframer scene opens at frame 0).
    poseFrame_ = model_->currentFrame;
  }
  try {
    for (DLIST* item : ListRange(model_->children)) {
      DBOBJ* record = static_cast<DBOBJ*>(item);
      const int node =
          isContainer(record) ? walkContainer(static_cast<CONTAINER*>(record)) : addEntity(record);
      if (node >= 0) doc_->sceneNodes.push_back(node);
    }
    if (options_.lines) {
      const int lines = AddContainerLines(model_, doc_);
      if (lines >= 0) {
        nodeEntity_.push_back(nullptr);
        nodeParent_.push_back(-1);
        doc_->sceneNodes.push_back(lines);
      }
    }
    nestByTracks();
    for (std::size_t i = 0; i < nodeEntity_.size(); ++i) {
      const int parent = nodeParent_[i];
      if (nodeEntity_[i] != nullptr || (parent >= 0 && nodeEntity_[parent] != nullptr))
        setNodeTransform(doc_->nodes[i], localAt(int(i), poseFrame_, cameraFrame_));
    }
    if (jobs_.empty() && doc_->meshes.empty()) {
      *error = "the scene holds no meshes to export";
      return false;
    }
    if (!prepareAll(jobs_, options_.progress)) {
      *error = "the export was cancelled";
      return false;
    }
    for (const MeshJob& job : jobs_) {
      if (!job.ok) {
        *error = "out of memory";
        return false;
      }
    }
    finishMeshes();
    if (options_.animation) addAnimation();
  } catch (const std::bad_alloc&) {
    *error = "out of memory";
    return false;
  }
  return true;
}

}  // namespace

bool CollectScene(MODEL* model, const SceneExportOptions& options, bool embedded,
                  const std::function<std::string(int)>& imageName, gltf::Document* document,
                  std::string* error) {
  if (model == nullptr) {
    *error = "the scene holds no meshes to export";
    return false;
  }
  Collector collector(model, options, embedded, imageName, document);
  return collector.run(error);
}
