#include "model/camera.h"

namespace {
ClassRecord* cameraAncestors[5] = {};
}

ClassRecord CAMERA_class = {-4, sizeof(CAMERA), "CAMERA", &object_class, cameraAncestors, nullptr,
                            nullptr, nullptr, nullptr, nullptr,
                            {SetStringFn(dbobjSetString), nullptr, CopyToFn(objectCopyTo),
                             UpdateExtentsFn(objectUpdateExtents), nullptr}};
