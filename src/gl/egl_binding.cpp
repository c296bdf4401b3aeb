/*
 * Gets desktop OpenGL contexts without a screen, by loading EGL at run time and drawing into a
 * pbuffer. Open fills one process-wide state with function pointers and the display; the roles and
 * the binding's methods read that state as given, so a successful Open has to come before them. A
 * device context then moves in a fixed order: choosePixelFormat stores the candidates,
 * setPixelFormat takes one and makes the surface, and after that the roles can create a context
 * and make it current.
 */
#include "gl/egl_binding.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The EGL entry points used, fetched from libEGL.so.1 (the header gives their types only).
struct EglApi {
  decltype(&::eglGetProcAddress) getProcAddress;
  decltype(&::eglQueryString) queryString;
  decltype(&::eglInitialize) initialize;
  decltype(&::eglBindAPI) bindApi;
  decltype(&::eglChooseConfig) chooseConfig;
  decltype(&::eglGetConfigAttrib) getConfigAttrib;
  decltype(&::eglCreatePbufferSurface) createPbufferSurface;
  decltype(&::eglDestroySurface) destroySurface;
  decltype(&::eglCreateContext) createContext;
  decltype(&::eglDestroyContext) destroyContext;
  decltype(&::eglMakeCurrent) makeCurrent;
  decltype(&::eglGetCurrentContext) getCurrentContext;
  decltype(&::eglGetCurrentSurface) getCurrentSurface;
  decltype(&::eglSwapBuffers) swapBuffers;
  PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay;
};

// Result of the one attempt to open EGL. `ready` becomes true only after the last step has
// succeeded; until then `error` holds the reason that repeated Open calls hand out again.
struct EglState {
  bool tried = false;
  bool ready = false;
  std::string error;
  EglApi api{};
  EGLDisplay display = EGL_NO_DISPLAY;
};

EglState& state() {
  static EglState s;
  return s;
}

// Looks up one symbol and copies the address bytes into the typed slot, so Fn must be a pointer as
// large as void*. The slot is written even when the symbol is missing; it then holds null and the
// result is false.
template <class Fn>
bool load(void* library, const char* name, Fn* slot) {
  void* address = dlsym(library, name);
  std::memcpy(slot, &address, sizeof address);
  return address != nullptr;
}

// The binding's own device context. Methods get back to it with dynamic_cast, so a null pointer or
// another binding's object comes out as null and is turned away.
struct EglDeviceContext : GLDeviceContext {
  int width = 1;
  int height = 1;
  std::vector<EGLConfig> configs;  // candidates; pixel format n is configs[n - 1]
  // Null until setPixelFormat picks a candidate; roleCreateContext and describePixelFormat take
  // null to mean that no format is set.
  EGLConfig config = nullptr;
  EGLSurface surface = EGL_NO_SURFACE;
};

// EGL leaves the value untouched when a query fails, so a failed query reads as 0 bits.
EGLint attrib(EGLConfig config, EGLint name) {
  EGLint value = 0;
  state().api.getConfigAttrib(state().display, config, name, &value);
  return value;
}

// Distance of a configuration from the request, smaller is better: the colour bits first, then
// the depth bits (fewer than asked weigh more than more), then alpha and stencil.
long mismatch(EGLConfig config, const PixelFormatDescriptor& request) {
  const int r = attrib(config, EGL_RED_SIZE), g = attrib(config, EGL_GREEN_SIZE),
            b = attrib(config, EGL_BLUE_SIZE);
  // Integer division: a request for 16 colour bits expects 5 per channel, so a 5/6/5 configuration
  // scores 1000 for its one extra green bit.
  const int perChannel = request.colourBits / 3;
  // The factor makes one wrong colour bit outweigh ordinary depth differences. For a request of 24
  // colour and 32 depth bits, 8/8/8 adds 0 here, while 5/6/5 adds 1000 * (8 + 3 + 2 + 3) = 16000.
  long score = 1000L * (std::abs(r + g + b - request.colourBits) + std::abs(r - perChannel) +
                        std::abs(g - perChannel) + std::abs(b - perChannel));
  const int depth = attrib(config, EGL_DEPTH_SIZE);
  // A missing depth bit costs 40 and a spare one costs 1: 24 bits for a request of 32 add 320, but
  // 32 bits for a request of 24 add only 8.
  score +=
      depth < request.depthBits ? 40L * (request.depthBits - depth) : depth - request.depthBits;
  score += std::abs(attrib(config, EGL_ALPHA_SIZE) - request.alphaBits);
  score += std::abs(attrib(config, EGL_STENCIL_SIZE) - request.stencilBits);
  return score;
}

