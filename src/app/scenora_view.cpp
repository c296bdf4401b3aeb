#include "app/scenora_view.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "app/properties_dialog.h"
#include "app/view_chooser.h"
#include "app/view_overlays.h"
#include "gl/camera_moves.h"
#include "gl/camera_walk.h"
#include "gl/headless_render.h"
#include "gl/qt_window_binding.h"
#include "gl/scene_renderer.h"
#include "gl/view_pick.h"
#include "image/image_writer.h"
#include "model/camera.h"

namespace {
// How long the camera must stay still after a move of the wheel (or a button held without
// moving) before the view is drawn again at full quality. Shorter than a wheel's notches come
// when it is turned on, longer than the walk's ticks.
constexpr int kRestMilliseconds = 100;
}  // namespace

int VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers) {
  switch (qtKey) {
    case Qt::Key_Up:
      return 38;
    case Qt::Key_Down:
      return 40;
    case Qt::Key_Right:
      return 39;
    case Qt::Key_Left:
      return 37;
    case Qt::Key_PageUp:
      return 33;
    case Qt::Key_PageDown:
      return 34;
    case Qt::Key_Shift:
      return 16;
    case Qt::Key_Control:
      return 17;
    // The grey + and - are the keypad's; the main keyboard's do nothing.
    case Qt::Key_Plus:
      return modifiers & Qt::KeypadModifier ? 107 : 0;
    case Qt::Key_Minus:
      return modifiers & Qt::KeypadModifier ? 109 : 0;
    default:
      return 0;
  }
}

int MainRowZoomBit(int qtKey, Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::KeypadModifier) return 0;
  switch (qtKey) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      return kMotionZoomIn;
    case Qt::Key_Minus:
      return kMotionZoomOut;
    default:
      return 0;
  }
}

CScenoraView::CScenoraView(QWidget* parent)
    : QWidget(parent), renderer_(std::make_unique<CSceneRenderer>(&QtWindowBinding::Instance())) {
  setObjectName("CScenoraView");
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(64, 64);
}

CScenoraView::~CScenoraView() {
  timer_.stop();
  renderer_->Destroy();
}

bool CScenoraView::Create() {
  glWindow_ = new QWindow;
  glWindow_->setSurfaceType(QSurface::OpenGLSurface);
  // The renderer sets the pixel format before the platform window exists.
  renderer_->requestedSamples = kDefaultSamples;
  if (!renderer_->Create(glWindow_, 0, 37)) {
    static const char* const reasons[] = {"", "the OpenGL libraries or entry points are missing",
                                          "no surface for the window", "no matching pixel format",
                                          "no OpenGL rendering context"};
    std::fprintf(stderr, "scenora: OpenGL cannot draw in the window: %s\n",
                 reasons[static_cast<int>(renderer_->LastCreateFailure())]);
    return false;
  }
  // The keyboard stays with the frame's window and this widget: the embedded GL window never
  // takes the input focus (a click on it would otherwise move the X focus to it, away from
  // the frame, and Qt would then clear the widget focus), so keys, accelerators and the focus
  // that Qt restores after a dialog all go through the frame to this view.
  glWindow_->setFlag(Qt::WindowDoesNotAcceptFocus, true);
  glWindow_->installEventFilter(this);
  container_ = QWidget::createWindowContainer(glWindow_, this);
  container_->setFocusPolicy(Qt::NoFocus);
  container_->setObjectName("sceneWindow");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(container_);
  return true;
}

void CScenoraView::SetChooser(CViewChooser* chooser) {
  chooser_ = chooser;
  // Building a scene selects its first camera; the chooser then lists the scene's views.
  renderer_->onSceneBuilt = [chooser](CSceneRenderer& r) {
    chooser->FillChooser(&r, r.model, r.sourceCamera);
  };
  // A view chosen in the list replaces the fitted first view, Home included.
  chooser->onSelectionAccepted = [this] { firstViewFitted_ = false; };
}

