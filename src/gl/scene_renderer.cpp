/*
 * Draws a document's model through display lists and, where usable, buffer objects. AttachDocument
 * drops the old scene, then BuildScene compiles meshes, textures and lines and chooses a camera,
 * after which the view and the lights are set; DrawScene replays the result. The camera is the
 * renderer's own copy, while the document, model and sourceCamera are borrowed. Changes of
 * lighting look or textures recompile the lists, and an animation step updates the model's frame,
 * camera, placements and lights before loading the view again. OpenGL objects have to be deleted
 * before ResetScene forgets their names.
 */
#include "gl/scene_renderer.h"

#include <algorithm>
#include <cmath>

#include "gl/mesh_compile.h"
#include "gl/view_volume.h"
#include "gl/wire_lines.h"
#include "math/matrix.h"
#include "model/animation.h"
#include "model/camera.h"
#include "model/entity_pose.h"
#include "model/mesh3.h"
#include "model/tree.h"

namespace {

// One value for all renderers in the process; SetProjection falls back on it when it is given an
// aspect of 0.
double lastAspect = 0.0;

ClassRecord* ogliterAncestors[3] = {};

// Gathers meshes, their joint bounds and the first camera during one traversal. Records are
// handled on entry only; a container answers 0 and everything else -1, so meshes and cameras are
// taken whole.
int ogliterVisit(ITERBASE* iterator, RTC* record, int entering, int) {
  if (entering == 0) return 0;
  OGLITER* it = static_cast<OGLITER*>(iterator);
  if (isA(record, &MESH3_class)) {
    MESH3* mesh = static_cast<MESH3*>(static_cast<object*>(static_cast<DBOBJ*>(record)));
    // Pushed before the pose is looked at, so a mesh hidden at this frame is still compiled and
    // can appear at a later one; it only adds nothing to the bounds.
    it->meshes->push_back(mesh);
    float lo[3] = {mesh->minX, mesh->minY, mesh->minZ};
    float hi[3] = {mesh->maxX, mesh->maxY, mesh->maxZ};
    if (entityMoves(mesh)) {
      // Where the mesh stands at the model's frame, as it is drawn.
      const EntityPose pose = entityPoseAt(mesh, it->frame);
      if (pose.hidden) return -1;
      if (pose.placed) PlacedBox(pose.world.forward, lo, hi);
    }
    for (int k = 0; k < 3; ++k) {
      if (lo[k] < it->boundsMin[k]) it->boundsMin[k] = lo[k];
      if (hi[k] > it->boundsMax[k]) it->boundsMax[k] = hi[k];
    }
    return -1;
  }
  if (it->firstCamera == nullptr && isA(record, &CAMERA_class)) {
    it->firstCamera = static_cast<CAMERA*>(static_cast<object*>(static_cast<DBOBJ*>(record)));
    return -1;
  }
  if (isA(record, &CONTAINER_class)) return 0;
  return -1;
}

// Points and triangles are ignored, because the visit callback already takes each mesh as a whole.
int ogliterPoint(ITERBASE*, double, double, double, int32_t, int32_t) { return 0; }
int ogliterTriangle(ITERBASE*, double, double, double, double, double, double, double, double,
                    double) {
  return 0;
}

}  // namespace

// Replaces the box by the axis-aligned box around its eight transformed corners. Two corners would
// not do: a square from -1 to 1 turned 45 degrees about z reaches about 1.41 on x and y.
void PlacedBox(const Matrix43& m, float lo[3], float hi[3]) {
  if (lo[0] > hi[0] || lo[1] > hi[1] || lo[2] > hi[2]) return;  // an empty box stays empty
  float outLo[3] = {1e30f, 1e30f, 1e30f}, outHi[3] = {-1e30f, -1e30f, -1e30f};
  for (int corner = 0; corner < 8; ++corner) {
    const Vec3d p = {(corner & 1) ? hi[0] : lo[0], (corner & 2) ? hi[1] : lo[1],
                     (corner & 4) ? hi[2] : lo[2]};
    Vec3d q;
    TransformPoint(q, p, m);
    const double c[3] = {q.x, q.y, q.z};
    for (int k = 0; k < 3; ++k) {
      outLo[k] = std::min(outLo[k], static_cast<float>(c[k]));
      outHi[k] = std::max(outHi[k], static_cast<float>(c[k]));
    }
  }
  std::copy_n(outLo, 3, lo);
  std::copy_n(outHi, 3, hi);
}

