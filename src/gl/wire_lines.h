// The lines of a drawing for View > Lines (and --render --lines): every curve, hatch and text
// (the WIRE records) handed over through the iterator protocol, their polylines drawn as line
// strips and their filled triangles (solid hatches, filled polygons) as triangles, unlit, in
// the colour of each record's colour index (model/colour_index.h), all in one display list.
// Cameras, lights and meshes are not part of it.
//
// The model may come from an untrusted file: points that are not finite are left out (a strip
// breaks there), and the list holds at most kMaxLineVertices vertices; what lies beyond is not
// drawn.
#pragma once
#include <GL/gl.h>

#include <cstdint>

#include "runtime/iterator.h"

struct CGLFunctionTable;
struct MODEL;

// The walker: slot 10 visits (WIRE records take geometry, containers are entered), slots 11 to
// 13 take points, segments and triangles.
struct LINEITER : ITERBASE {
  CGLFunctionTable* table;
  float* boundsMin;  // grown by every point drawn
  float* boundsMax;
  int32_t primitive;  // the glBegin now open: -1 none, GL_LINE_STRIP or GL_TRIANGLES
  int64_t vertices;   // sent so far
};
extern ClassRecord LINEITER_class;

constexpr int64_t kMaxLineVertices = 50000000;

// Compiles the model's lines into a new display list and grows the bounds by their points.
// The list's name, or 0 when the model has no lines (or no list could be made).
GLuint CompileLines(MODEL* model, CGLFunctionTable* table, float* boundsMin, float* boundsMax);
