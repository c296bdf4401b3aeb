#include "import/keyframer_scene.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "import/import_result.h"
#include "import/import_scene.h"
#include "import/reader_3ds.h"
#include "math/motion.h"
#include "model/camera.h"
#include "model/light.h"
#include "model/mesh3.h"
#include "model/motion_track.h"
#include "model/tree.h"
#include "runtime/memory.h"

namespace {

struct OutOfMemory {};
void need(bool ok) {
  if (!ok) throw OutOfMemory{};
}

// The file's z-up axes to the model's y-up ones: (x, y, z) -> (x, z, -y).
Vec3f toModel(const float v[3]) { return Vec3f{v[0], v[2], -v[1]}; }

// The model-axes form C^-1 M C of a matrix M of the file's axes (row vectors, C the change
// above): a point of the model goes to the file, through M, and back.
Matrix43 matrixToModel(const Matrix43& m) {
  static const Matrix43 toFile = {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0, 0, 0}}};
  static const Matrix43 toModelAxes = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, 0, 0}}};
  Matrix43 out;
  Multiply(out, toFile, m);
  Multiply(out, out, toModelAxes);
  return out;
}

// The base transform of an object's track: from where the editor stored its vertices back into
// the object's own space, the inverse of its local axes. Axes that mirror (a negative
// determinant) are followed by a mirror of the object's own x, since a node's keys turn and
// scale but never mirror: a node whose keys repeat such axes shows the object where the editor
// did. Axes without an inverse are taken as the identity.
TransformPair baseOf(const float axes[12]) {
  Matrix43 m;
  for (int i = 0; i < 12; ++i) m.m[i / 3][i % 3] = axes[i];
  Matrix43 inverse;
  TransformPair base;
  SetIdentity(base);
  const double det = InvertMatrix(inverse, m);
  if (det == 0) return base;
  if (det < 0) {
    Matrix43 mirror;
    SetIdentity(mirror);
    mirror.m[0][0] = -1;
    Multiply(inverse, inverse, mirror);
    Multiply(m, mirror, m);
  }
  base.forward = matrixToModel(inverse);
  base.inverse = matrixToModel(m);
  return base;
}

void copyHead(Key& to, const KfKey& from) {
  to.frame = from.frame;
  to.tension = from.tension;
  to.continuity = from.continuity;
  to.bias = from.bias;
  to.easeFrom = from.easeFrom;
  to.easeTo = from.easeTo;
}

int32_t listFlags(const KfTrack& t) { return (t.flags & 3) >= kKfTrackRepeats ? kKeyListLoops : 0; }

template <class K, class Fill>
void fillList(KeyList<K>& list, const KfTrack& t, Fill fill) {
  if (t.keys.empty()) return;
  need(AllocateKeyList(list, int32_t(t.keys.size())));
  list.flags = listFlags(t);
  for (size_t i = 0; i < t.keys.size(); ++i) {
    copyHead(list.keys[i].key, t.keys[i]);
    fill(list.keys[i], t.keys[i]);
  }
}

class Builder {
 public:
  Builder(const Keyframer& kf, const std::vector<EditorObject>& objects, ImportSink* sink)
      : kf_(kf), objects_(objects), sink_(sink), primary_(kf.nodes.size(), nullptr) {
    const uint64_t frames = uint64_t(KeyframerLastFrame(kf)) + 1;
    length_ = int32_t(std::min<uint64_t>(frames, INT32_MAX));
  }
  void run();

 private:
  const EditorObject* find(const std::string& name, bool (*kind)(const EditorObject&)) const {
    for (const EditorObject& o : objects_) {
      if (o.name == name && kind(o)) return &o;
    }
    return nullptr;
  }
  void hand(DBOBJ* object, MaterialRef* material, const char* name) {
    const int r = sink_->callback(object, sink_->context, name, material);
    if (r != 0) throw r;
  }
  MotionTrack* track(object* owner, const char* name, size_t node);
  void objectKeys(MotionTrack* t, const KfNode& n);
  void objectNode(size_t index, std::vector<int>& uses);
  void holder(size_t index);
  void cameraNode(size_t index, bool target);
  void lightNode(size_t index, bool target);
  void link(size_t index, MotionTrack* t);

  const Keyframer& kf_;
  const std::vector<EditorObject>& objects_;
  ImportSink* sink_;
  int32_t length_;
  std::vector<MotionTrack*> primary_;  // per node: the track its children follow
  std::vector<std::pair<size_t, MotionTrack*>> links_;
};

MotionTrack* Builder::track(object* owner, const char* name, size_t node) {
  MotionTrack* t = newTrack(name != nullptr && *name != '\0' ? name : nullptr, owner);
  need(t != nullptr);
  // Last in the owner's chain, so that a camera's tracks keep the order they were made in.
  MotionTrack** tail = &owner->tracks;
  while (*tail != nullptr) tail = &(*tail)->chainNext;
  *tail = t;
  t->number = int32_t(node);
  t->length = length_;
  if (primary_[node] == nullptr) primary_[node] = t;
  links_.emplace_back(node, t);
  return t;
}