ClassRecord OGLITER_class = {-2,
                             sizeof(OGLITER),
                             "OGLITER",
                             &ITERBASE_class,
                             ogliterAncestors,
                             nullptr,
                             nullptr,
                             nullptr,
                             nullptr,
                             nullptr,
                             {VisitFn(ogliterVisit), PointFn(ogliterPoint), PointFn(ogliterPoint),
                              TriangleFn(ogliterTriangle)}};

// ---- Mesh compilation ----

void CompileMesh(MESH3* mesh, DisplayLists* displayLists, CGLFunctionTable* table,
                 const CGLArrayTable* buffers) {
  CompileMeshes({mesh}, displayLists, table, buffers);
}

// ---- Projection and view ----

double LastProjectionAspect() { return lastAspect; }
void ResetLastProjectionAspect() { lastAspect = 0.0; }

// ---- The renderer ----

CSceneRenderer::CSceneRenderer(GLBinding* binding) : CGLRenderer(binding) {}

// Destroy comes first, while the members it may need still exist.
CSceneRenderer::~CSceneRenderer() {
  Destroy();
  // Without a table (Create never succeeded) nothing was compiled, but a camera may remain.
  deleteRecord(camera);
  camera = nullptr;
}

int CSceneRenderer::ResizeScene(int width, int height) {
  // Stored even without a scene, as DrawScene hands the size to the overlays. The height is stored
  // before 0 is raised to 1, which only guards the division for the aspect.
  viewportWidth_ = width;
  viewportHeight_ = height;
  if (model == nullptr || camera == nullptr) return 0;
  if (height == 0) height = 1;
  Table()->glViewport(0, 0, width, height);
  SetProjection(static_cast<double>(width) / height);
  return 0;
}

// The order matters: releasing resets the settings that ApplyRenderState sends, BuildScene
// supplies the camera SetModelView needs, and SetupLight's position is transformed by the view
// just loaded. A null document, or one without a model, leaves an empty scene with a valid OpenGL
// state.
int CSceneRenderer::AttachDocument(SceneDocument* doc) {
  ReleaseScene();
  document = doc;
  model = doc != nullptr ? doc->SceneModel() : nullptr;
  ApplyRenderState();
  BuildScene();
  SetModelView();
  SetupLight();
  return 0;
}

void CSceneRenderer::ApplyRenderState() {
  CGLFunctionTable* gl = Table();
  gl->glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, settings.twoSidedLighting);
  gl->glShadeModel(settings.flatShading != 0 ? GL_FLAT : GL_SMOOTH);
  // GL_LIGHTING is the main switch. SetupLight enables light 0 again later, which has no effect
  // while this one is off.
  if (settings.lighting != 0) {
    gl->glEnable(GL_LIGHTING);
    gl->glEnable(GL_LIGHT0);
  } else {
    gl->glDisable(GL_LIGHTING);
    gl->glDisable(GL_LIGHT0);
  }
  if (settings.faceCulling != 0) {
    gl->glEnable(GL_CULL_FACE);
    gl->glCullFace(settings.cullBackFaces != 0 ? GL_BACK : GL_FRONT);
  } else {
    gl->glDisable(GL_CULL_FACE);
  }
  gl->glDepthFunc(GL_LESS);
  gl->glEnable(GL_DEPTH_TEST);
}

