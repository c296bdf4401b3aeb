// The two dialects that share the ".nff" extension, told apart by content: a file whose first
// word (after blanks and comments) names a classic entity ("v", "b", "l", "f", "c", "s", "p",
// "pp", ...) is a classic ray-tracing scene (nff_classic_reader.h); every other file goes to
// the Sense8 reader (nff_reader.h), which reads its "nff" or "s8" files and refuses the rest
// as it always has. The extension alone decides nothing.
#pragma once
#include <cstdint>
#include <cstdio>

#include "import/tokenizer.h"

struct ImportSink;

enum NffDialect : int { kNffSense8, kNffClassic, kNffOutOfMemory };

// The dialect of the input behind `read`, from its first word; reads a little of it.
// kNffOutOfMemory when it cannot be told for want of memory.
NffDialect NffDialectOf(TokenReadFn read, void* source);

// The import driver's NFF reader: chooses the dialect of the open file, then reads it from its
// start with that dialect's reader. 22 when the file cannot be read again from its start.
[[nodiscard]] int ReadNffFile(std::FILE* file, int32_t options, ImportSink* sink);
