// The 3D Studio ASCII scene reader (".asc"): the exporter's "Named object" blocks with a
// Tri-mesh become MESH3 records, one per object and material. Vertex lists carry optional U and
// V texture coordinates, face lists the visibility of each edge (AB, BC, CA), smoothing groups
// and material names; "Page" lines of the exporter may stand between any of them. Blocks of
// lights, cameras and anything else are skipped. Material names stay references: the file
// defines no materials, so named materials end up grey.
//
// Inputs: the file is untrusted. The vertex and face counts are checked against the bytes that
// remain before anything is allocated; a face corner outside the object's vertices keeps that
// face out of the mesh. Object names are cut to 63 characters.
// Results: 0; 12 out of memory; 22 for a syntax error inside an object block, or an input that
// ends before the last face of an object (so a file without any Tri-mesh is refused); or a code
// from building or the sink's callback. Objects already handed to the sink stay there on
// failure (the driver destroys them).
#pragma once
#include <cstdint>
#include <cstdio>

#include "import/tokenizer.h"

struct ImportSink;

// Longest object name kept.
constexpr int kAscNameLength = 63;

// Reads the open file from its start. Options are not used (every object is one piece).
[[nodiscard]] int ReadAsc(std::FILE* file, int32_t options, ImportSink* sink);
// The same on any source of `inputSize` bytes (-1 when not known).
[[nodiscard]] int ReadAscFrom(TokenReadFn read, void* source, int64_t inputSize, int32_t options,
                              ImportSink* sink);