void CScenoraView::OnInitialUpdate(SceneDocument* document) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const auto attachStart = std::chrono::steady_clock::now();
  renderer_->Attach(document);
  lastAttachSeconds_ =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - attachStart).count();
  resizeRenderer();
  firstViewFitted_ = false;
  if (renderer_->model && renderer_->camera && !renderer_->sourceCamera) fitFirstView();
  QApplication::restoreOverrideCursor();
  stopMoving();
  motionKeys_ = 0;
  rowZoom_ = 0;
  frameRate_ = 15;
  restartTimer();
  playing_ = 0;
  OnUpdate();
  Q_EMIT commandStateChanged();
  Q_EMIT lightingChanged();
}

void CScenoraView::DetachScene() {
  stopMoving();
  playing_ = 0;
  motionKeys_ = 0;
  rowZoom_ = 0;
  firstViewFitted_ = false;
  renderer_->Attach(nullptr);
  if (chooser_) chooser_->Clear();
  OnUpdate();
  Q_EMIT commandStateChanged();
  Q_EMIT lightingChanged();
}

void CScenoraView::OnUpdate() {
  if (!container_) return;
  resizeRenderer();
  updateOverlays();
  if (renderer_->MakeCurrent()) renderer_->SetModelView();
  render();
}

void CScenoraView::render(bool mayRepeat) {
  // A frame of a window that is not on screen is never seen; with the software rasteriser it
  // would also be drawn at the size the window had when the context was first made current
  // (the driver asks the window's size again only after a swap), and so would the first frame
  // on screen, which then showed black until the next one.
  if (!glWindow_->isExposed()) return;
  if (!shownOnce_ && renderer_->MakeCurrent()) {
    // One blank frame makes the driver take the window's size, before the first real frame.
    shownOnce_ = true;
    CGLFunctionTable* gl = renderer_->Table();
    gl->glClearColor(0, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    renderer_->Binding()->swapBuffers(renderer_->DeviceContext());
  }
  if (!mayRepeat || !renderer_->RepeatFrame()) renderer_->Render();
  if (nextPicture_ && glWindow_->isExposed()) {
    const std::function<void()> shown = std::move(nextPicture_);
    nextPicture_ = nullptr;
    shown();
  }
}

void CScenoraView::cameraMoved() {
  // A multisampled frame costs the software rasteriser up to twice a frame of one sample a
  // pixel: while the camera moves, one sample keeps the frames coming.
  cameraMoving_ = true;
  renderer_->requestedSamples = 1;
  OnUpdate();
  restTimer_.start(kRestMilliseconds, this);
}

void CScenoraView::stopMoving() {
  restTimer_.stop();
  cameraMoving_ = false;
  renderer_->requestedSamples = kDefaultSamples;
}

void CScenoraView::CameraRested() {
  if (!cameraMoving_) return;
  stopMoving();
  OnUpdate();
}

void CScenoraView::restartTimer() {
  timer_.stop();
  timerInterval_ = 1000 / (frameRate_ < 1 ? 1 : frameRate_);
  timer_.start(timerInterval_, this);
}

QSize CScenoraView::clientPixels() const {
  if (!container_) return {};
  // Qt counts sizes in device-independent units; the viewport counts the screen's pixels. The
  // container has its new size before the embedded window hears of it.
  const qreal ratio = glWindow_->devicePixelRatio();
  return QSize(qRound(container_->width() * ratio), qRound(container_->height() * ratio));
}

void CScenoraView::resizeRenderer() {
  QSize client = clientPixels();
  renderer_->Resize(client.width(), client.height());
}

bool CScenoraView::modelAttached() const { return renderer_->model != nullptr; }

bool CScenoraView::animated() const { return renderer_->animated != 0; }

int CScenoraView::animationFrame() const { return renderer_->frame; }

int CScenoraView::navigationBits() const {
  if (rowZoom_ == 0) return motionKeys_;
  if (motionKeys_ & kMotionMoveKeys) return motionKeys_ | rowZoom_;  // two keys: no move
  return (motionKeys_ & ~kMotionShift) | rowZoom_;
}

void CScenoraView::TimerTick() {
  if (playing_) {
    if (renderer_->MakeCurrent()) renderer_->StepAnimation(+1);
    OnUpdate();
    return;
  }
  StepNavigation();
}

void CScenoraView::StepNavigation() {
  const int bits = navigationBits();
  if (playing_ || !(bits & kMotionMoveKeys) || !container_) return;
  QSize size = container_->size();
  CSceneRenderer& r = *renderer_;
  if (Navigate(r.camera, bits, ClientRect{0, 0, size.width(), size.height()}, r.walkStepRate) &&
      r.MakeCurrent())
    r.SetModelView();
  cameraMoved();
}

void CScenoraView::timerEvent(QTimerEvent* event) {
  if (event->timerId() == timer_.timerId())
    TimerTick();
  else if (event->timerId() == restTimer_.timerId())
    CameraRested();
  else
    QWidget::timerEvent(event);
}

void CScenoraView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  resizeRenderer();
  // The window manager may give the window its size after the scene opened: a first view
  // nobody has moved yet fits the new shape.
  if (firstViewUntouched()) fitFirstView();
  updateOverlays();
}

