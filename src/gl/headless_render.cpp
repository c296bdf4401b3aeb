/*
 * Draws one picture of a scene document without a window on screen and hands it back as RGB rows.
 * RenderSnapshot leads: it checks the size, has HeadlessRenderer open the EGL binding and create
 * the context, attaches the document, then settles the camera in steps that build on each other:
 * named view, fit, animation frame, camera override. Only then does RenderFrame size, draw and
 * read back through ReadFrame. View names are resolved by walking the model's tree, with callbacks
 * that pass their result through the walk's argument. Failures come back as false with a sentence
 * in the error string.
 */
#include "gl/headless_render.h"

#include <strings.h>

#include <chrono>
#include <vector>

#include "gl/camera_moves.h"
#include "gl/egl_binding.h"
#include "model/camera.h"
#include "model/tree.h"
#include "runtime/memory.h"

namespace {

// Runs parallel to kViewWords: a position in either array is the standard view index that
// SelectViewByName passes to SelectCamera, so both must keep the same order.
const char* const kViewTexts[6] = {"<Front view>", "<Back view>", "<Left view>",
                                   "<Right view>", "<Top view>",  "<Bottom view>"};
const char* const kViewWords[6] = {"front", "back", "left", "right", "top", "bottom"};

// In and out argument of findCamera: `found` stays null without a match, and `name` is borrowed,
// so its string must outlive the walk.
struct CameraSearch {
  const char* name;
  bool anyCase;
  CAMERA* found;
};

int findCamera(DBOBJ* record, void* argument) {
  auto* s = static_cast<CameraSearch*>(argument);
  if (!isA(record, &CAMERA_class)) return 0;
  // The exact comparison goes through std::string so that characters are compared, not addresses.
  const bool match =
      s->anyCase ? strcasecmp(record->name, s->name) == 0 : std::string(record->name) == s->name;
  if (!match) return 0;
  s->found = static_cast<CAMERA*>(static_cast<object*>(record));
  return 1;
}

int collectCameraName(DBOBJ* record, void* argument) {
  if (isA(record, &CAMERA_class))
    static_cast<std::vector<std::string>*>(argument)->push_back(record->name);
  return 0;
}

const char* createFailureText(CreateFailure failure) {
  switch (failure) {
    case CreateFailure::kEntryTable:
      return "no OpenGL driver: libGL.so.1 or libGLU.so.1, or one of their OpenGL 1.0 entry "
             "points, is missing";
    case CreateFailure::kDeviceContext:
      return "no OpenGL driver: no headless surface could be made";
    case CreateFailure::kPixelFormat:
      return "no OpenGL driver: no pixel format matches";
    case CreateFailure::kContext:
      return "no OpenGL driver: no OpenGL context could be created";
    case CreateFailure::kNone:
      break;
  }
  return "the renderer could not be created";
}

}  // namespace

// A model with one camera named Door gives: front, back, left, right, top, bottom, "Door". A null
// model gives the six words alone.
std::string ViewNamesInWords(MODEL* model) {
  std::string words;
  for (const char* word : kViewWords) words += std::string(words.empty() ? "" : ", ") + word;
  std::vector<std::string> cameras;
  if (model != nullptr) walkTree(model, collectCameraName, &cameras, 0);
  for (const std::string& name : cameras) words += ", \"" + name + "\"";
  return words;
}

// The bracketed texts must match exactly, the plain words in any case: "<Top view>" and "TOP" both
// give 4, "<top view>" gives -1.
int StandardViewIndex(const std::string& name) {
  for (int i = 0; i < 6; ++i) {
    if (name == kViewTexts[i] || strcasecmp(name.c_str(), kViewWords[i]) == 0) return i;
  }
  return -1;
}

// Two passes, so that with cameras "Door" and "door" each is reached by its own spelling; case is
// ignored only when no exact match exists. The result points into the model's tree and is not a
// copy.
CAMERA* FindCameraByName(MODEL* model, const std::string& name) {
  if (model == nullptr) return nullptr;
  CameraSearch exact = {name.c_str(), false, nullptr};
  walkTree(model, findCamera, &exact, 0);
  if (exact.found != nullptr) return exact.found;
  CameraSearch loose = {name.c_str(), true, nullptr};
  walkTree(model, findCamera, &loose, 0);
  return loose.found;
}

bool SelectViewByName(CSceneRenderer& renderer, const std::string& name) {
  CAMERA* camera = FindCameraByName(renderer.model, name);
  const int index = StandardViewIndex(name);
  if (camera == nullptr && index < 0) return false;
  // With a camera whose name is no standard view the index is -1, which is passed on as 0.
  renderer.SelectCamera(camera, index < 0 ? 0 : index);
  renderer.SetModelView();
  return true;
}

