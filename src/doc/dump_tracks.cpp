// Motion tracks in the model dump. No reader builds tracks yet, so every chain is empty.
#include "doc/dump_classes.h"
#include "doc/json_writer.h"

void dumpTracks(JsonWriter& json, const object*) {
  json.key("tracks");
  json.beginArray(true);
  json.endArray();
}
