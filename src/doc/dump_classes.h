// The per-class parts of the model dump. Each function adds its class's fields (as the dump
// schema names them) to the node object that is open in `json`, after the common fields. Every
// family defines its functions in its own file; see model_dump.h.
#pragma once
#include <cstdint>

class JsonWriter;
struct object;
struct MESH3;
struct SurfaceRecord;
struct CAMERA;
struct LIGHT;
struct VPORT;
struct WIRE;

void DumpMeshFields(JsonWriter& json, const MESH3* mesh);  // dump_mesh.cpp
// A surface record as the "surface" object of a mesh (dump_mesh.cpp); the value only, no key.
void DumpSurface(JsonWriter& json, const SurfaceRecord* surface);
void DumpCameraFields(JsonWriter& json, const CAMERA* camera);     // dump_camera.cpp
void DumpLightFields(JsonWriter& json, const LIGHT* light);        // dump_camera.cpp (and SPOTLITE)
void DumpViewportFields(JsonWriter& json, const VPORT* viewport);  // dump_camera.cpp
void DumpWireFields(JsonWriter& json, const WIRE* wire);           // dump_wire.cpp (whole family)
// The "evaluated" section at `frame` (dump_evaluated.cpp): the key and its object. `imported`:
// the model came from a scene file, whose objects may have become several meshes each.
struct MODEL;
void DumpEvaluated(JsonWriter& json, MODEL* model, int32_t frame, bool imported);
// The "tracks" array of an entity (dump_tracks.cpp): the key "tracks" and its array.
void DumpTracks(JsonWriter& json, const object* entity);
