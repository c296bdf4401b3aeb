// The 3D Studio ASCII reader on untrusted bytes, read from memory; every mesh it builds is handed
// to a sink that destroys it, as the import driver would on failure.
#include <cstddef>
#include <cstdint>

#include "doc/scenora_doc.h"
#include "import/asc_reader.h"
#include "import/import_mesh.h"
#include "import/import_scene.h"
#include "runtime/class_record.h"

namespace {

int discard(DBOBJ* object, ImportContext*, const char*, MaterialRef*) {
  deleteRecord(object);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return initialiseCore(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  TokenMemory memory{reinterpret_cast<const char*>(data), size, 0};
  ImportSink sink{discard, nullptr, nullptr};
  ReadAscFrom(ReadTokenMemory, &memory, int64_t(size), kImportWeldVertices, &sink);
  FreeMaterialRefs();
  return 0;
}
