// The counts a viewer shows about an opened scene: meshes with their triangles and vertices,
// cameras, lights, curves (every WIRE record: polylines, splines, arcs, hatches, texts), the
// texture images the model holds, the meshes' bounds and the animation length. Only reads
// the model; a null model gives all zeros and no bounds.
#pragma once
#include <cstdint>

struct MODEL;

struct SceneSummary {
  int64_t meshes = 0;
  int64_t triangles = 0;
  int64_t vertices = 0;
  int64_t cameras = 0;
  int64_t lights = 0;
  int64_t curves = 0;
  int64_t textures = 0;    // material images (pixels or image-file bytes) in the pattern table
  bool hasBounds = false;  // false without any mesh
  float boundsMin[3] = {0, 0, 0};
  float boundsMax[3] = {0, 0, 0};
  int32_t animationLength = 0;  // frames of the longest motion track, 0 for none
  // Frames that the longest camera path plays (its key count - 1; the window shows frames 1 to
  // this), 0 when no camera is animated.
  int32_t cameraFrames = 0;
};

SceneSummary SummariseScene(const MODEL* model);

// A drawing whose curves, hatches or texts are all it holds to show: no meshes, some lines.
inline bool HasOnlyLines(const SceneSummary& s) { return s.meshes == 0 && s.curves > 0; }
