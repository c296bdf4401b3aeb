/*
 * Turns an open scene file into records of a model in two stages. A reader chosen by mode parses
 * the stream and hands over each finished object, which is put in a layer, regenerated and listed
 * in a buffer. Once the read has succeeded, a second stage walks that buffer and gives meshes and
 * cameras their final colours, surfaces and background. The second stage has to wait because
 * material names are matched to definitions only after the reader returns. An ImportContext on the
 * stack carries one run's buffer, layers and mesh-material table, while the background, progress
 * hook and warning stream are shared by the whole process.
 */
#include "import/import_scene.h"

#include <algorithm>
#include <cstring>

#include "image/texture_lookup.h"
#include "import/asc_reader.h"
#include "import/import_material.h"
#include "import/import_mesh.h"
#include "import/import_names.h"
#include "import/import_result.h"
#include "import/nff_dialect.h"
#include "import/reader_3ds.h"
#include "model/camera.h"
#include "model/light.h"
#include "model/mesh3.h"
#include "model/patterns.h"
#include "model/regenerate.h"
#include "model/surface.h"
#include "model/tree.h"
#include "runtime/buffer.h"
#include "runtime/input_file.h"
#include "runtime/memory.h"

namespace {

// The reader of each mode. A mode without a reader (null) refuses its files with 22.
struct ReaderEntry {
  int32_t mode;
  ImportReader read;
};
constexpr ReaderEntry kReaders[] = {
    {kImportAscii3ds, ReadAsc},
    {kImportNff, ReadNffFile},
    {kImportBinary3ds, Read3ds},
};

BackgroundSettings background;
ImportProgressFn progressHook = nullptr;
void* progressArgument = nullptr;
long progressReported = 0;
std::FILE* warningOutput = nullptr;  // standard error

constexpr long kProgressStep = 64 * 1024;

// The search covers 240 palette entries and the result is shifted past the first 16 indices: entry
// 0 becomes 16, entry 239 becomes 255.
int paletteIndex(uint32_t packed) { return 16 + NearestPaletteIndex(kImportPalette, 240, packed); }

// Empties the readers' shared state: references, definitions.
void freeReaderState() {
  FreeMaterialRefs();
  FreeMaterialDefs();
}

int runReader(std::FILE* file, int32_t mode, int32_t options, ImportSink* sink) {
  if (file == nullptr) return kImportBadFormat;
  freeReaderState();
  ImportReader read = nullptr;
  for (const ReaderEntry& e : kReaders) {
    if (e.mode == mode) read = e.read;
  }
  if (read == nullptr) return kImportBadFormat;
  const int r = read(file, options, sink);
  if (r != 0) return r;
  // Names are resolved after the whole file is read, so a definition may come later in the file
  // than the mesh that uses it. finishMesh treats a null definition as a material the file does
  // not define.
  for (MaterialRef* m = MaterialRefs(); m != nullptr; m = m->next) {
    m->definition = FindMaterialDef(m->name);
  }
  return 0;
}

// The material reference kept beside a mesh, or null.
MaterialRef* materialOf(const ImportContext& c, const MESH3* mesh) {
  // The binary search needs the table ordered by mesh address, so this works only after the sort
  // in postProcess; while objects are being filed the table is in filing order.
  MeshMaterialRef* end = c.meshMaterials + c.meshMaterialCount;
  MeshMaterialRef* at =
      std::lower_bound(c.meshMaterials, end, mesh,
                       [](const MeshMaterialRef& e, const MESH3* m) { return e.mesh < m; });
  // lower_bound stops at the first entry not below the mesh, which for a mesh without a material
  // is another mesh's entry or the end, hence both tests.
  return at != end && at->mesh == mesh ? at->material : nullptr;
}

// Makes room for one more element in an rtAlloc'd array of `room` elements, `count` used.
template <class T>
bool roomForOne(T*& data, uint32_t count, uint32_t& room) {
  if (count < room) return true;
  // Room goes 0, 16, 32, 64 and so on. The doubling is done in 64 bits because 2 * 2^31 would wrap
  // to 0 in 32 bits and slip past the limit test below.
  const uint64_t grown = room == 0 ? 16 : 2 * uint64_t(room);
  if (grown > UINT32_MAX) return false;
  auto* bigger = static_cast<T*>(rtAllocArray(grown, sizeof(T)));
  // Nothing has changed yet at this point, so on failure the caller still has its old array, count
  // and room.
  if (bigger == nullptr) return false;
  if (count > 0) std::memcpy(bigger, data, sizeof(T) * count);
  rtFree(data);
  data = bigger;
  room = uint32_t(grown);
  return true;
}

int keepMaterial(ImportContext* c, MESH3* mesh, MaterialRef* material) {
  if (!roomForOne(c->meshMaterials, c->meshMaterialCount, c->meshMaterialRoom)) {
    return kImportOutOfMemory;
  }
  c->meshMaterials[c->meshMaterialCount++] = MeshMaterialRef{mesh, material};
  return 0;
}

// The layer of that name, found once and then kept (an import's layers stay for its whole run).
LAYER* layerFor(ImportContext* c, int which, const char* name) {
  // A reference to the context's slot, so the assignments below are what keeps the layer for later
  // objects. The slot stays null when making a layer fails.
  LAYER*& layer = c->layers[which];
  if (layer == nullptr) {
    layer = static_cast<LAYER*>(static_cast<void*>(findByName(c->model, name, &LAYER_class)));
  }
  if (layer == nullptr) {
    LAYER* made = newObjectAs<LAYER>(&LAYER_class);
    if (made == nullptr || modelHooks.addLayer(c->model, made, name) != 0) {
      deleteRecord(made);
      return nullptr;
    }
    layer = made;
  }
  return layer;
}

void finishMesh(const char* path, ImportContext& c, int32_t mode, MESH3* mesh) {
  if (mode == kImportNff) {
    // The faces' packed colour (the surface already shows it, BuildMeshPart) becomes the index.
    mesh->colour = uint32_t(paletteIndex(mesh->colour));
    return;
  }
  MaterialRef* ref = materialOf(c, mesh);
  SurfaceRecord* s = mesh->surface;
  if (ref != nullptr && ref->definition != nullptr) {
    // ConvertMaterial is given the mesh's surface along with the definition; the packed colour it
    // returns serves only for the palette index.
    mesh->colour = uint32_t(paletteIndex(ConvertMaterial(path, c.model, ref->definition, s)));
    return;
  }
  // Faces that name no material keep colour index 0; they are drawn plain grey like a material
  // the file does not define, since a new surface's black would leave them unseen on the
  // scene's black background.
  if (ref != nullptr) mesh->colour = 16;
  // A material the file does not define: plain grey, without maps.
  s->reflection = 0;
  TurnSlotOff(&s->slots[kSlotTexture]);
  TurnSlotOff(&s->slots[kSlotBump]);
  s->colour[0] = s->colour[1] = s->colour[2] = 0.5f;
  s->colour[3] = 0;
}

void finishCamera(const char* path, MODEL* model, CAMERA* camera) {
  const BackgroundSettings& b = background;
  if (b.mode == kBackgroundNone || camera->background == nullptr) return;
  SurfaceRecord* s = camera->background;
  // The colour is set in image mode too, so it is what remains when the image is missing or cannot
  // be attached.
  for (int k = 0; k < 3; ++k) s->colour[k] = float(b.colour[k]);
  s->colour[3] = 0;
  MATRPATT* texture = nullptr;
  // A background image that is not found is not reported.
  if (b.mode == kBackgroundImage && FindTexture(path, b.imageName, model, &texture) == 0 &&
      texture != nullptr) {
    MapSlot& slot = s->slots[kSlotTexture];
    resetImageApplication(&slot);
    if (attachTexture(&slot, texture) == 0) {
      slot.source = kMapImage;
    } else {
      // The slot must not keep a texture that was not attached to it; its source is not switched
      // to kMapImage either.
      slot.image.texture = nullptr;
    }
  }
  camera->colour = uint32_t(paletteIndex(PackUnitColour(b.colour[0], b.colour[1], b.colour[2])));
}

void postProcess(const char* path, ImportContext& c, int32_t mode) {
  // Must come before the loop, since finishMesh looks materials up by binary search.
  std::sort(c.meshMaterials, c.meshMaterials + c.meshMaterialCount,
            [](const MeshMaterialRef& p, const MeshMaterialRef& q) { return p.mesh < q.mesh; });
  for (BufferEntry* e = c.objects->entries; e != nullptr; e = e->next) {
    DBOBJ* o = e->record;
    if (o == nullptr) continue;
    if (isA(o, &MESH3_class)) {
      finishMesh(path, c, mode, static_cast<MESH3*>(o));
    } else if (isA(o, &CAMERA_class)) {
      finishCamera(path, c.model, static_cast<CAMERA*>(o));
    }
  }
}

}  // namespace