void CScenoraView::KeyDown(int virtualKey) { motionKeys_ |= MotionBitForVirtualKey(virtualKey); }
void CScenoraView::KeyUp(int virtualKey) { motionKeys_ &= ~MotionBitForVirtualKey(virtualKey); }

void CScenoraView::focusInEvent(QFocusEvent* event) {
  // Keys released while a dialog or menu had the keyboard never arrived here; only Shift and
  // Ctrl can be asked of the window system, so they are taken as they are now.
  const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
  motionKeys_ = (held & Qt::ShiftModifier ? kMotionShift : 0) |
                (held & Qt::ControlModifier ? kMotionCtrl : 0);
  QWidget::focusInEvent(event);
}

void CScenoraView::focusOutEvent(QFocusEvent* event) {
  motionKeys_ = 0;
  rowZoom_ = 0;
  QWidget::focusOutEvent(event);
}

bool CScenoraView::handleKey(QKeyEvent* event, bool down) {
  // A held key repeats as release and press pairs; only the real release clears its bit.
  if (event->isAutoRepeat() && !down) return false;
  // Alt with Page Up/Down steps through the folder's scenes; it never walks.
  if (down && (event->modifiers() & Qt::AltModifier)) return false;
  const int vk = VirtualKeyFromQt(event->key(), event->modifiers());
  const int zoom = MainRowZoomBit(event->key(), event->modifiers());
  const int before = navigationBits();
  if (down) {
    KeyDown(vk);
    rowZoom_ |= zoom;
  } else {
    KeyUp(vk);
    rowZoom_ &= ~zoom;
  }
  // A walk key that goes down moves one step at once, and the next tick comes a whole interval
  // later: a tap moves exactly one step, a held key one step each tick.
  if (down && !event->isAutoRepeat() && navigationBits() != before &&
      (navigationBits() & kMotionMoveKeys) && !playing_) {
    StepNavigation();
    restartTimer();
  }
  // The last walk key let go: the camera rests.
  if (!down && before != navigationBits() && !(navigationBits() & kMotionMoveKeys)) CameraRested();
  return false;  // passed on to the default handling
}

void CScenoraView::keyPressEvent(QKeyEvent* event) {
  handleKey(event, true);
  QWidget::keyPressEvent(event);
}

void CScenoraView::keyReleaseEvent(QKeyEvent* event) {
  handleKey(event, false);
  QWidget::keyReleaseEvent(event);
}

