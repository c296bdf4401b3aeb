// Camera, light and viewport fields of the model dump.
#include "doc/dump_classes.h"
#include "model/camera.h"
#include "model/light.h"
#include "model/surface.h"
#include "model/vport.h"
#include "runtime/json_writer.h"

namespace {
// The key has to be written before the array: the writer then puts the array right behind it,
// without a comma of its own.
void point(JsonWriter& json, const char* name, const Vec3f& p) {
  json.key(name);
  json.beginArray(true);
  json.value(p.x);
  json.value(p.y);
  json.value(p.z);
  json.endArray();
}
}  // namespace

void DumpCameraFields(JsonWriter& json, const CAMERA* c) {
  point(json, "eye", c->eye);
  point(json, "target", c->target);
  point(json, "up", c->up);
  point(json, "right", c->right);
  // The numbers go out as they are stored; nothing is converted to degrees or to a field of view
  // here, unlike in the "evaluated" section.
  json.field("lens_ratio", c->lensRatio);
  json.field("roll", c->roll);
  json.field("lens", c->lens);
  json.field("frame_height", c->frameHeight);
  json.key("path");
  // Both path and background may be missing. The key is written all the same, with null, so that
  // each camera has the same set of keys.
  if (c->path == nullptr) {
    json.null();
  } else {
    json.beginObject();
    // Only the number of keys is dumped, not their values; "fov_keys" counts the keys of lensKeys.
    json.field("key_count", c->path->keyCount);
    json.field("roll_keys", c->path->rollKeys.count);
    json.field("fov_keys", c->path->lensKeys.count);
    json.endObject();
  }
  json.key("background");
  if (c->background == nullptr) {
    json.null();
  } else {
    json.beginArray(true);
    for (int i = 0; i < 3; ++i) json.value(c->background->colour[i]);
    json.endArray();
  }
}

void DumpLightFields(JsonWriter& json, const LIGHT* l) {
  point(json, "position", l->position);
  json.key("rgba");
  json.beginArray(true);
  for (float v : l->rgba) json.value(v);
  json.endArray();
  // The record stores the opposite sense: off == 0 becomes "on": true, and a nonzero value becomes
  // false.
  json.field("on", l->off == 0);
  json.field("multiplier", l->multiplier);
  // The class test must come before the cast, as only a SPOTLITE has these members. Other lights
  // lack the four keys altogether rather than showing null.
  if (isA(l, &SPOTLITE_class)) {
    const SPOTLITE* s = static_cast<const SPOTLITE*>(l);
    point(json, "spot_target", s->target);
    json.field("S1", s->s1);
    json.field("S2", s->s2);
    json.field("S3", s->s3);
  }
  json.field("animation", l->animation != nullptr);
}

void DumpViewportFields(JsonWriter& json, const VPORT* v) {
  json.key("v");
  json.beginArray(true);
  for (double value : v->v) json.value(value);
  json.endArray();
}
