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

CGLRenderer::CGLRenderer(GLBinding* binding) : m_binding(binding) {}

CGLRenderer::~CGLRenderer() { DestroyPlatform(); }

int CGLRenderer::SetupPixelFormat(void*, PixelFormatDescriptor*) { return 0; }

int CGLRenderer::FillIndexPalette(LogicalPalette*) { return 0; }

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
  m_createFailure = CreateFailure::kEntryTable;
  m_table = new (std::nothrow) CGLFunctionTable(&m_binding->roles(), m_binding->openGLLibraryName(),
                                                m_binding->utilityLibraryName());
  if (m_table == nullptr || m_table->failed != 0) {
    delete m_table;
    m_table = nullptr;
    return false;
  }
  // Optional: without it (or when it is incomplete) meshes compile vertex by vertex.
  m_arrays = new (std::nothrow) CGLArrayTable(m_table);

  PixelFormatDescriptor descriptor = RequestedFormat(pixelType, flags);
  SetupPixelFormat(window, &descriptor);
  // The flag follows the request, not the format that is finally chosen.
  m_doubleBuffered = (descriptor.flags & kPfdDoubleBuffer) != 0 ? 1 : 0;

  m_createFailure = CreateFailure::kDeviceContext;
  m_deviceContext = m_binding->createDeviceContext(window);
  if (m_deviceContext == nullptr) return false;

  m_createFailure = CreateFailure::kPixelFormat;
  const int format = m_binding->choosePixelFormat(m_deviceContext, descriptor);
  if (format == 0) return false;
  if (!m_binding->setPixelFormat(m_deviceContext, format, descriptor)) return false;

  SetupPalette();

  m_context = m_table->createContext(m_deviceContext);
  m_createFailure = m_context != nullptr ? CreateFailure::kNone : CreateFailure::kContext;
  return m_context != nullptr;
}

void CGLRenderer::SetupPalette() {
  const PixelFormatDescriptor format = m_binding->describePixelFormat(m_deviceContext);
  if (!FormatNeedsPalette(format)) return;

  LogicalPalette* logical = new (std::nothrow) LogicalPalette;
  if (logical == nullptr) return;  // no palette: drawing goes on without one
  ClearLogicalPalette(logical);
  if (format.pixelType == kPixelTypeColourIndex) {
    FillIndexPalette(logical);
  } else {
    FillRgbaPalette(logical, format);
  }
  if (m_palette != nullptr) m_binding->deletePalette(m_palette);
  m_palette = m_binding->createPalette(*logical);
  delete logical;
  if (m_palette == nullptr) return;
  m_previousPalette = m_binding->selectPalette(m_deviceContext, m_palette);
  m_binding->realizePalette(m_deviceContext);
}

void CGLRenderer::Destroy() {
  if (m_table != nullptr) ReleaseScene();
  DestroyPlatform();
}

void CGLRenderer::DestroyPlatform() {
  if (m_previousPalette != nullptr) {
    m_binding->selectPalette(m_deviceContext, m_previousPalette);
    m_previousPalette = nullptr;
  }
  if (m_palette != nullptr) {
    m_binding->deletePalette(m_palette);
    m_palette = nullptr;
  }
  if (m_context != nullptr) {
    // The table exists whenever a context does: the context is made through it. The
    // multisampled buffers go with their context.
    if (m_table->getCurrentContext() == m_context) m_multisample.Release(m_table);
    m_multisample.Forget();
    if (m_table->getCurrentContext() == m_context) m_table->makeCurrent(nullptr, nullptr);
    m_table->deleteContext(m_context);
    m_context = nullptr;
  }
  if (m_deviceContext != nullptr) {
    m_binding->deleteDeviceContext(m_deviceContext);
    m_deviceContext = nullptr;
  }
  delete m_table;  // the libraries stay loaded
  m_table = nullptr;
  delete m_arrays;
  m_arrays = nullptr;
}

bool CGLRenderer::MakeCurrent() {
  if (m_palette != nullptr) {
    m_binding->selectPalette(m_deviceContext, m_palette);
    m_binding->realizePalette(m_deviceContext);
  }
  if (m_table == nullptr || m_context == nullptr) return false;
  if (m_table->getCurrentContext() != m_context) {
    m_table->makeCurrent(m_deviceContext, m_context);
  }
  return true;
}

int CGLRenderer::Resize(int width, int height) {
  if (width < 1 || height < 1) return 0;
  m_width = width;
  m_height = height;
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
  const bool multisampled = m_multisample.Begin(m_table, requestedSamples, m_width, m_height);
  DrawScene();
  if (multisampled) m_multisample.End(m_table);
  m_table->glFlush();
  if (m_doubleBuffered != 0) m_binding->swapBuffers(m_deviceContext);
  m_binding->flushPendingDrawing(m_deviceContext);
  return 1;
}