bool CScenoraView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == glWindow_) {
    switch (event->type()) {
      // A click on the scene gives the view the keyboard (the GL window takes no focus).
      case QEvent::MouseButtonPress:
        if (!window()->isActiveWindow()) window()->activateWindow();
        setFocus(Qt::MouseFocusReason);
        mousePressed(static_cast<QMouseEvent*>(event));
        break;
      case QEvent::MouseMove:
        mouseMoved(static_cast<QMouseEvent*>(event));
        break;
      case QEvent::MouseButtonRelease:
        if (!(static_cast<QMouseEvent*>(event)->buttons() & (Qt::LeftButton | Qt::MiddleButton))) {
          drag_ = Drag::kNone;
          CameraRested();
        }
        break;
      case QEvent::MouseButtonDblClick:
        mouseDoubleClicked(static_cast<QMouseEvent*>(event));
        break;
      case QEvent::Wheel:
        wheelTurned(static_cast<QWheelEvent*>(event));
        return true;
      // Files dragged over the scene are the frame's, as anywhere else on the main window:
      // handed over as they come (the frame accepts or ignores them).
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::DragLeave:
      case QEvent::Drop:
        Q_EMIT fileDragged(event);
        return true;
      case QEvent::Expose:
        if (glWindow_->isExposed()) {
          // The window system lost what the window showed (openbox maps a new window twice):
          // the last frame is shown again when nothing drawn over it changed meanwhile.
          const std::vector<OverlayImage> shown = renderer_->overlays;
          updateOverlays();
          render(shownOnce_ && renderer_->overlays == shown);
        }
        break;
      case QEvent::Resize:
        resizeRenderer();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---- Mouse ----

namespace {
// A drag across the view's height turns the scene half round.
constexpr double kOrbitPerHeight = kPi;
// One wheel notch (120 eighths of a degree) brings the eye this much nearer to the target.
constexpr double kDollyPerNotch = 0.85;
}  // namespace

bool CScenoraView::prepareMouseMove() {
  if (renderer_->camera == nullptr) return false;
  // The mouse takes the camera from the animation, as Pause would.
  if (playing_) OnPause();
  return true;
}

void CScenoraView::mousePressed(QMouseEvent* event) {
  dragFrom_ = event->position();
  if (event->button() == Qt::MiddleButton ||
      (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier)))
    drag_ = Drag::kPan;
  else if (event->button() == Qt::LeftButton)
    drag_ = Drag::kOrbit;
}

void CScenoraView::mouseMoved(QMouseEvent* event) {
  if (drag_ == Drag::kNone || !container_) return;
  const QPointF delta = event->position() - dragFrom_;
  dragFrom_ = event->position();
  if (delta.isNull() || !prepareMouseMove()) return;
  CAMERA* camera = renderer_->camera;
  const int height = qMax(1, container_->height());
  if (drag_ == Drag::kOrbit) {
    // The scene follows the pointer: the eye goes the other way round the target.
    const double perUnit = kOrbitPerHeight / height;
    OrbitCamera(camera, camera->target, -delta.x() * perUnit, -delta.y() * perUnit);
  } else {
    // The point under the pointer at the target's depth stays under it.
    const double aspect = static_cast<double>(qMax(1, container_->width())) / height;
    const double perUnit = WorldUnitsPerPixel(*camera, aspect, height);
    PanCamera(camera, -delta.x() * perUnit, delta.y() * perUnit);
  }
  cameraMoved();
}

void CScenoraView::wheelTurned(QWheelEvent* event) {
  const int eighths = event->angleDelta().y();
  if (eighths == 0 || !prepareMouseMove()) return;
  CSceneRenderer& r = *renderer_;
  // Never nearer to the target than a thousandth of the scene (or of the distance now, for a
  // scene without bounds).
  Vec3f size;
  Sub(size, Vec3f{r.boundsMax[0], r.boundsMax[1], r.boundsMax[2]},
      Vec3f{r.boundsMin[0], r.boundsMin[1], r.boundsMin[2]});
  double nearest = Length(size) * 1e-3;
  if (!(r.boundsMin[0] <= r.boundsMax[0]) || !(nearest > 0) || nearest > 1e25)
    nearest = Distance3(r.camera->eye, r.camera->target) * 1e-3;
  DollyCamera(r.camera, std::pow(kDollyPerNotch, eighths / 120.0), nearest);
  cameraMoved();
}

void CScenoraView::mouseDoubleClicked(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !container_ || !prepareMouseMove()) return;
  drag_ = Drag::kNone;
  // The viewport counts device pixels from its bottom left.
  const qreal ratio = glWindow_->devicePixelRatio();
  const QSize client = clientPixels();
  const int x = static_cast<int>(event->position().x() * ratio);
  const int y = client.height() - 1 - static_cast<int>(event->position().y() * ratio);
  Vec3f point;
  resizeRenderer();
  if (PickScenePoint(*renderer_, x, y, &point)) RetargetCamera(renderer_->camera, point);
  OnUpdate();
}

