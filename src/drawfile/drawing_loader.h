// The native drawing loader: reads a drawing file (header, plain or LZW body, the model record)
// into a MODEL the caller owns. The file is untrusted: a damaged or hostile file gives one of
// the codes below, never a crash, a hang or unbounded memory.
//
// Results: 0 success (also for a null model or a null or empty path); 8 no memory; 11 the
// version-112 body does not start with the model record (1024); 13 bad header (identifier not
// 1, version above 112, compression flag not 0 or 1), a saved view outside the MODEL, records
// nested too deeply, or a body below version 112 while no reader of it is installed; the stream
// codes of stream_codes.h (the I/O library's error number, -1, 155, 222, -10). After a failure the
// model keeps everything that was linked before it.
#pragma once
#include <cstddef>
#include <cstdint>

struct MODEL;

// Header fields of a drawing file.
constexpr uint32_t kDrawingIdentifier = 1;
constexpr int32_t kDrawingVersion = 112;

[[nodiscard]] int32_t loadDrawing(const char* path, MODEL* model);
// The same from bytes in memory (fuzzing, tests); a null model returns 0.
[[nodiscard]] int32_t loadDrawingFromMemory(const void* data, std::size_t size, MODEL* model);
