// End-to-end test of the window program on a real X display (run under with_xvfb.sh): the real
// start-up on a sample drawing, keys, the view chooser, the animation commands, the
// Properties dialog and a damaged file, driven in-process with QTest. Screenshots of each
// step go to SCENORA_ARTIFACT_DIR.
//
// In-process driving sees the frame's actions, the chooser and the renderer directly, so each
// step checks exact state (enable rules, camera values, titles) and waits for nothing but the
// event loop; pictures are grabbed from the X server as a user would see them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/properties_dialog.h"
#include "app/recent_files.h"
#include "app/scene_info_dock.h"
#include "app/scenora_app.h"
#include "app/scenora_view.h"
#include "app/view_choices.h"
#include "doc/scenora_doc.h"
#include "drawfile/drawing_writer.h"
#include "fixtures/scene_fixtures.h"
#include "gl/scene_document.h"
#include "gl/scene_renderer.h"
#include "model/camera.h"
#include "support/image_compare.h"
#include "support/program.h"

// Failures print texts as texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

CScenoraApp* app = nullptr;
QString samplePath;

CMainFrame* frame() { return app->frame(); }
CScenoraView* view() { return app->view(); }
CSceneRenderer& renderer() { return view()->renderer(); }

void pump(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < milliseconds) QTest::qWait(10);
}

// Runs the event loop until `done` holds or five seconds have passed: the view's timer steps at
// its own pace, and a loaded machine (a parallel test run) may draw far fewer frames per second.
template <class Predicate>
bool pumpUntil(Predicate done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 5000) QTest::qWait(10);
  return done();
}

bool sameVec(const Vec3f& a, const Vec3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

QImage grab(const char* name) {
  pump(100);
  QWindow* w = view()->glWindow();
  QImage image = w->screen()->grabWindow(w->winId()).toImage();
  QByteArray dir = qgetenv("SCENORA_ARTIFACT_DIR");
  if (!dir.isEmpty()) {
    QDir().mkpath(QString::fromLocal8Bit(dir));
    image.save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
    frame()
        ->screen()
        ->grabWindow(frame()->winId())
        .save(QString::fromLocal8Bit(dir) + "/" + name + "-window.png");
  }
  return image;
}

// Saves the whole screen as the user sees it (a box over the frame, the Open dialog).
void saveScreen(const char* name) {
  pump(100);
  const QByteArray dir = qgetenv("SCENORA_ARTIFACT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(QString::fromLocal8Bit(dir));
  frame()->screen()->grabWindow(0).save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

QString describeModal(QWidget* modal) {
  QString text = QString("%1 \"%2\"").arg(modal->metaObject()->className(), modal->windowTitle());
  if (auto* box = qobject_cast<QMessageBox*>(modal)) text += ": " + box->text();
  return text;
}

// Runs `act` on the first modal widget that opens while `trigger` runs. The test never blocks
// for ever on a modal: one still open two seconds after `act` returned (an unexpected second
// message box, a dialog that `act` did not close) fails the test with its name and is closed,
// so that `trigger` can return.
void onNextModal(const std::function<void()>& trigger, const std::function<void(QWidget*)>& act) {
  bool acted = false, acting = false;
  QElapsedTimer clock;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (acting) return;  // `act` may open modals of its own, with helpers of their own
    QWidget* modal = QApplication::activeModalWidget();
    if (!acted) {
      if (modal) {
        acted = acting = true;
        act(modal);
        acting = false;
        clock.restart();
      }
      return;
    }
    if (!modal || clock.elapsed() < 2000) return;
    ADD_FAILURE() << "a modal was left open: " << describeModal(modal).toStdString();
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->done(QDialog::Rejected);
    else
      modal->close();
    clock.restart();
  });
  clock.start();
  poll.start(20);
  trigger();
  poll.stop();
  EXPECT_TRUE(acted) << "no modal dialog opened";
}

// Where the window system delivers keys: the active frame's window, which passes them to the
// widget holding the keyboard, as it does with a user's keys. Under a window manager
// (with_xvfb.sh --wm) the frame must become active by itself again after a dialog or menu; a
// bare server activates nothing, so there the test activates it.
QWindow* keyWindow() {
  if (qEnvironmentVariableIsEmpty("WITH_XVFB_WM")) frame()->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(frame())) << "the main window is not active";
  return frame()->windowHandle();
}

QString title() { return frame()->windowTitle(); }
QString baseName(const QString& path) { return QFileInfo(path).completeBaseName(); }

// A scene built in code (a box, a still camera and an animated one), attached to the real
// view through a document that shows its titles in the frame as the application's does.
class FixtureDocument : public SceneDocument {
 public:
  FixtureDocument() : model(newTestModel()) {
    addBox(model.get(), {-1, -1, -1}, {1, 1, 1}, Look{});
    addBox(model.get(), {1.5f, -0.5f, -0.5f}, {2.5f, 0.5f, 0.5f}, Look{0.2f, 0.4f, 0.9f});
    addCamera(model.get(), "Still", {4, 3, 6}, {0, 0, 0}, {0.83f, 0, -0.55f}, 1.2,
              {0.1f, 0.1f, 0.2f});
    CAMERA* walk =
        addCamera(model.get(), "Walk", {0, 1, 7}, {0, 0, 0}, {1, 0, 0}, 1.2, {0.2f, 0.1f, 0.1f});
    walk->path = newCameraPath();
    walk->path->keyCount = 5;  // frames 1 to 4
  }
  MODEL* SceneModel() override { return model.get(); }
  void UpdateTitle(int number) override {
    frame_ = number;
    frame()->SetDocumentTitle(number ? QString("fixture # %1").arg(number) : QString("fixture"));
  }
  int lastTitleFrame() const { return frame_; }
  ModelPtr model;

 private:
  static CMainFrame* frame() { return ::frame(); }
  int frame_ = -1;
};

FixtureDocument* fixture = nullptr;

// Puts the fixture scene into the view (once); the file tests at the end replace it.
void useFixture() {
  if (renderer().document == fixture) return;
  view()->OnInitialUpdate(fixture);
}

TEST(Window, StartsOnTheSampleDrawing) {
  if (samplePath.isEmpty()) GTEST_SKIP() << "no sample drawing in samples/";
  ASSERT_TRUE(view()->modelAttached());
  EXPECT_TRUE(title().startsWith(baseName(samplePath))) << title().toStdString();
  EXPECT_TRUE(title().endsWith(" - Scenora"));
  CViewChooser* chooser = frame()->chooser();
  ASSERT_GE(chooser->count(), 6);
  EXPECT_EQ(chooser->itemText(0), "<Front view>");
  EXPECT_EQ(chooser->itemText(5), "<Bottom view>");
  EXPECT_TRUE(frame()->action(kCmdProperties)->isEnabled());
  EXPECT_EQ(view()->timerInterval(), 66);
  // The keyboard belongs to the view, so arrows walk instead of running through the chooser.
  QWidget* focus = frame()->focusWidget();
  EXPECT_TRUE(focus == view() || view()->isAncestorOf(focus));
  grab("01-start");
}

// On a screen that Qt scales (QT_SCALE_FACTOR, a high-density display) the viewport must still
// cover the whole view, counted in the screen's pixels. CTest runs this once more at scale 2.
TEST(Window, TheViewportFillsTheView) {
  useFixture();
  QWidget* sceneWindow = view()->findChild<QWidget*>("sceneWindow");
  ASSERT_NE(sceneWindow, nullptr);
  const qreal ratio = view()->glWindow()->devicePixelRatio();
  const QSize pixels(qRound(sceneWindow->width() * ratio), qRound(sceneWindow->height() * ratio));
  ASSERT_TRUE(renderer().MakeCurrent());
  GLint viewport[4] = {};
  renderer().Table()->glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[0], 0);
  EXPECT_EQ(viewport[1], 0);
  EXPECT_EQ(viewport[2], pixels.width()) << "device pixel ratio " << ratio;
  EXPECT_EQ(viewport[3], pixels.height()) << "device pixel ratio " << ratio;
  EXPECT_EQ(grab("01-viewport").size(), pixels);
  // The window starts within the screen, also where Qt scales the screen down to fewer units.
  EXPECT_TRUE(frame()->screen()->availableGeometry().contains(frame()->geometry()))
      << frame()->width() << " x " << frame()->height();
}

TEST(Window, FixtureSceneListsItsCamerasAndSelectsTheFirst) {
  useFixture();
  CViewChooser* chooser = frame()->chooser();
  ASSERT_EQ(chooser->count(), 8);
  EXPECT_EQ(chooser->itemText(6), "Still");
  EXPECT_EQ(chooser->itemText(7), "Walk");
  EXPECT_EQ(chooser->currentIndex(), 6);
  EXPECT_EQ(title(), "fixture - Scenora");
  EXPECT_TRUE(frame()->action(kCmdProperties)->isEnabled());
  EXPECT_FALSE(frame()->action(kCmdPlay)->isEnabled());  // "Still" is not animated
  grab("01-fixture-start");
}

TEST(Window, ArrowKeysMoveTheCameraAndChangeThePicture) {
  useFixture();
  QImage before = grab("02-before-keys");
  CAMERA* camera = renderer().camera;
  ASSERT_NE(camera, nullptr);
  const Vec3f eye = camera->eye;
  QWindow* w = keyWindow();
  QTest::keyPress(w, Qt::Key_Left);
  pump(600);
  QTest::keyRelease(w, Qt::Key_Left);
  EXPECT_EQ(view()->motionKeys(), 0);
  QTest::keyPress(w, Qt::Key_Up);
  pump(300);
  EXPECT_TRUE(pumpUntil([&] { return !sameVec(renderer().camera->eye, eye); }));
  QTest::keyRelease(w, Qt::Key_Up);
  QImage after = grab("03-after-keys");
  EXPECT_NE(before, after) << "the picture did not change";

  // The grey + zooms in, and so do the main keys' + (typed with Shift) and =; - zooms out.
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    double sign;
  } zooms[] = {{Qt::Key_Plus, Qt::KeypadModifier, +1},
               {Qt::Key_Plus, Qt::ShiftModifier, +1},
               {Qt::Key_Equal, {}, +1},
               {Qt::Key_Minus, {}, -1}};
  for (const auto& z : zooms) {
    SCOPED_TRACE(QKeySequence(z.key | z.modifiers).toString().toStdString());
    const double lens = renderer().camera->lensRatio;
    const bool shift = z.modifiers & Qt::ShiftModifier;
    if (shift) QTest::keyPress(w, Qt::Key_Shift, Qt::ShiftModifier);
    QTest::keyPress(w, z.key, z.modifiers);
    EXPECT_TRUE(pumpUntil([&] { return (renderer().camera->lensRatio - lens) * z.sign > 0; }));
    QTest::keyRelease(w, z.key, z.modifiers);
    if (shift) QTest::keyRelease(w, Qt::Key_Shift);
    EXPECT_EQ(view()->motionKeys(), 0);
  }

  // Up and Left together move nothing.
  QTest::keyPress(w, Qt::Key_Up);
  QTest::keyPress(w, Qt::Key_Left);
  const Vec3f held = renderer().camera->eye;
  pump(300);
  const Vec3f still = renderer().camera->eye;
  QTest::keyRelease(w, Qt::Key_Left);
  QTest::keyRelease(w, Qt::Key_Up);
  EXPECT_TRUE(still.x == held.x && still.y == held.y && still.z == held.z);
}

