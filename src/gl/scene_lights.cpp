/*
 * Turns a model's lights, or one of the fixed setups, into OpenGL light state. CollectSceneLights
 * walks the model, gathers usable lights in a Walk, sorts them and keeps the strongest;
 * ApplyLighting sends colours and cones to the light slots and disables the slots left over.
 * Lights relative to the view get their positions in ApplyLighting, under an identity model-view.
 * Scene lights get theirs in PlaceSceneLights, which has to run again whenever the view changes,
 * because OpenGL transforms a position by the matrix loaded at the time of the call. Both
 * functions number the lights by their order in SceneLightSet, so they need the same set.
 */
#include "gl/scene_lights.h"

#include <strings.h>

#include <algorithm>
#include <cmath>

#include "gl/gl_function_table.h"
#include "model/entity_pose.h"
#include "model/light.h"
#include "model/tree.h"

namespace {

// Indexed by the value of LightingMode, so the order here must match the enum's.
const char* const kModeNames[4] = {"fixed", "scene", "kit", "headlight"};

// A light the walk found, with what decides whether it is kept.
struct Candidate {
  SceneLight light;
  double strength;
  double distance;
};

// State handed through walkTree's void pointer to collectLight. The centre is borrowed and must
// outlive the walk; total counts lights that are off as well, while moves and the candidates leave
// those out.
struct Walk {
  std::vector<Candidate> candidates;
  const float* centre;
  int32_t frame;
  int total = 0;
  bool moves = false;
};

bool finite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// The cone of a spot light in OpenGL's terms. The falloff is the cone's edge: OpenGL cuts the
// light off there (a half-angle above 90 degrees lights every direction). Inside, the light
// fades from the axis as cos^exponent, chosen so that the hotspot's edge keeps 80 % of it.
bool spotCone(const SPOTLITE& s, const Vec3f& position, const Vec3f& target, SceneLight* out) {
  const float axis[3] = {target.x - position.x, target.y - position.y, target.z - position.z};
  if (!finite(axis, 3) || !std::isfinite(s.s2) || !std::isfinite(s.s3)) return false;
  const double length =
      std::sqrt(double(axis[0]) * axis[0] + double(axis[1]) * axis[1] + double(axis[2]) * axis[2]);
  // Written as a negated comparison so that a NaN length is refused along with zero, before the
  // division below.
  if (!(length > 0)) return false;  // no direction: the cone points nowhere
  for (int k = 0; k < 3; ++k) out->direction[k] = GLfloat(axis[k] / length);
  // s3 and s2 are used as cosines of half-angles, so 0.5 in s3 gives a cutoff of 60 degrees. The
  // clamp keeps values slightly outside -1 to 1 from turning acos into NaN.
  const double falloff = std::acos(std::clamp(double(s.s3), -1.0, 1.0)) * 180 / M_PI;
  const double hotspot = std::acos(std::clamp(double(s.s2), -1.0, 1.0));
  out->spot = true;
  out->cutoff = falloff > 90 ? 180.0f : GLfloat(falloff);
  // Solves c^exponent = 0.8 for the hotspot's edge: a cosine of 0.9 gives ln 0.8 / ln 0.9, about
  // 2.12. Holding the angle just under 90 degrees keeps the logarithm's argument positive, the
  // test for c >= 1 avoids dividing by ln 1 = 0, and 128 is the largest exponent OpenGL accepts.
  const double c = std::cos(std::min(hotspot, M_PI / 2 - 1e-3));
  out->exponent = c >= 1 ? 0.0f : GLfloat(std::clamp(std::log(0.8) / std::log(c), 0.0, 128.0));
  return true;
}

// Tree callback that adds one candidate for a light that is on and has finite values. It returns 0
// on every path, so a light left out does not look different to the walk from one taken.
int collectLight(DBOBJ* record, void* argument) {
  if (!isA(record, &LIGHT_class)) return 0;
  auto* walk = static_cast<Walk*>(argument);
  LIGHT& l = *static_cast<LIGHT*>(static_cast<object*>(record));
  ++walk->total;
  if (l.off != 0) return 0;
  // Noted before the checks for finite values, so a light that is unusable at this frame still has
  // the set gathered again at later ones.
  if (entityMoves(&l)) walk->moves = true;
  Vec3f at, target;
  lightAt(&l, walk->frame, &at, &target);
  Candidate c;
  const float position[3] = {at.x, at.y, at.z};
  for (int k = 0; k < 3; ++k) {
    c.light.position[k] = position[k];
    c.light.colour[k] = l.rgba[k] * l.multiplier;
  }
  c.light.position[3] = 1;
  c.light.colour[3] = 1;
  if (!finite(c.light.position, 3) || !finite(c.light.colour, 3)) return 0;
  if (isA(record, &SPOTLITE_class) &&
      !spotCone(*static_cast<const SPOTLITE*>(static_cast<const LIGHT*>(&l)), at, target,
                &c.light)) {
    return 0;
  }
  // Strength is the largest absolute channel after the multiplier: (0.5, 0.2, 0.1) times -2 gives
  // 1.0. A negative light, which darkens, therefore competes on equal terms with a bright one.
  c.strength = 0;
  for (int k = 0; k < 3; ++k)
    c.strength = std::max(c.strength, std::fabs(double(c.light.colour[k])));
  c.distance = 0;
  for (int k = 0; k < 3; ++k) {
    // The squared distance is enough for ordering, so no root is taken. Doubles keep the square of
    // large float coordinates from overflowing to infinity.
    const double d = double(position[k]) - walk->centre[k];
    c.distance += d * d;
  }
  walk->candidates.push_back(c);
  return 0;
}

// The kit's lights, as directions towards them in eye space (x right, y up, z towards the
// viewer) from their elevation and azimuth in degrees, with their strength.
struct KitLight {
  double elevation, azimuth;
  GLfloat intensity;
};
constexpr KitLight kKit[] = {{50, 10, 0.75f}, {-75, -10, 0.25f}, {0, 110, 0.21f}, {0, -110, 0.21f}};
constexpr KitLight kHead[] = {{0, 0, 0.7f}};

// Elevation 50 and azimuth 10 give about (0.11, 0.77, 0.63): above, slightly to the right and on
// the viewer's side. The final 0 makes the light directional, so distance plays no part.
void eyeDirection(const KitLight& k, GLfloat out[4]) {
  const double e = k.elevation * M_PI / 180, a = k.azimuth * M_PI / 180;
  out[0] = GLfloat(std::sin(a) * std::cos(e));
  out[1] = GLfloat(std::sin(e));
  out[2] = GLfloat(std::cos(a) * std::cos(e));
  out[3] = 0;
}

void setLight(CGLFunctionTable* gl, int index, const GLfloat colour[4], const GLfloat specular[4]) {
  static const GLfloat kBlack[4] = {0, 0, 0, 1};
  const GLenum light = GLenum(GL_LIGHT0 + index);
  gl->glLightfv(light, GL_AMBIENT, kBlack);
  gl->glLightfv(light, GL_DIFFUSE, colour);
  gl->glLightfv(light, GL_SPECULAR, specular);
  gl->glEnable(light);
}

// Called for lights that are not spots too, with cutoff 180 and exponent 0, since a slot keeps the
// cone of whatever used it before.
void setCone(CGLFunctionTable* gl, int index, GLfloat cutoff, GLfloat exponent) {
  const GLenum light = GLenum(GL_LIGHT0 + index);
  gl->glLightf(light, GL_SPOT_CUTOFF, cutoff);
  gl->glLightf(light, GL_SPOT_EXPONENT, exponent);
}

// Lights given relative to the view: their positions under an identity model-view.
void applyEyeLights(CGLFunctionTable* gl, const KitLight* lights, int count) {
  gl->glMatrixMode(GL_MODELVIEW);
  // The caller's model-view matrix is saved and put back, so lighting can change between frames
  // without disturbing the view.
  gl->glPushMatrix();
  gl->glLoadIdentity();
  for (int i = 0; i < count; ++i) {
    const GLfloat c[4] = {lights[i].intensity, lights[i].intensity, lights[i].intensity, 1};
    setLight(gl, i, c, c);
    setCone(gl, i, 180, 0);
    GLfloat direction[4];
    eyeDirection(lights[i], direction);
    gl->glLightfv(GLenum(GL_LIGHT0 + i), GL_POSITION, direction);
  }
  gl->glPopMatrix();
}

}  // namespace

