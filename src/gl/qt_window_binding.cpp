/*
 * Connects the renderer's context handling to Qt. The binding's methods manage the device context,
 * a small record that carries the window, while the role functions create, select and delete the
 * QOpenGLContext through the table returned by roles. A device context is made first, then its
 * pixel format is chosen and set, which creates the platform window, and only then can a context
 * be made current on it and its buffers swapped. Null or foreign device contexts are answered with
 * a null, zero, false or empty result.
 */
#include "gl/qt_window_binding.h"

#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QWindow>
#include <new>

namespace {

struct QtDeviceContext : GLDeviceContext {
  QWindow* window = nullptr;
};

QtDeviceContext* qtContext(GLDeviceContext* deviceContext) {
  // The checked cast gives null both for a null pointer and for a device context of another
  // binding, so callers need a single test.
  return dynamic_cast<QtDeviceContext*>(deviceContext);
}

GLContextHandle roleCreateContext(GLDeviceContext* deviceContext) {
  QtDeviceContext* dc = qtContext(deviceContext);
  if (dc == nullptr || dc->window == nullptr) return nullptr;
  auto* context = new (std::nothrow) QOpenGLContext;
  if (context == nullptr) return nullptr;
  // The context asks for the format the window was asked for, because a context can only be made
  // current on a surface with a compatible format.
  context->setFormat(dc->window->requestedFormat());
  if (!context->create()) {
    delete context;
    return nullptr;
  }
  return context;
}

int roleDeleteContext(GLContextHandle context) {
  delete static_cast<QOpenGLContext*>(context);
  return 1;
}

GLContextHandle roleGetCurrentContext() { return QOpenGLContext::currentContext(); }

// The pointer is that of the QSurface base, which differs from the QWindow address because QWindow
// inherits QObject first. Code that turns it back must cast to QSurface.
void* roleGetCurrentDrawable() {
  QOpenGLContext* current = QOpenGLContext::currentContext();
  return current != nullptr ? current->surface() : nullptr;
}

void* roleGetProcAddress(const char* name) {
  QOpenGLContext* current = QOpenGLContext::currentContext();
  // Entry points belong to a context, so a lookup finds nothing until one is current.
  return current != nullptr ? reinterpret_cast<void*>(current->getProcAddress(name)) : nullptr;
}

int roleMakeCurrent(GLDeviceContext* deviceContext, GLContextHandle context) {
  // A null context means release, and it is handled before the device context is looked at, so
  // releasing works without one.
  if (context == nullptr) {
    if (QOpenGLContext* current = QOpenGLContext::currentContext()) current->doneCurrent();
    return 1;
  }
  QtDeviceContext* dc = qtContext(deviceContext);
  if (dc == nullptr || dc->window == nullptr) return 0;
  return static_cast<QOpenGLContext*>(context)->makeCurrent(dc->window) ? 1 : 0;
}

// Qt shares lists only when a context is created; joining two existing contexts is refused.
int roleShareLists(GLContextHandle, GLContextHandle) { return 0; }

// The table is filled by position, so this order has to match the fields of ContextRoles.
const ContextRoles kRoles = {roleCreateContext,      roleDeleteContext,  roleGetCurrentContext,
                             roleGetCurrentDrawable, roleGetProcAddress, roleMakeCurrent,
                             roleShareLists};

}  // namespace

QSurfaceFormat SurfaceFormatFor(const PixelFormatDescriptor& request) {
  QSurfaceFormat format;
  // The division drops the remainder: 24 bits ask for 8 per channel, 16 for 5 and 32 for 10.
  const int perChannel = request.colourBits / 3;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::NoProfile);
  format.setRedBufferSize(perChannel);
  format.setGreenBufferSize(perChannel);
  format.setBlueBufferSize(perChannel);
  format.setAlphaBufferSize(request.alphaBits);
  format.setDepthBufferSize(request.depthBits);
  format.setStencilBufferSize(request.stencilBits);
  format.setSwapBehavior((request.flags & kPfdDoubleBuffer) != 0 ? QSurfaceFormat::DoubleBuffer
                                                                 : QSurfaceFormat::SingleBuffer);
  return format;
}

