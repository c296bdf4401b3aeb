// The renderer's scene walk on untrusted drawings: whatever the loader builds from the input
// (also after a failure) is walked as an attach does (every mesh's surface clamped, its normals
// generated and its triangles handed to OpenGL), then each standard view is framed on the
// bounds and every view transform computed. Every camera is evaluated and viewed, and a camera
// with a path is played as the view plays it: Play for a few frames, Previous from the first
// frame (round to the last), Next from there (round to the first), and a frame the input's
// last four bytes choose, so that paths of any key count step without overflow. OpenGL is
// replaced by entries that do nothing, so the target needs no driver.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "doc/scenora_doc.h"
#include "drawfile/drawing_loader.h"
#include "gl/scene_renderer.h"
#include "math/matrix.h"
#include "model/animation.h"
#include "model/camera.h"
#include "model/tree.h"

namespace {

template <class F>
struct Noop;
template <class R, class... A>
struct Noop<R (*)(A...)> {
  static R call(A...) {
    if constexpr (!std::is_void_v<R>) return R{};
  }
};
template <class F>
void fill(F& slot) {
  slot = &Noop<F>::call;
}

// glGenLists hands out names as a driver would, so the list bookkeeping is exercised.
GLuint nextName = 0;
GLuint genLists(GLsizei range) { return range > 0 ? ++nextName : 0; }

CGLFunctionTable* noopTable() {
  static CGLFunctionTable* table = [] {
    auto* t = static_cast<CGLFunctionTable*>(operator new(sizeof(CGLFunctionTable)));
    std::memset(static_cast<void*>(t), 0, sizeof *t);
#define SCENORA_GL_ENTRY(name) fill(t->name);
#include "gl/gl_entry_names.inc"
#undef SCENORA_GL_ENTRY
    fill(t->gluErrorString);
    fill(t->gluPerspective);
    t->glGenLists = genLists;
    return t;
  }();
  return table;
}

struct NoBinding : GLBinding {
  const ContextRoles& roles() const override {
    static const ContextRoles none{};
    return none;
  }
  GLDeviceContext* createDeviceContext(void*) override { return nullptr; }
  void deleteDeviceContext(GLDeviceContext*) override {}
  int choosePixelFormat(GLDeviceContext*, const PixelFormatDescriptor&) override { return 0; }
  bool setPixelFormat(GLDeviceContext*, int, const PixelFormatDescriptor&) override {
    return false;
  }
  PixelFormatDescriptor describePixelFormat(GLDeviceContext*) override { return {}; }
  void swapBuffers(GLDeviceContext*) override {}
};

struct Playback {
  CAMERA* view;    // the working camera, as the renderer keeps one
  int64_t chosen;  // a step index from the input
};

// Evaluates and views a camera at a frame counted from 0, as ShowAnimationFrame does.
void showFrame(CAMERA* view, CAMERA* camera, int frame) {
  EvaluateCamera(view, camera, camera->roll, camera->lens, frame + 1);
  TransformPair transform;
  viewTransform(*view, &transform);
}

int playCamera(DBOBJ* record, void* argument) {
  if (!isA(record, &CAMERA_class)) return 0;
  auto* playback = static_cast<Playback*>(argument);
  CAMERA* camera = static_cast<CAMERA*>(static_cast<object*>(record));
  showFrame(playback->view, camera, 0);
  if (camera->path == nullptr || camera->path->keyCount <= 2) return 0;  // not animated
  const int32_t keys = camera->path->keyCount;
  int frame = 0;
  for (int step = 0; step < 3; ++step) {  // Play
    frame = AnimationFrameOf(int64_t{frame} + 1, keys);
    showFrame(playback->view, camera, frame);
  }
  frame = AnimationFrameOf(-1, keys);  // Previous from the first frame
  showFrame(playback->view, camera, frame);
  frame = AnimationFrameOf(int64_t{frame} + 1, keys);  // Next, round to the first
  showFrame(playback->view, camera, frame);
  showFrame(playback->view, camera, AnimationFrameOf(playback->chosen, keys));
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return InitialiseCore(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  MODEL* model = newObjectAs<MODEL>(&MODEL_class);
  if (model == nullptr) return 0;
  (void)loadDrawingFromMemory(data, size, model);

  NoBinding binding;
  CSceneRenderer renderer(&binding);  // never created: only its scene bookkeeping is used
  CAMERA* first = CSceneRenderer::CollectScene(model, &renderer.displayLists, noopTable(),
                                               renderer.boundsMin, renderer.boundsMax);
  TransformPair view;
  if (first != nullptr) viewTransform(*first, &view);
  for (int index = 0; index < 7; ++index) {
    CAMERA* standard = renderer.MakeStandardCamera(index);
    if (standard != nullptr) viewTransform(*standard, &view);
    deleteRecord(standard);
  }
  renderer.displayLists.clear();

  Playback playback{newObjectAs<CAMERA>(&CAMERA_class), 0};
  if (size >= 4) {
    int32_t chosen;
    std::memcpy(&chosen, data + size - 4, 4);
    playback.chosen = chosen;
  }
  if (playback.view != nullptr) walkTree(model, playCamera, &playback, 1);
  deleteRecord(playback.view);
  deleteRecord(model);
  return 0;
}
