// How the meshes are lit. Four modes, the window's View > Lighting and `--render --lighting`:
// - kFixed: one directional light from the direction (1, 1, 1) had seen from the camera
//   selected on attach, kept in eye space; OpenGL's default ambient. The renderer's first
//   look, drawn exactly as it always was (see scene_renderer.h).
// - kScene: the scene's own omni and spot lights (at most kMaxSceneLights, the strongest) and
//   its ambient light. A scene without a light that is on is lit by the light kit instead, as a
//   3D Studio scene without lights is shown with default lights.
// - kLightKit: a key, a fill and two back lights placed relative to the view, with a soft
//   ambient term, so every side of a model without lights reads.
// - kHeadlight: one light at the eye with the same ambient term: faces turned away are dim,
//   not black.
// Every mode but kFixed draws meshes with the scene look (gl/mesh_compile.h): their ambient
// colour is their colour, transparency and textures as 3D Studio applies them.
//
// The calls here go through the entry table; the context must be current. Lights come from the
// model, which may come from an untrusted file: colours, positions and cones that are not
// finite leave their light out.
#pragma once
#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <vector>

struct CGLFunctionTable;
struct MODEL;

enum class LightingMode { kFixed, kScene, kLightKit, kHeadlight };

// "fixed", "scene", "kit", "headlight": the names --lighting takes and the settings keep.
const char* LightingModeName(LightingMode mode);
// The mode of a name (any case); false for any other name.
bool LightingModeOfName(const std::string& name, LightingMode* mode);
// Whether meshes are drawn with the scene look in this mode.
inline bool UsesSceneLook(LightingMode mode) { return mode != LightingMode::kFixed; }

// OpenGL's fixed-function pipeline guarantees eight lights.
constexpr int kMaxSceneLights = 8;

// One scene light as OpenGL takes it: world position (w 1), colour times multiplier, and for a
// spot light its axis, cone half-angle (degrees, at most 90) and exponent.
struct SceneLight {
  GLfloat position[4];
  GLfloat colour[4];
  bool spot = false;
  GLfloat direction[3] = {0, 0, -1};
  GLfloat cutoff = 180;
  GLfloat exponent = 0;
};

// The lights of a scene: those that light it, strongest first, and the counts the Scene
// Information panel states.
struct SceneLightSet {
  std::vector<SceneLight> lights;  // at most kMaxSceneLights
  int total = 0;                   // LIGHT records in the model
  int on = 0;                      // of them switched on (and drawable)
  GLfloat ambient[4] = {0, 0, 0, 1};
  bool moves = false;  // some light follows a track: its place depends on the frame
};

// The scene's ambient light when it stores none (a drawing, or a 3D Studio scene without one).
constexpr GLfloat kDefaultSceneAmbient = 0.1f;
// The ambient term of the light kit and the headlight.
constexpr GLfloat kViewAmbient = 0.25f;

// Walks the model for its lights, each where it stands at `frame` (model/entity_pose.h, lightAt).
// Of those that are on, the strongest (largest colour times multiplier, either sign) are kept,
// and of equally strong ones those nearest `centre`.
SceneLightSet CollectSceneLights(MODEL* model, const float centre[3], int32_t frame);

// The lighting mode actually drawn: kScene falls back to kLightKit for a scene without lights.
LightingMode DrawnLightingMode(LightingMode mode, const SceneLightSet& lights);

// Sends the lights of `mode` (the drawn one): enables and sets GL_LIGHT0 up to the lights it
// uses and disables the rest, sets the light model's ambient term and, where the driver has it
// (`separateSpecular`), OpenGL's default colour control (textured meshes of the scene look
// switch to highlights after the texture in their own lists). The lights placed relative to the
// view are given in eye space here; scene lights take their place in PlaceSceneLights once the view
// transform is loaded. kFixed restores OpenGL's defaults and puts light 0 at `fixedLight` (eye
// space), so its pictures stay those of the renderer's first look.
void ApplyLighting(CGLFunctionTable* gl, LightingMode mode, const SceneLightSet& lights,
                   const GLfloat fixedLight[4], bool separateSpecular);
// Gives the scene lights their world positions and spot axes under the model-view matrix now
// loaded (the camera's view transform).
void PlaceSceneLights(CGLFunctionTable* gl, const SceneLightSet& lights);
