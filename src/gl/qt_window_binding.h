// The window's context binding: a QWindow of surface type OpenGL whose QOpenGLContext the
// renderer creates, makes current, swaps and deletes through the entry table's roles.
//
// Use (the view): construct the renderer with &QtWindowBinding::Instance(), then call
// Create(window, 0, 37) with the QWindow* as the window, before the window is first shown (the
// requested format must be set before the platform window exists; a window that already exists
// as an OpenGL surface is kept as it is). The binding never owns the window. Swaps are skipped
// while the window is not exposed.
#pragma once
#include "gl/context_binding.h"

class QSurfaceFormat;

class QtWindowBinding : public GLBinding {
 public:
  static QtWindowBinding& Instance();

  const ContextRoles& roles() const override;
  GLDeviceContext* createDeviceContext(void* window) override;
  void deleteDeviceContext(GLDeviceContext* deviceContext) override;
  int choosePixelFormat(GLDeviceContext* deviceContext,
                        const PixelFormatDescriptor& request) override;
  bool setPixelFormat(GLDeviceContext* deviceContext, int format,
                      const PixelFormatDescriptor& request) override;
  PixelFormatDescriptor describePixelFormat(GLDeviceContext* deviceContext) override;
  void swapBuffers(GLDeviceContext* deviceContext) override;

 private:
  QtWindowBinding() = default;
};

// The surface format for a request: the colour bits shared out over red, green and blue, the
// alpha, depth and stencil bits, double or single buffering, desktop OpenGL with no profile
// (never a core profile: display lists need the compatibility profile).
QSurfaceFormat SurfaceFormatFor(const PixelFormatDescriptor& request);
