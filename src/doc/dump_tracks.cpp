// Motion tracks in the model dump, in chain order (the first track of the chain first).
#include "doc/dump_classes.h"
#include "model/entity.h"
#include "model/motion_track.h"
#include "runtime/json_writer.h"

// The entity must not be null, but its chain may be empty: the key is then still written, with an
// empty array.
void DumpTracks(JsonWriter& json, const object* entity) {
  json.key("tracks");
  json.beginArray(entity->tracks == nullptr);
  for (const MotionTrack* t = entity->tracks; t != nullptr; t = t->chainNext) {
    json.beginObject();
    json.field("number", t->number);
    json.field("length", t->length);
    json.field("name", static_cast<const char*>(t->name));
    json.key("parent");
    // The parent is given by its number, not as a nested object; a reader finds it by matching
    // "number". A track without a parent has null.
    if (t->parent != nullptr) {
      json.value(t->parent->number);
    } else {
      json.null();
    }
    // Key counts only; the key values are not dumped.
    json.field("position_keys", t->positions.count);
    json.field("rotation_keys", t->rotations.count);
    json.field("scale_keys", t->scales.count);
    json.field("object_keys", t->objects.count);
    json.endObject();
  }
  json.endArray();
}
