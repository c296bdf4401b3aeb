// The context-binding layer: how a renderer gets a surface to draw on, a pixel format and an
// OpenGL context on this platform. Two bindings exist: the Qt window binding (a QWindow of
// surface type OpenGL, used by the view) and the EGL binding (surfaceless Mesa with a pbuffer,
// used for headless rendering and tests).
//
// A binding supplies two things:
// - the seven context roles (create context, delete context, current context, current
//   drawable, get proc address, make current, share lists). They are plain functions; the entry
//   table copies them in front of the OpenGL entry points, and every context call of the
//   renderer goes through the table.
// - the surface pieces (a device context for a window, choosing, setting and describing a pixel
//   format, swapping buffers, palettes), as the virtual operations of GLBinding.
//
// Ownership: a device context made by createDeviceContext belongs to the caller, who gives it
// back through deleteDeviceContext. Contexts made by the createContext role are deleted with the
// deleteContext role. Bindings themselves are process-wide objects that are never destroyed
// while a renderer uses them. Nothing here reads untrusted input.
#pragma once
#include <cstdint>

// A platform surface bound to one window (the window's device context). Each binding derives
// its own kind; the renderer only keeps and hands back the pointer.
struct GLDeviceContext {
  virtual ~GLDeviceContext() = default;
};

// A rendering context; null when none.
using GLContextHandle = void*;

// The seven context roles, in table order.
struct ContextRoles {
  GLContextHandle (*createContext)(GLDeviceContext* deviceContext);  // null on failure
  int (*deleteContext)(GLContextHandle context);                     // nonzero on success
  GLContextHandle (*getCurrentContext)();
  void* (*getCurrentDrawable)();              // the platform surface now drawn to, or null
  void* (*getProcAddress)(const char* name);  // of the current context; null when unknown
  int (*makeCurrent)(GLDeviceContext* deviceContext, GLContextHandle context);  // null: release
  int (*shareLists)(GLContextHandle first, GLContextHandle second);  // nonzero on success
};

// The 40-byte pixel-format descriptor: the request the renderer makes and the answer a binding
// gives. Every field not set is 0.
struct PixelFormatDescriptor {
  uint16_t size;
  uint16_t version;
  uint32_t flags;
  uint8_t pixelType;
  uint8_t colourBits;
  uint8_t redBits, redShift, greenBits, greenShift, blueBits, blueShift;
  uint8_t alphaBits, alphaShift;
  uint8_t accumBits, accumRedBits, accumGreenBits, accumBlueBits, accumAlphaBits;
  uint8_t depthBits;
  uint8_t stencilBits;
  uint8_t auxBuffers;
  uint8_t layerType;
  uint8_t reserved;
  uint32_t layerMask;
  uint32_t visibleMask;
  uint32_t damageMask;
};
static_assert(sizeof(PixelFormatDescriptor) == 40, "the descriptor keeps its 40-byte layout");

// Descriptor flag bits and pixel types.
enum PixelFormatFlag : uint32_t {
  kPfdDoubleBuffer = 1,
  kPfdDrawToWindow = 4,
  kPfdSupportOpenGL = 32,
  kPfdNeedPalette = 128,
};
enum PixelType : uint8_t {
  kPixelTypeRgba = 0,
  kPixelTypeColourIndex = 1,
};

// A logical palette of 256 entries (version 0x300).
struct PaletteEntry {
  uint8_t red, green, blue, flags;
};
struct LogicalPalette {
  uint16_t version;
  uint16_t entryCount;
  PaletteEntry entries[256];
};

// A palette object made by a binding from a logical palette.
using GLPaletteHandle = void*;

class GLBinding {
 public:
  virtual ~GLBinding() = default;

  // The seven roles, copied into the entry table.
  virtual const ContextRoles& roles() const = 0;
  // The libraries the entry table loads for this binding (by name, never unloaded).
  virtual const char* openGLLibraryName() const { return "libGL.so.1"; }
  virtual const char* utilityLibraryName() const { return "libGLU.so.1"; }

  // A device context for `window` (the binding's own window type); null on failure.
  virtual GLDeviceContext* createDeviceContext(void* window) = 0;
  virtual void deleteDeviceContext(GLDeviceContext* deviceContext) = 0;
  // The pixel format that best matches the request: a number from 1, or 0 when none matches.
  virtual int choosePixelFormat(GLDeviceContext* deviceContext,
                                const PixelFormatDescriptor& request) = 0;
  virtual bool setPixelFormat(GLDeviceContext* deviceContext, int format,
                              const PixelFormatDescriptor& request) = 0;
  // The description of the format now set on the device context.
  virtual PixelFormatDescriptor describePixelFormat(GLDeviceContext* deviceContext) = 0;
  virtual void swapBuffers(GLDeviceContext* deviceContext) = 0;
  // Pushes out drawing the platform may still hold back; nothing on most platforms.
  virtual void flushPendingDrawing(GLDeviceContext*) {}

  // Palettes. True-colour surfaces never need one, so the defaults do nothing; a binding for a
  // palette display overrides them.
  virtual GLPaletteHandle createPalette(const LogicalPalette&) { return nullptr; }
  virtual void deletePalette(GLPaletteHandle) {}
  // Selects `palette` as the foreground palette and returns the one it replaced.
  virtual GLPaletteHandle selectPalette(GLDeviceContext*, GLPaletteHandle) { return nullptr; }
  // Realises the selected palette; the number of entries that changed.
  virtual int realizePalette(GLDeviceContext*) { return 0; }
};
