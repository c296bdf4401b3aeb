// The drawing loader on untrusted bytes: the input as a whole file, then the input as the body of
// a compressed version-112 file, so every input reaches both the plain and the LZW path.
#include <cstddef>
#include <cstdint>

#include "doc/scenora_doc.h"
#include "drawfile/drawing_loader.h"
#include "drawfile/drawing_writer.h"
#include "model/tree.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return initialiseCore(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  for (int pass = 0; pass < 2; ++pass) {
    MODEL* model = newObjectAs<MODEL>(&MODEL_class);
    if (model == nullptr) return 0;
    if (pass == 0) {
      loadDrawingFromMemory(data, size, model);
    } else {
      ByteVector file = drawingFileBytes(ByteVector(data, data + size), true);
      loadDrawingFromMemory(file.data(), file.size(), model);
    }
    deleteRecord(model);
  }
  return 0;
}
