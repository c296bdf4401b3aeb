// The Sense8 neutral file reader (".nff"): polygon objects with per-polygon colours become MESH3
// records. Each object's polygons are fan-triangulated (diagonals hidden), its vertices welded
// when asked, and the object is cut into connected pieces with one mesh per piece, texture name
// and colour. The packed colour stays in each mesh's colour field for the import driver.
//
// Accepted: the headers "s8" and "nff" (with "version" up to 2.0 and "viewpos"/"viewdir" lines),
// "//" comments, objects with an optional "shading" word, vertices with optional "norm" normals,
// polygons with a colour, "both", a texture name ("_..."), "rot", "scale", "id", "trans" and a
// "-..." word, all on the line of the polygon's indices.
//
// Inputs: the file is untrusted. Every count is checked against the bytes that remain before
// anything is allocated; a polygon index outside the object's vertices keeps that triangle out.
// Results: 0; 12 out of memory; 22 for a syntax error, a header other than these, a version above
// 2.0 or an input that ends inside an object; or a code from building or the sink's callback.
// Objects already handed to the sink stay there on failure (the driver destroys them).
#pragma once
#include <cstdint>
#include <cstdio>

#include "import/tokenizer.h"

struct ImportSink;

// Reads the open file from its start. Option bit 15 (kImportWeldVertices) welds vertices.
int ReadNff(std::FILE* file, int32_t options, ImportSink* sink);
// The same on any source of `inputSize` bytes (-1 when not known).
int ReadNffFrom(TokenReadFn read, void* source, int64_t inputSize, int32_t options,
                ImportSink* sink);
