// Headless rendering: a document drawn through the EGL binding into a pbuffer and read back as
// an RGB image, for `scenora --render` and the renderer's tests. The request names the image
// size, the view (a model camera's name or a standard view) and optionally an animation frame.
//
// Failures are reported as one sentence for the user in `error` (no GL driver, no such view,
// a size out of range); nothing is written then.
#pragma once
#include <string>

#include "gl/egl_binding.h"
#include "gl/scene_renderer.h"
#include "image/png_writer.h"

struct SnapshotRequest {
  int width = 800;
  int height = 600;
  std::string view;  // empty: the camera the attach selects (the first camera, or the front view)
  int frame = 0;  // 0: as attached; otherwise the animation frame as the window counts it, from 1
  ViewOptions options;  // the display choices, all off by default
  // A scene without cameras of its own and no view named: the front view fitted to the scene,
  // as the window first shows it (the standard view's distance can cut tall or long models).
  bool fitFirstView = false;
  // The view's own camera and Properties values, for an export of what a window shows: when
  // `camera` is not null the frame is drawn from a copy of it (its view and its background)
  // instead of the selected view, with `settings`.
  const CAMERA* camera = nullptr;
  RenderSettings settings;
  // The document is drawn once and then let go: its meshes give up their geometry as soon as
  // the driver holds it (CSceneRenderer::keepMeshGeometry), which takes the peak memory of a
  // large scene down by the model's share. Only for a document nobody reads afterwards.
  bool consumesGeometry = false;
  // Samples per pixel for smooth edges where the driver offers them (1: none, as the tests'
  // reference pictures are drawn).
  int samples = 1;
};

// The samples per pixel of the window, of Export Image and of `--render` unless told otherwise.
constexpr int kDefaultSamples = 4;

// The largest width or height accepted for a snapshot.
constexpr int kMaxSnapshotSide = 8192;

// The standard view index for a view name: the chooser texts "<Front view>" ... "<Bottom
// view>" or the plain words "front" ... "bottom" (any case); -1 for any other name.
int StandardViewIndex(const std::string& name);
// The names --view takes, for a message: the standard views' words, then the model's cameras
// in walk order, quoted ("front, back, left, right, top, bottom, \"Camera01\"").
std::string ViewNamesInWords(MODEL* model);
// The first camera of the model, in walk order, named `name` (exact match first, then any
// case); null when none.
CAMERA* FindCameraByName(MODEL* model, const std::string& name);

// Selects the named view on an attached renderer (a model camera or a standard view) and loads
// its view transform. False when the name matches neither.
bool SelectViewByName(CSceneRenderer& renderer, const std::string& name);

// The colour buffer of the renderer's current context, rows top first.
RgbImage ReadFrame(CGLRenderer& renderer, int width, int height);

// Creates an EGL renderer of the requested size, attaches `document`, selects the view and
// renders one frame into `image`. False with `error` set on any failure.
// `phases` (may be null) receives the seconds spent making the context, attaching the document
// (display lists compiled) and drawing and reading back the frame.
struct RenderPhases {
  double context = 0, attach = 0, frame = 0;
};
bool RenderSnapshot(SceneDocument* document, const SnapshotRequest& request, RgbImage* image,
                    std::string* error, RenderPhases* phases = nullptr);

// A headless renderer made current on a pbuffer of the given size; for tests and benchmarks.
// Empty (Create failed) when no GL driver is available: `error` says why.
class HeadlessRenderer {
 public:
  HeadlessRenderer(int width, int height, std::string* error, int samples = 1);
  bool ok() const { return ok_; }
  CSceneRenderer& renderer() { return renderer_; }
  int width() const { return window_.width; }
  int height() const { return window_.height; }
  // Resize, SetModelView and Render, as a view update does, then the frame.
  RgbImage RenderFrame();

 private:
  HeadlessWindow window_;
  CSceneRenderer renderer_;
  bool ok_ = false;
};
