// The lines of a container for the export with lines (--lines, the window's Lines choice): the
// curves, hatches and texts (WIRE records) it holds directly, handed over through the iterator
// protocol, as one glTF mesh with a LINES primitive per colour (each polyline's segments) and a
// TRIANGLES primitive per colour for filled areas (solid hatches, filled polygons), unlit, in
// the colour of each record's colour index, as the view draws them.
//
// The model may come from an untrusted file: points that are not finite are left out (a
// polyline breaks there), and a container hands over at most kMaxExportLineVertices points.
#pragma once
#include <cstdint>

#include "export/gltf_document.h"

struct CONTAINER;

constexpr int64_t kMaxExportLineVertices = 50000000;

// Adds a node named "Lines" with the container's lines to the document and returns its index;
// -1 when the container holds no lines. Throws std::bad_alloc when memory runs out.
[[nodiscard]] int AddContainerLines(CONTAINER* container, gltf::Document* document);
