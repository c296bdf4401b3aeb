// frame_clock: a library preloaded into a windowed OpenGL program (ours or a peer) that notes
// every buffer swap, so that a benchmark can time what a user sees: when the first picture of
// the scene reaches the screen, and how long each frame takes while the camera is dragged.
//
//   FRAME_CLOCK_LOG=swaps.txt LD_PRELOAD=libframe_clock.so PROGRAM ...
//
// Each glXSwapBuffers appends one line to the log: the CLOCK_MONOTONIC time of the swap's end in
// nanoseconds, the drawable's width and height, and 1 when the frame shows something other than
// its background (a pixel of the middle row or column differs from the one near the bottom-left
// corner), else 0. The pixels are read from the back buffer just before the swap, with the
// program's read state saved and restored around the read. Programs that swap through EGL are not
// seen.
//
// No OpenGL or X header is used: the few entry points are looked up by name at run time, so the
// library builds wherever a C compiler does.
#define GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef void (*SwapFn)(void* display, unsigned long drawable);
typedef void (*QueryDrawableFn)(void* display, unsigned long drawable, int attribute,
                                unsigned int* value);
typedef void (*GetIntegervFn)(unsigned int name, int* value);
typedef void (*ReadPixelsFn)(int x, int y, int width, int height, unsigned int format,
                             unsigned int type, void* pixels);
typedef void (*SetEnumFn)(unsigned int value);
typedef void (*PixelStoreiFn)(unsigned int name, int value);
typedef void (*BindFn)(unsigned int target, unsigned int name);
typedef void* (*GetProcFn)(const unsigned char* name);

enum {
  kGlxWidth = 0x801D,
  kGlxHeight = 0x801E,
  kGlBack = 0x0405,
  kGlReadBuffer = 0x0C02,
  kGlPackAlignment = 0x0D05,
  kGlRgba = 0x1908,
  kGlUnsignedByte = 0x1401,
  kGlPixelPackBuffer = 0x88EB,
  kGlPixelPackBufferBinding = 0x88ED,
  kGlReadFramebuffer = 0x8CA8,
  kGlReadFramebufferBinding = 0x8CAA,
};

static int logFile = -1;

// The program may have loaded its OpenGL library privately (dlopen with RTLD_LOCAL), out of
// the global scope: the entry points are taken from the system's libGL.so.1, which dispatches to
// the same driver and the same current context.
static void* entry(const char* name) {
  static void* library;
  if (library == NULL) library = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
  void* p = library != NULL ? dlsym(library, name) : NULL;
  if (p == NULL && library != NULL) {
    GetProcFn getProc = (GetProcFn)dlsym(library, "glXGetProcAddressARB");
    if (getProc != NULL) p = getProc((const unsigned char*)name);
  }
  return p;
}

// Whether the back buffer shows more than its background: the pixels of its middle row and
// column against one near the bottom-left corner.
static int showsScene(unsigned int width, unsigned int height) {
  static GetIntegervFn getIntegerv;
  static ReadPixelsFn readPixels;
  static SetEnumFn readBuffer;
  static PixelStoreiFn pixelStorei;
  static BindFn bindBuffer, bindFramebuffer;
  static int looked;
  if (!looked) {
    looked = 1;
    getIntegerv = (GetIntegervFn)entry("glGetIntegerv");
    readPixels = (ReadPixelsFn)entry("glReadPixels");
    readBuffer = (SetEnumFn)entry("glReadBuffer");
    pixelStorei = (PixelStoreiFn)entry("glPixelStorei");
    bindBuffer = (BindFn)entry("glBindBuffer");
    bindFramebuffer = (BindFn)entry("glBindFramebuffer");
  }
  if (!getIntegerv || !readPixels || !readBuffer || !pixelStorei || width < 8 || height < 8)
    return 0;
  int oldRead = 0, oldAlign = 4, oldPack = 0, oldFramebuffer = 0;
  getIntegerv(kGlReadBuffer, &oldRead);
  getIntegerv(kGlPackAlignment, &oldAlign);
  if (bindBuffer) getIntegerv(kGlPixelPackBufferBinding, &oldPack);
  if (bindFramebuffer) getIntegerv(kGlReadFramebufferBinding, &oldFramebuffer);
  if (oldPack != 0) bindBuffer(kGlPixelPackBuffer, 0);
  if (oldFramebuffer != 0) bindFramebuffer(kGlReadFramebuffer, 0);
  readBuffer(kGlBack);
  pixelStorei(kGlPackAlignment, 1);
  static unsigned char row[4 * 8192], column[4 * 8192];
  unsigned char corner[4] = {0};
  const unsigned int w = width < 8192 ? width : 8192, h = height < 8192 ? height : 8192;
  readPixels(0, (int)height / 2, (int)w, 1, kGlRgba, kGlUnsignedByte, row);
  readPixels((int)width / 2, 0, 1, (int)h, kGlRgba, kGlUnsignedByte, column);
  readPixels(2, 2, 1, 1, kGlRgba, kGlUnsignedByte, corner);
  pixelStorei(kGlPackAlignment, oldAlign);
  readBuffer((unsigned int)oldRead);
  if (oldFramebuffer != 0) bindFramebuffer(kGlReadFramebuffer, (unsigned int)oldFramebuffer);
  if (oldPack != 0) bindBuffer(kGlPixelPackBuffer, (unsigned int)oldPack);
  for (unsigned int i = 0; i < w; ++i) {
    if (memcmp(row + 4 * i, corner, 3) != 0) return 1;
  }
  for (unsigned int i = 0; i < h; ++i) {
    if (memcmp(column + 4 * i, corner, 3) != 0) return 1;
  }
  return 0;
}

void glXSwapBuffers(void* display, unsigned long drawable) {
  static SwapFn real;
  static QueryDrawableFn queryDrawable;
  if (real == NULL) {
    real = (SwapFn)dlsym(RTLD_NEXT, "glXSwapBuffers");
    if (real == NULL) real = (SwapFn)entry("glXSwapBuffers");
    queryDrawable = (QueryDrawableFn)entry("glXQueryDrawable");
    const char* path = getenv("FRAME_CLOCK_LOG");
    if (path != NULL) logFile = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
  unsigned int width = 0, height = 0;
  if (queryDrawable != NULL) {
    queryDrawable(display, drawable, kGlxWidth, &width);
    queryDrawable(display, drawable, kGlxHeight, &height);
  }
  const int scene = logFile >= 0 ? showsScene(width, height) : 0;
  if (real != NULL) real(display, drawable);
  if (logFile < 0) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[96];
  const int n = snprintf(line, sizeof line, "%lld %u %u %d\n",
                         (long long)now.tv_sec * 1000000000LL + now.tv_nsec, width, height, scene);
  if (n > 0 && write(logFile, line, (size_t)n) < 0) {
    close(logFile);
    logFile = -1;
  }
}