// Returns an empty image when there is no context or a side is below 1; RenderSnapshot takes that
// as a failed read.
RgbImage ReadFrame(CGLRenderer& renderer, int width, int height) {
  RgbImage image;
  if (!renderer.MakeCurrent() || width < 1 || height < 1) return image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<size_t>(width) * height * 3, 0);
  std::vector<uint8_t> bottomUp(image.pixels.size());
  CGLFunctionTable* gl = renderer.Table();
  // OpenGL pads rows to 4 bytes by default: at width 5 a row of 15 bytes would take 16 and the
  // read would run past the tightly sized buffer.
  gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl->glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
  const size_t row = static_cast<size_t>(width) * 3;
  for (int y = 0; y < height; ++y) {
    // OpenGL delivers the bottom row first, so rows are flipped: at height 3, output row 0 comes
    // from source row 2.
    std::copy_n(bottomUp.data() + row * (height - 1 - y), row, image.pixels.data() + row * y);
  }
  return image;
}

// A constructor returns no result, so callers must test ok() before using the renderer; `error`
// may be null here.
HeadlessRenderer::HeadlessRenderer(int width, int height, std::string* error, int samples)
    : window_{width, height}, renderer_(&EglBinding::Instance()) {
  renderer_.requestedSamples = samples;
  std::string why;
  if (!EglBinding::Instance().Open(&why)) {
    if (error != nullptr) *error = why;
    return;
  }
  if (!renderer_.Create(&window_, 0, kPfdDrawToWindow | kPfdSupportOpenGL | kPfdDoubleBuffer)) {
    if (error != nullptr) *error = createFailureText(renderer_.LastCreateFailure());
    return;
  }
  ok_ = renderer_.MakeCurrent();
  if (!ok_ && error != nullptr) *error = "no OpenGL driver: the context could not be made current";
}

// Resize comes first because Render uses the size it stored for the multisampled buffers. Its
// result is not tested: without a context ReadFrame yields the empty image.
RgbImage HeadlessRenderer::RenderFrame() {
  renderer_.Resize(window_.width, window_.height);
  renderer_.SetModelView();
  renderer_.Render();
  return ReadFrame(renderer_, window_.width, window_.height);
}

// `phases` may be null, `error` and `image` may not. The image is assigned only after drawing, so
// earlier failures leave it untouched.
bool RenderSnapshot(SceneDocument* document, const SnapshotRequest& request, RgbImage* image,
                    std::string* error, RenderPhases* phases) {
  RenderPhases unused;
  if (phases == nullptr) phases = &unused;
  using Clock = std::chrono::steady_clock;
  auto since = [](Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  Clock::time_point start = Clock::now();
  if (request.width < 1 || request.height < 1 || request.width > kMaxSnapshotSide ||
      request.height > kMaxSnapshotSide) {
    *error = "the image size must be between 1x1 and " + std::to_string(kMaxSnapshotSide) + "x" +
             std::to_string(kMaxSnapshotSide);
    return false;
  }
  HeadlessRenderer headless(request.width, request.height, error, request.samples);
  if (!headless.ok()) return false;
  phases->context = since(start);
  start = Clock::now();
  CSceneRenderer& r = headless.renderer();
  r.options = request.options;
  r.keepMeshGeometry = !request.consumesGeometry;
  r.Attach(document);
  phases->attach = since(start);
  if (r.refusedForMemory) {
    *error = "the scene needs more than " + std::to_string(rtMemoryLimit() >> 20) +
             " MB of memory to be drawn";
    return false;
  }
  start = Clock::now();
  if (!request.view.empty() && !SelectViewByName(r, request.view)) {
    *error = "no camera or standard view is named \"" + request.view + "\"; the views are " +
             ViewNamesInWords(r.model);
    return false;
  }
  // The cast keeps the aspect ratio fractional: 1920 by 1080 gives about 1.78, where integer
  // division would give 1.
  if (request.fitFirstView && request.view.empty() && r.camera != nullptr &&
      r.sourceCamera == nullptr &&
      FitCameraToBox(r.camera, Vec3f{r.boundsMin[0], r.boundsMin[1], r.boundsMin[2]},
                     Vec3f{r.boundsMax[0], r.boundsMax[1], r.boundsMax[2]},
                     static_cast<double>(request.width) / request.height))
    r.SetModelView();
  if (request.frame != 0) {
    if (r.animated == 0) {
      *error = "the view has no animation, so --frame cannot be used";
      return false;
    }
    // Frames count from 1 and are one fewer than the keys: 11 keys allow 1 to 10, and frame 10 is
    // shown as index 9. Frame 0 means none was asked for.
    const int frames = r.AnimationKeyCount() - 1;
    if (request.frame < 1 || request.frame > frames) {
      *error = "frame " + std::to_string(request.frame) + " is outside the animation (1 to " +
               std::to_string(frames) + ")";
      return false;
    }
    r.ShowAnimationFrame(request.frame - 1);
  }
  if (request.camera != nullptr) {
    RTC* copy = nullptr;
    // The renderer gets its own copy, so the request's camera stays the caller's. Cloning before
    // deleteRecord keeps the old camera in place if memory runs out.
    if (cloneObject(&copy, const_cast<CAMERA*>(request.camera)) != 0) {
      *error = "out of memory";
      return false;
    }
    deleteRecord(r.camera);
    r.camera = static_cast<CAMERA*>(copy);
    r.settings = request.settings;
    r.ApplyRenderState();
  }
  *image = headless.RenderFrame();
  phases->frame = since(start);
  if (image->pixels.empty()) {
    *error = "the rendered image could not be read back";
    return false;
  }
  return true;
}