// The seven context roles.
GLContextHandle roleCreateContext(GLDeviceContext* deviceContext) {
  auto* dc = dynamic_cast<EglDeviceContext*>(deviceContext);
  if (dc == nullptr || dc->config == nullptr) return nullptr;
  EglApi& api = state().api;
  // The bound API is per-thread state in EGL and starts as OpenGL ES. eglCreateContext makes a
  // context for whichever API is bound, so desktop OpenGL must be bound first.
  if (api.bindApi(EGL_OPENGL_API) != EGL_TRUE) return nullptr;
  // No version or profile attributes: the default is a compatibility context.
  const EGLint attributes[] = {EGL_NONE};
  EGLContext context = api.createContext(state().display, dc->config, EGL_NO_CONTEXT, attributes);
  return context == EGL_NO_CONTEXT ? nullptr : context;
}

// EGL only marks a context for deletion while it is still current, so callers release it first if
// they want it gone at once.
int roleDeleteContext(GLContextHandle context) {
  return state().api.destroyContext(state().display, static_cast<EGLContext>(context)) == EGL_TRUE;
}

GLContextHandle roleGetCurrentContext() { return state().api.getCurrentContext(); }

void* roleGetCurrentDrawable() { return state().api.getCurrentSurface(EGL_DRAW); }

// EGL may return a non-null address for a function the driver does not support, so an address
// alone does not prove that the function can be used.
void* roleGetProcAddress(const char* name) {
  return reinterpret_cast<void*>(state().api.getProcAddress(name));
}

int roleMakeCurrent(GLDeviceContext* deviceContext, GLContextHandle context) {
  EglApi& api = state().api;
  // Needed for the release below as well: eglMakeCurrent without a context releases the one
  // belonging to the bound API.
  api.bindApi(EGL_OPENGL_API);
  // Releasing ignores the device context, so makeCurrent(nullptr, nullptr) is a valid call, and
  // the renderer's teardown uses it.
  if (context == nullptr) {
    return api.makeCurrent(state().display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) ==
           EGL_TRUE;
  }
  auto* dc = dynamic_cast<EglDeviceContext*>(deviceContext);
  if (dc == nullptr) return 0;
  return api.makeCurrent(state().display, dc->surface, dc->surface,
                         static_cast<EGLContext>(context)) == EGL_TRUE;
}

// EGL shares lists only when a context is made; joining two existing contexts is refused.
int roleShareLists(GLContextHandle, GLContextHandle) { return 0; }

// Filled by position, so the order here must follow the member order of ContextRoles.
const ContextRoles kRoles = {roleCreateContext,      roleDeleteContext,  roleGetCurrentContext,
                             roleGetCurrentDrawable, roleGetProcAddress, roleMakeCurrent,
                             roleShareLists};

}  // namespace

EglBinding& EglBinding::Instance() {
  static EglBinding binding;
  return binding;
}