// Position, rotation, scale, morph and hide keys of an object or group node.
void Builder::objectKeys(MotionTrack* t, const KfNode& n) {
  t->pivot = toModel(n.pivot);
  fillList(t->positions, n.tracks[kKfPosition],
           [](PositionKey& k, const KfKey& f) { k.point = toModel(f.value); });
  // The file turns by its angle the other way round about the axis.
  fillList(t->rotations, n.tracks[kKfRotation], [](RotationKey& k, const KfKey& f) {
    k.angle = -f.value[0];
    k.axis = toModel(f.value + 1);
  });
  ComputeCumulativeRotations(t->rotations);
  fillList(t->scales, n.tracks[kKfScale], [](ScaleKey& k, const KfKey& f) {
    k.scale = Vec3f{f.value[0], f.value[2], f.value[1]};
  });
  fillList(t->hides, n.tracks[kKfHide], [](HideKey&, const KfKey&) {});
  fillList(t->objects, n.tracks[kKfMorph], [&](ObjectKey& k, const KfKey& f) {
    k.targetNumber = -1;
    const std::string& name = kf_.morphNames[size_t(f.morph)];
    const EditorObject* target =
        find(name, [](const EditorObject& o) { return !o.meshes.empty(); });
    if (target != nullptr) setObjectKeyTarget(t, &k, target->meshes.front().mesh);
  });
  if (t->positions.count == 0 && t->rotations.count == 0 && t->scales.count == 0) {
    // No keys at all: the node stands at its parent's origin, as a single key at 0 says.
    need(AllocateKeyList(t->positions, 1));
  }
}

void Builder::holder(size_t index) {
  const KfNode& n = kf_.nodes[index];
  CONTAINER* group = newObjectAs<CONTAINER>(&CONTAINER_class);
  need(group != nullptr);
  const std::string& shown = n.instance.empty() ? n.name : n.instance;
  if (callSetString(group, 0, shown.c_str()) != 0 || callSetString(group, 2, n.name.c_str()) != 0) {
    deleteRecord(group);
    throw OutOfMemory{};
  }
  group->identifier = 0xFFFFFFFFu;
  hand(group, nullptr, n.name.c_str());
  objectKeys(track(group, n.instance.c_str(), index), n);
}

void Builder::objectNode(size_t index, std::vector<int>& uses) {
  const KfNode& n = kf_.nodes[index];
  const EditorObject* o =
      n.name == kKfDummyName
          ? nullptr
          : find(n.name, [](const EditorObject& e) { return !e.meshes.empty(); });
  if (o == nullptr) return holder(index);
  const size_t which = size_t(o - objects_.data());
  const bool first = uses[which]++ == 0;
  const TransformPair base = baseOf(o->localAxes);
  for (const EditorObject::Mesh& m : o->meshes) {
    MESH3* mesh = m.mesh;
    if (!first) {
      // A further instance: a copy of the mesh, filed as the first was.
      RTC* copy = nullptr;
      need(cloneObject(&copy, mesh) == 0);
      mesh = static_cast<MESH3*>(static_cast<object*>(static_cast<DBOBJ*>(copy)));
      deleteTrackChain(mesh);
      hand(mesh, m.material, n.name.c_str());
    }
    MotionTrack* t = track(mesh, n.instance.c_str(), index);
    t->base = base;
    objectKeys(t, n);
  }
}

void Builder::cameraNode(size_t index, bool isTarget) {
  const KfNode& n = kf_.nodes[index];
  const EditorObject* o = find(n.name, [](const EditorObject& e) { return e.camera != nullptr; });
  if (o == nullptr) return holder(index);
  CAMERA* camera = o->camera;
  for (MotionTrack* t = camera->tracks; t != nullptr; t = t->chainNext) {
    const bool namedTarget = t->name != nullptr && std::strcmp(t->name, "target") == 0;
    if (namedTarget == isTarget) return;  // a camera follows its first node of each kind
  }
  MotionTrack* t = track(camera, isTarget ? "target" : nullptr, index);
  fillList(t->positions, n.tracks[kKfPosition],
           [](PositionKey& k, const KfKey& f) { k.point = toModel(f.value); });
  if (isTarget) return;
  if (camera->path == nullptr) camera->path = newCameraPath();
  need(camera->path != nullptr);
  CameraPath* path = camera->path;
  path->keyCount = length_;
  fillList(path->rollKeys, n.tracks[kKfRoll],
           [](ValueKey& k, const KfKey& f) { k.value = float(f.value[0] * k3dsDegree); });
  fillList(path->lensKeys, n.tracks[kKfFov],
           [](ValueKey& k, const KfKey& f) { k.value = f.value[0]; });
  if (path->lensKeys.count == 0) {
    // Without field-of-view keys the camera keeps the view its lens gives.
    need(AllocateKeyList(path->lensKeys, 1));
    path->lensKeys.keys[0].value = float(2.0 * std::atan(0.5 / camera->lensRatio) / k3dsDegree);
  }
}

