// The mouse's moves of the working camera and the fit to the scene, without window or OpenGL:
// the view turns drags, wheel steps and double-clicks into these calls. They move the camera
// with the operations the navigation keys use (RotateAbout, slides along the camera's right and
// up vectors, camera_walk.h), so the camera stays a camera the view transform, the chooser and
// the animation steps treat like any other; after every move the camera's roll is taken from
// its new right vector, so that a bank key continues from what is on the screen.
//
// The camera comes from a loaded model and may hold anything a file held (zero vectors, a lens
// ratio of 0, eye on target): the moves keep to arithmetic that cannot fault, and a move that
// has no sense for such a camera (a fit with a lens ratio of 0) changes nothing.
#pragma once
#include "math/vector.h"

struct CAMERA;

// Turntable orbit about `pivot`: `yaw` radians about the model's up axis (+Y) through the
// pivot, then `pitch` radians about the camera's right vector through it. Eye and target turn
// together, carrying the right and up vectors, so the picture turns about the pivot.
void OrbitCamera(CAMERA* camera, const Vec3f& pivot, double yaw, double pitch);

// Slides eye and target together by `alongRight` along the camera's right vector and `alongUp`
// along its up vector (world units; both vectors are taken at unit length).
void PanCamera(CAMERA* camera, double alongRight, double alongUp);

// Moves the eye towards the target (factor below 1) or away from it (above 1): the new
// eye-target distance is the old one times `factor`, but never below `minimumDistance`, so the
// eye never reaches or passes the target. A factor that is not positive changes nothing.
void DollyCamera(CAMERA* camera, double factor, double minimumDistance);

// Makes `target` the camera's target without moving the eye: the view turns to look at it and
// the right vector becomes the old one made perpendicular to the new direction (the picture
// keeps its horizon). Nothing changes when the target would fall on the eye.
void RetargetCamera(CAMERA* camera, const Vec3f& target);

// World units per pixel of the viewport at the target's distance: the picture height there,
// from the camera's field of view at `aspect` (width / height), over `viewportHeight` pixels.
double WorldUnitsPerPixel(const CAMERA& camera, double aspect, int viewportHeight);

// Moves the camera along its own directions so that the box `lo` .. `hi` fills the view at
// `aspect`: the view direction, right and up vectors and lens stay; the box's corners fit
// inside the field of view, touching its two edges along the tighter axis and centred along
// the other, and the target becomes the point of the view axis level with the box's centre.
// False (nothing changes) for an empty or not finite box or a camera without a usable lens or
// direction.
bool FitCameraToBox(CAMERA* camera, const Vec3f& lo, const Vec3f& hi, double aspect);
