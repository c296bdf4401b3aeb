/*
 * Records the model's wires into one display list during a single traversal. CompileLines sets up
 * a LINEITER and opens the list; the traversal then calls back into the functions above it, which
 * share the iterator's open primitive, vertex count and bounds. Consecutive pieces of the same
 * kind stay in one glBegin, so whatever must not be joined has to close the primitive first. The
 * bounds grow while the list is compiled, not when it is replayed.
 */
#include "gl/wire_lines.h"

#include <cmath>

#include "gl/gl_function_table.h"
#include "model/colour_index.h"
#include "model/entity.h"
#include "model/tree.h"
#include "model/wire.h"

namespace {

ClassRecord* lineiterAncestors[3] = {};

void closePrimitive(LINEITER* it) {
  if (it->primitive < 0) return;
  it->table->glEnd();
  it->primitive = -1;
}

// Does nothing when the same primitive is already open, which lets line segments extend a strip
// and triangles share one glBegin.
void openPrimitive(LINEITER* it, GLenum primitive) {
  if (it->primitive == static_cast<int32_t>(primitive)) return;
  closePrimitive(it);
  it->table->glBegin(primitive);
  it->primitive = static_cast<int32_t>(primitive);
}

// Sends one vertex and grows the bounds; false (and nothing sent) for a point that is not
// finite or once the list is full.
bool vertex(LINEITER* it, double x, double y, double z) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return false;
  if (it->vertices >= kMaxLineVertices) return false;
  ++it->vertices;
  it->table->glVertex3d(x, y, z);
  const double p[3] = {x, y, z};
  for (int k = 0; k < 3; ++k) {
    const float v = static_cast<float>(p[k]);
    if (v < it->boundsMin[k]) it->boundsMin[k] = v;
    if (v > it->boundsMax[k]) it->boundsMax[k] = v;
  }
  return true;
}

// Closes the primitive both on entering and on leaving a wire, so that a strip never runs on into
// the next record.
int lineiterVisit(ITERBASE* iterator, RTC* record, int entering, int) {
  LINEITER* it = static_cast<LINEITER*>(iterator);
  if (isA(record, &WIRE_class)) {
    closePrimitive(it);
    if (entering != 0) {
      const uint32_t packed =
          colourOfIndex(static_cast<object*>(static_cast<DBOBJ*>(record))->colour);
      // The lowest byte is red: a packed value of 0x0000FF gives red 255, green 0, blue 0.
      it->table->glColor3ub(packed & 0xFF, packed >> 8 & 0xFF, packed >> 16 & 0xFF);
    }
    return 0;
  }
  if (entering == 0) return 0;
  return isA(record, &CONTAINER_class) ? 0 : -1;
}

int lineiterMoveTo(ITERBASE* iterator, double x, double y, double z, int32_t, int32_t) {
  LINEITER* it = static_cast<LINEITER*>(iterator);
  closePrimitive(it);  // a new strip
  openPrimitive(it, GL_LINE_STRIP);
  if (!vertex(it, x, y, z)) closePrimitive(it);
  return 0;
}

int lineiterLineTo(ITERBASE* iterator, double x, double y, double z, int32_t, int32_t) {
  LINEITER* it = static_cast<LINEITER*>(iterator);
  openPrimitive(it, GL_LINE_STRIP);  // a line without a move starts where it is
  // After a refused point the next segment opens a fresh strip at its own end point: A, B, a point
  // that is not finite, C, D draws A-B and C-D, with nothing across the gap.
  if (!vertex(it, x, y, z)) closePrimitive(it);
  return 0;
}

int lineiterTriangle(ITERBASE* iterator, double x0, double y0, double z0, double x1, double y1,
                     double z1, double x2, double y2, double z2) {
  LINEITER* it = static_cast<LINEITER*>(iterator);
  const double p[9] = {x0, y0, z0, x1, y1, z1, x2, y2, z2};
  for (double v : p)
    if (!std::isfinite(v)) return 0;
  // Finiteness and room are checked for the whole triangle beforehand, so none of the three vertex
  // calls below can refuse. A triangle sent in part would shift the corners of those that follow
  // in the same glBegin.
  if (it->vertices + 3 > kMaxLineVertices) return 0;
  openPrimitive(it, GL_TRIANGLES);
  for (int k = 0; k < 3; ++k) vertex(it, p[3 * k], p[3 * k + 1], p[3 * k + 2]);
  return 0;
}

}  // namespace

ClassRecord LINEITER_class = {-2,
                              sizeof(LINEITER),
                              "LINEITER",
                              &ITERBASE_class,
                              lineiterAncestors,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              {VisitFn(lineiterVisit), PointFn(lineiterMoveTo),
                               PointFn(lineiterLineTo), TriangleFn(lineiterTriangle)}};

GLuint CompileLines(MODEL* model, CGLFunctionTable* table, float* boundsMin, float* boundsMax) {
  if (model == nullptr || table == nullptr) return 0;
  LINEITER it;
  if (constructObject(&it, &LINEITER_class) != 0) return 0;
  it.table = table;
  it.boundsMin = boundsMin;
  it.boundsMax = boundsMax;
  // Not 0, because that is the value of GL_POINTS, a valid primitive.
  it.primitive = -1;
  it.vertices = 0;
  const GLuint name = table->glGenLists(1);
  table->glNewList(name, GL_COMPILE);
  // The lines keep their own colours: no lighting, no material, no texture.
  table->glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  table->glDisable(GL_LIGHTING);
  table->glDisable(GL_CULL_FACE);
  callTraverse(model, &it);
  // The last strip or run of triangles may still be open, and glPopAttrib is not allowed between
  // glBegin and glEnd.
  closePrimitive(&it);
  table->glPopAttrib();
  table->glEndList();
  destroyChain(&it);
  // With no vertex sent the bounds are unchanged too, and the empty list is given back so that 0
  // can stand for no lines.
  if (it.vertices == 0) {
    table->glDeleteLists(name, 1);
    return 0;
  }
  return name;
}
