// Writing a whole file so that a failure never costs what was there before. The bytes go to a
// new temporary file in the target's folder, which is flushed to the disk and renamed over the
// target only when it is complete; on any failure the temporary goes, an existing target is
// left as it was, and the C library's error number says why (ENOSPC on a full disk).
//
// A target that is a symbolic link to a regular file is replaced through the link (the link
// stays); one that is a device or a FIFO (/dev/stdout, a pipe) is written directly, since it
// holds nothing that could be lost. A new file gets the usual mode (0666 less the umask); a
// replaced one keeps its mode.
#pragma once
#include <cstddef>
#include <cstdint>

// Results: 0, or the C library's error number (ENOSPC, EACCES, ENOENT, EISDIR ...).
int32_t replaceFileContents(const char* path, const void* bytes, std::size_t size);
// Whether replaceFileContents could write `path` now: the name is not empty, it is not a
// folder, and its folder exists and takes new files (probed with a temporary file, which is
// removed). 0 or the error number; ENOENT for an empty name.
int32_t checkOutputPath(const char* path);
