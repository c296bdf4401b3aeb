// The 3D Studio binary reader (".3ds" scenes, and project files in the same chunk format): the
// editor section's meshes, lights, spot lights, cameras, materials and background, then the
// keyframer section's instances, hierarchy and animation (import/keyframer_scene.h). A damaged
// keyframer leaves the scene in its editor pose, with one warning line (ReportImportWarning);
// it never fails a file whose editor section reads.
//
// Inputs: the file is untrusted. Every chunk is checked against its parent and the file, and
// every count against the bytes its chunk holds, before anything is read or allocated.
// Results: 0; 12 out of memory; 22 when the file is not a chunk file of this kind, a colour is
// not where one must be, a value runs past its chunk, or the chunk structure breaks off before
// any object was read; or a code from the sink's callback. Objects already handed to the sink
// stay there on failure (the import driver destroys them); material definitions go to the
// import's definition list, the background to ImportBackground().
#pragma once
#include <cstdint>
#include <cstdio>

struct ImportSink;

// The program's degree-to-radian factor for 3D Studio angles (lights, camera roll), not exactly
// pi / 180.
constexpr double k3dsDegree = 0.017453292519444445;

// Chunk ids of the main chunk: a scene, and a project file.
constexpr uint16_t kChunkMain = 0x4D4D;
constexpr uint16_t kChunkProject = 0xC23D;

// Reads the open file from its start.
int Read3ds(std::FILE* file, int32_t options, ImportSink* sink);
