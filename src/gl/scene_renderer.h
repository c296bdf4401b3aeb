// CSceneRenderer: the renderer the view holds. Attaching a document turns every MESH3 of its
// model into one display list (opaque meshes first, transparent ones after them with blending
// and depth writes off), gathers the scene bounds, selects the first camera (or the front
// standard view) and sets the fixed OpenGL state; each frame clears to the camera's background
// colour and replays the lists. Only meshes are drawn; in the fixed light mode one fixed
// directional light lights them, as described here; the other lighting modes and the scene look
// they draw meshes with are in gl/scene_lights.h.
//
// Ownership: the renderer owns its display lists and its working camera (a copy of the model's
// camera, or a standard view); it refers to the document, the model and the source camera
// without owning them. The model must outlive the attachment: attach another document (or
// call ReleaseScene) before the model is destroyed.
//
// The model may come from an untrusted file: its readers guarantee that every part's edges and
// faces point inside its arrays; the surface values are clamped here (not-a-number included)
// before they reach OpenGL. Every OpenGL call goes through the entry table of the base class.
//
// Use from the view (a QWindow, see gl/qt_window_binding.h):
//   CSceneRenderer renderer{&QtWindowBinding::Instance()};
//   renderer.Create(window, 0, 37)             before the window is shown; false: no view
//   renderer.onSceneBuilt = refill the chooser  (called at the end of every attach)
//   renderer.Attach(&document)                  document implements SceneDocument
//   renderer.Resize(w, h); renderer.SetModelView(); renderer.Render();   each view update
//   renderer.SelectCamera(camera or null, standard view); SetModelView(); SetProjection(0);
//   renderer.StepAnimation(+1 / -1 / 0); settings + ApplyRenderState() after Properties.
// Headless (EGL) use is wrapped by gl/headless_render.h.
#pragma once
#include <GL/gl.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "gl/gl_renderer.h"
#include "gl/mesh_textures.h"
#include "gl/scene_document.h"
#include "gl/scene_lights.h"
#include "gl/view_overlay.h"
#include "model/camera_view.h"  // fieldOfViewDegrees, viewTransform
#include "model/mesh_look.h"    // clampSurface, materialOf: how meshes are drawn
#include "runtime/iterator.h"

struct CAMERA;
struct MESH3;
struct MODEL;
struct TransformPair;

// A run of a buffered entry's triangles, in index order, with the box of their corners: a frame
// leaves out the runs wholly outside the view (gl/view_volume.h).
struct TriangleRun {
  uint32_t end;  // the index count at the run's end (its first index is the previous run's end)
  float lo[3];
  float hi[3];
};

struct DisplayListEntry {
  GLuint name = 0;
  // The mesh the entry draws (null for an entry that draws several). A mesh that its motion
  // track places (model/entity_pose.h) moves: it is drawn with its pose at the model's current
  // frame, multiplied onto the view around its list, and not at all while hidden. Meshes that
  // do not move are drawn exactly as compiled.
  MESH3* mesh = nullptr;
  bool moves = false;
  bool placed = false;  // moves, and `placement` (column-major, for glMultMatrixd) applies
  bool hidden = false;
  double placement[16] = {};
  // A mesh kept in buffer objects (gl/mesh_compile.h): the list holds its material, the
  // buffers its triangles, drawn right after the list; a transparent one ends its blending
  // after them.
  bool buffered = false;
  bool transparent = false;
  bool textured = false;  // buffered: its texture coordinates are in the vertex buffer too
  // The scene look: the list pushed the state it changes, which the drawing pops after the
  // buffers; `twoPasses`: back faces are drawn first, then front faces.
  bool pushedState = false;
  bool twoPasses = false;
  bool separateSpecular = false;  // textured: highlights after the texture, put back after it
  GLuint vertexBuffer = 0;
  GLuint indexBuffer = 0;
  GLsizei indexCount = 0;
  GLenum indexType = GL_UNSIGNED_INT;  // GL_UNSIGNED_SHORT when every index fits 16 bits
  std::vector<TriangleRun> runs;       // buffered: the triangles in runs, in order
  // What the entry counts against the model's memory budget for the driver's copy of it.
  size_t reservedBytes = 0;
};
using DisplayLists = std::deque<DisplayListEntry>;
struct SurfaceRecord;
// Transparencies of surfaces as read (gl/mesh_compile.h).
using ReadTransparencies = std::unordered_map<const SurfaceRecord*, float>;

// The scene walker: gathers the meshes to compile in walk order, grows the bounds and notes
// the first camera. Slot 10 visits; slots 11 to 13 take no geometry.
struct OGLITER : ITERBASE {
  std::vector<MESH3*>* meshes;
  CAMERA* firstCamera;
  float* boundsMin;
  float* boundsMax;
  int32_t frame;  // the model's frame: moving meshes count where they stand then
};
extern ClassRecord OGLITER_class;

