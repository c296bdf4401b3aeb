// One text scene reader on untrusted bytes, read from memory; every object it makes (meshes,
// cameras, lights) is handed to a sink that destroys it, as the import driver would on failure.
// Built once per reader: SCENORA_TEXT_READER names its entry (ReadAscFrom, ReadNffFrom or
// ReadClassicNffFrom); the readers' warnings go nowhere.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "doc/scenora_doc.h"
#include "import/asc_reader.h"
#include "import/import_mesh.h"
#include "import/import_scene.h"
#include "import/nff_classic_reader.h"
#include "import/nff_reader.h"
#include "runtime/class_record.h"

namespace {

int discard(DBOBJ* object, ImportContext*, const char*, MaterialRef*) {
  deleteRecord(object);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetImportWarningOutput(std::fopen("/dev/null", "w"));
  return InitialiseCore();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  TokenMemory memory{reinterpret_cast<const char*>(data), size, 0};
  ImportSink sink{discard, nullptr, nullptr};
  (void)SCENORA_TEXT_READER(ReadTokenMemory, &memory, int64_t(size), kImportWeldVertices, &sink);
  FreeMaterialRefs();
  return 0;
}
