// Small scenes built in code for the renderer tests and the benchmark: boxes, flat quads and
// cameras added to a new MODEL.
#pragma once
#include <string>

#include "math/vector.h"
#include "model/camera.h"
#include "model/mesh3.h"
#include "model/tree.h"
#include "runtime/record_ptr.h"

using ModelPtr = RecordPtr<MODEL>;

ModelPtr NewTestModel();

struct Look {
  float red = 0.8f, green = 0.8f, blue = 0.8f;
  float ambient = 0.0f;
  float transparency = 0.0f;
  float specular = 0.0f;
  float shininess = 40.0f;
};

// An axis-aligned box, faces wound counter-clockwise seen from outside.
MESH3* AddBox(CONTAINER* parent, Vec3f lo, Vec3f hi, const Look& look);
// A flat quad a, b, c, d (counter-clockwise seen from its front), two triangles.
MESH3* AddQuad(CONTAINER* parent, Vec3f a, Vec3f b, Vec3f c, Vec3f d, const Look& look);
// A grid of 2 * n * n triangles over the unit square at height z, for the benchmark.
MESH3* AddGrid(CONTAINER* parent, int n, float z, const Look& look);
// A camera looking from eye at target, with the given right vector and background colour.
CAMERA* AddCamera(CONTAINER* parent, const char* name, Vec3f eye, Vec3f target, Vec3f right,
                  double lensRatio, Vec3f background);

// A drawing of lines only, within (0, 0) to (10, 10) at z = 0: a spline in colour index 4, a
// full circle in 2, a hatch of horizontal lines in 14 and the text "Scenora" in the model's
// default stroke font in 0; each regenerated, so its polylines are made.
void AddLineDrawing(MODEL* model);

// Why this machine cannot render headless at all, or empty when it can: no EGL driver with a
// surfaceless display and desktop OpenGL, or no libGL.so.1 and libGLU.so.1 with every OpenGL
// 1.0 entry. Renderer tests skip for these reasons only; any other failure to create the
// headless renderer is a fault of ours and fails them. Selects the software rasteriser first,
// so that results do not depend on the machine's GPU.
std::string HeadlessRenderingUnavailable();
