/*
 * Turns a pixel back into a point of the scene. PickScenePoint draws a frame, reads the depth at
 * the pixel and the matrices in force, and hands them to UnprojectWindowPoint, which inverts
 * projection times model view and undoes the perspective divide. A step that fails ends the pick
 * with false and leaves the caller's point untouched.
 */
#include "gl/view_pick.h"

#include <cmath>
#include <utility>

#include "gl/scene_renderer.h"

namespace {

// The inverse of a 4 x 4 matrix by Gauss-Jordan elimination with partial pivoting; false for
// a singular one.
bool invert4(const double m[16], double out[16]) {
  // The left half starts as m and the right half as the identity; the row steps that turn the left
  // into the identity turn the right into the inverse.
  double a[4][8];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      a[r][c] = m[c * 4 + r];  // column-major in, rows here
      a[r][c + 4] = r == c ? 1.0 : 0.0;
    }
  }
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    // Written as a negated comparison so that a pivot that is not a number is refused too.
    if (!(std::fabs(a[pivot][col]) > 1e-300)) return false;
    if (pivot != col) std::swap(a[pivot], a[col]);
    const double scale = 1.0 / a[col][col];
    for (double& v : a[col]) v *= scale;
    // Clears the column above the pivot as well as below it, so no back substitution is needed.
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      const double f = a[r][col];
      for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
    }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[c * 4 + r] = a[r][c + 4];
  return true;
}

}  // namespace

bool UnprojectWindowPoint(const double projection[16], const double modelView[16],
                          const int viewport[4], double x, double y, double depth, Vec3d* out) {
  if (viewport[2] <= 0 || viewport[3] <= 0) return false;
  double product[16];
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += projection[k * 4 + r] * modelView[c * 4 + k];
      product[c * 4 + r] = s;
    }
  }
  double inverse[16];
  if (!invert4(product, inverse)) return false;
  // Window position to the -1 to 1 cube: in a viewport of 0, 0, 200, 100, the point (150, 25) at
  // depth 0.75 becomes (0.5, -0.5, 0.5).
  const double ndc[4] = {(x - viewport[0]) / viewport[2] * 2.0 - 1.0,
                         (y - viewport[1]) / viewport[3] * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0};
  double world[4] = {};
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) world[r] += inverse[k * 4 + r] * ndc[k];
  // The inverse yields homogeneous coordinates; a w of about zero is a point at infinity and
  // cannot be divided out.
  if (!(std::fabs(world[3]) > 1e-300)) return false;
  *out = {world[0] / world[3], world[1] / world[3], world[2] / world[3]};
  return std::isfinite(out->x) && std::isfinite(out->y) && std::isfinite(out->z);
}

bool PickScenePoint(CSceneRenderer& renderer, int x, int y, Vec3f* point) {
  if (renderer.camera == nullptr || !renderer.MakeCurrent()) return false;
  CGLFunctionTable* gl = renderer.Table();
  GLint viewport[4] = {};
  gl->glGetIntegerv(GL_VIEWPORT, viewport);
  if (x < 0 || y < 0 || x >= viewport[2] || y >= viewport[3]) return false;
  // The view transform is loaded before the draw, and depth and matrices are read after it, so
  // that they belong to the same frame.
  renderer.SetModelView();
  renderer.DrawScene();
  GLfloat depth = 1.0f;
  gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl->glReadPixels(viewport[0] + x, viewport[1] + y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  if (!(depth < 1.0f)) return false;  // background
  double projection[16], modelView[16];
  gl->glGetDoublev(GL_PROJECTION_MATRIX, projection);
  gl->glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
  Vec3d world;
  // The half pixel aims at the pixel's centre, where its depth was sampled.
  if (!UnprojectWindowPoint(projection, modelView, viewport, viewport[0] + x + 0.5,
                            viewport[1] + y + 0.5, depth, &world))
    return false;
  *point = ToVec3f(world);
  return true;
}