void Builder::lightNode(size_t index, bool isTarget) {
  const KfNode& n = kf_.nodes[index];
  const bool spotNode = n.kind == kKfSpotNode || n.kind == kKfSpotTargetNode;
  const EditorObject* o =
      spotNode ? find(n.name,
                      [](const EditorObject& e) {
                        return e.light != nullptr && isA(e.light, &SPOTLITE_class);
                      })
               : find(n.name, [](const EditorObject& e) { return e.light != nullptr; });
  if (o == nullptr) return holder(index);
  LIGHT* light = o->light;
  for (MotionTrack* t = light->tracks; t != nullptr; t = t->chainNext) {
    const bool namedTarget = t->name != nullptr && std::strcmp(t->name, "target") == 0;
    if (namedTarget == isTarget) return;
  }
  MotionTrack* t = track(light, isTarget ? "target" : nullptr, index);
  fillList(t->positions, n.tracks[kKfPosition],
           [](PositionKey& k, const KfKey& f) { k.point = toModel(f.value); });
  if (isTarget) return;
  const KfTrack& colour = n.tracks[kKfColour];
  const KfTrack& hotspot = n.tracks[kKfHotspot];
  const KfTrack& falloff = n.tracks[kKfFalloff];
  if (colour.keys.empty() && hotspot.keys.empty() && falloff.keys.empty()) return;
  if (light->animation == nullptr) light->animation = newLightAnimation();
  need(light->animation != nullptr);
  LightAnimation* a = light->animation;
  fillList(a->colours, colour, [](ColourKey& k, const KfKey& f) {
    for (int c = 0; c < 3; ++c) k.rgba[c] = f.value[c];
  });
  fillList(a->listC, hotspot, [](ValueKey& k, const KfKey& f) { k.value = f.value[0]; });
  fillList(a->listD, falloff, [](ValueKey& k, const KfKey& f) { k.value = f.value[0]; });
}

void Builder::run() {
  std::vector<int> uses(objects_.size(), 0);
  for (size_t i = 0; i < kf_.nodes.size(); ++i) {
    switch (kf_.nodes[i].kind) {
      case kKfObjectNode:
        objectNode(i, uses);
        break;
      case kKfCameraNode:
      case kKfCameraTargetNode:
        cameraNode(i, kf_.nodes[i].kind == kKfCameraTargetNode);
        break;
      case kKfOmniNode:
      case kKfSpotNode:
      case kKfSpotTargetNode:
        lightNode(i, kf_.nodes[i].kind == kKfSpotTargetNode);
        break;
      default:  // the ambient light
        break;
    }
  }
  for (const auto& [node, t] : links_) {
    const int32_t parent = kf_.nodes[node].parent;
    if (parent >= 0 && primary_[size_t(parent)] != nullptr) {
      linkTrack(primary_[size_t(parent)], t);
    }
  }
  // Cameras and spot lights are evaluated only with both their tracks: the one a file leaves
  // out stands still where the editor put it.
  for (const EditorObject& o : objects_) {
    object* e = o.camera != nullptr ? static_cast<object*>(o.camera)
                : (o.light != nullptr && isA(o.light, &SPOTLITE_class)) ? o.light
                                                                        : nullptr;
    if (e == nullptr || e->tracks == nullptr || e->tracks->chainNext != nullptr) continue;
    const bool hasTarget =
        e->tracks->name != nullptr && std::strcmp(e->tracks->name, "target") == 0;
    MotionTrack* other = newTrack(hasTarget ? nullptr : "target", e);
    need(other != nullptr);
    other->number = -1;
    other->length = length_;
    e->tracks->chainNext = other;
    if (e == o.camera && o.camera->path == nullptr) {
      o.camera->path = newCameraPath();
      need(o.camera->path != nullptr);
      o.camera->path->keyCount = length_;
      need(AllocateKeyList(o.camera->path->lensKeys, 1));
      o.camera->path->lensKeys.keys[0].value =
          float(2.0 * std::atan(0.5 / o.camera->lensRatio) / k3dsDegree);
    }
  }
}

}  // namespace

int ApplyKeyframer(const Keyframer& keyframer, const std::vector<EditorObject>& objects,
                   ImportSink* sink) {
  if (keyframer.nodes.empty() || objects.empty()) return 0;
  MODEL* model = nullptr;
  for (const EditorObject& o : objects) {
    DBOBJ* any = !o.meshes.empty()     ? static_cast<DBOBJ*>(o.meshes.front().mesh)
                 : o.camera != nullptr ? static_cast<DBOBJ*>(o.camera)
                                       : static_cast<DBOBJ*>(o.light);
    if (any != nullptr && (model = modelOf(any)) != nullptr) break;
  }
  if (model == nullptr) return 0;
  Builder builder(keyframer, objects, sink);
  try {
    builder.run();
  } catch (const OutOfMemory&) {
    return kImportReaderMemory;
  } catch (int code) {
    return code;
  }
  model->animationLength =
      int32_t(std::min<uint64_t>(uint64_t(KeyframerLastFrame(keyframer)) + 1, INT32_MAX));
  model->currentFrame = 0;
  return 0;
}
