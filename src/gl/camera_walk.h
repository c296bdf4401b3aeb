// The view's keyboard navigation of the working camera, without window or OpenGL. Camera
// selection, the standard views and the animation step are the renderer's; the camera
// evaluation at a frame is model/animation.h's. The renderer owns the working camera these
// functions change; the model's own cameras are only read.
//
// Nothing here reads a file; the cameras come from a loaded model, whose values may be anything
// a file held (lens ratios of 0, zero vectors): the functions keep to arithmetic that cannot
// fault on such values.
#pragma once

struct CAMERA;
struct Vec3f;

// Motion bits of the held navigation keys (the view sets them from key presses).
enum MotionBit : int {
  kMotionUp = 1,
  kMotionDown = 2,
  kMotionRight = 4,
  kMotionLeft = 8,
  kMotionPageUp = 16,
  kMotionPageDown = 32,
  kMotionZoomIn = 64,
  kMotionZoomOut = 128,
  kMotionMoveKeys = 255,  // bits 1 to 128: the keys that move the camera
  kMotionShift = 4096,
  kMotionCtrl = 8192,
};
// The bit of a Windows virtual-key code (38 Up, 40 Down, 39 Right, 37 Left, 33 Page Up,
// 34 Page Down, 107 keypad add, 109 keypad subtract, 16 Shift, 17 Ctrl); 0 for other keys.
int MotionBitForVirtualKey(int virtualKey);

// The view's client rectangle in pixels.
struct ClientRect {
  int left, top, right, bottom;
};

// Turns `moving` about `pivot` and `carried` about the origin, by `angle` radians right-handed
// about `axis`, which is normalised in place first (a zero axis stays as it is).
void RotateAbout(const Vec3f& pivot, Vec3f& moving, Vec3f& carried, Vec3f& axis, double angle);

// One navigation step for the held motion bits. The whole bit set, Shift and Ctrl included,
// must equal one known combination exactly; any other changes nothing. Returns false without
// a camera (the caller then loads no view transform), true otherwise.
bool Navigate(CAMERA* camera, int bits, const ClientRect& client, int walkStepRate);
