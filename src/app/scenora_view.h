// CScenoraView, the one view of the scene: an OpenGL QWindow (embedded in this widget) drawn
// by the view's CSceneRenderer, the motion bits of the held navigation keys, the walk and
// animation timer (every 1000 / frame rate milliseconds), the animation and Properties
// commands, and the mouse: left drag orbits about the target, middle drag (or Shift + left
// drag) pans, the wheel moves towards the target, a double-click on a surface makes the point
// the target. A mouse move of the camera while the animation plays pauses it.
//
// Ownership: the view owns its renderer and its GL window; it refers to the document without
// owning it. The renderer refers to the document's model; before the document destroys that
// model the application detaches the view (DetachScene), so no step ever touches a dead model.
#pragma once
#include <QBasicTimer>
#include <QPointF>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "gl/scene_lights.h"
#include "math/vector.h"

class CSceneRenderer;
class CViewChooser;
struct ViewOptions;
class QMouseEvent;
class QWheelEvent;
class QWindow;
class SceneDocument;

// Windows virtual-key code of a Qt key (keypad + and - only for the grey keys); 0 for others.
int VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers);
// The zoom bit of the main keyboard's + (or =, the same key unshifted) and -; 0 for other keys
// and for the keypad's, which have their virtual keys.
int MainRowZoomBit(int qtKey, Qt::KeyboardModifiers modifiers);

// What the view shows of a scene, to be shown again after the scene was read anew: the entry
// of the view list, the working camera and the animation frame.
struct ViewState {
  QByteArray entry;  // the list entry's name bytes; empty: none
  bool fitted = false;
  bool hasCamera = false;
  Vec3f eye, target, up, right;
  double lensRatio = 0, roll = 0;
  int frame = 0;
};

class CScenoraView : public QWidget {
  Q_OBJECT
 public:
  explicit CScenoraView(QWidget* parent = nullptr);
  ~CScenoraView() override;

  // Makes the GL window and the rendering context; false when that fails.
  bool Create();
  // The chooser the renderer refills when it builds a scene; not owned.
  void SetChooser(CViewChooser* chooser);

  // Initial update after a successful open (or of the empty document): attach, size, timer.
  // A scene without a camera opens on the front view fitted to it (as F fits), so that tall or
  // long models are seen whole; chosen from the list, the front view frames the bounds as the
  // other standard views do.
  void OnInitialUpdate(SceneDocument* document);
  // Drops the scene (display lists, working camera, model reference): the view is empty and
  // black. Runs before the document destroys its model.
  void DetachScene();
  // Resize, SetModelView, Render.
  void OnUpdate();
  // `shown` runs once, right after the next frame that reaches the screen (the GL window is
  // exposed when it is swapped); for the timing of a scene's first picture.
  void OnNextPicture(std::function<void()> shown) { nextPicture_ = std::move(shown); }
  // The seconds the last initial update spent attaching its document (compiling the scene).
  double lastAttachSeconds() const { return lastAttachSeconds_; }

  // Commands.
  void OnProperties();
  void OnPlay();
  void OnPause();
  void OnStop();
  void OnPrevious();
  void OnNext();
  // Keeps the view's direction and moves the eye so that the scene's bounds fill the view.
  void OnFit();
  // Back to the camera or standard view chosen in the list (at the animation's frame), or to
  // the fitted first view when nothing was chosen since the scene opened.
  void OnHome();
  // Display choices (kept by the renderer across scenes).
  void SetLighting(LightingMode mode);
  // Lines change the bounds: a standard view frames them again (or is fitted again).
  void SetLinesShown(bool on);
  void SetTexturesShown(bool on);
  // The list of keys and mouse actions (key_help.h) drawn over the view.
  void SetKeyHelpShown(bool on);
  bool keyHelpShown() const { return keyHelp_; }
  // "Reading NAME..." over the view, drawn at once (the open that follows holds the event
  // loop); an empty name takes it away.
  void ShowLoading(const QString& fileName);
  // The one-line text drawn over the view: the loading line, the empty window's hint, or "".
  QString overlayText() const;
  // The view's state, and the same state on the scene read again (entries and cameras found
  // by name; a camera kept as it was).
  ViewState SaveViewState() const;
  void RestoreViewState(const ViewState& state);
  // Draws what the view shows (its camera, Properties values and display choices) through the
  // headless renderer at `width` x `height` pixels and writes it to `path` (PNG or JPEG by the
  // extension). False with `error` set; an existing file is then kept.
  bool ExportImage(const std::string& path, int width, int height, std::string* error);

  // How the scene is lit now, in words for the Scene Information panel ("Scene lights: 3",
  // "Light kit (the scene has no lights)"); a dash without a scene.
  QString LightingText() const;