const char* LightingModeName(LightingMode mode) { return kModeNames[static_cast<int>(mode)]; }

bool LightingModeOfName(const std::string& name, LightingMode* mode) {
  for (int i = 0; i < 4; ++i) {
    if (strcasecmp(name.c_str(), kModeNames[i]) == 0) {
      *mode = static_cast<LightingMode>(i);
      // The caller's mode is written only on a match; an unknown name leaves it as it was.
      return true;
    }
  }
  return false;
}

SceneLightSet CollectSceneLights(MODEL* model, const float centre[3], int32_t frame) {
  SceneLightSet set;
  const bool ambient =
      model != nullptr && model->hasAmbientLight != 0 && finite(model->ambientLight, 3);
  for (int k = 0; k < 3; ++k)
    set.ambient[k] = ambient ? model->ambientLight[k] : kDefaultSceneAmbient;
  if (model == nullptr) return set;
  const float origin[3] = {0, 0, 0};
  Walk walk;
  // A centre that is not finite would make every distance NaN and break the strict ordering the
  // sort below relies on.
  walk.centre = finite(centre, 3) ? centre : origin;
  walk.frame = frame;
  walkTree(model, collectLight, &walk, 0);
  set.total = walk.total;
  set.moves = walk.moves;
  set.on = int(walk.candidates.size());
  // Stable, so lights equal in both strength and distance stay in the order of the walk and the
  // choice does not flicker between calls.
  std::stable_sort(walk.candidates.begin(), walk.candidates.end(),
                   [](const Candidate& a, const Candidate& b) {
                     if (a.strength != b.strength) return a.strength > b.strength;
                     return a.distance < b.distance;
                   });
  const size_t kept = std::min<size_t>(walk.candidates.size(), kMaxSceneLights);
  for (size_t i = 0; i < kept; ++i) set.lights.push_back(walk.candidates[i].light);
  return set;
}

