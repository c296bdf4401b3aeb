// Images the view draws over the scene, after it and in the window's pixels: its hints and its
// list of keys. The renderer draws them at the end of every frame with blending by their alpha,
// with lighting, depth test and textures off, and leaves the OpenGL state as it found it.
#pragma once
#include <cstdint>
#include <vector>

#include "gl/gl_function_table.h"

struct OverlayImage {
  int x = 0, y = 0;  // the lower left corner, in pixels from the viewport's lower left corner
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // width x height x 4 bytes, rows bottom first, not premultiplied
  bool operator==(const OverlayImage&) const = default;
};

// Draws `overlays` over a viewport of `width` x `height` pixels. Images that do not start
// inside the viewport, or whose pixels do not match their size, are left out.
void DrawOverlays(CGLFunctionTable* gl, const std::vector<OverlayImage>& overlays, int width,
                  int height);