// Traverses the model and compiles the meshes found. The bounds are only widened, so for a fresh
// box they must start inverted, as ResetScene leaves them. The returned camera belongs to the
// model, and null means that none was found or the iterator could not be built; in the latter case
// refused is not written.
CAMERA* CSceneRenderer::CollectScene(MODEL* m, DisplayLists* lists, CGLFunctionTable* table,
                                     float* boundsMin, float* boundsMax,
                                     const CGLArrayTable* buffers, MeshTextures* textures,
                                     bool sceneLook, bool* refused,
                                     const MeshCompileChoices& choices, ReadTransparencies* read) {
  OGLITER it;
  if (constructObject(&it, &OGLITER_class) != 0) return nullptr;
  std::vector<MESH3*> meshes;
  it.meshes = &meshes;
  it.boundsMin = boundsMin;
  it.boundsMax = boundsMax;
  it.firstCamera = nullptr;
  it.frame = m != nullptr ? m->currentFrame : -1;
  callTraverse(m, &it);
  destroyChain(&it);
  bool fits = true;
  if (textures == nullptr) {
    fits = CompileMeshes(meshes, lists, table, buffers, nullptr, sceneLook, choices, read);
    if (refused != nullptr) *refused = !fits;
    return it.firstCamera;
  }
  // The texturing entries run parallel to meshes: entry i belongs to mesh i, so both must be
  // filled in the same order.
  MeshTexturingList texturing;
  texturing.objects = textures->objects();
  texturing.meshes.reserve(meshes.size());
  for (MESH3* mesh : meshes) texturing.meshes.push_back(textures->For(mesh));
  fits = CompileMeshes(meshes, lists, table, buffers, &texturing, sceneLook, choices, read);
  if (refused != nullptr) *refused = !fits;
  return it.firstCamera;
}

// Returns null unless the option, the entry table and the context's version all allow buffers.
// DrawScene also takes null to mean that culling by view volume is off.
const CGLArrayTable* CSceneRenderer::UsableBuffers() {
  const CGLArrayTable* table = ArrayTable();
  if (!useBufferObjects || table == nullptr || table->available == 0) return nullptr;
  const auto* version = reinterpret_cast<const char*>(Table()->glGetString(GL_VERSION));
  return VersionHasBufferObjects(version) ? table : nullptr;
}

void CSceneRenderer::BuildScene() {
  if (model == nullptr) return;
  buffers = UsableBuffers();
  compiledSceneLook_ = UsesSceneLook(options.lighting);
  if (options.textures) textures_ = MakeTextures();
  CAMERA* first =
      CollectScene(model, &displayLists, Table(), boundsMin, boundsMax, buffers, textures_.get(),
                   compiledSceneLook_, &refusedForMemory, compileChoices(), &readTransparencies_);
  // Must precede SelectCamera, whose key count depends on movingMeshes_ being known.
  UpdatePlacements();
  // Kept apart from the bounds with lines, so that ShowLines can go back to the meshes' own box.
  std::copy_n(boundsMin, 3, meshBoundsMin_);
  std::copy_n(boundsMax, 3, meshBoundsMax_);
  // Before the camera is chosen, so that the standard views frame the lines too.
  if (options.lines || (options.linesWithoutMeshes && displayLists.empty()))
    linesList_ = CompileLines(model, Table(), boundsMin, boundsMax);
  SelectCamera(first, 0);
  if (onSceneBuilt) onSceneBuilt(*this);
}

void CSceneRenderer::SetProjection(double aspect) {
  if (aspect != 0.0) lastAspect = aspect;
  CGLFunctionTable* gl = Table();
  gl->glMatrixMode(GL_PROJECTION);
  gl->glLoadIdentity();
  if (camera == nullptr) return;
  const double fov = fieldOfViewDegrees(camera->lensRatio, camera->frameHeight, lastAspect);
  // With the far plane at the largest float, the depth terms come to practically -1 and -0.2, so
  // nothing is cut off for being distant. The near plane stays at 0.1 whatever the model's size.
  gl->gluPerspective(fov, lastAspect, 0.1, 3.4028234663852886e38);
}