bool EglBinding::Open(std::string* error) {
  EglState& s = state();
  if (!s.tried) {
    // Set before the first step, so a failure is final too: later calls return the stored error
    // and do not load again.
    s.tried = true;
    // The handle is not kept and the library is not closed, so the pointers fetched from it stay
    // valid.
    void* library = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
    EglApi& a = s.api;
    if (library == nullptr) {
      s.error = "no OpenGL driver: libEGL.so.1 could not be loaded";
    } else if (!load(library, "eglGetProcAddress", &a.getProcAddress) ||
               !load(library, "eglQueryString", &a.queryString) ||
               !load(library, "eglInitialize", &a.initialize) ||
               !load(library, "eglBindAPI", &a.bindApi) ||
               !load(library, "eglChooseConfig", &a.chooseConfig) ||
               !load(library, "eglGetConfigAttrib", &a.getConfigAttrib) ||
               !load(library, "eglCreatePbufferSurface", &a.createPbufferSurface) ||
               !load(library, "eglDestroySurface", &a.destroySurface) ||
               !load(library, "eglCreateContext", &a.createContext) ||
               !load(library, "eglDestroyContext", &a.destroyContext) ||
               !load(library, "eglMakeCurrent", &a.makeCurrent) ||
               !load(library, "eglGetCurrentContext", &a.getCurrentContext) ||
               !load(library, "eglGetCurrentSurface", &a.getCurrentSurface) ||
               !load(library, "eglSwapBuffers", &a.swapBuffers)) {
      s.error = "no OpenGL driver: libEGL.so.1 lacks a core EGL function";
    } else {
      // Asking without a display returns the client extensions, which must be known before a
      // platform display can be requested. Null means that EGL cannot list them, and strstr must
      // not be given null.
      const char* extensions = a.queryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
      // An extension function, so it is fetched through eglGetProcAddress and not with dlsym. The
      // extension string is tested as well, because the address alone proves nothing.
      a.getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
          a.getProcAddress("eglGetPlatformDisplayEXT"));
      if (extensions == nullptr ||
          std::strstr(extensions, "EGL_MESA_platform_surfaceless") == nullptr ||
          a.getPlatformDisplay == nullptr) {
        s.error =
            "no OpenGL driver: EGL offers no surfaceless platform "
            "(EGL_MESA_platform_surfaceless)";
      } else {
        s.display =
            a.getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (s.display == EGL_NO_DISPLAY || a.initialize(s.display, &major, &minor) != EGL_TRUE) {
          s.error = "no OpenGL driver: the surfaceless EGL display could not be initialised";
        } else if (a.bindApi(EGL_OPENGL_API) != EGL_TRUE) {
          s.error = "no OpenGL driver: EGL does not offer the desktop OpenGL API";
        } else {
          s.ready = true;
        }
      }
    }
  }
  // The caller's string is written only on failure; after a success it keeps its old content.
  if (!s.ready && error != nullptr) *error = s.error;
  return s.ready;
}

const ContextRoles& EglBinding::roles() const { return kRoles; }

GLDeviceContext* EglBinding::createDeviceContext(void* window) {
  // Opens EGL on demand, so an earlier explicit Open is not required. The reason for a failure can
  // still be read by calling Open with a string.
  if (!Open(nullptr) || window == nullptr) return nullptr;
  // `window` must point to a HeadlessWindow; the cast cannot check it. The size is copied, so the
  // window need not outlive this call.
  const auto* w = static_cast<const HeadlessWindow*>(window);
  if (w->width < 1 || w->height < 1) return nullptr;
  auto* dc = new (std::nothrow) EglDeviceContext;
  if (dc == nullptr) return nullptr;
  dc->width = w->width;
  dc->height = w->height;
  return dc;
}

// The surface goes before the object that holds its handle. Null is accepted and does nothing.
void EglBinding::deleteDeviceContext(GLDeviceContext* deviceContext) {
  auto* dc = dynamic_cast<EglDeviceContext*>(deviceContext);
  if (dc != nullptr && dc->surface != EGL_NO_SURFACE) {
    state().api.destroySurface(state().display, dc->surface);
  }
  delete deviceContext;
}