BackgroundSettings& ImportBackground() { return background; }

void SetImportWarningOutput(std::FILE* output) { warningOutput = output; }

void ReportImportWarning(const ImportSink* sink, const char* text) {
  const char* path = sink != nullptr && sink->context != nullptr ? sink->context->path : nullptr;
  const char* name = path != nullptr ? std::strrchr(path, '/') : nullptr;
  // "scenes/room.3ds" is reported as "room.3ds"; a path without a slash is used whole, and a null
  // path leaves the text without a name.
  name = name != nullptr ? name + 1 : path;
  std::FILE* out = warningOutput != nullptr ? warningOutput : stderr;
  if (name != nullptr && *name != '\0') {
    std::fprintf(out, "%s: %s\n", name, text);
  } else {
    std::fprintf(out, "%s\n", text);
  }
}

void SetImportProgress(ImportProgressFn hook, void* argument) {
  progressHook = hook;
  progressArgument = argument;
}

void ReportImportProgress(ImportSink* sink, long position) {
  if (progressHook == nullptr || sink == nullptr || sink->context == nullptr ||
      sink->context->file == nullptr) {
    return;
  }
  const long at = position >= 0 ? position : std::ftell(sink->context->file);
  // Covers a failed ftell (-1) and a reader that has moved back in the file. With the last report
  // at 0, position 65535 is silent and 65536 is reported; the next report then waits for 131072.
  if (at < 0 || at - progressReported < kProgressStep) return;
  progressReported = at;
  progressHook(progressArgument, at, sink->context->fileSize);
}