// Loads the camera's view, or identity without a camera. Call it after any change to the camera or
// to scene lights, since this is where the lights receive their world positions.
void CSceneRenderer::SetModelView() {
  CGLFunctionTable* gl = Table();
  gl->glMatrixMode(GL_MODELVIEW);
  gl->glLoadIdentity();
  if (camera == nullptr) return;
  TransformPair view;
  viewTransform(*camera, &view);
  double m[16];
  MatrixToGL(m, view.forward);
  gl->glLoadMatrixd(m);
  // Scene lights stand in the world: their positions follow the view transform.
  if (DrawnLighting() == LightingMode::kScene) PlaceSceneLights(gl, sceneLights_);
}

void CSceneRenderer::SetupLight() {
  static const GLfloat kPosition[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  CGLFunctionTable* gl = Table();
  gl->glLightfv(GL_LIGHT0, GL_POSITION, kPosition);
  gl->glEnable(GL_LIGHT0);
  // OpenGL keeps the position in eye space; it is remembered there so that the fixed light can
  // come back after another lighting mode.
  gl->glGetLightfv(GL_LIGHT0, GL_POSITION, sceneLight_);
  GatherSceneLights();
  const auto* version = reinterpret_cast<const char*>(gl->glGetString(GL_VERSION));
  separateSpecular_ = VersionHasSeparateSpecular(version);
  // The fixed light's own values too: the context may have drawn another mode before.
  ApplyLighting(gl, DrawnLighting(), sceneLights_, sceneLight_, separateSpecular_);
  // AttachDocument loaded the view before the lights were gathered, so they are placed here, under
  // that same matrix.
  if (DrawnLighting() == LightingMode::kScene) PlaceSceneLights(gl, sceneLights_);
}

void CSceneRenderer::GatherSceneLights() {
  // An untouched box of 1e30 and -1e30 averages to 0, so a scene without meshes measures its
  // lights from the origin.
  const float centre[3] = {(boundsMin[0] + boundsMax[0]) / 2, (boundsMin[1] + boundsMax[1]) / 2,
                           (boundsMin[2] + boundsMax[2]) / 2};
  sceneLights_ = CollectSceneLights(model, centre, model != nullptr ? model->currentFrame : -1);
}

// Stores the mode even without a scene, for BuildScene to use later. Only a switch between kFixed
// and the other modes recompiles, because the look is built into the lists; from kit to headlight
// only light state changes.
void CSceneRenderer::SetLighting(LightingMode mode) {
  options.lighting = mode;
  if (model == nullptr || Table() == nullptr) return;
  if (UsesSceneLook(mode) != compiledSceneLook_) {
    // Set before MakeTextures and RecompileMeshes, which both read it.
    compiledSceneLook_ = UsesSceneLook(mode);
    if (textures_) {
      textures_->Release();
      textures_ = MakeTextures();
    }
    RecompileMeshes();
  }
  ApplyLighting(Table(), DrawnLighting(), sceneLights_, sceneLight_, separateSpecular_);
  SetModelView();  // places the scene lights under the view transform
}

// Relies on the projection and model-view already loaded and does not set them itself. Each placed
// mesh multiplies its matrix onto the view and pops it again, so the next entry starts from the
// plain view.
int CSceneRenderer::DrawScene() {
  CGLFunctionTable* gl = Table();
  if (camera != nullptr && camera->background != nullptr) {
    const float* c = camera->background->colour;
    gl->glClearColor(c[0], c[1], c[2], 1.0f);
  } else {
    gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  }
  gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (linesList_ != 0) gl->glCallList(linesList_);
  // The view volume in world space: the projection times the view transform.
  const bool cull = cullOutsideView && buffers != nullptr;
  double clip[16], placedClip[16];
  if (cull) {
    // Read back from OpenGL rather than computed again, so culling uses exactly the matrices the
    // meshes are drawn with.
    double projection[16], view[16];
    gl->glGetDoublev(GL_PROJECTION_MATRIX, projection);
    gl->glGetDoublev(GL_MODELVIEW_MATRIX, view);
    MultiplyClipMatrices(clip, projection, view);
  }
  drawnTriangles = 0;
  for (const DisplayListEntry& e : displayLists) {
    if (e.hidden) continue;
    if (e.placed) {
      // Scaled instances keep unit normals for the lighting.
      gl->glPushMatrix();
      gl->glMultMatrixd(e.placement);
      gl->glEnable(GL_NORMALIZE);
      // A placed mesh is tested in its own coordinates: the volume takes in the placement, and the
      // mesh's stored geometry stays as it is.
      if (cull) MultiplyClipMatrices(placedClip, clip, e.placement);
    }
    gl->glCallList(e.name);
    drawnTriangles +=
        DrawMeshGeometry(e, gl, buffers, cull ? (e.placed ? placedClip : clip) : nullptr);
    if (e.placed) {
      gl->glDisable(GL_NORMALIZE);
      gl->glPopMatrix();
    }
  }
  DrawOverlays(gl, overlays, viewportWidth_, viewportHeight_);
  return 0;
}

// Brings everything that follows a track to the model's current frame. Meshes that do not move
// keep the placement they were compiled with, and movingMeshes_ is worked out anew on each call.
void CSceneRenderer::UpdatePlacements() {
  movingMeshes_ = false;
  const int32_t f = model != nullptr ? model->currentFrame : -1;
  if (sceneLights_.moves && Table() != nullptr) {
    // Lights on tracks stand where the frame puts them; the next view transform places them.
    GatherSceneLights();
    // Sent again, not just moved: equal lights are ranked by distance, so a moving light may
    // change slots or push another out of the eight.
    if (DrawnLighting() == LightingMode::kScene)
      ApplyLighting(Table(), LightingMode::kScene, sceneLights_, sceneLight_, separateSpecular_);
  }
  for (DisplayListEntry& e : displayLists) {
    if (!e.moves || e.mesh == nullptr) continue;
    movingMeshes_ = true;
    const EntityPose pose = entityPoseAt(e.mesh, f);
    e.hidden = pose.hidden;
    e.placed = pose.placed;
    if (pose.placed) MatrixToGL(e.placement, pose.world.forward);
  }
}

// Without a table the names cannot be deleted and the entries are just dropped. The buffers
// pointer must still be the one the entries were compiled with.
void CSceneRenderer::DeleteMeshLists() {
  CGLFunctionTable* gl = Table();
  for (DisplayListEntry& e : displayLists) {
    if (gl == nullptr) continue;
    gl->glDeleteLists(e.name, 1);
    DeleteMeshGeometry(e, buffers);
  }
  displayLists.clear();
}

void CSceneRenderer::ReleaseScene() {
  CGLFunctionTable* gl = Table();
  const bool hadScene = model != nullptr;
  // Before ResetScene, which clears buffers and the list of names; after that the OpenGL objects
  // could no longer be found.
  DeleteMeshLists();
  if (gl != nullptr && linesList_ != 0) gl->glDeleteLists(linesList_, 1);
  linesList_ = 0;
  if (textures_ && gl != nullptr) textures_->Release();
  textures_.reset();
  ResetScene();
  if (hadScene) ReturnFreedMemory();
}

// Without texture objects the null table tells MeshTextures so, and the images then live inside
// the display lists. ShowAnimationFrame depends on that difference.
std::unique_ptr<MeshTextures> CSceneRenderer::MakeTextures() {
  const CGLArrayTable* table = ArrayTable();
  const auto* version = reinterpret_cast<const char*>(Table()->glGetString(GL_VERSION));
  const bool objects = useTextureObjects && table != nullptr && table->available != 0 &&
                       VersionHasTextureObjects(version);
  return std::make_unique<MeshTextures>(Table(), objects ? table : nullptr, compiledSceneLook_,
                                        table != nullptr ? table->gluBuild2DMipmaps : nullptr);
}

void CSceneRenderer::RecompileMeshes() {
  if (model == nullptr || Table() == nullptr) return;
  DeleteMeshLists();
  // The returned camera is ignored on purpose of keeping the current view; only lists, bounds and
  // placements are renewed.
  CollectScene(model, &displayLists, Table(), boundsMin, boundsMax, buffers, textures_.get(),
               compiledSceneLook_, &refusedForMemory, compileChoices(), &readTransparencies_);
  UpdatePlacements();
}

void CSceneRenderer::ShowTextures(bool on) {
  const bool was = options.textures;
  options.textures = on;
  // An unchanged setting stops here, so switching off reaches textures_ only after it was on and
  // BuildScene or an earlier call had made it.
  if (model == nullptr || Table() == nullptr || was == on) return;
  if (on) {
    textures_ = MakeTextures();
  } else {
    textures_->Release();
    textures_.reset();
  }
  RecompileMeshes();
}

void CSceneRenderer::ShowLines(bool on) {
  options.lines = on;
  if (model == nullptr || Table() == nullptr) return;
  // Lines may already be compiled, as BuildScene does for a model without meshes; compiling again
  // would lose the old list's name.
  if (on && linesList_ == 0) {
    linesList_ = CompileLines(model, Table(), boundsMin, boundsMax);
  } else if (!on) {
    if (linesList_ != 0) Table()->glDeleteLists(linesList_, 1);
    linesList_ = 0;
    std::copy_n(meshBoundsMin_, 3, boundsMin);
    std::copy_n(meshBoundsMax_, 3, boundsMax);
  }
}

// Returns the members to their state before a scene, without any OpenGL call. The options survive,
// so the next document is shown with the same lighting, textures and lines, while settings go back
// to their defaults.
void CSceneRenderer::ResetScene() {
  displayLists.clear();
  displayLists.shrink_to_fit();
  buffers = nullptr;
  settings = RenderSettings{};
  deleteRecord(camera);
  camera = nullptr;
  walkStepRate = 10;
  document = nullptr;
  model = nullptr;
  sourceCamera = nullptr;
  frame = 0;
  animated = 0;
  refusedForMemory = false;
  movingMeshes_ = false;
  sceneLights_ = SceneLightSet{};
  readTransparencies_.clear();
  for (int k = 0; k < 3; ++k) {
    // An inverted box: the first mesh replaces both ends, and PlacedBox recognises it as empty.
    boundsMin[k] = 1e30f;
    boundsMax[k] = -1e30f;
    meshBoundsMin_[k] = 1e30f;
    meshBoundsMax_[k] = -1e30f;
  }
}

// ---- Camera selection ----

void CSceneRenderer::SelectCamera(CAMERA* modelCamera, int standardView) {
  deleteRecord(camera);
  camera = nullptr;
  sourceCamera = modelCamera;
  if (modelCamera != nullptr) {
    RTC* copy = nullptr;
    // The renderer works on a clone, so moving the view never alters the model's camera. If
    // cloning fails the camera stays null, which the projection, view and drawing code accept.
    if (cloneObject(&copy, modelCamera) == 0) camera = static_cast<CAMERA*>(copy);
  } else {
    camera = MakeStandardCamera(standardView);
  }
  animated = AnimationKeyCount() > 0 ? 1 : 0;
  // An animated scene passes 1 and a still one 0, so the title starts at # 1 or stays plain.
  if (document != nullptr) document->UpdateTitle(animated);
}

// Places the eye one box diagonal from the centre along an axis: a box of 2 by 2 by 1 has diagonal
// 3, so view 0 stands 3 units out on +z. In each of the six views, right cross up points from the
// target to the eye; keep that when changing a row, or the picture is mirrored.
CAMERA* CSceneRenderer::MakeStandardCamera(int index) const {
  CAMERA* c = newObjectAs<CAMERA>(&CAMERA_class);
  if (c == nullptr) return nullptr;
  const Vec3f lo = {boundsMin[0], boundsMin[1], boundsMin[2]};
  const Vec3f hi = {boundsMax[0], boundsMax[1], boundsMax[2]};
  Vec3f size;
  Sub(size, hi, lo);
  const double len = Length(size);
  Vec3f centre;
  Add(centre, lo, hi);
  Scale(centre, centre, 0.5);
  c->eye = centre;
  c->target = centre;
  c->up = Vec3f{0, 0, 0};
  c->right = Vec3f{0, 0, 0};
  freeSurface(&c->background);  // a standard view has no background of its own
  c->frameHeight = 0;
  c->lensRatio = 1.2;
  switch (index) {
    case 0:
      c->eye.z = static_cast<float>(centre.z + len);
      c->up = {0, 1, 0};
      c->right = {1, 0, 0};
      break;
    case 1:
      c->eye.z = static_cast<float>(centre.z - len);
      c->up = {0, 1, 0};
      c->right = {-1, 0, 0};
      break;
    case 2:
      c->eye.x = static_cast<float>(centre.x - len);
      c->up = {0, 1, 0};
      c->right = {0, 0, 1};
      break;
    case 3:
      c->eye.x = static_cast<float>(centre.x + len);
      c->up = {0, 1, 0};
      c->right = {0, 0, -1};
      break;
    case 4:
      c->eye.y = static_cast<float>(centre.y + len);
      c->up = {0, 0, -1};
      c->right = {1, 0, 0};
      break;
    case 5:
      c->eye.y = static_cast<float>(centre.y - len);
      c->up = {0, 0, 1};
      c->right = {1, 0, 0};
      break;
    default:
      break;
  }
  return c;
}

// ---- Animation ----

int AnimationFrameOf(int64_t index, int32_t keyCount) {
  // The remainder takes the dividend's sign, and adding m brings -1 round to m - 1. In 64
  // bits, so that the sum never overflows for a path of up to INT32_MAX keys.
  const int64_t m = int64_t{keyCount} - 1;
  // With 10 keys m is 9, so frames run from 0 to 8, index 9 wraps to 0 and -1 to 8. Fewer than two
  // keys would make the remainder divide by zero or less.
  if (m < 1) return 0;
  return static_cast<int>((index % m + m) % m);
}

void CSceneRenderer::StepAnimation(int delta) {
  if (animated == 0) return;
  // A delta of 0 means back to the first frame, not stay. The sum is made in 64 bits so that a
  // large delta cannot overflow.
  ShowAnimationFrame(delta == 0 ? 0 : int64_t{frame} + delta);
}

// The camera's path takes precedence over the model's length. Both need more than two keys, since
// AnimationFrameOf turns two into a single frame.
int32_t CSceneRenderer::AnimationKeyCount() const {
  if (camera != nullptr && camera->path != nullptr && camera->path->keyCount > 2) {
    return camera->path->keyCount;
  }
  if (movingMeshes_ && model != nullptr && model->animationLength > 2) {
    return model->animationLength;
  }
  return 0;
}

void CSceneRenderer::ShowAnimationFrame(int64_t index) {
  const int32_t keyCount = AnimationKeyCount();
  if (animated == 0 || keyCount < 2 || camera == nullptr) return;
  frame = AnimationFrameOf(index, keyCount);
  // Set before the textures, lists and placements below, which read the frame from the model.
  if (model != nullptr) model->currentFrame = frame;
  // Animated textures show the new frame; lists that hold their images are compiled again.
  if (textures_ && textures_->UpdateAnimated() && textures_->objects() == nullptr)
    RecompileMeshes();
  if (sourceCamera != nullptr) {
    // Evaluated from the model's camera into the copy, so steps do not build on each other. The
    // frame counts from 0 here, but the camera and the title take it from 1.
    EvaluateCamera(camera, sourceCamera, sourceCamera->roll, sourceCamera->lens, frame + 1);
  }
  UpdatePlacements();
  if (document != nullptr) document->UpdateTitle(frame + 1);
  // Last, because it loads the new camera and places the lights UpdatePlacements may have gathered
  // again.
  SetModelView();
}