TEST(Window, ChooserSelectsAStandardViewAndACamera) {
  useFixture();
  CViewChooser* chooser = frame()->chooser();
  chooser->setCurrentIndex(4);
  chooser->SelectionAccepted();
  ASSERT_NE(renderer().camera, nullptr);
  EXPECT_EQ(renderer().sourceCamera, nullptr);
  EXPECT_NEAR(renderer().camera->up.z, -1, 1e-6);  // the top view looks down with up -Z
  grab("04-top-view");
  if (chooser->count() > 6) {
    chooser->setCurrentIndex(6);
    chooser->SelectionAccepted();
    ASSERT_NE(renderer().sourceCamera, nullptr);
    EXPECT_EQ(QString::fromUtf8(renderer().sourceCamera->name), chooser->itemText(6));
    grab("05-camera");
  }
}

// ---- The mouse ----

// The fixture's blue box, the marker the mouse tests follow: how many pixels show it and where
// their middle is, in the grabbed picture's pixels.
struct Marker {
  int pixels = 0;
  double x = 0, y = 0;
  int top = 1 << 30, bottom = -1;
};
Marker markerIn(const QImage& picture) {
  Marker m;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      if (c.blue() > 40 && c.blue() > c.red() * 3 / 2 + 10) {
        ++m.pixels;
        m.x += x;
        m.y += y;
        m.top = std::min(m.top, y);
        m.bottom = std::max(m.bottom, y);
      }
    }
  if (m.pixels > 0) m.x /= m.pixels, m.y /= m.pixels;
  return m;
}

void chooseView(int entry) {
  frame()->chooser()->setCurrentIndex(entry);
  frame()->chooser()->SelectionAccepted();
}

// A drag on the scene window by real mouse events: press, ten moves, release.
void drag(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint from, QPoint by) {
  QWindow* w = view()->glWindow();
  QTest::mousePress(w, button, modifiers, from);
  for (int step = 1; step <= 10; ++step) QTest::mouseMove(w, from + by * step / 10, 5);
  QTest::mouseRelease(w, button, modifiers, from + by);
  pump(50);
}

QPoint sceneMiddle() {
  const QWindow* w = view()->glWindow();
  return QPoint(w->width() / 2, w->height() / 2);
}

// Where the world point p is drawn, in the scene window's units, through the renderer's own
// matrices and viewport.
QPointF whereDrawn(const Vec3f& p) {
  EXPECT_TRUE(renderer().MakeCurrent());
  CGLFunctionTable* gl = renderer().Table();
  double projection[16], modelView[16];
  GLint viewport[4];
  gl->glGetDoublev(GL_PROJECTION_MATRIX, projection);
  gl->glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
  gl->glGetIntegerv(GL_VIEWPORT, viewport);
  const double in[4] = {p.x, p.y, p.z, 1};
  double eye[4] = {}, clip[4] = {};
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) eye[r] += modelView[k * 4 + r] * in[k];
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) clip[r] += projection[k * 4 + r] * eye[k];
  const double ratio = view()->glWindow()->devicePixelRatio();
  const double x = (clip[0] / clip[3] + 1) / 2 * viewport[2];
  const double y = viewport[3] - (clip[1] / clip[3] + 1) / 2 * viewport[3];
  return QPointF(x / ratio, y / ratio);
}

TEST(Window, MouseOrbitsPansAndZoomsTheWayThePointerGoes) {
  useFixture();
  chooseView(0);  // the front view: the target is the scene's centre
  const Marker front = markerIn(grab("20-front"));
  ASSERT_GT(front.pixels, 100) << "no marker in the picture";
  const Vec3f target = renderer().camera->target;
  const double distance = Distance3(renderer().camera->eye, target);
  const qreal ratio = view()->glWindow()->devicePixelRatio();

  // Left drag to the right: the scene turns with the pointer about the target, so the marker
  // (right of the target) swings back and left; the eye keeps its distance.
  drag(Qt::LeftButton, Qt::NoModifier, sceneMiddle(), QPoint(80, 0));
  const Marker orbited = markerIn(grab("21-orbited"));
  EXPECT_LT(orbited.x, front.x - 10 * ratio);
  EXPECT_TRUE(sameVec(renderer().camera->target, target));
  EXPECT_NEAR(Distance3(renderer().camera->eye, target), distance, distance * 1e-4);

  // Middle drag, and Shift + left drag: the scene follows the pointer (80 units to the left,
  // 30 down), near enough at the marker's depth.
  for (auto [button, modifiers] :
       {std::pair{Qt::MiddleButton, Qt::KeyboardModifiers{}},
        std::pair{Qt::LeftButton, Qt::KeyboardModifiers{Qt::ShiftModifier}}}) {
    chooseView(0);
    drag(button, modifiers, sceneMiddle(), QPoint(-80, 30));
    const Marker panned = markerIn(grab("22-panned"));
    EXPECT_NEAR(panned.x - front.x, -80 * ratio, 12 * ratio);
    EXPECT_NEAR(panned.y - front.y, 30 * ratio, 12 * ratio);
    EXPECT_NEAR(Distance3(renderer().camera->eye, renderer().camera->target), distance,
                distance * 1e-4);
  }

  // The wheel turned away from the user brings the eye towards the target: the marker grows
  // (it is cut at the side, so its height tells). Turned back, it shrinks again; however far
  // it turns, the eye stops short of the target.
  chooseView(0);
  auto wheel = [](int eighths) {
    QWindow* w = view()->glWindow();
    const QPointF at = sceneMiddle();
    QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, eighths), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
    pump(50);
  };
  wheel(240);
  const Marker nearer = markerIn(grab("23-wheel-in"));
  EXPECT_GT(nearer.bottom - nearer.top, (front.bottom - front.top) * 5 / 4);
  EXPECT_TRUE(sameVec(renderer().camera->target, target));
  wheel(-240);
  EXPECT_NEAR(Distance3(renderer().camera->eye, target), distance, distance * 1e-4);
  wheel(120 * 200);
  const double closest = Distance3(renderer().camera->eye, target);
  EXPECT_GT(closest, 0);
  Vec3f toTarget;
  Sub(toTarget, target, renderer().camera->eye);
  EXPECT_LT(toTarget.z, 0) << "the eye went through the target";

  // The keyboard is still the view's after the mouse.
  chooseView(0);
  const Vec3f eye = renderer().camera->eye;
  QWindow* w = keyWindow();
  QTest::keyPress(w, Qt::Key_Up);
  EXPECT_TRUE(pumpUntil([&] { return !sameVec(renderer().camera->eye, eye); }));
  QTest::keyRelease(w, Qt::Key_Up);
}

// While the mouse or a walk key moves the camera, frames are drawn with one sample a pixel; once
// it rests (the button or key let go, or a short while after the wheel) the view is drawn again
// with the samples it has at rest, the same picture as before the move when the camera is back.
TEST(Window, AMovingCameraDrawsOneSampleAndTheRestingOneAllOfThem) {
  useFixture();
  chooseView(0);
  const QImage still = grab("29-still");
  const int resting = renderer().Samples();
  ASSERT_GT(resting, 1) << "the driver draws no multisampled frames";
  QWindow* w = view()->glWindow();
  const QPoint from = sceneMiddle();
  QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
  for (int step = 1; step <= 4; ++step) QTest::mouseMove(w, from + QPoint(10 * step, 0), 5);
  EXPECT_TRUE(view()->cameraMoving());
  EXPECT_EQ(renderer().Samples(), 1);
  for (int step = 3; step >= 0; --step) QTest::mouseMove(w, from + QPoint(10 * step, 0), 5);
  QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, from);
  EXPECT_FALSE(view()->cameraMoving());
  EXPECT_EQ(renderer().Samples(), resting);

  const QPointF at = sceneMiddle();
  QWheelEvent turn(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &turn);
  EXPECT_EQ(renderer().Samples(), 1);
  EXPECT_TRUE(pumpUntil([] { return !view()->cameraMoving(); }));
  EXPECT_EQ(renderer().Samples(), resting);

  QWindow* keys = keyWindow();
  QTest::keyPress(keys, Qt::Key_Up);
  EXPECT_TRUE(pumpUntil([] { return renderer().Samples() == 1; }));
  QTest::keyRelease(keys, Qt::Key_Up);
  EXPECT_TRUE(pumpUntil([] { return !view()->cameraMoving(); }));
  EXPECT_EQ(renderer().Samples(), resting);

  chooseView(0);
  EXPECT_EQ(grab("29-still-again"), still);
}

// A window shown again (as a window manager maps a new window twice) shows its last frame
// again: nothing is drawn anew, and the picture is the one it had.
TEST(Window, AWindowShownAgainShowsItsLastFrameWithoutDrawing) {
  useFixture();
  chooseView(0);
  const QImage before = grab("29-before-hiding");
  const long frames = renderer().FramesDrawn();
  frame()->hide();
  pump(100);
  frame()->show();
  EXPECT_TRUE(pumpUntil([] { return view()->glWindow()->isExposed(); }));
  EXPECT_EQ(grab("29-shown-again"), before);
  EXPECT_EQ(renderer().FramesDrawn(), frames);
}