int EglBinding::choosePixelFormat(GLDeviceContext* deviceContext,
                                  const PixelFormatDescriptor& request) {
  auto* dc = dynamic_cast<EglDeviceContext*>(deviceContext);
  if (dc == nullptr) return 0;
  // Surface type and renderable type are named because EGL's defaults ask for window surfaces and
  // OpenGL ES. No bit sizes are given: mismatch ranks those, so an inexact configuration can still
  // be used.
  const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,       EGL_RENDERABLE_TYPE,
                           EGL_OPENGL_BIT,   EGL_COLOR_BUFFER_TYPE, EGL_RGB_BUFFER,
                           EGL_NONE};
  EGLint count = 0;
  EglApi& api = state().api;
  // The first call has no buffer and only reports how many configurations match; the second fills
  // the list, which is then trimmed to the number actually written.
  if (api.chooseConfig(state().display, wanted, nullptr, 0, &count) != EGL_TRUE || count < 1) {
    return 0;
  }
  dc->configs.assign(static_cast<size_t>(count), nullptr);
  if (api.chooseConfig(state().display, wanted, dc->configs.data(), count, &count) != EGL_TRUE) {
    return 0;
  }
  dc->configs.resize(static_cast<size_t>(count));
  // `best` counts from 1, and 0 means none, so the first candidate is taken whatever its score.
  // Scores of 336, 16000 and 0 give format 3; on a tie the earlier candidate stays.
  int best = 0;
  long bestScore = 0;
  for (int i = 0; i < count; ++i) {
    const long score = mismatch(dc->configs[static_cast<size_t>(i)], request);
    if (best == 0 || score < bestScore) {
      best = i + 1;
      bestScore = score;
    }
  }
  return best;
}

bool EglBinding::setPixelFormat(GLDeviceContext* deviceContext, int format,
                                const PixelFormatDescriptor&) {
  auto* dc = dynamic_cast<EglDeviceContext*>(deviceContext);
  // Formats run from 1 to the number of stored candidates, so without an earlier choosePixelFormat
  // each format is refused. A device context that already has a surface cannot change its format.
  if (dc == nullptr || format < 1 || static_cast<size_t>(format) > dc->configs.size() ||
      dc->surface != EGL_NO_SURFACE) {
    return false;
  }
  dc->config = dc->configs[static_cast<size_t>(format - 1)];
  const EGLint size[] = {EGL_WIDTH, dc->width, EGL_HEIGHT, dc->height, EGL_NONE};
  dc->surface = state().api.createPbufferSurface(state().display, dc->config, size);
  return dc->surface != EGL_NO_SURFACE;
}

PixelFormatDescriptor EglBinding::describePixelFormat(GLDeviceContext* deviceContext) {
  PixelFormatDescriptor d{};
  auto* dc = dynamic_cast<EglDeviceContext*>(deviceContext);
  if (dc == nullptr || dc->config == nullptr) return d;
  d.size = 40;
  d.version = 1;
  d.flags = kPfdSupportOpenGL;
  d.pixelType = kPixelTypeRgba;
  d.redBits = static_cast<uint8_t>(attrib(dc->config, EGL_RED_SIZE));
  d.greenBits = static_cast<uint8_t>(attrib(dc->config, EGL_GREEN_SIZE));
  d.blueBits = static_cast<uint8_t>(attrib(dc->config, EGL_BLUE_SIZE));
  d.alphaBits = static_cast<uint8_t>(attrib(dc->config, EGL_ALPHA_SIZE));
  // Alpha is not counted: 8/8/8 with 8 alpha bits gives 24. The shifts place red lowest, so here
  // green starts at bit 8 and blue at bit 16.
  d.colourBits = static_cast<uint8_t>(d.redBits + d.greenBits + d.blueBits);
  d.greenShift = d.redBits;
  d.blueShift = static_cast<uint8_t>(d.redBits + d.greenBits);
  d.depthBits = static_cast<uint8_t>(attrib(dc->config, EGL_DEPTH_SIZE));
  d.stencilBits = static_cast<uint8_t>(attrib(dc->config, EGL_STENCIL_SIZE));
  return d;
}

void EglBinding::swapBuffers(GLDeviceContext* deviceContext) {
  // A pbuffer has one buffer; the swap is kept because the renderer's flag follows its request.
  auto* dc = dynamic_cast<EglDeviceContext*>(deviceContext);
  if (dc != nullptr && dc->surface != EGL_NO_SURFACE) {
    state().api.swapBuffers(state().display, dc->surface);
  }
}