LightingMode DrawnLightingMode(LightingMode mode, const SceneLightSet& lights) {
  if (mode == LightingMode::kScene && lights.lights.empty()) return LightingMode::kLightKit;
  return mode;
}

// Expects the mode already passed through DrawnLightingMode: kScene with an empty set would
// disable all eight lights and leave only the ambient term.
void ApplyLighting(CGLFunctionTable* gl, LightingMode mode, const SceneLightSet& lights,
                   const GLfloat fixedLight[4], bool separateSpecular) {
  static const GLfloat kDefaultAmbient[4] = {0.2f, 0.2f, 0.2f, 1};
  static const GLfloat kWhite[4] = {1, 1, 1, 1};
  int used = 0;
  if (mode == LightingMode::kFixed) {
    gl->glLightModelfv(GL_LIGHT_MODEL_AMBIENT, kDefaultAmbient);
    // The fixed light's meshes leave the ambient material as it is: OpenGL's default, which the
    // scene look's meshes may have changed.
    gl->glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, kDefaultAmbient);
    setLight(gl, 0, kWhite, kWhite);
    setCone(gl, 0, 180, 0);
    gl->glMatrixMode(GL_MODELVIEW);
    gl->glPushMatrix();
    gl->glLoadIdentity();
    gl->glLightfv(GL_LIGHT0, GL_POSITION, fixedLight);
    gl->glPopMatrix();
    used = 1;
  } else if (mode == LightingMode::kScene) {
    gl->glLightModelfv(GL_LIGHT_MODEL_AMBIENT, lights.ambient);
    // No positions are sent here. The set holds at most kMaxSceneLights entries, which keeps the
    // slot number within the eight that OpenGL guarantees.
    for (const SceneLight& l : lights.lights) {
      setLight(gl, used, l.colour, l.colour);
      setCone(gl, used, l.cutoff, l.exponent);
      ++used;
    }
  } else {
    const GLfloat ambient[4] = {kViewAmbient, kViewAmbient, kViewAmbient, 1};
    gl->glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    const bool kit = mode == LightingMode::kLightKit;
    used = kit ? int(std::size(kKit)) : int(std::size(kHead));
    applyEyeLights(gl, kit ? kKit : kHead, used);
  }
  for (int i = used; i < kMaxSceneLights; ++i) gl->glDisable(GLenum(GL_LIGHT0 + i));
  // OpenGL's default; textured meshes of the scene look add their highlights after the texture
  // themselves (gl/mesh_textures.h), as a second colour for every vertex costs each light again.
  if (separateSpecular) gl->glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
}

void PlaceSceneLights(CGLFunctionTable* gl, const SceneLightSet& lights) {
  int i = 0;
  for (const SceneLight& l : lights.lights) {
    const GLenum light = GLenum(GL_LIGHT0 + i++);
    gl->glLightfv(light, GL_POSITION, l.position);
    // The axis matters only to spots; the others have cutoff 180, with which OpenGL ignores the
    // direction.
    if (l.spot) gl->glLightfv(light, GL_SPOT_DIRECTION, l.direction);
  }
}
