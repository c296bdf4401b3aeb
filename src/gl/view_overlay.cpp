/*
 * Blends the images over the finished frame in vector order, so a later one covers an earlier one
 * where they overlap. One set-up of state and identity matrices serves the whole loop, and the
 * lines after it undo that set-up.
 */
#include "gl/view_overlay.h"

#include <cstddef>

void DrawOverlays(CGLFunctionTable* gl, const std::vector<OverlayImage>& overlays, int width,
                  int height) {
  if (overlays.empty() || width < 1 || height < 1) return;
  gl->glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_VIEWPORT_BIT | GL_TRANSFORM_BIT);
  GLint alignment = 4;
  gl->glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  // Rows are tightly packed; under an alignment of 8, OpenGL would skip 4 bytes after each row of
  // odd width.
  gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl->glViewport(0, 0, width, height);
  gl->glDisable(GL_LIGHTING);
  gl->glDisable(GL_DEPTH_TEST);
  gl->glDisable(GL_TEXTURE_2D);
  gl->glDisable(GL_CULL_FACE);
  gl->glDisable(GL_FOG);
  gl->glEnable(GL_BLEND);
  gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // The raster position in clip coordinates, with both matrices the identity.
  gl->glMatrixMode(GL_PROJECTION);
  gl->glPushMatrix();
  gl->glLoadIdentity();
  gl->glMatrixMode(GL_MODELVIEW);
  gl->glPushMatrix();
  gl->glLoadIdentity();
  for (const OverlayImage& image : overlays) {
    // The size test keeps glDrawPixels from reading past the end of rgba. At width 200, x = 10
    // gives -1 + 20.5 / 200 = -0.8975, which is window position 10.25.
    if (image.width < 1 || image.height < 1 || image.x < 0 || image.y < 0 || image.x >= width ||
        image.y >= height ||
        image.rgba.size() != std::size_t(image.width) * std::size_t(image.height) * 4)
      continue;
    // A quarter pixel in, so that rounding never puts the position outside the viewport.
    gl->glRasterPos2d(-1.0 + (2.0 * image.x + 0.5) / width, -1.0 + (2.0 * image.y + 0.5) / height);
    gl->glDrawPixels(image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
  }
  gl->glMatrixMode(GL_MODELVIEW);
  gl->glPopMatrix();
  gl->glMatrixMode(GL_PROJECTION);
  gl->glPopMatrix();
  // Pixel store modes are client state, which glPushAttrib does not save.
  gl->glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  gl->glPopAttrib();
}
