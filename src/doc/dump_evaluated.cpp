// The "evaluated" section of the model dump: the cameras and the drawn object instances as the
// view shows them at one animation frame (model/entity_pose.h).
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "doc/dump_classes.h"
#include "model/camera.h"
#include "model/entity_pose.h"
#include "model/mesh3.h"
#include "model/motion_track.h"
#include "model/tree.h"
#include "runtime/json_writer.h"

namespace {

void point(JsonWriter& json, const char* key, const Vec3f& p) {
  json.key(key);
  json.beginArray(true);
  json.value(p.x);
  json.value(p.y);
  json.value(p.z);
  json.endArray();
}

double degrees(double radians) { return radians * 180.0 / kPi; }

void writeCamera(JsonWriter& json, CAMERA* camera, int32_t frame) {
  RTC* copy = nullptr;
  if (cloneObject(&copy, camera) != 0) {
    deleteObject(copy);
    return;  // out of memory: the camera is left out
  }
  CAMERA* view = static_cast<CAMERA*>(copy);
  placeCameraAt(view, camera, frame);
  // A camera on its path shows the path's roll; its stored roll is the one it had in the file.
  const int32_t f = poseFrame(modelOf(camera), frame);
  const bool onPath = camera->path != nullptr && f >= 0 && camera->path->lastFrame == f;
  const double roll = onPath ? camera->path->currentRoll : view->roll;
  json.beginObject();
  json.field("name", camera->name);
  point(json, "eye", view->eye);
  point(json, "target", view->target);
  json.field("fov", degrees(2.0 * std::atan(0.5 / view->lensRatio)));
  json.field("roll", degrees(roll));
  json.endObject();
  deleteObject(copy);
}

// One drawn object instance: its name, instance name and box at the frame.
struct Instance {
  std::string name;
  std::string instance;
  int32_t track;  // the number of the track that places it, or -1
  float box[6];
};

struct Walk {
  int32_t frame;
  bool imported;
  std::vector<Instance> instances;
  bool lastWasMesh = false;  // the previous record of the walk was a mesh that was listed
  std::vector<CAMERA*> cameras;
};

void addMesh(Walk& w, MESH3* mesh) {
  const EntityPose pose = entityPoseAt(mesh, w.frame);
  if (pose.hidden) {
    w.lastWasMesh = false;
    return;
  }
  float box[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
  for (const MeshPart* p = mesh->parts; p != nullptr; p = p->next) {
    for (uint32_t i = 0; i < p->vertexCount; ++i) {
      Vec3d v = ToVec3d(p->vertices[i].position);
      if (pose.placed) TransformPoint(v, v, pose.world.forward);
      const double c[3] = {v.x, v.y, v.z};
      for (int k = 0; k < 3; ++k) {
        box[k] = std::fmin(box[k], float(c[k]));
        box[k + 3] = std::fmax(box[k + 3], float(c[k]));
      }
    }
  }
  const MotionTrack* t = pose.placed ? mesh->tracks : nullptr;
  Instance item{w.imported ? mesh->third : mesh->name,
                w.imported && t != nullptr && t->name != nullptr ? t->name : "",
                t != nullptr ? t->number : -1,
                {}};
  std::memcpy(item.box, box, sizeof box);
  // An imported object that became several meshes lists them one after the other: one entry.
  if (w.imported && w.lastWasMesh && !w.instances.empty()) {
    Instance& last = w.instances.back();
    if (last.name == item.name && last.instance == item.instance && last.track == item.track) {
      for (int k = 0; k < 3; ++k) {
        last.box[k] = std::fmin(last.box[k], item.box[k]);
        last.box[k + 3] = std::fmax(last.box[k + 3], item.box[k + 3]);
      }
      return;
    }
  }
  w.instances.push_back(item);
  w.lastWasMesh = true;
}

void walk(Walk& w, DBOBJ* record) {
  if (isA(record, &MESH3_class)) {
    addMesh(w, static_cast<MESH3*>(static_cast<object*>(record)));
    return;
  }
  w.lastWasMesh = false;
  if (isA(record, &CAMERA_class)) {
    w.cameras.push_back(static_cast<CAMERA*>(static_cast<object*>(record)));
  } else if (isContainer(record)) {
    for (DLIST* ch : ListRange(static_cast<CONTAINER*>(record)->children)) {
      walk(w, static_cast<DBOBJ*>(ch));
    }
  }
}

}  // namespace

void DumpEvaluated(JsonWriter& json, MODEL* model, int32_t frame, bool imported) {
  Walk w{frame, imported, {}, false, {}};
  if (model != nullptr) walk(w, model);
  json.key("evaluated");
  json.beginObject();
  json.field("frame", frame);
  json.key("cameras");
  json.beginArray();
  for (CAMERA* c : w.cameras) writeCamera(json, c, frame);
  json.endArray();
  json.key("objects");
  json.beginArray();
  for (const Instance& i : w.instances) {
    json.beginObject();
    json.field("name", i.name.c_str());
    json.field("instance", i.instance.c_str());
    json.key("bbox");
    json.beginArray(true);
    for (float v : i.box) json.value(v);
    json.endArray();
    json.endObject();
  }
  json.endArray();
  json.endObject();
}
