// The whole import of a 3D Studio file on untrusted bytes: the reader, mesh building, scene
// assembly, material conversion and the texture lookup beside a scene that is not there.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "doc/scenora_doc.h"
#include "import/import_scene.h"
#include "model/tree.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return InitialiseCore(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;  // a memory stream needs one byte; empty files are unit-tested
  std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (file == nullptr) return 0;
  MODEL* model = newObjectAs<MODEL>(&MODEL_class);
  if (model != nullptr) {
    (void)ImportSceneFile(kImportBinary3ds, file, "/nonexistent/fuzz.3ds", model, nullptr, 0);
    deleteRecord(model);
  }
  std::fclose(file);
  return 0;
}