QtWindowBinding& QtWindowBinding::Instance() {
  static QtWindowBinding binding;
  return binding;
}

const ContextRoles& QtWindowBinding::roles() const { return kRoles; }

GLDeviceContext* QtWindowBinding::createDeviceContext(void* window) {
  if (window == nullptr) return nullptr;
  auto* dc = new (std::nothrow) QtDeviceContext;
  if (dc == nullptr) return nullptr;
  dc->window = static_cast<QWindow*>(window);
  return dc;
}

void QtWindowBinding::deleteDeviceContext(GLDeviceContext* deviceContext) { delete deviceContext; }

int QtWindowBinding::choosePixelFormat(GLDeviceContext* deviceContext,
                                       const PixelFormatDescriptor& request) {
  // Qt finds the closest configuration itself when the window is created (it lowers the request
  // step by step until the platform offers one); the request is always format 1.
  if (qtContext(deviceContext) == nullptr) return 0;
  return (request.flags & kPfdSupportOpenGL) != 0 ? 1 : 0;
}

bool QtWindowBinding::setPixelFormat(GLDeviceContext* deviceContext, int format,
                                     const PixelFormatDescriptor& request) {
  QtDeviceContext* dc = qtContext(deviceContext);
  if (dc == nullptr || format != 1) return false;
  QWindow* window = dc->window;
  // Surface type and format take effect when the platform window is created, so both are set
  // before create, and a window that already has a handle is left alone.
  if (window->handle() == nullptr) {
    window->setSurfaceType(QSurface::OpenGLSurface);
    window->setFormat(SurfaceFormatFor(request));
    window->create();
  }
  // This covers both routes: creation may have failed, and a window that existed before may not be
  // an OpenGL surface.
  return window->handle() != nullptr && window->surfaceType() == QSurface::OpenGLSurface;
}

PixelFormatDescriptor QtWindowBinding::describePixelFormat(GLDeviceContext* deviceContext) {
  PixelFormatDescriptor d{};
  QtDeviceContext* dc = qtContext(deviceContext);
  if (dc == nullptr || dc->window == nullptr) return d;
  const QSurfaceFormat f = dc->window->format();  // the actual format once created
  d.size = 40;
  d.version = 1;
  d.flags = kPfdDrawToWindow | kPfdSupportOpenGL |
            (f.swapBehavior() == QSurfaceFormat::SingleBuffer ? 0u : kPfdDoubleBuffer);
  d.pixelType = kPixelTypeRgba;
  // Qt reports -1 for a size that was not specified, which becomes 0 here. The upper bound keeps
  // the value within a byte.
  auto bits = [](int n) { return static_cast<uint8_t>(n < 0 ? 0 : n > 255 ? 255 : n); };
  d.redBits = bits(f.redBufferSize());
  d.greenBits = bits(f.greenBufferSize());
  d.blueBits = bits(f.blueBufferSize());
  d.alphaBits = bits(f.alphaBufferSize());
  d.colourBits = bits(d.redBits + d.greenBits + d.blueBits);
  // Red starts at bit 0 and the others follow: with 8 bits each, green is at 8, blue at 16 and the
  // colour depth is 24.
  d.greenShift = d.redBits;
  d.blueShift = bits(d.redBits + d.greenBits);
  d.depthBits = bits(f.depthBufferSize());
  d.stencilBits = bits(f.stencilBufferSize());
  return d;
}

void QtWindowBinding::swapBuffers(GLDeviceContext* deviceContext) {
  QtDeviceContext* dc = qtContext(deviceContext);
  QOpenGLContext* current = QOpenGLContext::currentContext();
  if (dc == nullptr || current == nullptr || !dc->window->isExposed()) return;
  current->swapBuffers(dc->window);
}
