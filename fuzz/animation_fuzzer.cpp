// Loading a drawing and playing its animation: every camera is evaluated at a few frames of
// its path and every other entity at the model's current frame. Damaged tracks, key lists and
// paths must never read outside their arrays, loop, or convert out of range.
#include <cstddef>
#include <cstdint>

#include "doc/scenora_doc.h"
#include "drawfile/drawing_loader.h"
#include "model/animation.h"
#include "model/camera.h"
#include "model/tree.h"

namespace {
int evaluate(DBOBJ* record, void* argument) {
  CAMERA* view = static_cast<CAMERA*>(argument);
  if (isA(record, &CAMERA_class)) {
    CAMERA* c = static_cast<CAMERA*>(record);
    EvaluateCamera(view, c, c->roll, c->lens, 1);
  } else if (isA(record, &object_class)) {
    EvaluateObject(static_cast<object*>(record));
  }
  return 0;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return InitialiseCore(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  MODEL* model = newObjectAs<MODEL>(&MODEL_class);
  CAMERA* view = newObjectAs<CAMERA>(&CAMERA_class);
  if (model != nullptr && view != nullptr && loadDrawingFromMemory(data, size, model) == 0) {
    const int32_t length = model->animationLength > 0 ? model->animationLength : 1;
    for (int32_t frame : {0, 1, length / 2, length - 1, length}) {
      model->currentFrame = frame;
      walkTree(model, evaluate, view, 1);
    }
  }
  deleteRecord(view);
  deleteRecord(model);
  return 0;
}