// ---- Commands ----

void CScenoraView::OnProperties() {
  if (!modelAttached() || playing_) return;
  CSceneRenderer& r = *renderer_;
  RenderProperties values;
  values.flatShading = r.settings.flatShading;
  values.lighting = r.settings.lighting;
  values.twoSidedLighting = r.settings.twoSidedLighting;
  values.faceCulling = r.settings.faceCulling;
  values.cullBackFaces = r.settings.cullBackFaces;
  values.walkStepRate = r.walkStepRate;
  values.frameRate = frameRate_;
  CPropertiesDlg dialog(values, window());
  if (dialog.exec() != QDialog::Accepted) return;
  values = dialog.values();
  frameRate_ = values.frameRate;
  restartTimer();
  r.settings.flatShading = values.flatShading;
  r.settings.lighting = values.lighting;
  r.settings.twoSidedLighting = values.twoSidedLighting;
  r.settings.faceCulling = values.faceCulling;
  r.settings.cullBackFaces = values.cullBackFaces;
  r.walkStepRate = values.walkStepRate;
  if (r.MakeCurrent()) r.ApplyRenderState();
  OnUpdate();
}

void CScenoraView::OnPlay() {
  if (!animated() || playing_) return;
  Q_EMIT playStarted();
  playing_ = 1;
  Q_EMIT commandStateChanged();
}

void CScenoraView::OnPause() {
  if (!playing_) return;
  playing_ = 0;
  Q_EMIT commandStateChanged();
}

void CScenoraView::OnStop() {
  // Also while paused: back to the first frame.
  if (!animated()) return;
  playing_ = 0;
  if (renderer_->MakeCurrent()) renderer_->StepAnimation(0);
  OnUpdate();
  Q_EMIT commandStateChanged();
}

void CScenoraView::OnPrevious() {
  if (!animated() || playing_) return;
  if (renderer_->MakeCurrent()) renderer_->StepAnimation(-1);
  OnUpdate();
  Q_EMIT commandStateChanged();  // Stop goes with a frame other than the first
}

void CScenoraView::OnNext() {
  if (!animated() || playing_) return;
  if (renderer_->MakeCurrent()) renderer_->StepAnimation(+1);
  OnUpdate();
  Q_EMIT commandStateChanged();
}

void CScenoraView::OnFit() {
  if (!container_ || !prepareMouseMove()) return;
  CSceneRenderer& r = *renderer_;
  const double aspect =
      static_cast<double>(qMax(1, container_->width())) / qMax(1, container_->height());
  if (FitCameraToBox(r.camera, Vec3f{r.boundsMin[0], r.boundsMin[1], r.boundsMin[2]},
                     Vec3f{r.boundsMax[0], r.boundsMax[1], r.boundsMax[2]}, aspect))
    OnUpdate();
}