int AddImportedObject(DBOBJ* object, ImportContext* context, const char* /*name*/,
                      MaterialRef* material) {
  if (object == nullptr || context == nullptr || context->model == nullptr ||
      context->objects == nullptr) {
    return 0;
  }
  MODEL* model = context->model;
  int which = 0;  // "default"
  if (isA(object, &LIGHT_class)) {
    LIGHT* light = static_cast<LIGHT*>(object);
    light->colour =
        uint32_t(paletteIndex(PackUnitColour(light->rgba[0], light->rgba[1], light->rgba[2])));
    which = 1;
  } else if (isA(object, &CAMERA_class)) {
    CAMERA* camera = static_cast<CAMERA*>(object);
    camera->colour = 0;
    if (camera->background != nullptr) {
      for (float& c : camera->background->colour) c = 0;
    }
    which = 2;
  }
  // Lights and cameras take a name no other of their class has.
  if (which != 0) {
    // Naming comes before addChild: the name index is built by walking the model, so an object
    // already in it would find its own name taken, and a light "Lamp" would become "Lamp01".
    const int r = context->names != nullptr ? context->names->assign(model, object, object->name)
                                            : assignUniqueName(model, object, object->name);
    if (r != 0) {
      deleteRecord(object);
      return r;
    }
  }
  static const char* const kLayerNames[3] = {"default", "Lights", "Cameras"};
  LAYER* layer = layerFor(context, which, kLayerNames[which]);
  if (layer == nullptr) {
    deleteRecord(object);
    return kImportOutOfMemory;
  }
  addChild(layer, object);
  int r = regenerate(object);
  bool kept = false;
  if (r == 0 && material != nullptr && isA(object, &MESH3_class)) {
    r = keepMaterial(context, static_cast<MESH3*>(object), material);
    kept = r == 0;
  }
  // Last: once listed in the buffer, the object is the driver's to destroy.
  if (r == 0) r = bufferAdd(context->objects, object);
  if (r != 0) {
    // The entry just added is the last one, so lowering the count removes exactly it. Otherwise
    // the table would still point at the mesh destroyed on the next line.
    if (kept) --context->meshMaterialCount;
    deleteRecord(object);
    return r;
  }
  // ReportImportProgress looks only at the sink's context, so a temporary sink is enough here.
  ImportSink sink{AddImportedObject, context, context->objects};
  ReportImportProgress(&sink, -1);
  return 0;
}

int32_t ImportSceneFile(int32_t mode, std::FILE* file, const char* path, MODEL* model,
                        CONTAINER* container, int32_t options) {
  // Both outlive an import. Without the reset, an earlier file's background could reach this
  // file's cameras, and an old large position would hold back progress reports.
  background = BackgroundSettings{};
  progressReported = 0;
  long size = -1;
  // The size stays -1 without a file or when seeking fails, and the progress hook then receives
  // -1. A null file ends with 22 from runReader, not 5.
  if (file != nullptr && std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (file != nullptr) std::rewind(file);

  buffer* objects = newBuffer();
  if (objects == nullptr) return kImportOutOfMemory;
  ImportNames names;
  ImportContext context{model, container, objects, nullptr, 0, 0, {}, &names, file, size, path};
  ImportSink sink{AddImportedObject, &context, objects};
  const int32_t result = runReader(file, mode, options, &sink);
  if (result == 0) {
    TextureLookupScope lookups;  // each folder is read once for all the scene's textures
    postProcess(path, context, mode);
    // Applied only after a successful read, so a failed import leaves the model's ambient light as
    // it was.
    if (background.hasAmbient != 0 && model != nullptr) {
      model->hasAmbientLight = 1;
      for (int k = 0; k < 3; ++k) model->ambientLight[k] = float(background.ambient[k]);
    }
  } else {
    // Destroys the objects filed before the failure. On success they stay in their layers, and
    // deleteBuffer below gives up only the list.
    bufferDeleteObjects(objects, 0);
  }
  rtFree(context.meshMaterials);
  deleteBuffer(&objects);
  // Has to follow postProcess, which still reads the material references and their definitions.
  freeReaderState();
  return result;
}

int32_t ImportScene(int32_t mode, const char* path, MODEL* model, CONTAINER* container,
                    int32_t options, int32_t /*reserved*/) {
  std::FILE* file = openInputFile(path, nullptr);  // a FIFO or a device is refused, never waited on
  if (file == nullptr) return kImportCannotOpen;
  char streamBuffer[1024];
  // setvbuf has to come before any other operation on the stream. The stream uses this local array
  // until it is closed, so fclose must run before the function returns.
  std::setvbuf(file, streamBuffer, _IOFBF, sizeof streamBuffer);
  const int32_t result = ImportSceneFile(mode, file, path, model, container, options);
  std::fclose(file);
  return result;
}
