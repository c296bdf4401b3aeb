// Smooth edges: the renderer draws a frame with several samples per pixel into framebuffer
// objects of its own, a multisampled colour and depth buffer of the window's size, and resolves
// it into the window's framebuffer before the frame is shown or read back. Window-system
// multisampled formats are not asked for: a headless pbuffer of Mesa's surfaceless platform
// offers them but reads back one sample per pixel, so one way serves the window and headless
// rendering alike.
//
// Where the driver has no framebuffer objects (CGLFramebufferTable), or the buffers cannot be
// made, frames are drawn straight into the window's framebuffer, one sample per pixel, as
// without multisampling. Outside a frame the window's framebuffer is bound, so that what reads
// the window's depth (picking) draws and reads there.
//
// Ownership: the buffers are this object's until Release; all calls need the renderer's context
// current and go through its entry table.
#pragma once
#include <GL/gl.h>

#include <memory>

struct CGLFramebufferTable;
struct CGLFunctionTable;

class MultisampleTarget {
 public:
  MultisampleTarget();
  ~MultisampleTarget();
  MultisampleTarget(const MultisampleTarget&) = delete;
  MultisampleTarget& operator=(const MultisampleTarget&) = delete;

  // Binds the multisampled buffers for a frame of `width` x `height` with `samples` per pixel
  // (made or remade as the size changes). False, with the window's framebuffer bound, when
  // `samples` is below 2 or multisampling cannot be had: the frame is drawn without.
  bool Begin(CGLFunctionTable* gl, int samples, int width, int height);
  // Resolves the frame into the window's framebuffer and binds it again.
  void End(CGLFunctionTable* gl);
  // Copies the last frame's resolved pixels into the window's framebuffer again: false, doing
  // nothing, unless the last frame was multisampled and ended at `width` x `height`.
  bool Repeat(CGLFunctionTable* gl, int width, int height);
  // Deletes the buffers; the next Begin makes them again.
  void Release(CGLFunctionTable* gl);
  // Forgets the buffers without deleting them (their context is gone).
  void Forget();
  // Samples per pixel of the last frame (1: drawn without multisampling).
  int samples() const { return drawnSamples_; }

 private:
  std::unique_ptr<CGLFramebufferTable> table_;
  bool checked_ = false;  // the driver was asked for framebuffer objects
  bool usable_ = false;
  GLint most_ = 0;  // GL_MAX_SAMPLES
  int width_ = 0, height_ = 0, samples_ = 0;
  GLuint framebuffers_[2] = {0, 0};      // multisampled, resolved
  GLuint renderbuffers_[3] = {0, 0, 0};  // multisampled colour and depth, resolved colour
  int drawnSamples_ = 1;
  bool resolved_ = false;  // the resolved buffer holds the last frame
};