// How meshes are compiled, beside what they look like.
struct MeshCompileChoices {
  // Small meshes that do not move and have no texture are drawn in batches of one material
  // (gl/mesh_compile.h); false: every mesh gets a display list of its own.
  bool batch = true;
  // False: once the driver holds a mesh's triangles, the mesh's vertices, edges and faces are
  // freed (its box and surface stay), for a renderer that draws the attached scene once and
  // never compiles it again, as `--render` does.
  bool keepGeometry = true;
};

// Display choices beside the render settings, all off (the fixed light) by default. They are
// the user's and stay when a scene is released; with every one off the renderer draws exactly
// as described above.
struct ViewOptions {
  // How the meshes are lit (gl/scene_lights.h); every mode but kFixed draws the scene look.
  LightingMode lighting = LightingMode::kFixed;
  // The curves, hatches and texts of the model are drawn as lines in their colours
  // (gl/wire_lines.h), and their points count in the bounds the standard views frame.
  bool lines = false;
  // The same, for a model without meshes only (a thumbnail of a drawing of lines).
  bool linesWithoutMeshes = false;
  // Meshes whose texture slot holds a decoded image and whose parts carry texture coordinates
  // are drawn textured (gl/mesh_textures.h).
  bool textures = false;
};

// The render settings the Properties dialog edits, with their initial values.
struct RenderSettings {
  int flatShading = 0;
  int lighting = 1;
  int twoSidedLighting = 1;
  int faceCulling = 0;
  int cullBackFaces = 1;
};

class CSceneRenderer : public CGLRenderer {
 public:
  explicit CSceneRenderer(GLBinding* binding);
  ~CSceneRenderer() override;

  int ResizeScene(int width, int height) override;
  int AttachDocument(SceneDocument* document) override;
  int DrawScene() override;
  void ReleaseScene() override;

  void ApplyRenderState();
  void BuildScene();
  void SetModelView();
  // An aspect of 0 (either sign) keeps the last aspect, one value for the whole program.
  void SetProjection(double aspect);
  // Places the fixed light (its eye-space direction is kept for the attach), gathers the scene's
  // lights and sends the lighting of options.lighting.
  void SetupLight();
  // Sets options.lighting and, with a model attached, lights the scene so; the meshes are
  // compiled again when the look changes (the fixed light's or the scene look). The camera stays.
  void SetLighting(LightingMode mode);
  // The lighting mode drawn: options.lighting, or the light kit for Scene lights in a scene
  // without lights.
  LightingMode DrawnLighting() const { return DrawnLightingMode(options.lighting, sceneLights_); }
  // The scene's lights as the last attach found them.
  const SceneLightSet& SceneLights() const { return sceneLights_; }
  // Sets options.lines and, with a model attached, compiles or drops the lines' display list
  // (the bounds grow by the lines, or go back to the meshes' own). The camera stays.
  void ShowLines(bool on);
  // Sets options.textures and, with a model attached, compiles the meshes again with or
  // without their textures. The camera stays.
  void ShowTextures(bool on);
  // Walks the model, then compiles its meshes in walk order (one display list each, their
  // triangles in buffer objects when `buffers` is not null); returns the first camera met.
  // `refused` (when not null) is set when the meshes did not fit the memory budget and none
  // was compiled.
  // `textures` not null: textured meshes are compiled with their textures.
  // `sceneLook`: compiled with the scene look of every lighting mode but the fixed light.
  static CAMERA* CollectScene(MODEL* model, DisplayLists* displayLists, CGLFunctionTable* table,
                              float* boundsMin, float* boundsMax,
                              const CGLArrayTable* buffers = nullptr,
                              MeshTextures* textures = nullptr, bool sceneLook = false,
                              bool* refused = nullptr,
                              const MeshCompileChoices& choices = MeshCompileChoices{},
                              ReadTransparencies* read = nullptr);
  // The vertex-array and buffer-object entries when the driver offers them (the optional
  // table is complete and the context's version is 1.5 or later) and useBufferObjects is set;
  // otherwise null, and meshes are compiled vertex by vertex. The context must be current.
  const CGLArrayTable* UsableBuffers();

  // Camera selection, shared with the view: the working camera becomes a copy of
  // `modelCamera`, or with none the standard view `standardView` (0 front ... 5 bottom).
  void SelectCamera(CAMERA* modelCamera, int standardView);
  // A new camera framing the scene bounds from standard view `index`, or null when it cannot
  // be made. The caller owns it (deleteRecord).
  CAMERA* MakeStandardCamera(int index) const;
  // Animation of the selected camera's path (nothing unless animated): delta 0 goes back to
  // the first frame, +1 and -1 step with wrap-around both ways. The frame is stored as the
  // model's current frame, the working camera is re-evaluated there, the title shows the frame
  // counted from 1, and the view transform is loaded.
  void StepAnimation(int delta);
  // Shows frame `index` (0-based, taken modulo the path's length) the same way.
  void ShowAnimationFrame(int64_t index);
  // The key count the animation steps over: the working camera's path's when it has more than
  // 2 keys; otherwise, when some mesh of the scene moves, the model's animation length when it
  // is above 2 (so that a standard view plays the objects' animation too); else 0. Frames run
  // from 0 to this count - 2.
  int32_t AnimationKeyCount() const;
  // Brings the moving meshes' poses up to the model's current frame.
  void UpdatePlacements();