  bool modelAttached() const;
  bool playing() const { return playing_ != 0; }
  bool animated() const;
  // The animation frame index (0 for the first frame).
  int animationFrame() const;
  // The first view is the fitted front view, not yet replaced by a choice of the list.
  bool firstViewFitted() const { return firstViewFitted_; }
  int frameRate() const { return frameRate_; }
  int motionKeys() const { return navigationBits(); }
  int timerInterval() const { return timerInterval_; }
  CSceneRenderer& renderer() { return *renderer_; }
  QWindow* glWindow() const { return glWindow_; }
  // The client area in device pixels, the size of the viewport (the slide distance of Navigate
  // counts the widget's own units, so walking feels the same on every screen).
  QSize clientPixels() const;

  // Motion bits of a key going down or up; the view hears the keys while it has the widget
  // focus, which the frame gives back to it after every dialog and menu.
  void KeyDown(int virtualKey);
  void KeyUp(int virtualKey);
  // One tick of timer 153.
  void TimerTick();
  // The camera is being moved by the mouse or the walk keys: frames are drawn with one sample a
  // pixel until it rests (CameraRested, or a short while after the last move).
  bool cameraMoving() const { return cameraMoving_; }
  // The camera rests: the frame is drawn again at full quality (samples of the resting view).
  void CameraRested();
  // One navigation step for the held keys, as a tick takes it (a key's press takes one at once,
  // so that a tap shorter than a tick still moves).
  void StepNavigation();

 Q_SIGNALS:
  // The command-state rules may give another answer now.
  void commandStateChanged();
  // Play was pressed: the frame flips its toolbar buttons.
  void playStarted();
  // A scene was attached or dropped, or its lighting changed (LightingText).
  void lightingChanged();
  // A drag entered, moved over, left or was dropped on the scene; a receiver connected
  // directly accepts or ignores the event before the view returns it to the window system.
  void fileDragged(QEvent* event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void restartTimer();
  // Render, then the pending OnNextPicture callback when the frame reached the screen.
  // `mayRepeat`: nothing the frame shows has changed since the last one, which is shown again
  // where the renderer still holds it (CGLRenderer::RepeatFrame) instead of being drawn anew.
  void render(bool mayRepeat = false);
  // Resize with the client area in device pixels.
  void resizeRenderer();
  // The mouse or a walk key moved the camera: the frame is drawn cheaply, and the rest timer
  // starts again (the full frame comes when it runs out, or when the button or key is let go).
  void cameraMoved();
  // Back to the resting view's samples without drawing (a new scene, or none).
  void stopMoving();
  bool handleKey(QKeyEvent* event, bool down);
  // The mouse on the scene window (positions in the widget's units).
  void mousePressed(QMouseEvent* event);
  void mouseMoved(QMouseEvent* event);
  void mouseDoubleClicked(QMouseEvent* event);
  void wheelTurned(QWheelEvent* event);
  // Before the mouse moves the camera: false without a camera; pauses a playing animation.
  bool prepareMouseMove();
  // Switches a display choice through the renderer (or, without a context, for the next
  // attach) and redraws.
  void showOption(void (CSceneRenderer::*setShown)(bool), bool ViewOptions::*option, bool on);
  // The held bits as Navigate takes them: the main keys' zoom counts without the Shift that
  // typing + needs on many layouts.
  int navigationBits() const;
  // Fits the front view to the scene as the first view; remembers the camera it gave.
  void fitFirstView();
  bool firstViewUntouched() const;
  // Rebuilds the images drawn over the scene for the view's size and state.
  void updateOverlays();

  std::unique_ptr<CSceneRenderer> renderer_;
  QWindow* glWindow_ = nullptr;
  QWidget* container_ = nullptr;
  CViewChooser* chooser_ = nullptr;
  QBasicTimer timer_;
  // Runs out a short while after the last camera move of the wheel or of a held button that
  // stopped moving.
  QBasicTimer restTimer_;
  bool cameraMoving_ = false;
  int timerInterval_ = 0;
  int frameRate_ = 15;
  int motionKeys_ = 0;
  int rowZoom_ = 0;  // zoom bits of the main keys' + and -
  int playing_ = 0;
  bool firstViewFitted_ = false;
  Vec3f fittedEye_, fittedTarget_;  // the camera the fit gave, while nobody has moved it
  bool keyHelp_ = false;
  QString loading_;
  enum class Drag { kNone, kOrbit, kPan };
  Drag drag_ = Drag::kNone;
  QPointF dragFrom_;
  std::function<void()> nextPicture_;
  bool shownOnce_ = false;  // the GL window has had a frame on screen
  double lastAttachSeconds_ = 0;
};
