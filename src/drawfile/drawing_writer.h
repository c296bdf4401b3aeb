// Writing drawings: the program never writes a user's file; the writers serve tests, fixtures,
// sample scenes and conversion. The body is always written plain (record lengths are patched
// in place) and compressed whole when asked for.
#pragma once
#include <cstdint>

#include "drawfile/memory_stream.h"

struct MODEL;

// Writes the model record (tag 1024) with everything the model holds. Failures unwind.
void writeModelRecord(IOstream* stream, MODEL* model);
// The file bytes around a plain body: identifier 1, the version, and for version 112 the
// compression flag; versions 107 to 111 and a set flag compress the body.
ByteVector drawingFileBytes(const ByteVector& plainBody, bool compressed, uint32_t version = 112);
// The complete version-112 file of a model. *code (if given) is 0 or the failure's code.
ByteVector writeDrawingBytes(MODEL* model, bool compressed, int32_t* code = nullptr);
// Writes the file; 0 or the failure's code (the I/O library's error number for the file).
[[nodiscard]] int32_t writeDrawingFile(const char* path, MODEL* model, bool compressed);
// Writes bytes as the whole file, replacing it only once they are all written
// (runtime/output_file.h); 0 or the I/O library's error number.
[[nodiscard]] int32_t writeFileBytes(const char* path, const ByteVector& bytes);
