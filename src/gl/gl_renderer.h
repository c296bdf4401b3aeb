// CGLRenderer binds OpenGL to one window through a context binding (Qt window or headless
// EGL): it loads the entry table, chooses and sets the pixel format, makes a logical palette
// when the format needs one, creates the rendering context, makes it current before every use,
// and tears everything down in a fixed order. What is drawn is left to the derived class
// (CSceneRenderer) through the four scene operations.
//
// Ownership: the renderer owns its table, device context, palette and context; the binding is
// not owned and must outlive the renderer. A derived class must call Destroy() in its own
// destructor (the base destructor can no longer reach ReleaseScene). Everything runs on one
// thread. Calls fail by result (false / 0); nothing throws.
#pragma once
#include "gl/context_binding.h"
#include "gl/gl_function_table.h"
#include "gl/multisample_target.h"

class SceneDocument;

// Why the last Create failed, for diagnostics of the headless front end.
enum class CreateFailure {
  kNone,
  kEntryTable,     // a library, role or entry point is missing
  kDeviceContext,  // the binding could not make a surface for the window
  kPixelFormat,    // no matching pixel format, or it could not be set
  kContext,        // the rendering context could not be created
};

// Frames keep the heap memory that the driver frees between them (see Render); this gives what
// the heap holds free back to the system, for when a scene has been let go.
void ReturnFreedMemory();

class CGLRenderer {
 public:
  explicit CGLRenderer(GLBinding* binding);
  CGLRenderer(const CGLRenderer&) = delete;
  CGLRenderer& operator=(const CGLRenderer&) = delete;

  // Virtual operations, in slot order.
  virtual int SetupPixelFormat(void* window, PixelFormatDescriptor* descriptor);
  virtual int ResizeScene(int width, int height) = 0;
  virtual int AttachDocument(SceneDocument* document) = 0;
  virtual int DrawScene() = 0;
  virtual void ReleaseScene() = 0;
  virtual int FillIndexPalette(LogicalPalette* palette);
  virtual ~CGLRenderer();

  // Tears down what exists, then builds the table, pixel format, palette and context for
  // `window` (the binding's window type). The view passes pixel type 0 and flags 37.
  bool Create(void* window, int pixelType, uint32_t flags);
  // Samples per pixel each frame is drawn with where the driver offers them
  // (gl/multisample_target.h); 1, the renderer's first look, draws straight into the window.
  // The window and --render ask for 4.
  int requestedSamples = 1;
  // Those the last frame was drawn with (1 without multisampling).
  int Samples() const { return multisample_.samples(); }
  // Teardown: scene, previous palette back, palette, context, device context, table.
  void Destroy();
  // Selects our palette (when there is one) and makes our context current unless it is. False
  // when there is no context to make current; the operations below then do nothing.
  bool MakeCurrent();
  int Resize(int width, int height);
  int Attach(SceneDocument* document);
  // Draws a frame: DrawScene (into the multisampled buffers, resolved into the window's, when
  // requestedSamples asks for them), glFlush, swap when double-buffered, flush; returns 1.
  int Render();
  // Shows the last frame again without drawing it, for a window that lost what it showed (a
  // window manager maps a new window twice): true when that frame was multisampled at the size
  // of the last Resize, and its resolved pixels went to the window again and were swapped;
  // otherwise false, and nothing was done.
  bool RepeatFrame();
  // Frames drawn by Render since the renderer was made (repeated ones not counted).
  long FramesDrawn() const { return framesDrawn_; }

  CGLFunctionTable* Table() const { return table_; }
  // The optional vertex-array entries, loaded with the table (null without a table; check
  // `available`).
  const CGLArrayTable* ArrayTable() const { return arrays_; }
  GLContextHandle Context() const { return context_; }
  GLDeviceContext* DeviceContext() const { return deviceContext_; }
  GLPaletteHandle Palette() const { return palette_; }
  int DoubleBuffered() const { return doubleBuffered_; }
  CreateFailure LastCreateFailure() const { return createFailure_; }
  GLBinding* Binding() const { return binding_; }

  // The descriptor Create requests for a pixel type and flags.
  static PixelFormatDescriptor RequestedFormat(int pixelType, uint32_t flags);

 protected:
  // Teardown without the scene step, for the base destructor.
  void DestroyPlatform();

 private:
  void SetupPalette();

  CGLFunctionTable* table_ = nullptr;
  CGLArrayTable* arrays_ = nullptr;
  GLContextHandle context_ = nullptr;
  GLDeviceContext* deviceContext_ = nullptr;
  GLPaletteHandle palette_ = nullptr;
  GLPaletteHandle previousPalette_ = nullptr;
  int doubleBuffered_ = 0;
  MultisampleTarget multisample_;
  int width_ = 0, height_ = 0;  // of the last Resize
  long framesDrawn_ = 0;

  GLBinding* binding_;
  CreateFailure createFailure_ = CreateFailure::kNone;
};
