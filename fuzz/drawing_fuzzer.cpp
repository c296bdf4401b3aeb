// The drawing loader on untrusted bytes: the input as a whole file, then the input as the body of
// a compressed version-112 file, so every input reaches both the plain and the LZW path. An
// input that begins with the header of a compressed sequential version (107 to 111) is also
// read with the rest packed as that version's body, so that the fuzzer mutates the plain bytes
// of those bodies too (their seeds hold them plain).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "doc/scenora_doc.h"
#include "drawfile/drawing_loader.h"
#include "drawfile/drawing_writer.h"
#include "drawfile/legacy_format.h"
#include "model/tree.h"

namespace {
// The version of a header of a compressed sequential body, or 0.
uint32_t compressedLegacyVersion(const uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  uint32_t identifier, version;
  std::memcpy(&identifier, data, 4);
  std::memcpy(&version, data + 4, 4);
  const bool legacy = identifier == kDrawingIdentifier && version >= kLegacyCompressed &&
                      version < uint32_t(kDrawingVersion);
  return legacy ? version : 0;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return InitialiseCore(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const uint32_t legacy = compressedLegacyVersion(data, size);
  for (int pass = 0; pass < (legacy != 0 ? 3 : 2); ++pass) {
    MODEL* model = newObjectAs<MODEL>(&MODEL_class);
    if (model == nullptr) return 0;
    if (pass == 0) {
      (void)loadDrawingFromMemory(data, size, model);
    } else if (pass == 1) {
      ByteVector file = drawingFileBytes(ByteVector(data, data + size), true);
      (void)loadDrawingFromMemory(file.data(), file.size(), model);
    } else {
      ByteVector file = drawingFileBytes(ByteVector(data + 8, data + size), false, legacy);
      (void)loadDrawingFromMemory(file.data(), file.size(), model);
    }
    deleteRecord(model);
  }
  return 0;
}