  // Called at the end of BuildScene so that the view can refill its chooser.
  std::function<void(CSceneRenderer&)> onSceneBuilt;

  // The display choices; SetLighting, ShowLines and ShowTextures change them on an attached scene.
  ViewOptions options;
  // Drawn over every frame, scene or none, in the last size Resize gave (gl/view_overlay.h).
  std::vector<OverlayImage> overlays;

  // Scene state, in the order of the design; the view reads and changes it (navigation,
  // animation, Properties dialog).
  RenderSettings settings;
  // Keep meshes' triangles in buffer objects where the driver offers them (the same picture,
  // many times faster to attach); cleared, meshes go vertex by vertex into their lists through
  // the OpenGL 1.0 entries.
  bool useBufferObjects = true;
  // Draw small meshes that do not move and have no texture in batches of one material (the
  // same picture, for a fraction of the driver's time and memory on scenes of many objects);
  // cleared, every mesh gets a display list of its own.
  bool batchSmallMeshes = true;
  // Cleared: meshes give up their geometry once compiled (MeshCompileChoices), for a renderer
  // that draws one picture of the scene; nothing may compile the scene again then.
  bool keepMeshGeometry = true;
  // Leave out of each frame the runs of buffered triangles wholly outside the view (the same
  // picture: they make no fragment); cleared, every triangle goes to the driver.
  bool cullOutsideView = true;
  // The triangles the last frame gave the driver (buffered entries and batches alone).
  size_t drawnTriangles = 0;
  // Keep textures in texture objects where the driver offers them; cleared, every textured
  // mesh's list holds its image (the OpenGL 1.0 way).
  bool useTextureObjects = true;
  int walkStepRate = 10;
  int animated = 0;
  SceneDocument* document = nullptr;
  MODEL* model = nullptr;
  CAMERA* camera = nullptr;        // owned working camera
  CAMERA* sourceCamera = nullptr;  // in the model, not owned; null for a standard view
  DisplayLists displayLists;
  const CGLArrayTable* buffers = nullptr;  // in use by the attached scene, or null
  int frame = 0;
  // The attached scene's meshes would not fit the model's memory budget (runtime/memory.h):
  // none is drawn. Cleared when the scene is released.
  bool refusedForMemory = false;
  float boundsMin[3] = {1e30f, 1e30f, 1e30f};
  float boundsMax[3] = {-1e30f, -1e30f, -1e30f};

 private:
  void ResetScene();
  // The scene's lights at the model's current frame, ranked about the centre of the bounds.
  void GatherSceneLights();
  // Deletes the meshes' lists and compiles them again (the camera and the lines stay).
  void RecompileMeshes();
  void DeleteMeshLists();
  std::unique_ptr<MeshTextures> MakeTextures();
  // The compile choices of the settings above; geometry is kept while textures are shown (an
  // animated texture compiles the meshes again).
  MeshCompileChoices compileChoices() const {
    return {batchSmallMeshes, keepMeshGeometry || options.textures};
  }
  // The textures of the attached scene while options.textures is set, else null.
  std::unique_ptr<MeshTextures> textures_;
  // Some mesh of the attached scene moves.
  bool movingMeshes_ = false;
  // The fixed light's position in eye space as SetupLight left it.
  GLfloat sceneLight_[4] = {0, 0, 0, 0};
  SceneLightSet sceneLights_;
  bool separateSpecular_ = false;   // the driver adds highlights after textures (OpenGL 1.2)
  bool compiledSceneLook_ = false;  // the look the meshes' lists hold
  ReadTransparencies readTransparencies_;
  // The display list of the lines (0: none) and the bounds of the meshes alone.
  GLuint linesList_ = 0;
  int viewportWidth_ = 0, viewportHeight_ = 0;  // as the last Resize gave them
  float meshBoundsMin_[3] = {1e30f, 1e30f, 1e30f};
  float meshBoundsMax_[3] = {-1e30f, -1e30f, -1e30f};
};

// Compiles `mesh` into a new display list and files it: transparent meshes at the tail,
// others at the head. Its triangles in buffer objects when `buffers` is not null
// (gl/mesh_compile.h).
void CompileMesh(MESH3* mesh, DisplayLists* displayLists, CGLFunctionTable* table,
                 const CGLArrayTable* buffers = nullptr);

// Turns the box lo..hi into the box of its eight corners taken through m (an empty box stays).
struct Matrix43;
void PlacedBox(const Matrix43& m, float lo[3], float hi[3]);

// The animation frame (0-based) that step `index` shows on a path of `keyCount` keys: index
// modulo keyCount - 1, wrapped into 0 to keyCount - 2 both ways, for any key count a file may
// give (up to INT32_MAX) without overflow; 0 for a path of fewer than 2 keys.
int AnimationFrameOf(int64_t index, int32_t keyCount);

// The last aspect SetProjection remembered (starts at 0); for tests and the view.
double LastProjectionAspect();
void ResetLastProjectionAspect();