TEST(Window, DoubleClickMakesThePointUnderThePointerTheTarget) {
  useFixture();
  chooseView(0);
  // The middle of the grey box's front face, at z = 1.
  const QPointF face = whereDrawn({0, 0, 1});
  const Vec3f eye = renderer().camera->eye;
  QTest::mouseDClick(view()->glWindow(), Qt::LeftButton, Qt::NoModifier, face.toPoint());
  pump(50);
  const Vec3f picked = renderer().camera->target;
  EXPECT_NEAR(picked.z, 1, 0.01);
  EXPECT_NEAR(picked.x, 0, 0.02);
  EXPECT_NEAR(picked.y, 0, 0.02);
  EXPECT_TRUE(sameVec(renderer().camera->eye, eye));
  // The point is now drawn in the middle.
  const QPointF middle = whereDrawn(picked);
  EXPECT_NEAR(middle.x(), view()->glWindow()->width() / 2.0, 1.5);
  EXPECT_NEAR(middle.y(), view()->glWindow()->height() / 2.0, 1.5);
  grab("24-double-click");
  // On the background nothing is picked and the target stays.
  QTest::mouseDClick(view()->glWindow(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  pump(50);
  EXPECT_TRUE(sameVec(renderer().camera->target, picked));
}

// F frames the whole scene from the current direction: the corners of the scene's bounds are
// drawn at the view's edges along the tighter axis (and inside the other), and the picture
// reaches the edge where a drawn corner lies; Home goes back to the chosen view.
TEST(Window, FitFramesTheSceneAndHomeGoesBack) {
  useFixture();
  chooseView(0);
  const Vec3f frontEye = renderer().camera->eye;
  drag(Qt::LeftButton, Qt::NoModifier, sceneMiddle(), QPoint(60, -40));  // somewhere oblique
  Vec3f before;
  Sub(before, renderer().camera->target, renderer().camera->eye);
  Normalize(before, before);
  QWindow* w = keyWindow();
  QTest::keyClick(w, Qt::Key_F);
  pump(50);
  Vec3f after;
  Sub(after, renderer().camera->target, renderer().camera->eye);
  Normalize(after, after);
  EXPECT_NEAR(Dot(before, after), 1, 1e-5) << "the direction changed";
  const CSceneRenderer& r = renderer();
  double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
  for (int i = 0; i < 8; ++i) {
    const QPointF p = whereDrawn({i & 1 ? r.boundsMax[0] : r.boundsMin[0],
                                  i & 2 ? r.boundsMax[1] : r.boundsMin[1],
                                  i & 4 ? r.boundsMax[2] : r.boundsMin[2]});
    left = std::min(left, p.x()), right = std::max(right, p.x());
    top = std::min(top, p.y()), bottom = std::max(bottom, p.y());
  }
  const QRectF drawn(QPointF(left, top), QPointF(right, bottom));
  const QSizeF size = view()->glWindow()->size();
  const bool across = std::fabs(drawn.left()) < 3 && std::fabs(drawn.right() - size.width()) < 3;
  const bool upDown = std::fabs(drawn.top()) < 3 && std::fabs(drawn.bottom() - size.height()) < 3;
  EXPECT_TRUE(across || upDown) << drawn.left() << " " << drawn.top() << " " << drawn.right() << " "
                                << drawn.bottom() << " in " << size.width() << " x "
                                << size.height();
  EXPECT_TRUE(QRectF(QPointF(-0.5, -0.5), size + QSizeF(1, 1)).contains(drawn));
  chooseView(0);
  QTest::keyClick(w, Qt::Key_F);
  pump(50);
  // From the front the box's near left edge is a drawn corner: the picture starts there.
  const QImage fitted = grab("25-fit-front");
  int firstDrawn = fitted.width();
  for (int y = 0; y < fitted.height(); ++y)
    for (int x = 0; x < firstDrawn; ++x)
      if (fitted.pixelColor(x, y) != Qt::black) firstDrawn = x;
  EXPECT_LE(firstDrawn, 3 * view()->glWindow()->devicePixelRatio());
  QTest::keyClick(w, Qt::Key_Home);
  pump(50);
  EXPECT_TRUE(sameVec(renderer().camera->eye, frontEye));
}

// View > Lighting: the fixture has no lights, so Scene lights (the default) show it with the
// light kit; the headlight lights its faces as they face the eye; the fixed light is the one the
// attach placed. The choice is in the settings file at once.
TEST(Window, LightingModesAreDrawnAndRemembered) {
  useFixture();
  chooseView(1);  // from the back: the fixed light of the attach comes from behind the boxes
  EXPECT_EQ(view()->LightingText(), "Light kit (the scene has no lights)");
  EXPECT_EQ(frame()->sceneInformation()->value("Lighting"), "Light kit (the scene has no lights)");
  const QImage kit = grab("26-back-scene-lights");
  frame()->action(kCmdLightKit)->trigger();
  EXPECT_EQ(grab("26-back-light-kit"), kit);
  frame()->action(kCmdFixedLight)->trigger();
  const QImage fixed = grab("26-back-fixed-light");
  EXPECT_NE(fixed, kit);
  frame()->action(kCmdHeadlight)->trigger();
  EXPECT_EQ(renderer().options.lighting, LightingMode::kHeadlight);
  EXPECT_EQ(frame()->sceneInformation()->value("Lighting"), "Headlight");
  const QImage headlit = grab("27-back-headlight");
  EXPECT_NE(headlit, fixed);
  std::unique_ptr<QSettings> settings(OpenProgramSettings());
  EXPECT_EQ(settings->value("View/Lighting").toString(), "headlight");
  frame()->action(kCmdFixedLight)->trigger();
  EXPECT_EQ(grab("26-back-fixed-light"), fixed);
  settings.reset(OpenProgramSettings());
  EXPECT_EQ(settings->value("View/Lighting").toString(), "fixed");
  frame()->action(kCmdSceneLights)->trigger();
}

// File > Export Image writes exactly what `scenora --render` makes of the same file with the
// same camera and size, in each lighting mode, in the format its name gives; the dialog's size
// and folder are kept for the next export.
TEST(Window, ExportWritesTheSamePixelsAsTheRenderCommand) {
  QTemporaryDir dir;
  const QString scene = dir.filePath("fixture.kdf");
  ASSERT_EQ(writeDrawingFile(QFile::encodeName(scene).constData(), fixture->model.get(), true), 0);
  ASSERT_TRUE(app->OpenDocumentFile(scene));
  CViewChooser* chooser = frame()->chooser();
  chooser->setCurrentIndex(chooser->findText("Still"));
  chooser->SelectionAccepted();
  for (const int command : {kCmdFixedLight, kCmdHeadlight, kCmdSceneLights}) {
    frame()->action(command)->trigger();
    const char* lighting = LightingModeName(renderer().options.lighting);
    SCOPED_TRACE(lighting);
    const QString exported = dir.filePath("exported.png"), rendered = dir.filePath("rendered.png");
    std::string error;
    ASSERT_TRUE(view()->ExportImage(QFile::encodeName(exported).toStdString(), 160, 120, &error))
        << error;
    // The leak checker stays off in the rendering program, as in the render command's tests:
    // its end-of-run scan now and then faults on thread-local memory the GL driver leaves.
    const ProgramOutcome run =
        runProgram(SCENORA_PROGRAM,
                   QString("--render '%1' --view Still --size 160x120 --lighting %2 '%3'")
                       .arg(rendered, lighting, scene)
                       .toStdString(),
                   "ASAN_OPTIONS=detect_leaks=0");
    ASSERT_EQ(run.status, 0) << run.err;
    RgbImage fromWindow, fromCommand;
    ASSERT_TRUE(readPng(QFile::encodeName(exported).toStdString(), &fromWindow));
    ASSERT_TRUE(readPng(QFile::encodeName(rendered).toStdString(), &fromCommand));
    EXPECT_EQ(fromWindow.width, 160);
    EXPECT_EQ(fromWindow.height, 120);
    EXPECT_TRUE(fromWindow.pixels == fromCommand.pixels) << "the export differs from --render";
  }
  // The window shows its own picture again after an export.
  EXPECT_GT(markerIn(grab("28-after-export")).pixels, 0);

  // Through the menu and the dialog: the scene's name in its folder to begin with; a JPEG
  // name, a size given; the status line says where the image went.
  const QString jpeg = dir.filePath("view.jpg");
  QString offered;
  onNextModal([] { frame()->action(kCmdExportImage)->trigger(); },
              [&](QWidget* modal) {
                auto* dialog = qobject_cast<QDialog*>(modal);
                ASSERT_NE(dialog, nullptr);
                EXPECT_EQ(dialog->windowTitle(), "Export Image");
                offered = dialog->findChild<QLineEdit*>("file")->text();
                dialog->findChild<QLineEdit*>("file")->setText(jpeg);
                dialog->findChild<QRadioButton*>("givenSize")->click();
                dialog->findChild<QSpinBox*>("width")->setValue(64);
                dialog->findChild<QSpinBox*>("height")->setValue(48);
                dialog->accept();
              });
  EXPECT_EQ(offered, dir.filePath("fixture.png"));
  QFile written(jpeg);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_TRUE(written.read(3) == QByteArray("\xff\xd8\xff", 3)) << "not a JPEG file";
  EXPECT_EQ(QImage(jpeg).size(), QSize(64, 48));
  EXPECT_EQ(frame()->statusBar()->currentMessage(),
            QString("The view was exported to %1 (64 x 48).").arg(jpeg));
  const ViewChoices kept = frame()->viewChoices();
  EXPECT_FALSE(kept.exportAtWindowSize);
  EXPECT_EQ(kept.exportWidth, 64);
  EXPECT_EQ(QDir(kept.exportFolder), QDir(dir.path()));
  // A name the writers do not know is reported over the dialog, which stays open for another
  // name; nothing is written. The box is answered as a user would, once it has the focus (or
  // after a second at most): closed before the window manager has even given it the focus, it
  // can leave that manager with no window to give the focus back to.
  QString boxText;
  bool openAfterTheBox = false;
  onNextModal([] { frame()->action(kCmdExportImage)->trigger(); },
              [&](QWidget* modal) {
                auto* dialog = qobject_cast<QDialog*>(modal);
                dialog->findChild<QLineEdit*>("file")->setText(dir.filePath("v.bmp"));
                QElapsedTimer boxShown;
                QTimer closeBox;
                QObject::connect(&closeBox, &QTimer::timeout, [&] {
                  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                  if (box == nullptr || box == modal) return;
                  if (!boxShown.isValid()) boxShown.start();
                  if (!box->isActiveWindow() && boxShown.elapsed() < 1000) return;
                  boxText = box->windowTitle() + ": " + box->text() + " " + box->informativeText();
                  box->accept();
                });
                closeBox.start(20);
                dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
                closeBox.stop();
                openAfterTheBox = dialog->isVisible();
                // As a user would, once the dialog has the focus back (a second at most).
                QElapsedTimer back;
                back.start();
                while (!dialog->isActiveWindow() && back.elapsed() < 1000) QTest::qWait(10);
                dialog->reject();
              });
  EXPECT_TRUE(boxText.startsWith("Export Image: The image cannot be written there."))
      << boxText.toStdString();
  EXPECT_TRUE(openAfterTheBox) << "the dialog closed on a wrong name";
  EXPECT_FALSE(QFile::exists(dir.filePath("v.bmp")));
  useFixture();
}

// File > Export Scene (Ctrl+Shift+E) writes the scene as glTF with the dialog's choices: one
// binary file for a name without an extension, the animation left out when it is unchecked.
TEST(Window, ExportSceneWritesAGltfFileWithTheDialogsChoices) {
  QTemporaryDir dir;
  const QString scene = dir.filePath("fixture.kdf");
  ASSERT_EQ(writeDrawingFile(QFile::encodeName(scene).constData(), fixture->model.get(), true), 0);
  ASSERT_TRUE(app->OpenDocumentFile(scene));
  EXPECT_TRUE(frame()->action(kCmdExportScene)->isEnabled());
  auto exportAs = [&](const QString& name, bool animation) {
    onNextModal(
        [] { QTest::keyClick(keyWindow(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier); },
        [&](QWidget* modal) {
          auto* dialog = qobject_cast<QDialog*>(modal);
          ASSERT_NE(dialog, nullptr);
          EXPECT_EQ(dialog->windowTitle(), "Export Scene");
          dialog->findChild<QLineEdit*>("file")->setText(dir.filePath(name));
          dialog->findChild<QCheckBox*>("animation")->setChecked(animation);
          dialog->accept();
        });
    QFile written(dir.filePath(name) + (name.contains('.') ? "" : ".glb"));
    EXPECT_TRUE(written.open(QIODevice::ReadOnly)) << name.toStdString();
    return written.readAll();
  };
  const QByteArray still = exportAs("still", false);
  EXPECT_TRUE(still.startsWith("glTF")) << "not a binary glTF file";
  EXPECT_TRUE(still.contains("\"meshes\""));
  EXPECT_FALSE(still.contains("\"animations\""));
  const QByteArray gltf = exportAs("scene.gltf", true);
  EXPECT_TRUE(gltf.startsWith("{\"asset\""));
  EXPECT_TRUE(QFile::exists(dir.filePath("scene.bin")));
  EXPECT_EQ(QDir(frame()->viewChoices().exportFolder), QDir(dir.path()));
  useFixture();
}

// F11 fills the screen and gives the window back; the choice is kept.
TEST(Window, F11TogglesFullScreenAndIsRemembered) {
  useFixture();
  const QRect normal = frame()->geometry();
  QTest::keyClick(keyWindow(), Qt::Key_F11);
  EXPECT_TRUE(pumpUntil([] { return frame()->isFullScreen(); }));
  EXPECT_TRUE(frame()->action(kCmdFullScreen)->isChecked());
  if (!qEnvironmentVariableIsEmpty("WITH_XVFB_WM")) {
    // A window manager gives it the whole screen.
    EXPECT_TRUE(pumpUntil([] { return frame()->geometry() == frame()->screen()->geometry(); }))
        << frame()->width() << " x " << frame()->height();
  }
  std::unique_ptr<QSettings> settings(OpenProgramSettings());
  EXPECT_EQ(settings->value("View/FullScreen").toString(), "true");
  QTest::keyClick(keyWindow(), Qt::Key_F11);
  EXPECT_TRUE(pumpUntil([] { return !frame()->isFullScreen(); }));
  EXPECT_FALSE(frame()->action(kCmdFullScreen)->isChecked());
  if (!qEnvironmentVariableIsEmpty("WITH_XVFB_WM")) {
    EXPECT_TRUE(pumpUntil([&] { return frame()->geometry() == normal; }));
  }
  settings.reset(OpenProgramSettings());
  EXPECT_EQ(settings->value("View/FullScreen").toString(), "false");
}

// View > Lines shows a drawing's curves and texts at once, framed on the view chosen; off
// again, they go. The choice is kept.
TEST(Window, LinesShowTheCurvesOfADrawing) {
  ModelPtr drawing = newTestModel();
  addLineDrawing(drawing.get());
  ModelDocument document(drawing.get());
  view()->OnInitialUpdate(&document);
  auto lit = [](const QImage& picture) {
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) n += picture.pixelColor(x, y) != Qt::black;
    return n;
  };
  EXPECT_EQ(lit(grab("30-lines-off")), 0);
  // On, the standard view frames the lines at once (no F needed).
  frame()->action(kCmdLines)->trigger();
  EXPECT_TRUE(renderer().options.lines);
  EXPECT_GT(lit(grab("31-lines-on")), 500);
  std::unique_ptr<QSettings> settings(OpenProgramSettings());
  EXPECT_EQ(settings->value("View/Lines").toString(), "true");
  frame()->action(kCmdLines)->trigger();
  EXPECT_EQ(lit(grab("30-lines-off")), 0);
  view()->DetachScene();
  useFixture();
}

// View > Textures is on from the start and draws a scene's textures; off, the meshes are their
// plain colours; the choice is kept.
TEST(Window, TexturesAreDrawnUnlessSwitchedOff) {
  const QString scene = QString(SCENORA_CORPUS_DIR) + "/3ds/assimp-nonbsd/jeep1.3ds";
  if (!QFile::exists(scene)) GTEST_SKIP() << "no shared corpus";
  EXPECT_TRUE(frame()->action(kCmdTextures)->isChecked());
  ASSERT_TRUE(app->OpenDocumentFile(scene));
  EXPECT_TRUE(renderer().options.textures);
  const QImage textured = grab("32-textured");
  frame()->action(kCmdTextures)->trigger();
  EXPECT_FALSE(renderer().options.textures);
  const QImage plain = grab("33-untextured");
  EXPECT_NE(plain, textured);
  std::unique_ptr<QSettings> settings(OpenProgramSettings());
  EXPECT_EQ(settings->value("View/Textures").toString(), "false");
  frame()->action(kCmdTextures)->trigger();
  EXPECT_EQ(grab("32-textured"), textured);
  useFixture();
}

TEST(Window, AMouseDragPausesThePlayingAnimation) {
  useFixture();
  chooseView(7);  // "Walk", animated
  frame()->UpdateCommandStates();
  ASSERT_TRUE(view()->animated());
  frame()->action(kCmdPlay)->trigger();
  ASSERT_TRUE(view()->playing());
  drag(Qt::LeftButton, Qt::NoModifier, sceneMiddle(), QPoint(40, 0));
  EXPECT_FALSE(view()->playing());
  EXPECT_TRUE(frame()->action(kCmdPlay)->isEnabled());
  EXPECT_FALSE(frame()->action(kCmdPause)->isEnabled());
  const int frameNumber = renderer().frame;
  pump(300);
  EXPECT_EQ(renderer().frame, frameNumber);
  chooseView(0);
}

TEST(Window, PlayFlipsTheButtonsAndStopGoesBackToFrameOne) {
  useFixture();
  CViewChooser* chooser = frame()->chooser();
  int animatedEntry = -1;
  for (int i = 6; i < chooser->count() && animatedEntry < 0; ++i) {
    chooser->setCurrentIndex(i);
    chooser->SelectionAccepted();
    if (view()->animated()) animatedEntry = i;
  }
  frame()->UpdateCommandStates();
  if (animatedEntry < 0) GTEST_SKIP() << "the sample has no animated camera";
  EXPECT_EQ(fixture->lastTitleFrame(), 1);
  EXPECT_TRUE(frame()->action(kCmdPlay)->isEnabled());
  frame()->action(kCmdPlay)->trigger();
  EXPECT_TRUE(view()->playing());
  EXPECT_FALSE(frame()->action(kCmdOpen)->isEnabled());
  EXPECT_FALSE(frame()->action(kCmdProperties)->isEnabled());
  EXPECT_FALSE(frame()->chooser()->isEnabled());
  EXPECT_FALSE(frame()->action(kCmdPlay)->isEnabled());
  EXPECT_FALSE(frame()->action(kCmdNext)->isEnabled());
  EXPECT_FALSE(frame()->action(kCmdAbout)->isEnabled());
  for (QAction* recent : frame()->menuBar()->actions()[0]->menu()->actions())
    if (!recent->data().isNull()) {
      EXPECT_FALSE(recent->isEnabled()) << "recent files follow Open";
    }
  EXPECT_TRUE(frame()->action(kCmdPause)->isEnabled());
  EXPECT_TRUE(frame()->action(kCmdStop)->isEnabled());
  EXPECT_TRUE(pumpUntil([] { return renderer().frame > 0; }));
  grab("06-playing");
  frame()->action(kCmdStop)->trigger();
  EXPECT_FALSE(view()->playing());
  EXPECT_EQ(renderer().frame, 0);
  EXPECT_EQ(fixture->lastTitleFrame(), 1);
  EXPECT_TRUE(frame()->action(kCmdPlay)->isEnabled());
  frame()->action(kCmdPrevious)->trigger();  // wraps to the last frame
  EXPECT_GT(renderer().frame, 0);
  frame()->action(kCmdNext)->trigger();
  EXPECT_EQ(renderer().frame, 0);
}

// The animated 3D Studio scenes of the shared corpus play in the window: Play is offered,
// the frames advance on the timer and the picture changes where the file moves what the view
// shows (the scene's camera, or the front view for a scene without one); Stop goes back to
// frame 1.
TEST(Window, KeyframerScenesPlay) {
  const QString corpus = QString(SCENORA_CORPUS_DIR) + "/3ds/";
  const struct {
    const char* file;
    bool moves;
  } scenes[] = {
      {"second-reality/CITYBBK.3DS", true},
      {"second-reality/PASKA2.3DS", true},
      {"second-reality/UUSALKU.3DS", true},
      {"assimp/CameraRollAnim.3ds", true},
      {"assimp/CameraRollAnimWithChildObject.3ds", true},
      {"assimp/TargetCameraAnim.3ds", true},
      {"assimp/RotatingCube.3DS", true},
      {"online3dviewer/cube_four_instances.3ds", false},
      {"online3dviewer/cube_hierarchy.3ds", false},
      {"online3dviewer/cube_instance_scale_rotation.3ds", false},
  };
  int played = 0;
  for (const auto& scene : scenes) {
    SCOPED_TRACE(scene.file);
    const QString path = corpus + scene.file;
    if (!QFile::exists(path)) continue;
    ASSERT_TRUE(app->OpenDocumentFile(path));
    frame()->UpdateCommandStates();
    ASSERT_TRUE(view()->animated());
    EXPECT_TRUE(frame()->findChild<QLabel*>("frameNumber")->text().startsWith("frame 1 of "));
    const std::string name = "40-" + QFileInfo(path).completeBaseName().toStdString();
    const QImage first = grab((name + "-frame-1").c_str());
    frame()->action(kCmdPlay)->trigger();
    ASSERT_TRUE(view()->playing());
    EXPECT_TRUE(pumpUntil([] { return renderer().frame >= 3; }));
    frame()->action(kCmdPause)->trigger();
    // Further on, as if it had played that long: a quarter, half and three quarters of the way.
    bool changed = false;
    for (int quarter = 1; quarter <= 3; ++quarter) {
      if (renderer().MakeCurrent()) {
        renderer().ShowAnimationFrame(int64_t(renderer().AnimationKeyCount()) * quarter / 4);
      }
      view()->OnUpdate();
      const std::string shot = name + "-quarter-" + std::to_string(quarter);
      changed = grab(shot.c_str()) != first || changed;
    }
    if (scene.moves) {
      EXPECT_TRUE(changed);
    }
    frame()->action(kCmdPlay)->trigger();
    frame()->action(kCmdStop)->trigger();
    EXPECT_EQ(renderer().frame, 0);
    EXPECT_TRUE(frame()->findChild<QLabel*>("frameNumber")->text().startsWith("frame 1 of "));
    ++played;
  }
  useFixture();
  if (played == 0) GTEST_SKIP() << "no shared corpus";
}

TEST(Window, PropertiesDialogChangesShadingOnlyOnOk) {
  useFixture();
  // Ctrl+P reaches the frame's accelerator while the view has the keyboard.
  QWindow* w = keyWindow();
  onNextModal([w] { QTest::keyClick(w, Qt::Key_P, Qt::ControlModifier); },
              [](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
  // Cancel changes nothing.
  onNextModal([] { frame()->action(kCmdProperties)->trigger(); },
              [](QWidget* modal) {
                auto* dialog = qobject_cast<QDialog*>(modal);
                ASSERT_NE(dialog, nullptr);
                EXPECT_EQ(dialog->windowTitle(), "Properties");
                dialog->findChild<QRadioButton*>("1012")->click();
                dialog->reject();
              });
  EXPECT_EQ(renderer().settings.flatShading, 0);
  QImage smooth = grab("07-smooth");
  onNextModal([] { frame()->action(kCmdProperties)->trigger(); },
              [](QWidget* modal) {
                auto* dialog = qobject_cast<QDialog*>(modal);
                dialog->findChild<QRadioButton*>("1012")->click();
                dialog->findChild<QSlider*>("1005")->setValue(31);
                dialog->accept();
              });
  EXPECT_EQ(renderer().settings.flatShading, 1);
  EXPECT_EQ(view()->frameRate(), 31);
  EXPECT_EQ(view()->timerInterval(), 32);  // 1000 / 31
  EXPECT_NE(grab("08-flat"), smooth) << "flat shading looks the same as smooth";
}

QString focusName() {
  QWidget* w = QApplication::focusWidget();
  return w ? QString("%1 \"%2\"").arg(w->metaObject()->className(), w->objectName())
           : QString("no widget");
}

// Holds Left through the frame's window as a user would: the camera must turn (the target
// moves, the eye stays) and the picture change, and Down must not step the chooser's list.
void expectTheViewHasTheKeyboard(const char* after) {
  SCOPED_TRACE(after);
  QWindow* w = keyWindow();
  pumpUntil([] { return QApplication::focusWidget() == view(); });
  EXPECT_EQ(QApplication::focusWidget(), view())
      << "the keyboard is with " << focusName().toStdString();
  CViewChooser* chooser = frame()->chooser();
  const int selected = chooser->currentIndex();
  ASSERT_NE(renderer().camera, nullptr);
  const Vec3f eye = renderer().camera->eye, target = renderer().camera->target;
  const QImage before = grab("12-before-left");
  QTest::keyPress(w, Qt::Key_Left);
  const bool turned = pumpUntil([&] { return !sameVec(renderer().camera->target, target); });
  QTest::keyRelease(w, Qt::Key_Left);
  EXPECT_TRUE(turned) << "Left did not turn the camera";
  EXPECT_TRUE(sameVec(renderer().camera->eye, eye));
  EXPECT_NE(grab("12-after-left"), before) << "the picture did not change";
  QTest::keyClick(w, Qt::Key_Down);
  EXPECT_EQ(chooser->currentIndex(), selected) << "the arrows ran through the view list";
  EXPECT_EQ(view()->motionKeys(), 0);
}

// Opens a menu of the menu bar by its Alt key and closes it with Escape, which leaves the
// menu bar highlighted.
void openAndEscapeMenu(Qt::Key letter) {
  QTest::keyClick(keyWindow(), letter, Qt::AltModifier);
  ASSERT_TRUE(pumpUntil([] { return QApplication::activePopupWidget() != nullptr; }))
      << "the menu did not open";
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
  EXPECT_TRUE(pumpUntil([] { return QApplication::activePopupWidget() == nullptr; }));
}

// The arrow keys walk whenever the main window is active and no popup is open: after every
// dialog, message box and menu, and after the view list was opened and closed.
TEST(Window, TheViewHasTheKeyboardAfterEveryDialogAndMenu) {
  useFixture();
  expectTheViewHasTheKeyboard("the start");
  auto closeWith = [](int command, bool accept) {
    onNextModal([command] { frame()->action(command)->trigger(); },
                [accept](QWidget* modal) {
                  auto* dialog = qobject_cast<QDialog*>(modal);
                  ASSERT_NE(dialog, nullptr);
                  accept ? dialog->accept() : dialog->reject();
                });
  };
  const struct {
    const char* name;
    std::function<void()> openAndClose;
  } cases[] = {
      {"About", [&] { closeWith(kCmdAbout, true); }},
      {"Properties, OK", [&] { closeWith(kCmdProperties, true); }},
      {"Properties, Cancel", [&] { closeWith(kCmdProperties, false); }},
      {"a cancelled Open", [&] { closeWith(kCmdOpen, false); }},
      {"a message box",
       [] {
         QTemporaryDir dir;
         onNextModal([&] { app->OpenDocumentFile(dir.filePath("missing.kdf")); },
                     [](QWidget* box) { qobject_cast<QDialog*>(box)->accept(); });
       }},
      {"the File menu closed with Escape", [] { openAndEscapeMenu(Qt::Key_F); }},
      {"the View menu closed with Escape", [] { openAndEscapeMenu(Qt::Key_V); }},
      {"the Help menu closed with Escape", [] { openAndEscapeMenu(Qt::Key_H); }},
      {"the view list clicked open and closed with Escape",
       [] {
         QTest::mouseClick(frame()->chooser(), Qt::LeftButton);
         ASSERT_TRUE(pumpUntil([] { return QApplication::activePopupWidget() != nullptr; }));
         QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
         EXPECT_TRUE(pumpUntil([] { return QApplication::activePopupWidget() == nullptr; }));
       }},
  };
  for (const auto& c : cases) {
    c.openAndClose();
    expectTheViewHasTheKeyboard(c.name);
  }
}

// Ctrl+P and Ctrl+O open a dialog while Ctrl is down; its release goes to the dialog. The view
// must not think Ctrl still held afterwards (Up would then do nothing).
// View > Scene Information shows the opened file's counts; the choice is kept, and a file
// that replaces the scene replaces the counts.
TEST(Window, SceneInformationShowsTheOpenedScene) {
  QTemporaryDir dir;
  const QString scene = dir.filePath("fixture.kdf");
  ASSERT_EQ(writeDrawingFile(QFile::encodeName(scene).constData(), fixture->model.get(), false), 0);
  ASSERT_TRUE(app->OpenDocumentFile(scene));
  CSceneInfoDock* dock = frame()->sceneInformation();
  EXPECT_FALSE(dock->isVisible());
  frame()->action(kCmdSceneInformation)->trigger();
  EXPECT_TRUE(pumpUntil([dock] { return dock->isVisible(); }));
  saveScreen("29-scene-information");
  EXPECT_EQ(dock->value("File"), scene);
  EXPECT_EQ(dock->value("Kind"), "Korvid drawing (.kdf)");
  EXPECT_EQ(dock->value("Meshes"), "2");
  EXPECT_EQ(dock->value("Triangles"), "24");
  EXPECT_EQ(dock->value("Cameras"), "2");
  EXPECT_EQ(dock->value("Lights"), "0");
  EXPECT_EQ(dock->value("Textures"), "0 found");
  EXPECT_EQ(dock->value("Bounds"), "(-1.000, -1.000, -1.000) to (2.500, 1.000, 1.000)");
  EXPECT_TRUE(dock->value("Load time").contains(QRegularExpression("^[0-9.]+ m?s$")))
      << dock->value("Load time").toStdString();
  std::unique_ptr<QSettings> settings(OpenProgramSettings());
  EXPECT_EQ(settings->value("View/SceneInformation").toString(), "true");
  // The panel keeps its width for a scene whose values are longer.
  const int width = dock->width();
  QTemporaryDir longer(QDir::tempPath() + "/a-folder-whose-name-is-longer-than-the-panel-XXXXXX");
  const QString far = longer.filePath("a-scene-whose-name-is-long-too.kdf");
  ASSERT_TRUE(QFile::copy(scene, far));
  ASSERT_TRUE(app->OpenDocumentFile(far));
  EXPECT_EQ(dock->value("File"), far);
  pump(100);
  EXPECT_EQ(dock->width(), width);
  // The view still has the keyboard with the dock shown.
  expectTheViewHasTheKeyboard("the dock was shown");
  frame()->action(kCmdSceneInformation)->trigger();
  EXPECT_FALSE(dock->isVisible());
  useFixture();
}

TEST(Window, CtrlReleasedInADialogIsNotHeldAfterIt) {
  useFixture();
  for (Qt::Key key : {Qt::Key_P, Qt::Key_O}) {
    SCOPED_TRACE(key == Qt::Key_P ? "Ctrl+P" : "Ctrl+O");
    QWindow* w = keyWindow();
    QTest::keyPress(w, Qt::Key_Control, Qt::ControlModifier);
    onNextModal([&] { QTest::keyClick(w, key, Qt::ControlModifier); },
                [](QWidget* modal) {
                  QTest::keyRelease(modal, Qt::Key_Control);
                  qobject_cast<QDialog*>(modal)->reject();
                });
    w = keyWindow();
    pumpUntil([] { return QApplication::focusWidget() == view(); });
    EXPECT_EQ(view()->motionKeys(), 0);
    const Vec3f eye = renderer().camera->eye;
    QTest::keyPress(w, Qt::Key_Up);
    EXPECT_TRUE(pumpUntil([&] { return !sameVec(renderer().camera->eye, eye); }))
        << "Up did not walk";
    QTest::keyRelease(w, Qt::Key_Up);
  }
}

// Camera names that are not UTF-8 (Latin-1 from an 8-bit program) are shown decoded as
// Latin-1, and each entry finds its own camera, even where UTF-8 decoding makes two names
// look alike.
TEST(Window, CameraNamesThatAreNotUtf8AreShownAndChosen) {
  FixtureDocument names;
  CAMERA* acute = addCamera(names.model.get(), "Caf\xe9", {5, 2, 5}, {0, 0, 0}, {0.7f, 0, -0.7f},
                            1.2, {0.1f, 0.2f, 0.1f});
  CAMERA* grave = addCamera(names.model.get(), "Caf\xe8", {-5, 2, 5}, {0, 0, 0}, {0.7f, 0, 0.7f},
                            1.2, {0.2f, 0.1f, 0.2f});
  view()->OnInitialUpdate(&names);
  CViewChooser* chooser = frame()->chooser();
  ASSERT_EQ(chooser->count(), 10);
  EXPECT_EQ(chooser->itemText(8), QString::fromUtf8("Caf\u00e9"));
  EXPECT_EQ(chooser->itemText(9), QString::fromUtf8("Caf\u00e8"));
  for (CAMERA* camera : {acute, grave}) {
    chooser->setCurrentIndex(camera == acute ? 8 : 9);
    chooser->SelectionAccepted();
    EXPECT_EQ(renderer().sourceCamera, camera);
    ASSERT_NE(renderer().camera, nullptr);
    EXPECT_TRUE(sameVec(renderer().camera->eye, camera->eye));
  }
  grab("12-latin1-camera");
  view()->OnInitialUpdate(fixture);
}

// A message box of the window is centred on the main window.
void expectCentredOnTheFrame(QWidget* box) {
  const QPoint offset = box->frameGeometry().center() - frame()->frameGeometry().center();
  EXPECT_TRUE(std::abs(offset.x()) < frame()->width() / 10 &&
              std::abs(offset.y()) < frame()->height() / 10)
      << "box at " << box->x() << ", " << box->y() << "; frame at " << frame()->x() << ", "
      << frame()->y();
}

// Whatever makes a file unreadable, the box keeps the system's text "Can not read data" and
// says which file and why in its informative text, with a warning icon, over the main window;
// the scene that was shown stays.
TEST(Window, FilesThatCannotBeReadSayWhichAndWhyAndKeepTheScene) {
  useFixture();
  QTemporaryDir dir;
  QFile sample(samplePath);
  const QByteArray drawing = sample.open(QIODevice::ReadOnly) ? sample.readAll() : QByteArray();
  const struct {
    const char* name;
    QByteArray bytes;
  } files[] = {
      {"truncated.kdf", drawing.left(300)},
      {"empty.kdf", QByteArray()},
      {"notes.kdf", "this is no drawing at all\n"},
      {"scene.nff", "not a scene either\n"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const QString path = dir.filePath(f.name);
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(f.bytes);
    out.close();
    bool opened = true;
    QString details;
    onNextModal([&] { opened = app->OpenDocumentFile(path); },
                [&](QWidget* modal) {
                  auto* box = qobject_cast<QMessageBox*>(modal);
                  ASSERT_NE(box, nullptr);
                  EXPECT_EQ(box->text(), "Can not read data");
                  EXPECT_EQ(box->windowTitle(), "Error");
                  EXPECT_EQ(box->icon(), QMessageBox::Warning);
                  details = box->informativeText();
                  expectCentredOnTheFrame(box);
                  if (std::strcmp(f.name, "notes.kdf") == 0) saveScreen("13-error-box");
                  box->accept();
                });
    EXPECT_FALSE(opened);
    EXPECT_TRUE(details.startsWith(path + "\n")) << details.toStdString();
    EXPECT_GT(details.size(), path.size() + 3) << "no reason given";
    // The scene that was shown stays, with its list, title and commands.
    EXPECT_EQ(renderer().document, fixture);
    EXPECT_TRUE(view()->modelAttached());
    EXPECT_EQ(frame()->chooser()->count(), 8);
    EXPECT_EQ(title(), "fixture - Scenora");
    EXPECT_TRUE(frame()->action(kCmdProperties)->isEnabled());
  }
  grab("13-after-damaged-files");

  // A file that does not exist keeps the window as it is, with the framework's message.
  bool opened = true;
  onNextModal([&] { opened = app->OpenDocumentFile(dir.filePath("missing.kdf")); },
              [&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(box->text(), dir.filePath("missing.kdf") + " was not found.");
                expectCentredOnTheFrame(box);
                box->accept();
              });
  EXPECT_FALSE(opened);
  EXPECT_EQ(renderer().document, fixture);
}

// A copy of the sample under a name whose bytes are not UTF-8 ("caf\xe9.kdf", Latin-1), made
// with the C library because Qt cannot name such a file.
QByteArray latin1NamedSample(const QTemporaryDir& dir) {
  const QByteArray path = QFile::encodeName(dir.path()) + "/caf\xe9.kdf";
  QFile source(samplePath);
  if (!source.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = source.readAll();
  std::FILE* out = std::fopen(path.constData(), "wb");
  if (!out) return {};
  const bool written = std::fwrite(bytes.constData(), 1, bytes.size(), out) == size_t(bytes.size());
  return std::fclose(out) == 0 && written ? path : QByteArray();
}

// Files dropped on the 3D view open like files dropped anywhere else on the main window; the
// name's bytes are kept, whatever their encoding.
TEST(Window, AFileDroppedOnTheSceneOpens) {
  if (samplePath.isEmpty()) GTEST_SKIP() << "no sample drawing in samples/";
  QTemporaryDir dir;
  const QByteArray path = latin1NamedSample(dir);
  ASSERT_FALSE(path.isEmpty());
  QMimeData mime;
  mime.setUrls({QUrl::fromEncoded("file://" + path.toPercentEncoding("/"))});
  // The window system hands the drag to the widget under the pointer: the scene's container.
  QWidget* scene = view()->findChild<QWidget*>("sceneWindow");
  ASSERT_NE(scene, nullptr);
  const QPoint centre = scene->rect().center();
  // A file manager offers to copy, move or link and proposes a move: the drop is a copy.
  const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
  QDragEnterEvent enter(centre, offered, &mime, Qt::LeftButton, Qt::NoModifier);
  enter.setDropAction(Qt::MoveAction);
  QApplication::sendEvent(scene, &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
  QDragMoveEvent move(centre, offered, &mime, Qt::LeftButton, Qt::NoModifier);
  move.setDropAction(Qt::MoveAction);
  QApplication::sendEvent(scene, &move);
  EXPECT_TRUE(move.isAccepted());
  QDropEvent drop(centre, offered, &mime, Qt::LeftButton, Qt::NoModifier);
  drop.setDropAction(Qt::MoveAction);
  QApplication::sendEvent(scene, &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
  ASSERT_TRUE(view()->modelAttached());
  EXPECT_NE(renderer().document, fixture);
  EXPECT_EQ(title(), QString::fromUtf8("caf\u00e9 - Scenora"));  // shown as Latin-1
  EXPECT_EQ(app->document()->BaseName(), "caf\xe9");
  EXPECT_EQ(app->recentFiles()->nativePaths().value(0), path);
  EXPECT_EQ(view()->timerInterval(), 66);  // a new document starts at 15 frames a second
  EXPECT_GE(frame()->chooser()->count(), 6);
  grab("10-dropped");
  std::remove(path.constData());  // QTemporaryDir cannot name it
}

// A folder passes some "can it be opened" checks and fails others; whatever the document makes
// of it, the view must never keep a scene whose model the document has destroyed.
TEST(Window, AFolderNamedLikeASceneLeavesNoStaleScene) {
  if (samplePath.isEmpty()) GTEST_SKIP() << "no sample drawing in samples/";
  ASSERT_TRUE(app->OpenDocumentFile(samplePath));
  ASSERT_TRUE(view()->modelAttached());
  QTemporaryDir dir;
  QString folder = dir.filePath("folder.kdf");
  ASSERT_TRUE(QDir().mkpath(folder));
  QString message;
  onNextModal([&] { app->OpenDocumentFile(folder); },
              [&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                ASSERT_NE(box, nullptr);
                message = box->text();
                box->accept();
              });
  if (message == "Can not read data") {
    // The document dropped the sample for the folder's empty, partly read model.
    EXPECT_FALSE(view()->modelAttached());
    EXPECT_EQ(frame()->chooser()->count(), 0);
    EXPECT_EQ(title().toStdString(), "Untitled - Scenora");
  } else {
    // The folder did not open: the sample stays, shown as before.
    EXPECT_EQ(renderer().model, app->document()->model());
    EXPECT_TRUE(view()->modelAttached());
  }
  ASSERT_TRUE(app->OpenDocumentFile(samplePath));
}

// The Open dialog starts in the open scene's folder with "All scene files" selected, so a name
// typed without extension finds its scene of any type; a chosen filter's extension is added to
// a name typed without one.
TEST(Window, OpenDialogStartsInTheScenesFolderWithAllSceneFiles) {
  if (samplePath.isEmpty()) GTEST_SKIP() << "no sample drawing in samples/";
  QTemporaryDir dir;
  const QString scene = dir.filePath("first.kdf");
  ASSERT_TRUE(QFile::copy(samplePath, scene));
  ASSERT_TRUE(QFile::copy(samplePath, dir.filePath("second.kdf")));
  ASSERT_TRUE(app->OpenDocumentFile(scene));
  QString seenFilters, seenFolder, seenFilter;
  onNextModal([] { frame()->action(kCmdOpen)->trigger(); },
              [&](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                ASSERT_NE(dialog, nullptr);
                EXPECT_EQ(dialog->windowTitle(), "Open");
                seenFilters = dialog->nameFilters().join(";;");
                seenFilter = dialog->selectedNameFilter();
                seenFolder = dialog->directory().absolutePath();
                auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
                ASSERT_NE(name, nullptr);
                EXPECT_EQ(name->text(), "");
                name->setText("second");
                static_cast<QDialog*>(dialog)->accept();
              });
  EXPECT_EQ(seenFilters,
            "All scene files (*.kdf *.3ds *.asc *.nff);;Korvid drawing (*.kdf);;3D Studio "
            "(*.3ds);;3D Studio (*.asc);;Sense8 (*.nff)");
  EXPECT_EQ(seenFilter, "All scene files (*.kdf *.3ds *.asc *.nff)");
  EXPECT_EQ(QDir(seenFolder), QDir(dir.path()));
  EXPECT_EQ(title(), "second - Scenora");
  // The folder a file was chosen in is kept, for a start without a scene.
  std::unique_ptr<QSettings> settings(OpenProgramSettings());
  EXPECT_EQ(QDir(settings->value("View/OpenFolder").toString()), QDir(dir.path()));
}

TEST(Window, OpenDialogAppendsTheSelectedFiltersExtension) {
  if (samplePath.isEmpty()) GTEST_SKIP() << "no sample drawing in samples/";
  QFileInfo sample(samplePath);
  onNextModal([] { frame()->action(kCmdOpen)->trigger(); },
              [&](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                ASSERT_NE(dialog, nullptr);
                dialog->selectNameFilter("Korvid drawing (*.kdf)");
                dialog->setDirectory(sample.absolutePath());
                // Typed without extension, as a user types it. selectFile() would leave the
                // line edit alone whenever it already has the keyboard, which depends on how
                // fast the window manager activates the dialog.
                auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
                ASSERT_NE(name, nullptr);
                name->setText(sample.completeBaseName());
                static_cast<QDialog*>(dialog)->accept();  // QFileDialog's own accept runs
              });
  EXPECT_TRUE(view()->modelAttached());
  EXPECT_EQ(title(), sample.completeBaseName() + " - Scenora");
  grab("11-opened-from-dialog");
}

// Presses Return in the Open dialog's name field, as a user confirms a typed name, and
// returns the text of the message box that this opens inside the dialog ("" for none).
QString confirmTyped(QFileDialog* dialog, const QString& typed) {
  auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
  if (!name) return "no name field";
  name->setText(typed);
  QString message;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    message = box->text() + " " + box->informativeText();
    box->accept();
  });
  poll.start(20);
  QTest::keyClick(name, Qt::Key_Return);
  pump(100);
  return message;
}

// The Open dialog's traps: Return on the pre-filled pattern filters the list, a name of a type
// that no entry has or a file that is not there is reported in the dialog, which stays open,
// and "All scene files" (offered first) opens a name without extension of any scene type.
TEST(Window, TheOpenDialogFiltersByTypedPatternsAndSaysWhatItCannotOpen) {
  if (samplePath.isEmpty()) GTEST_SKIP() << "no sample drawing in samples/";
  QTemporaryDir dir;
  QFile::copy(samplePath, dir.filePath("scene.kdf"));
  for (const char* name : {"notes.xyz", "plain"}) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  onNextModal([] { frame()->action(kCmdOpen)->trigger(); },
              [&](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                ASSERT_NE(dialog, nullptr);
                dialog->setDirectory(dir.path());
                auto* files = dialog->findChild<QFileSystemModel*>("qt_filesystem_model");
                ASSERT_NE(files, nullptr);
                saveScreen("14-open-dialog");
                const struct {
                  const char* typed;
                  const char* message;  // the start of the box's text; "" for no box
                  const char* filter;   // the list's filter afterwards
                } cases[] = {
                    {"*.kdf", "", "*.kdf"},
                    {"*.xyz", "", "*.xyz"},
                    {"notes.xyz", "\u201cnotes.xyz\u201d is not a type of scene", "*.xyz"},
                    {"plain", "(not found)", "*.xyz"},  // with "Korvid drawing": plain.kdf
                };
                for (const auto& c : cases) {
                  SCOPED_TRACE(c.typed);
                  const QString message = confirmTyped(dialog, c.typed);
                  const QString expected = std::strcmp(c.typed, "plain") == 0
                                               ? dir.filePath("plain.kdf") + " was not found."
                                               : QString::fromUtf8(c.message);
                  EXPECT_EQ(message.left(expected.size()), expected);
                  EXPECT_TRUE(dialog->isVisible()) << "the dialog closed";
                  EXPECT_EQ(files->nameFilters(), QStringList{c.filter});
                }
                dialog->selectNameFilter(dialog->nameFilters().value(0));
                EXPECT_EQ(confirmTyped(dialog, "scene"), "");
              });
  EXPECT_EQ(title(), "scene - Scenora");
}

// ---- The first view, the keys and the small things around them ----

int litPixels(const QImage& picture) {
  int n = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) n += picture.pixelColor(x, y) != Qt::black;
  return n;
}

// The rectangle where the corners of the renderer's bounds are drawn, in the scene's units.
QRectF drawnBounds() {
  const CSceneRenderer& r = renderer();
  double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
  for (int i = 0; i < 8; ++i) {
    const QPointF p = whereDrawn({i & 1 ? r.boundsMax[0] : r.boundsMin[0],
                                  i & 2 ? r.boundsMax[1] : r.boundsMin[1],
                                  i & 4 ? r.boundsMax[2] : r.boundsMin[2]});
    left = std::min(left, p.x()), right = std::max(right, p.x());
    top = std::min(top, p.y()), bottom = std::max(bottom, p.y());
  }
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// A scene without a camera opens on the front view fitted to it, so a tall model is seen whole:
// every corner of its bounds is drawn inside the view, which it fills from top to bottom. The
// list's "<Front view>" keeps the standard framing (the eye the bounds' diagonal away, the tall
// model cut); Home after that choice goes back to it.
TEST(Window, ATallModelOpensFittedAndWhole) {
  ModelPtr tall = newTestModel();
  addBox(tall.get(), {-0.5f, 0, -0.5f}, {0.5f, 10, 0.5f}, Look{0.2f, 0.4f, 0.9f});
  ModelDocument document(tall.get());
  view()->OnInitialUpdate(&document);
  ASSERT_TRUE(view()->firstViewFitted());
  EXPECT_EQ(frame()->chooser()->currentText(), "<Front view>");
  const QSizeF size = view()->glWindow()->size();
  const QRectF fitted = drawnBounds();
  EXPECT_TRUE(QRectF(QPointF(-0.5, -0.5), size + QSizeF(1, 1)).contains(fitted))
      << fitted.top() << " to " << fitted.bottom() << " in " << size.height();
  EXPECT_GT(fitted.height(), size.height() * 0.98);
  // Its near face, as large as the bounds' front, reaches from the top of the view to its foot.
  const Marker whole = markerIn(grab("40-tall-first-view"));
  EXPECT_GT(whole.bottom - whole.top,
            size.height() * view()->glWindow()->devicePixelRatio() * 0.95);
  chooseView(0);
  EXPECT_FALSE(view()->firstViewFitted());
  const double diagonal = std::sqrt(1.0 + 100.0 + 1.0);
  EXPECT_NEAR(renderer().camera->eye.z, diagonal, 1e-4);
  EXPECT_NEAR(renderer().camera->eye.y, 5, 1e-6);
  EXPECT_LT(drawnBounds().top(), -1) << "the standard front view shows the tall model whole";
  grab("41-tall-front-view");
  QTest::keyClick(keyWindow(), Qt::Key_Home);
  EXPECT_NEAR(renderer().camera->eye.z, diagonal, 1e-4);
  useFixture();
}

// A drawing of curves, hatches and texts alone opens with its lines shown and the menu checked,
// with a word in the status line, without making Lines the user's choice; the next scene with
// meshes is shown as the user chose. Lines off and on again frame the standard view at once.
TEST(Window, ADrawingOfLinesAloneIsSeenAtOnce) {
  QTemporaryDir dir;
  ModelPtr drawing = newTestModel();
  addLineDrawing(drawing.get());
  const QString lines = dir.filePath("lines.kdf"), meshes = dir.filePath("meshes.kdf");
  ASSERT_EQ(writeDrawingFile(QFile::encodeName(lines).constData(), drawing.get(), false), 0);
  ASSERT_EQ(writeDrawingFile(QFile::encodeName(meshes).constData(), fixture->model.get(), false),
            0);
  ASSERT_FALSE(frame()->action(kCmdLines)->isChecked());
  ASSERT_TRUE(app->OpenDocumentFile(lines));
  EXPECT_TRUE(frame()->action(kCmdLines)->isChecked());
  EXPECT_TRUE(frame()->statusBar()->currentMessage().contains("View > Lines"));
  EXPECT_GT(litPixels(grab("42-lines-alone")), 500);
  std::unique_ptr<QSettings> settings(OpenProgramSettings());
  EXPECT_NE(settings->value("View/Lines").toString(), "true");
  frame()->action(kCmdLines)->trigger();
  EXPECT_EQ(litPixels(grab("43-lines-switched-off")), 0);
  frame()->action(kCmdLines)->trigger();
  EXPECT_GT(litPixels(grab("42-lines-alone")), 500);
  frame()->action(kCmdLines)->trigger();  // the user's own choice: off
  ASSERT_TRUE(app->OpenDocumentFile(lines));
  EXPECT_TRUE(frame()->action(kCmdLines)->isChecked());
  ASSERT_TRUE(app->OpenDocumentFile(meshes));
  EXPECT_FALSE(frame()->action(kCmdLines)->isChecked());
  EXPECT_FALSE(renderer().options.lines);
  settings.reset(OpenProgramSettings());
  EXPECT_NE(settings->value("View/Lines").toString(), "true");
  useFixture();
}

// A press of a walk key shorter than the timer's tick (30 ms against 66) moves the camera one
// step at once: 1 % of the eye's distance to the target at the default rate.
TEST(Window, ATapOfAWalkKeyMovesOneStep) {
  useFixture();
  chooseView(0);
  QWindow* w = keyWindow();
  pumpUntil([] { return QApplication::focusWidget() == view(); });
  const Vec3f eye = renderer().camera->eye;
  const double distance = Distance3(eye, renderer().camera->target);
  QTest::keyPress(w, Qt::Key_Up);
  QThread::msleep(30);  // held, with no tick in between
  QTest::keyRelease(w, Qt::Key_Up);
  EXPECT_NEAR(Distance3(renderer().camera->eye, eye), distance * 0.01, distance * 1e-5);
  pump(200);
  EXPECT_NEAR(Distance3(renderer().camera->eye, eye), distance * 0.01, distance * 1e-5)
      << "a released key went on walking";
  EXPECT_EQ(view()->motionKeys(), 0);
}

// Space plays and pauses the camera animation; Stop also works on a paused animation and goes
// back to frame 1. The title names the scene alone; the status line and the Scene Information
// panel count the frames as playback does ("frame 1 of 120" for a path of 121 keys).
TEST(Window, SpacePlaysAndPausesAndStopWorksWhilePaused) {
  if (samplePath.isEmpty()) GTEST_SKIP() << "no sample drawing in samples/";
  ASSERT_TRUE(app->OpenDocumentFile(samplePath));
  CSceneInfoDock* dock = frame()->sceneInformation();
  EXPECT_EQ(dock->value("Animation"), "120 frames");
  CViewChooser* chooser = frame()->chooser();
  const int walkthrough = chooser->findText("Walkthrough");
  ASSERT_GE(walkthrough, 6);
  chooseView(walkthrough);
  frame()->UpdateCommandStates();
  ASSERT_TRUE(view()->animated());
  auto* number = frame()->findChild<QLabel*>("frameNumber");
  ASSERT_NE(number, nullptr);
  EXPECT_FALSE(number->isHidden());
  EXPECT_EQ(number->text(), "frame 1 of 120");
  EXPECT_EQ(dock->value("Animation"), "frame 1 of 120");
  EXPECT_EQ(title(), baseName(samplePath) + " - Scenora");
  EXPECT_FALSE(frame()->action(kCmdStop)->isEnabled());  // at frame 1 already
  QWindow* w = keyWindow();
  QTest::keyClick(w, Qt::Key_Space);
  EXPECT_TRUE(view()->playing());
  EXPECT_TRUE(pumpUntil([] { return renderer().frame >= 2; }));
  QTest::keyClick(w, Qt::Key_Space);
  EXPECT_FALSE(view()->playing());
  const int paused = renderer().frame;
  pump(200);
  EXPECT_EQ(renderer().frame, paused);
  EXPECT_EQ(number->text(), QString("frame %1 of 120").arg(paused + 1));
  EXPECT_EQ(dock->value("Animation"), number->text());
  EXPECT_EQ(title(), baseName(samplePath) + " - Scenora");
  ASSERT_TRUE(frame()->action(kCmdStop)->isEnabled()) << "Stop is not offered while paused";
  frame()->action(kCmdStop)->trigger();
  EXPECT_EQ(renderer().frame, 0);
  EXPECT_EQ(number->text(), "frame 1 of 120");
  EXPECT_FALSE(frame()->action(kCmdStop)->isEnabled());
  // Next and Previous count the same way.
  frame()->action(kCmdPrevious)->trigger();
  EXPECT_EQ(number->text(), "frame 120 of 120");
  EXPECT_TRUE(frame()->action(kCmdStop)->isEnabled());
  chooseView(0);
  EXPECT_TRUE(number->isHidden());
  EXPECT_EQ(dock->value("Animation"), "120 frames");
  useFixture();
}

// H shows the keys and mouse actions over the view; Escape takes them away and, in full
// screen, gives the window back.
TEST(Window, HShowsTheKeysOverTheViewAndEscapeTakesThemAway) {
  useFixture();
  chooseView(0);
  const QImage plain = grab("44-before-the-keys");
  QTest::keyClick(keyWindow(), Qt::Key_H);
  EXPECT_TRUE(view()->keyHelpShown());
  EXPECT_TRUE(frame()->action(kCmdKeyHelp)->isChecked());
  const QImage listed = grab("45-key-overlay");
  saveScreen("45-key-overlay-screen");
  EXPECT_NE(listed, plain);
  // The list stands in the upper left corner, over the scene.
  const qreal ratio = view()->glWindow()->devicePixelRatio();
  EXPECT_NE(listed.pixelColor(qRound(20 * ratio), qRound(20 * ratio)),
            plain.pixelColor(qRound(20 * ratio), qRound(20 * ratio)));
  QTest::keyClick(keyWindow(), Qt::Key_Escape);
  EXPECT_FALSE(view()->keyHelpShown());
  EXPECT_EQ(grab("44-before-the-keys"), plain);
  QTest::keyClick(keyWindow(), Qt::Key_F11);
  ASSERT_TRUE(pumpUntil([] { return frame()->isFullScreen(); }));
  QTest::keyClick(keyWindow(), Qt::Key_Escape);
  EXPECT_TRUE(pumpUntil([] { return !frame()->isFullScreen(); }));
  EXPECT_FALSE(frame()->action(kCmdFullScreen)->isChecked());
}

// The empty window says in one line how to open a scene; while a file is read the view says
// which, drawn before the reading starts (the event loop waits meanwhile).
TEST(Window, TheViewSaysHowToOpenAndWhatItReads) {
  if (samplePath.isEmpty()) GTEST_SKIP() << "no sample drawing in samples/";
  view()->DetachScene();
  EXPECT_EQ(view()->overlayText(), "Open a scene with Ctrl+O or drop a file here");
  EXPECT_GT(litPixels(grab("46-empty-window")), 100);
  QString during;
  QTimer::singleShot(0, [&] { during = view()->overlayText(); });
  ASSERT_TRUE(app->OpenDocumentFile(samplePath));
  EXPECT_EQ(during, QString("Reading %1\u2026").arg(QFileInfo(samplePath).fileName()));
  EXPECT_EQ(view()->overlayText(), "");
  useFixture();
}

// ] and [ (or Alt + Page Down and Up) open the next and the previous scene of the folder, round
// at its ends; F5 reads the scene again and keeps the view where it was.
TEST(Window, BracketsStepThroughTheFolderAndF5ReadsTheSceneAgain) {
  if (samplePath.isEmpty()) GTEST_SKIP() << "no sample drawing in samples/";
  QTemporaryDir dir;
  for (const char* name : {"a.kdf", "b.kdf", "c.kdf"})
    ASSERT_TRUE(QFile::copy(samplePath, dir.filePath(name)));
  QFile notes(dir.filePath("notes.txt"));
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  notes.close();
  ASSERT_TRUE(app->OpenDocumentFile(dir.filePath("a.kdf")));
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* title;
  } steps[] = {{Qt::Key_BracketRight, {}, "b"},
               {Qt::Key_PageDown, Qt::AltModifier, "c"},
               {Qt::Key_BracketRight, {}, "a"},
               {Qt::Key_BracketLeft, {}, "c"},
               {Qt::Key_PageUp, Qt::AltModifier, "b"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.title);
    const Vec3f eye = renderer().camera->eye;
    QTest::keyClick(keyWindow(), step.key, step.modifiers);
    EXPECT_EQ(title(), QString(step.title) + " - Scenora");
    EXPECT_TRUE(sameVec(renderer().camera->eye, eye)) << "Alt + Page Up/Down walked";
  }
  // Walked somewhere, then read again: the same view of the new model.
  QWindow* w = keyWindow();
  QTest::keyPress(w, Qt::Key_Left);
  QTest::keyRelease(w, Qt::Key_Left);
  const Vec3f eye = renderer().camera->eye, target = renderer().camera->target;
  const MODEL* before = renderer().model;
  QTest::keyClick(w, Qt::Key_F5);
  EXPECT_NE(renderer().model, before);
  EXPECT_EQ(title(), "b - Scenora");
  EXPECT_TRUE(sameVec(renderer().camera->eye, eye));
  EXPECT_TRUE(sameVec(renderer().camera->target, target));
  useFixture();
}

// With View > Reload When Changed, a scene whose file is written anew is read again by itself.
TEST(Window, ASceneIsReadAgainWhenItsFileChanges) {
  QTemporaryDir dir;
  const QString scene = dir.filePath("changing.kdf");
  ASSERT_EQ(writeDrawingFile(QFile::encodeName(scene).constData(), fixture->model.get(), false), 0);
  ASSERT_TRUE(app->OpenDocumentFile(scene));
  frame()->action(kCmdReloadWhenChanged)->trigger();
  std::unique_ptr<QSettings> settings(OpenProgramSettings());
  EXPECT_EQ(settings->value("View/ReloadWhenChanged").toString(), "true");
  CSceneInfoDock* dock = frame()->sceneInformation();
  EXPECT_EQ(dock->value("Meshes"), "2");
  ModelPtr changed = newTestModel();
  for (int i = 0; i < 3; ++i)
    addBox(changed.get(), {float(i), 0, 0}, {float(i) + 0.5f, 1, 1}, Look{});
  ASSERT_EQ(writeDrawingFile(QFile::encodeName(scene).constData(), changed.get(), false), 0);
  EXPECT_TRUE(pumpUntil([dock] { return dock->value("Meshes") == "3"; }));
  EXPECT_TRUE(frame()->statusBar()->currentMessage().contains("was read again"));
  frame()->action(kCmdReloadWhenChanged)->trigger();
  useFixture();
}

// Two running windows share the recent-file list: what the other wrote shows in this window's
// File menu, and what this one opens next keeps it. Clear empties it for both.
TEST(Window, TheRecentListOfTwoWindowsMerges) {
  if (samplePath.isEmpty()) GTEST_SKIP() << "no sample drawing in samples/";
  ASSERT_TRUE(app->OpenDocumentFile(samplePath));
  {
    std::unique_ptr<QSettings> other(OpenProgramSettings());
    RecentFileList list(other.get());
    list.Add("/elsewhere/other.kdf");
  }
  QMenu* file = frame()->menuBar()->actions()[0]->menu();
  auto entries = [file] {
    QStringList texts;
    for (QAction* a : file->actions())
      if (!a->data().isNull()) texts << QString::fromUtf8(a->data().toByteArray());
    return texts;
  };
  Q_EMIT file->aboutToShow();
  EXPECT_EQ(entries().value(0), "/elsewhere/other.kdf");
  QTemporaryDir dir;
  const QString mine = dir.filePath("mine.kdf");
  ASSERT_TRUE(QFile::copy(samplePath, mine));
  ASSERT_TRUE(app->OpenDocumentFile(mine));
  EXPECT_EQ(entries().mid(0, 3),
            (QStringList{mine, "/elsewhere/other.kdf", QFileInfo(samplePath).absoluteFilePath()}));
  frame()->action(kCmdClearRecent)->trigger();
  EXPECT_TRUE(entries().isEmpty());
  EXPECT_FALSE(frame()->action(kCmdClearRecent)->isVisible());
  std::unique_ptr<QSettings> settings(OpenProgramSettings());
  EXPECT_FALSE(settings->contains("Recent File List/File1"));
  useFixture();
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The leak checker names a library's allocations only while the library is loaded; the GL
  // driver and Qt's GL integration are unloaded before it runs, so they are pinned here and
  // the suppressions file can name them.
  for (const char* library : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                              "/usr/lib/x86_64-linux-gnu/qt6/plugins/xcbglintegrations/"
                              "libqxcb-glx-integration.so",
                              "libGLX_mesa.so.0"})
    dlopen(library, RTLD_NOW | RTLD_NODELETE);
  // The recent-file list goes to a private settings folder.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  samplePath = QString::fromLocal8Bit(SCENORA_SAMPLE_FILE);
  CScenoraApp scenora(argc, argv);
  FixtureDocument fixtureDocument;
  fixture = &fixtureDocument;
  if (!scenora.InitInstance(QFile::encodeName(samplePath))) {
    std::fprintf(stderr, "start-up failed\n");
    return 1;
  }
  app = &scenora;
  if (!QTest::qWaitForWindowExposed(scenora.frame())) std::fprintf(stderr, "window not exposed\n");
  int status = RUN_ALL_TESTS();
  // The view lets go of the fixture before it is destroyed.
  scenora.view()->DetachScene();
  return status;
}
