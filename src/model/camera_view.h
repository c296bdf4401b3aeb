// How a camera sees the model, computed once for every consumer (the renderer loads it, the
// scene exporter writes the camera's node and field of view from it).
#pragma once

struct CAMERA;
struct TransformPair;

// The field of view in degrees for a camera's lens ratio: 2 atan(0.5 / v), with v the lens
// ratio times the aspect unless the ratio refers to the image height.
double fieldOfViewDegrees(double lensRatio, int frameHeight, double aspect);
// The camera's view transform: world point p maps to (p - eye) A B, looking down -Z with the
// right vector on +X. Its inverse places the camera in the world.
void viewTransform(const CAMERA& camera, TransformPair* out);
