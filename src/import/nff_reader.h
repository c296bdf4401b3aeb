// The Sense8 neutral file reader (".nff", the dialect whose files begin with "nff" or "s8"):
// polygon objects with per-polygon colours become MESH3 records. Each object's polygons are
// fan-triangulated (diagonals hidden), its vertices welded when asked, and the object is cut
// into connected pieces with one mesh per piece, texture name and colour. The packed colour stays
// in each mesh's colour field for the import driver.
//
// Accepted: the headers "s8" and "nff" (with "version" up to 2.0, or 3.0, and "viewpos"/"viewdir"
// lines), "//" comments, objects with an optional "shading" word, vertices with optional "norm"
// normals, polygons with a colour, "both", a texture name ("_..."), "rot", "scale", "id", "trans"
// and a "-..." word, all on the line of the polygon's indices.
// Version 3.0 adds, as its files show: "mtable NAME" after an object's name, its material table
// beside the scene (nff_material_table.h); "uv u v" after a vertex's place (an object whose
// vertices carry them is not welded: the two sides of a texture seam share their places); and
// "matid N" behind a polygon's colour, the table entry whose diffuse colour colours a polygon
// without a colour of its own and whose specular level, shininess and transparency its mesh
// takes. Faces of different entries are different materials. A table that cannot be read, or
// an entry it does not have, leaves the polygons their own colours, with a warning.
//
// Inputs: the file is untrusted. Every count is checked against the bytes that remain before
// anything is allocated; a polygon index outside the object's vertices keeps that triangle out.
// Results: 0; 12 out of memory; 22 for a syntax error, a header other than these, a version other
// than those up to 2.0 and 3.0, or an input that ends inside an object; or a code from building
// or the sink's callback. Objects already handed to the sink stay there on failure (the driver
// destroys them).
#pragma once
#include <cstdint>
#include <cstdio>

#include "import/tokenizer.h"

struct ImportSink;

// Reads the open file from its start. Option bit 15 (kImportWeldVertices) welds vertices.
[[nodiscard]] int ReadNff(std::FILE* file, int32_t options, ImportSink* sink);
// The same on any source of `inputSize` bytes (-1 when not known).
[[nodiscard]] int ReadNffFrom(TokenReadFn read, void* source, int64_t inputSize, int32_t options,
                              ImportSink* sink);