void CScenoraView::OnHome() {
  if (!modelAttached() || !prepareMouseMove()) return;
  CSceneRenderer& r = *renderer_;
  if (firstViewFitted_) {
    if (r.MakeCurrent()) r.SelectCamera(nullptr, 0);
    fitFirstView();
  } else if (chooser_ && chooser_->renderer() == &r) {
    chooser_->SelectionAccepted();
  } else if (r.MakeCurrent()) {
    r.SelectCamera(r.sourceCamera, 0);
  }
  // An animated camera comes back where its path is now.
  if (r.animated && r.MakeCurrent()) r.ShowAnimationFrame(r.frame);
  OnUpdate();
  Q_EMIT commandStateChanged();
}

void CScenoraView::SetLighting(LightingMode mode) {
  // Without a context yet, the next attach lights the scene so.
  if (renderer_->MakeCurrent())
    renderer_->SetLighting(mode);
  else
    renderer_->options.lighting = mode;
  OnUpdate();
  Q_EMIT lightingChanged();
}

QString CScenoraView::LightingText() const {
  const CSceneRenderer& r = *renderer_;
  if (r.model == nullptr) return "-";
  const SceneLightSet& lights = r.SceneLights();
  switch (r.DrawnLighting()) {
    case LightingMode::kFixed:
      return "Fixed light";
    case LightingMode::kHeadlight:
      return "Headlight";
    case LightingMode::kLightKit:
      if (r.options.lighting != LightingMode::kScene) return "Light kit";
      return lights.total == 0 ? "Light kit (the scene has no lights)"
                               : "Light kit (no light of the scene is on)";
    case LightingMode::kScene:
      break;
  }
  QString text = QString("Scene lights: %1").arg(lights.lights.size());
  if (lights.on > int(lights.lights.size()))
    text += QString(", the strongest of %1").arg(lights.on);
  if (lights.total > lights.on) text += QString(" (%1 off)").arg(lights.total - lights.on);
  return text;
}

void CScenoraView::showOption(void (CSceneRenderer::*setShown)(bool), bool ViewOptions::*option,
                              bool on) {
  if (renderer_->MakeCurrent())
    (renderer_.get()->*setShown)(on);
  else
    renderer_->options.*option = on;  // no context yet: the next attach draws them
  OnUpdate();
}

void CScenoraView::SetLinesShown(bool on) {
  showOption(&CSceneRenderer::ShowLines, &ViewOptions::lines, on);
  // The bounds are now the meshes' with or without the lines: a standard view frames them.
  CSceneRenderer& r = *renderer_;
  if (!r.model || !r.camera || r.sourceCamera || !r.MakeCurrent()) return;
  if (firstViewFitted_) {
    r.SelectCamera(nullptr, 0);
    fitFirstView();
  } else {
    const int index = chooser_ && chooser_->renderer() == &r ? chooser_->currentIndex() : 0;
    r.SelectCamera(nullptr, index >= 0 && index < 6 ? index : 0);
    r.SetModelView();
    r.SetProjection(0);
  }
  OnUpdate();
}

void CScenoraView::fitFirstView() {
  CSceneRenderer& r = *renderer_;
  if (!container_ || !r.camera) return;
  const double aspect =
      static_cast<double>(qMax(1, container_->width())) / qMax(1, container_->height());
  // Nothing to fit (no meshes or lines yet): the front view stays as the bounds make it.
  if (!FitCameraToBox(r.camera, Vec3f{r.boundsMin[0], r.boundsMin[1], r.boundsMin[2]},
                      Vec3f{r.boundsMax[0], r.boundsMax[1], r.boundsMax[2]}, aspect))
    return;
  firstViewFitted_ = true;
  fittedEye_ = r.camera->eye;
  fittedTarget_ = r.camera->target;
  if (r.MakeCurrent()) r.SetModelView();
}

