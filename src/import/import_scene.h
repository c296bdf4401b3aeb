// The import driver: reads one 3D Studio binary, 3D Studio ASCII or NFF file into an empty
// MODEL. It opens the file, runs the reader of the mode (one table, kReaders in
// import_scene.cpp), files every finished object into a layer of the model through
// AddImportedObject, and after a successful read gives each mesh its colour index and surface
// (material, textures) and each camera the file's background.
//
// Ownership: objects handed to AddImportedObject belong to the model (through their layer);
// the driver also lists them in its buffer so that a failed import destroys every one of them.
// Layers the import made stay. The readers' lists (material references and definitions) live
// for one ImportScene call.
//
// Inputs: the file is untrusted; every failure is a result code (import_result.h), never a
// crash. Single-threaded: the readers keep process-wide state, so one import runs at a time.
#pragma once
#include <cstdint>
#include <cstdio>

struct DBOBJ;
struct MESH3;
struct MODEL;
struct CONTAINER;
struct MaterialRef;
struct LAYER;
struct buffer;
class ImportNames;

// Modes of ImportScene.
enum ImportMode : int32_t {
  kImportAscii3ds = 0,
  kImportNff = 1,
  kImportBinary3ds = 2,
};
// Option bit 15: the NFF reader welds coincident vertices.
constexpr int32_t kImportWeldVertices = 32768;

// A mesh of this import and the material reference its faces name: kept beside the mesh until
// post-processing turns the reference into the mesh's colour index and surface.
struct MeshMaterialRef {
  MESH3* mesh;
  MaterialRef* material;
};

struct ImportContext {
  MODEL* model;
  CONTAINER* container;            // always null
  buffer* objects;                 // every object filed by this import
  MeshMaterialRef* meshMaterials;  // rtAlloc'd, meshMaterialCount used of meshMaterialRoom
  uint32_t meshMaterialCount;
  uint32_t meshMaterialRoom;
  LAYER* layers[3];    // "default", "Lights", "Cameras" once found or made
  ImportNames* names;  // the lights' and cameras' names
  std::FILE* file;     // the file being read, for progress
  long fileSize;
  const char* path;  // the scene file: names it gives and files beside it (may be null)
};

// Files a finished object: see AddImportedObject.
using ImportCallback = int (*)(DBOBJ* object, ImportContext* context, const char* name,
                               MaterialRef* material);

// What a reader gets: it calls callback(object, context, ...) for every finished object and
// treats the rest as opaque.
struct ImportSink {
  ImportCallback callback;
  ImportContext* context;
  buffer* objects;
};

// A reader of one format: reads the open file (positioned at its start) and hands its objects
// to the sink. 0, 12, 22, or a code passed on from the callback.
using ImportReader = int (*)(std::FILE* file, int32_t options, ImportSink* sink);

// The file's background, written by the 3D Studio binary reader; reset by every import. The
// scene's ambient light travels with it and becomes the model's after a successful read.
struct BackgroundSettings {
  int32_t mode;  // 0 none, 1 solid colour, 2 image
  double colour[3];
  char imageName[80];
  int32_t hasAmbient;
  double ambient[3];
};
enum BackgroundMode : int32_t { kBackgroundNone = 0, kBackgroundSolid = 1, kBackgroundImage = 2 };
BackgroundSettings& ImportBackground();

// Reads `path` in `mode` into `model` (an empty MODEL). container is always null, options 0
// for the 3D Studio modes and kImportWeldVertices for NFF, reserved 0. Returns 0, or
// 5 (cannot open), 8 (out of memory in the driver), 12 (out of memory in a reader), 22 (unknown
// mode, wrong format, syntax error), or a code from regenerating or naming an object. On any
// nonzero result no object of this import stays in the model.
[[nodiscard]] int32_t ImportScene(int32_t mode, const char* path, MODEL* model,
                                  CONTAINER* container, int32_t options, int32_t reserved);

// ImportScene on a file that is already open (the caller closes it): `path` names the scene
// for the texture lookup only. The fuzz target reads from memory through it.
[[nodiscard]] int32_t ImportSceneFile(int32_t mode, std::FILE* file, const char* path, MODEL* model,
                                      CONTAINER* container, int32_t options);

// The import callback: files a light into the layer "Lights" (colour index from its colour,
// unique name), a camera into "Cameras" (colour index 0, background colour 0, unique name) and
// anything else into "default", making the layer when the model has none; regenerates the
// object and lists it in the import's buffer. A mesh's material reference is kept beside it
// for post-processing. Nothing for a null object or a context without model or buffer.
// A nonzero result (8, or a code from naming or regenerating) comes after the object was
// destroyed.
[[nodiscard]] int AddImportedObject(DBOBJ* object, ImportContext* context, const char* name,
                                    MaterialRef* material);

// A reader's note about something it left out or read differently (an entity skipped, a table
// not found), as one line "NAME: text" on the warning output (standard error unless set; null
// restores it), NAME being the scene file's name. The import goes on.
void ReportImportWarning(const ImportSink* sink, const char* text);
void SetImportWarningOutput(std::FILE* output);

// Progress of the import being read, for a window that shows it: the hook, when set, is
// called with the reader's position in the file and the file's size, whenever the position
// has moved on by 64 KiB or more since the last call. Readers report their position as they go
// with ReportImportProgress (a negative position: the file's own position); AddImportedObject
// reports too.
using ImportProgressFn = void (*)(void* argument, long position, long size);
void SetImportProgress(ImportProgressFn hook, void* argument);
void ReportImportProgress(ImportSink* sink, long position);
