// Opening the files the program reads. A path may name something other than a file: a folder,
// a FIFO whose open blocks until a writer comes (for ever, when none does), a device that never
// ends. openInputFile opens without blocking, refuses all but regular files, and hands back an
// ordinary buffered stream. Every reader that opens a path it was given opens it here.
#pragma once
#include <cstdint>
#include <cstdio>

#include "runtime/result_table.h"

enum InputFileResult : int32_t {
  // The path names a FIFO, a device or a socket.
  kNotRegularFile = -20,
};
inline constexpr ResultEntry kInputFileResultEntries[] = {
    SCENORA_RESULT_ENTRY(kNotRegularFile, "not a regular file"),
};
// The codes of a failed openInputFile: its own, else the C library's error numbers.
inline constexpr ResultTable kInputFileResults{"input file", kInputFileResultEntries, nullptr,
                                               true};

// The regular file at `path` open for reading ("rb"), or null with *error (when not null) and
// errno set: EISDIR for a folder, kNotRegularFile (errno EINVAL) for anything else that is not
// a regular file, otherwise the C library's error number of the failed open (ENOENT, EACCES).
std::FILE* openInputFile(const char* path, int32_t* error);