bool CScenoraView::firstViewUntouched() const {
  const CAMERA* c = renderer_->camera;
  auto same = [](const Vec3f& a, const Vec3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
  return firstViewFitted_ && c && same(c->eye, fittedEye_) && same(c->target, fittedTarget_);
}

void CScenoraView::SetKeyHelpShown(bool on) {
  keyHelp_ = on;
  OnUpdate();
}

void CScenoraView::ShowLoading(const QString& fileName) {
  loading_ = fileName;
  OnUpdate();
}

QString CScenoraView::overlayText() const {
  if (!loading_.isEmpty()) return QString("Reading %1\u2026").arg(loading_);
  if (!modelAttached()) return "Open a scene with Ctrl+O or drop a file here";
  return QString();
}

void CScenoraView::updateOverlays() {
  if (!container_) return;
  const qreal ratio = glWindow_->devicePixelRatio();
  renderer_->overlays = ViewOverlays(clientPixels(), ratio, overlayText(), keyHelp_);
}

ViewState CScenoraView::SaveViewState() const {
  ViewState state;
  const CSceneRenderer& r = *renderer_;
  if (chooser_ && chooser_->renderer() == &r && chooser_->currentIndex() >= 0)
    state.entry = chooser_->itemData(chooser_->currentIndex()).toByteArray();
  state.fitted = firstViewFitted_;
  if (const CAMERA* c = r.camera) {
    state.hasCamera = true;
    state.eye = c->eye, state.target = c->target, state.up = c->up, state.right = c->right;
    state.lensRatio = c->lensRatio;
    state.roll = c->roll;
  }
  state.frame = r.frame;
  return state;
}

void CScenoraView::RestoreViewState(const ViewState& state) {
  CSceneRenderer& r = *renderer_;
  if (!r.model || !r.MakeCurrent()) return;
  // The scene now opens on a camera of its own: that is its view.
  if (state.fitted && !firstViewFitted_) return;
  if (!state.fitted && chooser_ && chooser_->renderer() == &r && !state.entry.isEmpty()) {
    const int index = chooser_->findData(state.entry);
    if (index < 0) return;  // the entry has gone: the scene shows its first view
    chooser_->setCurrentIndex(index);
    chooser_->SelectionAccepted();
    firstViewFitted_ = false;
  }
  if (r.animated) r.ShowAnimationFrame(state.frame);
  if (state.hasCamera && r.camera) {
    CAMERA* c = r.camera;
    c->eye = state.eye, c->target = state.target, c->up = state.up, c->right = state.right;
    c->lensRatio = state.lensRatio;
    c->roll = state.roll;
    r.SetModelView();
    r.SetProjection(0);
  }
  if (firstViewFitted_) fittedEye_ = state.eye, fittedTarget_ = state.target;
  OnUpdate();
  Q_EMIT commandStateChanged();
}

void CScenoraView::SetTexturesShown(bool on) {
  showOption(&CSceneRenderer::ShowTextures, &ViewOptions::textures, on);
}

bool CScenoraView::ExportImage(const std::string& path, int width, int height, std::string* error) {
  CSceneRenderer& r = *renderer_;
  if (r.model == nullptr || r.camera == nullptr) {
    *error = "there is no scene to export";
    return false;
  }
  if (!checkImageOutput(path, error)) return false;
  // The headless renderer attaches the same model without touching the title or the scene.
  ModelDocument document(r.model);
  SnapshotRequest request;
  request.width = width;
  request.height = height;
  request.options = r.options;
  request.camera = r.camera;
  request.settings = r.settings;
  request.samples = kDefaultSamples;  // as the view draws at rest
  // The headless context takes this thread's OpenGL while it draws; the window's context is
  // let go first, so that the next update makes it current again.
  if (r.MakeCurrent()) r.Table()->makeCurrent(nullptr, nullptr);
  RgbImage image;
  const bool rendered = RenderSnapshot(&document, request, &image, error);
  OnUpdate();  // the window's context again, with its own aspect
  return rendered && writeImageFile(path, image, error);
}
