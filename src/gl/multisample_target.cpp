/*
 * Draws a frame into multisampled renderbuffers and copies it to the window's framebuffer. Begin
 * makes the buffers when there are none or when the size or sample count has changed, and leaves
 * them bound for drawing. End may be called only after Begin returned true; it resolves the
 * samples into a second framebuffer and has Repeat copy that to framebuffer 0. Repeat can make the
 * last copy again until Begin, Release or Forget clears resolved_.
 */
#include "gl/multisample_target.h"

#include <algorithm>

#include "gl/gl_function_table.h"

namespace {
// The enums of OpenGL 3.0 framebuffer objects (GL/gl.h stops at 1.3).
constexpr GLenum kFramebuffer = 0x8D40, kReadFramebuffer = 0x8CA8, kDrawFramebuffer = 0x8CA9;
constexpr GLenum kRenderbuffer = 0x8D41, kColourAttachment = 0x8CE0, kDepthAttachment = 0x8D00;
constexpr GLenum kComplete = 0x8CD5, kMaxSamples = 0x8D57;
constexpr GLenum kRgba8 = 0x8058, kDepth24 = 0x81A6;

// The limit of 16 ends the loop even if glGetError keeps reporting an error, as it may without a
// current context.
void clearErrors(CGLFunctionTable* gl) {
  for (int i = 0; i < 16 && gl->glGetError() != GL_NO_ERROR; ++i) {
  }
}
}  // namespace

MultisampleTarget::MultisampleTarget() = default;
MultisampleTarget::~MultisampleTarget() = default;

bool MultisampleTarget::Begin(CGLFunctionTable* gl, int samples, int width, int height) {
  // Cleared before any return, so that after a frame drawn without multisampling Repeat does not
  // bring back an older one.
  drawnSamples_ = 1;
  resolved_ = false;
  if (samples < 2 || width < 1 || height < 1) return false;
  if (!checked_) {
    checked_ = true;
    const auto* version = reinterpret_cast<const char*>(gl->glGetString(GL_VERSION));
    const auto* extensions = reinterpret_cast<const char*>(gl->glGetString(GL_EXTENSIONS));
    if (HasFramebufferObjects(version, extensions)) {
      table_ = std::make_unique<CGLFramebufferTable>(gl);
      gl->glGetIntegerv(kMaxSamples, &most_);
      usable_ = table_->available != 0 && most_ >= 2;
    }
  }
  if (!usable_) return false;
  // A request for 16 where the driver allows 8 gives 8; comparing this capped value with samples_
  // keeps the buffers from being remade each frame.
  const int wanted = std::min<int>(samples, most_);
  const CGLFramebufferTable& f = *table_;
  if (framebuffers_[0] == 0 || width != width_ || height != height_ || wanted != samples_) {
    Release(gl);
    // Drops older errors, so that the check below sees only those from making these buffers.
    clearErrors(gl);
    f.glGenFramebuffers(2, framebuffers_);
    f.glGenRenderbuffers(3, renderbuffers_);
    const GLenum formats[3] = {kRgba8, kDepth24, kRgba8};
    for (int i = 0; i < 3; ++i) {
      f.glBindRenderbuffer(kRenderbuffer, renderbuffers_[i]);
      f.glRenderbufferStorageMultisample(kRenderbuffer, i < 2 ? wanted : 0, formats[i], width,
                                         height);
    }
    f.glBindRenderbuffer(kRenderbuffer, 0);
    f.glBindFramebuffer(kFramebuffer, framebuffers_[1]);
    f.glFramebufferRenderbuffer(kFramebuffer, kColourAttachment, kRenderbuffer, renderbuffers_[2]);
    bool complete = f.glCheckFramebufferStatus(kFramebuffer) == kComplete;
    f.glBindFramebuffer(kFramebuffer, framebuffers_[0]);
    f.glFramebufferRenderbuffer(kFramebuffer, kColourAttachment, kRenderbuffer, renderbuffers_[0]);
    f.glFramebufferRenderbuffer(kFramebuffer, kDepthAttachment, kRenderbuffer, renderbuffers_[1]);
    complete = complete && f.glCheckFramebufferStatus(kFramebuffer) == kComplete;
    if (!complete || gl->glGetError() != GL_NO_ERROR) {
      // Refused (no memory for the buffers, or a driver without these formats): without.
      Release(gl);
      // Later calls return false at once, at any size, instead of trying again every frame.
      usable_ = false;
      return false;
    }
    width_ = width;
    height_ = height;
    samples_ = wanted;
  }
  // Also needed when the buffers are reused, as the last End left framebuffer 0 bound.
  f.glBindFramebuffer(kFramebuffer, framebuffers_[0]);
  drawnSamples_ = samples_;
  return true;
}

void MultisampleTarget::End(CGLFunctionTable*) {
  const CGLFramebufferTable& f = *table_;
  // Resolved into a single-sample buffer of the same format first, then copied to the window's,
  // whose format may differ (a resolve between different formats is refused).
  f.glBindFramebuffer(kReadFramebuffer, framebuffers_[0]);
  f.glBindFramebuffer(kDrawFramebuffer, framebuffers_[1]);
  f.glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
  // Set before the call, since Repeat does nothing while it is false.
  resolved_ = true;
  Repeat(nullptr, width_, height_);
}

bool MultisampleTarget::Repeat(CGLFunctionTable*, int width, int height) {
  if (!resolved_ || width != width_ || height != height_) return false;
  const CGLFramebufferTable& f = *table_;
  f.glBindFramebuffer(kReadFramebuffer, framebuffers_[1]);
  f.glBindFramebuffer(kDrawFramebuffer, 0);
  f.glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
  f.glBindFramebuffer(kFramebuffer, 0);
  return true;
}

void MultisampleTarget::Release(CGLFunctionTable*) {
  if (table_ != nullptr && table_->available != 0 && framebuffers_[0] != 0) {
    table_->glBindFramebuffer(kFramebuffer, 0);
    table_->glDeleteFramebuffers(2, framebuffers_);
    table_->glDeleteRenderbuffers(3, renderbuffers_);
  }
  Forget();
}

// The zero in framebuffers_[0] makes the next Begin build new buffers and keeps Release from
// deleting the same names twice. The entry table and the driver's answer stay.
void MultisampleTarget::Forget() {
  std::fill(std::begin(framebuffers_), std::end(framebuffers_), 0u);
  std::fill(std::begin(renderbuffers_), std::end(renderbuffers_), 0u);
  width_ = height_ = samples_ = 0;
  drawnSamples_ = 1;
  resolved_ = false;
}
