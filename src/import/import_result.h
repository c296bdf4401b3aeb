// Result codes of the import driver and the scene readers. The numbers are fixed: the document
// treats any nonzero result alike, and `scenora --info` reports the number.
#pragma once
#include <cstdint>

#include "runtime/result_table.h"

enum ImportResult : int32_t {
  kImportOk = 0,
  // The file cannot be opened for reading.
  kImportCannotOpen = 5,
  // Out of memory in the driver or while filing an object (buffer, layer, name).
  kImportOutOfMemory = 8,
  // Out of memory in a reader or while building meshes.
  kImportReaderMemory = 12,
  // Unknown mode, a file not in the expected format, or a syntax error.
  kImportBadFormat = 22,
};

inline constexpr ResultEntry kImportResultEntries[] = {
    SCENORA_RESULT_ENTRY(kImportOk, "success"),
    SCENORA_RESULT_ENTRY(kImportCannotOpen, "cannot open the file for reading"),
    SCENORA_RESULT_ENTRY(kImportOutOfMemory, "out of memory"),
    SCENORA_RESULT_ENTRY(kImportReaderMemory, "out of memory while reading"),
    SCENORA_RESULT_ENTRY(kImportBadFormat, "not a file of this format, or damaged"),
};
// Codes passed on unchanged from naming and regenerating objects are the runtime's.
inline constexpr ResultTable kImportResults{"import driver", kImportResultEntries, &kModelResults};
