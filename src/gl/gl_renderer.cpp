#include "gl/gl_renderer.h"

#include <malloc.h>

#include <climits>
#include <new>

#include "gl/palette.h"

namespace {

// The software rasteriser takes each frame's working memory (the triangles binned by screen
// tile, many megabytes for a large scene) from the heap and frees it when the frame is done.
// With the C library's default the freed top of the heap goes back to the system at once, so
// every frame faulted its pages in and had them zeroed again: a tenth to a fifth of a dragged
// frame went into the kernel. Once frames are drawn the heap keeps what it has freed;
// ReturnFreedMemory gives it back when a scene is let go.
void keepFrameMemory() {
#ifdef __GLIBC__
  static const bool kept = mallopt(M_TRIM_THRESHOLD, INT_MAX) != 0;
  (void)kept;
#endif
}

}  // namespace

void ReturnFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

CGLRenderer::CGLRenderer(GLBinding* binding) : binding_(binding) {}

CGLRenderer::~CGLRenderer() { DestroyPlatform(); }

// Default hooks that change nothing; Create and SetupPalette ignore their results.
int CGLRenderer::SetupPixelFormat(void*, PixelFormatDescriptor*) { return 0; }

int CGLRenderer::FillIndexPalette(LogicalPalette*) { return 0; }

// Alpha and stencil stay 0, so a binding that ranks formats by distance prefers those without
// them.
PixelFormatDescriptor CGLRenderer::RequestedFormat(int pixelType, uint32_t flags) {
  PixelFormatDescriptor d{};
  d.size = 40;
  d.version = 1;
  d.flags = flags;
  d.pixelType = static_cast<uint8_t>(pixelType);
  d.colourBits = 24;
  d.depthBits = 32;
  d.layerType = 0;
  return d;
}

bool CGLRenderer::Create(void* window, int pixelType, uint32_t flags) {
  Destroy();
  createFailure_ = CreateFailure::kEntryTable;
  table_ = new (std::nothrow) CGLFunctionTable(&binding_->roles(), binding_->openGLLibraryName(),
                                               binding_->utilityLibraryName());
  if (table_ == nullptr || table_->failed != 0) {
    delete table_;
    table_ = nullptr;
    return false;
  }
  // Optional: without it (or when it is incomplete) meshes compile vertex by vertex.
  arrays_ = new (std::nothrow) CGLArrayTable(table_);

  PixelFormatDescriptor descriptor = RequestedFormat(pixelType, flags);
  SetupPixelFormat(window, &descriptor);
  // The flag follows the request, not the format that is finally chosen.
  doubleBuffered_ = (descriptor.flags & kPfdDoubleBuffer) != 0 ? 1 : 0;

  createFailure_ = CreateFailure::kDeviceContext;
  deviceContext_ = binding_->createDeviceContext(window);
  if (deviceContext_ == nullptr) return false;

  createFailure_ = CreateFailure::kPixelFormat;
  const int format = binding_->choosePixelFormat(deviceContext_, descriptor);
  if (format == 0) return false;
  if (!binding_->setPixelFormat(deviceContext_, format, descriptor)) return false;

  SetupPalette();

  context_ = table_->createContext(deviceContext_);
  createFailure_ = context_ != nullptr ? CreateFailure::kNone : CreateFailure::kContext;
  return context_ != nullptr;
}

void CGLRenderer::SetupPalette() {
  const PixelFormatDescriptor format = binding_->describePixelFormat(deviceContext_);
  if (!FormatNeedsPalette(format)) return;

  LogicalPalette* logical = new (std::nothrow) LogicalPalette;
  if (logical == nullptr) return;  // no palette: drawing goes on without one
  ClearLogicalPalette(logical);
  if (format.pixelType == kPixelTypeColourIndex) {
    FillIndexPalette(logical);
  } else {
    FillRgbaPalette(logical, format);
  }
  if (palette_ != nullptr) binding_->deletePalette(palette_);
  palette_ = binding_->createPalette(*logical);
  delete logical;
  if (palette_ == nullptr) return;
  previousPalette_ = binding_->selectPalette(deviceContext_, palette_);
  binding_->realizePalette(deviceContext_);
}

void CGLRenderer::Destroy() {
  if (table_ != nullptr) ReleaseScene();
  DestroyPlatform();
}

void CGLRenderer::DestroyPlatform() {
  if (previousPalette_ != nullptr) {
    binding_->selectPalette(deviceContext_, previousPalette_);
    previousPalette_ = nullptr;
  }
  if (palette_ != nullptr) {
    binding_->deletePalette(palette_);
    palette_ = nullptr;
  }
  if (context_ != nullptr) {
    // The table exists whenever a context does: the context is made through it. The
    // multisampled buffers go with their context.
    if (table_->getCurrentContext() == context_) multisample_.Release(table_);
    multisample_.Forget();
    if (table_->getCurrentContext() == context_) table_->makeCurrent(nullptr, nullptr);
    table_->deleteContext(context_);
    context_ = nullptr;
  }
  if (deviceContext_ != nullptr) {
    binding_->deleteDeviceContext(deviceContext_);
    deviceContext_ = nullptr;
  }
  delete table_;  // the libraries stay loaded
  table_ = nullptr;
  delete arrays_;
  arrays_ = nullptr;
}

bool CGLRenderer::MakeCurrent() {
  if (palette_ != nullptr) {
    binding_->selectPalette(deviceContext_, palette_);
    binding_->realizePalette(deviceContext_);
  }
  if (table_ == nullptr || context_ == nullptr) return false;
  if (table_->getCurrentContext() != context_) {
    table_->makeCurrent(deviceContext_, context_);
  }
  return true;
}

int CGLRenderer::Resize(int width, int height) {
  if (width < 1 || height < 1) return 0;
  width_ = width;
  height_ = height;
  if (!MakeCurrent()) return 0;
  return ResizeScene(width, height);
}

int CGLRenderer::Attach(SceneDocument* document) {
  if (!MakeCurrent()) return 0;
  return AttachDocument(document);
}

int CGLRenderer::Render() {
  if (!MakeCurrent()) return 1;
  keepFrameMemory();
  const bool multisampled = multisample_.Begin(table_, requestedSamples, width_, height_);
  DrawScene();
  if (multisampled) multisample_.End(table_);
  table_->glFlush();
  if (doubleBuffered_ != 0) binding_->swapBuffers(deviceContext_);
  binding_->flushPendingDrawing(deviceContext_);
  ++framesDrawn_;
  return 1;
}

bool CGLRenderer::RepeatFrame() {
  if (!MakeCurrent() || !multisample_.Repeat(table_, width_, height_)) return false;
  table_->glFlush();
  if (doubleBuffered_ != 0) binding_->swapBuffers(deviceContext_);
  binding_->flushPendingDrawing(deviceContext_);
  return true;
}
