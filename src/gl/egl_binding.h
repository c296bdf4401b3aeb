// The headless context binding: Mesa's surfaceless EGL platform with a pbuffer surface and the
// desktop OpenGL API (a compatibility context, never a core profile, so display lists work).
// libEGL.so.1 is loaded by name at run time; nothing links against EGL or OpenGL.
//
// The window of this binding is a HeadlessWindow (the pbuffer's size). EglBinding::Instance()
// is process-wide and never destroyed. Open() loads and initialises EGL once and reports why
// it could not, in words for the user; every later call reuses the result.
#pragma once
#include <string>

#include "gl/context_binding.h"

struct HeadlessWindow {
  int width;
  int height;
};

class EglBinding : public GLBinding {
 public:
  static EglBinding& Instance();

  // Loads libEGL.so.1, gets the surfaceless display and initialises it. On failure returns
  // false and sets `error` to a sentence that names what is missing.
  bool Open(std::string* error);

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
  EglBinding() = default;
};
