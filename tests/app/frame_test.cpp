// The main frame's menu, accelerators, toolbar slots, enable flipping, docking layouts and the
// view chooser's list, on Qt's offscreen platform (the view gets no OpenGL context here).
#include <gtest/gtest.h>

#include <QAction>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

#include "app/command_ids.h"
#include "app/key_help.h"
#include "app/main_frame.h"
#include "app/scenora_view.h"
#include "fixtures/record_builders.h"
#include "gl/camera_walk.h"
#include "gl/scene_renderer.h"
#include "model/camera.h"
#include "model/class_registration.h"
#include "model/tree.h"
#include "runtime/class_record.h"
#include "runtime/record_ptr.h"

namespace {

// Builds a fresh main frame with its own view for each fixture test and reads its menus, toolbar,
// chooser and signals back through the frame's accessors. The frame is never shown and no event
// loop runs in these tests, so every check reads the state a call leaves by the time it returns.
// Tests of enabled states call UpdateCommandStates first, and tests of the chooser pass it a model
// directly instead of opening a document. Record classes are registered once for the suite,
// because the camera records need them. The last test needs no frame: it checks how Qt keys map to
// virtual keys and zoom bits.
class FrameTest : public ::testing::Test {
 protected:
  // Registration outlives a single test, so it is skipped when another suite in the same process
  // has already done it; CAMERA_class stands for the whole set here.
  static void SetUpTestSuite() {
    if (!isRegistered(&CAMERA_class)) registerRecordClasses();
  }
  // A failed ASSERT here makes GoogleTest skip the test body, so no test runs on a half-built
  // frame. The view's pointer is not kept; tests reach it through frame_->view().
  void SetUp() override {
    frame_ = new CMainFrame;
    ASSERT_TRUE(frame_->Create(new CScenoraView));
  }
  // Runs even when SetUp failed; frame_ starts as null, and deleting null does nothing.
  void TearDown() override { delete frame_; }
  CMainFrame* frame_ = nullptr;
};

// Lists one level only: a submenu appears as its title, and its own entries need a second call.
// The texts keep their & marks, so a changed mnemonic fails a test too. QAction's isVisible is the
// action's own property, so it holds although no window is shown.
QStringList menuTexts(QMenu* menu) {
  QStringList texts;
  for (QAction* a : menu->actions())
    if (!a->isSeparator() && a->isVisible()) texts << a->text();
  return texts;
}

TEST_F(FrameTest, MenusAndAccelerators) {
  QList<QAction*> menus = frame_->menuBar()->actions();
  // The checks below index menus 0 to 3, so a wrong count has to end the test here.
  ASSERT_EQ(menus.size(), 4);
  EXPECT_EQ(
      menuTexts(menus[0]->menu()),
      (QStringList{"&Open...", "&Reload", "Pre&vious Scene in Folder", "Ne&xt Scene in Folder",
                   "&Export Image...", "Export &Scene...", "Recent File", "E&xit"}));
  // The View menu's own two items come first; the further view commands follow them.
  EXPECT_EQ(menuTexts(menus[1]->menu()),
            (QStringList{"&Toolbar", "Properties...", "&Fit to scene", "&Home View", "&Lighting",
                         "&Textures", "Texture F&olders...", "&Lines", "Scene &Information",
                         "F&ull Screen", "&Reload When Changed"}));
  const QList<QAction*> view = menus[1]->menu()->actions();
  // Found by its text, because separators are actions too and would shift a fixed index.
  const auto lighting =
      std::find_if(view.begin(), view.end(), [](QAction* a) { return a->text() == "&Lighting"; });
  ASSERT_NE(lighting, view.end());
  EXPECT_EQ(menuTexts((*lighting)->menu()),
            (QStringList{"&Scene lights", "Light &kit", "&Headlight", "&Fixed light"}));
  EXPECT_EQ(menuTexts(menus[2]->menu()),
            (QStringList{"&Play", "P&ause", "&Stop", "Pre&vious Frame", "&Next Frame"}));
  EXPECT_EQ(menuTexts(menus[3]->menu()), (QStringList{"&Keys and Mouse", "&About Scenora..."}));
  // Play and Pause share Space. Qt treats a key held by two enabled actions as ambiguous and
  // triggers neither, so the key works only while one of the two is disabled.
  const struct {
    int id;
    const char* keys;
  } shortcuts[] = {{kCmdOpen, "Ctrl+O"},        {kCmdProperties, "Ctrl+P"},
                   {kCmdViewport, "Ctrl+V"},    {kCmdFit, "F"},
                   {kCmdHome, "Home"},          {kCmdExportImage, "Ctrl+E"},
                   {kCmdFullScreen, "F11"},     {kCmdExit, "Ctrl+Q"},
                   {kCmdReload, "F5"},          {kCmdPreviousFile, "["},
                   {kCmdNextFile, "]"},         {kCmdPlay, "Space"},
                   {kCmdPause, "Space"},        {kCmdHeadlight, "Ctrl+L"},
                   {kCmdTextures, "T"},         {kCmdLines, "L"},
                   {kCmdSceneInformation, "I"}, {kCmdKeyHelp, "H"},
                   {kCmdEscape, "Esc"},         {kCmdExportScene, "Ctrl+Shift+E"}};
  for (const auto& s : shortcuts)
    EXPECT_EQ(frame_->action(s.id)->shortcut(), QKeySequence(s.keys)) << s.id;
  // shortcut() gives only the first key, so the second is read from the list. value(1) yields an
  // empty sequence when there is no second key, which fails the check instead of reading past the
  // end.
  EXPECT_EQ(frame_->action(kCmdNextFile)->shortcuts().value(1), QKeySequence("Alt+PgDown"));
  EXPECT_FALSE(frame_->action(kCmdSceneInformation)->isChecked());
  EXPECT_FALSE(frame_->action(kCmdRecentFile)->isEnabled());

  // The disabled "Recent File" placeholder gives way to numbered entries and a clear command,
  // still ahead of Exit. The menu is read again through the same pointer, so the list must change
  // within the existing menu.
  frame_->SetRecentFiles({"/s/a.kdf", "/s/b.3ds"});
  EXPECT_EQ(menuTexts(menus[0]->menu()),
            (QStringList{"&Open...", "&Reload", "Pre&vious Scene in Folder",
                         "Ne&xt Scene in Folder", "&Export Image...", "Export &Scene...",
                         "&1 /s/a.kdf", "&2 /s/b.3ds", "&Clear Recent Files", "E&xit"}));
}

// Every key of the frame's commands is in the table of keys that the About box, the list over
// the view and --help show (key_help.h), written as the table writes keys.
TEST_F(FrameTest, EveryShortcutIsInTheTableOfKeys) {
  QStringList listed;
  // One row can name alternatives: "A or B" gives the two entries "A" and "B", and a shortcut has
  // to equal one of them exactly.
  for (const KeyHelpRow& row : KeyHelpRows())
    for (const QString& keys : QString(row.keys).split(" or ")) listed << keys;
  for (QAction* a : frame_->findChildren<QAction*>()) {
    if (a == frame_->action(kCmdViewport)) continue;  // Ctrl+V: no command behind it
    for (const QKeySequence& shortcut : a->shortcuts()) {
      // PortableText does not depend on the locale. The replacements turn "Alt+PgDown" into "Alt +
      // Page Down" and "Ctrl+Shift+E" into "Ctrl + Shift + E", the spelling the table uses.
      QString keys = shortcut.toString(QKeySequence::PortableText);
      keys.replace("+", " + ").replace("PgUp", "Page Up").replace("PgDown", "Page Down");
      keys.replace("Esc", "Escape");
      EXPECT_TRUE(listed.contains(keys))
          << a->objectName().toStdString() << ": " << keys.toStdString();
    }
  }
}

// A megabyte-long path, an ampersand and a name that is not UTF-8: the menu shows a short text
// with no stray mnemonic; the whole path is the tooltip and, as bytes, the data.
TEST_F(FrameTest, RecentFileEntriesAreShortAndKeepTheWholePath) {
  const QByteArray longPath = "/" + QByteArray(1 << 20, 'x') + "/scene.kdf";
  const QByteArray ampersand = "/s/Tom & Jerry.kdf";
  const QByteArray latin1 = "/s/caf\xe9.kdf";
  // Neither encoding fits the whole path: read as Latin-1 the folder's two bytes would become two
  // characters, and read as UTF-8 the lone e9 is invalid. The text expected below shows an é in
  // both places.
  const QByteArray mixed = "/home/Jos\xc3\xa9/caf\xe9.kdf";  // a UTF-8 folder, a Latin-1 name
  frame_->SetRecentFiles({longPath, ampersand, latin1, mixed});
  QList<QAction*> entries;
  // Only the recent entries carry data, which tells them from the fixed commands of the same menu.
  for (QAction* a : frame_->menuBar()->actions()[0]->menu()->actions())
    if (!a->data().isNull()) entries << a;
  ASSERT_EQ(entries.size(), 4);
  // A loose bound that leaves room for the number prefix. The next two checks show that the
  // shortening keeps both the start of the path and the file name.
  EXPECT_LT(entries[0]->text().size(), 2 * CMainFrame::kRecentFileChars);
  EXPECT_TRUE(entries[0]->text().startsWith("&1 /xxx"));
  EXPECT_TRUE(entries[0]->text().endsWith("scene.kdf")) << entries[0]->text().toStdString();
  // Characters can be compared with bytes here because the path is plain ASCII: 1 + 1048576 + 10 =
  // 1048587 of each.
  EXPECT_EQ(entries[0]->toolTip().size(), longPath.size());
  EXPECT_EQ(entries[0]->data().toByteArray(), longPath);
  // Qt shows && as one ampersand; a single one would vanish and make the next character a
  // mnemonic.
  EXPECT_EQ(entries[1]->text(), "&2 /s/Tom && Jerry.kdf");
  EXPECT_EQ(entries[2]->text(), QString::fromUtf8("&3 /s/caf\u00e9.kdf"));
  EXPECT_EQ(entries[2]->data().toByteArray(), latin1);
  EXPECT_EQ(entries[3]->text(), QString::fromUtf8("&4 /home/Jos\u00e9/caf\u00e9.kdf"));
  // The text shows c3 a9 and e9 alike, so the file's real name can't be rebuilt from it; only the
  // bytes in the data still tell them apart.
  EXPECT_EQ(entries[3]->data().toByteArray(), mixed);
}

TEST_F(FrameTest, ToolbarSlotsTooltipsAndPrompts) {
  QStringList order;
  // The chooser is a widget in the bar, and its action is recognised by having no object name.
  // Giving it a name would change this list and the search in the docking test.
  for (QAction* a : frame_->toolBar()->actions()) {
    if (a->isSeparator())
      order << "-";
    else if (!a->isVisible())
      continue;
    else if (a->objectName().isEmpty())
      order << "chooser";
    else
      order << a->objectName();
  }
  EXPECT_EQ(order, (QStringList{"id57601", "-", "chooser", "-", "id32775", "-", "id32792",
                                "id32793", "id32794", "id32795", "id32796", "-", "id57664"}));
  struct Tip {
    int id;
    const char* tip;
    const char* prompt;
  } tips[] = {{kCmdOpen, "Open", "Open an existing document"},
              {kCmdProperties, "Properties", "Change Scenora properties"},
              {kCmdPlay, "Play", "Play animation"},
              {kCmdPause, "Pause", "Pause animation"},
              {kCmdStop, "Stop", "Stop animation"},
              {kCmdPrevious, "Previous", "Previous frame"},
              {kCmdNext, "Next", "Next frame"},
              {kCmdViewport, "Viewport", "Choose current view"}};
  for (const Tip& t : tips) {
    SCOPED_TRACE(t.id);
    EXPECT_EQ(frame_->action(t.id)->toolTip(), t.tip);
    EXPECT_EQ(frame_->action(t.id)->statusTip(), t.prompt);
  }
  // Hovering the chooser itself shows its command's tooltip.
  EXPECT_EQ(frame_->chooser()->toolTip(), "Viewport");
  EXPECT_EQ(frame_->chooser()->statusTip(), "Choose current view");
}

TEST_F(FrameTest, WithoutADocumentOnlyOpenAndAboutWork) {
  // Refreshes the enabled states for a frame that has a view but no document; the checks that
  // follow depend on it.
  frame_->UpdateCommandStates();
  EXPECT_TRUE(frame_->action(kCmdOpen)->isEnabled());
  EXPECT_TRUE(frame_->action(kCmdAbout)->isEnabled());
  EXPECT_FALSE(frame_->action(kCmdProperties)->isEnabled());
  EXPECT_FALSE(frame_->chooser()->isEnabled());
  for (int id : {kCmdPlay, kCmdPause, kCmdStop, kCmdPrevious, kCmdNext, kCmdFit, kCmdHome,
                 kCmdExportImage, kCmdExportScene, kCmdReload, kCmdPreviousFile, kCmdNextFile})
    EXPECT_FALSE(frame_->action(id)->isEnabled()) << id;
  EXPECT_EQ(frame_->windowTitle(), "Untitled - Scenora");
}

TEST_F(FrameTest, ViewChoicesCheckTheMenuAndEveryToggleIsReported) {
  int reported = 0;
  QObject::connect(frame_, &CMainFrame::viewChoicesChanged, [&] { ++reported; });
  EXPECT_TRUE(frame_->action(kCmdSceneLights)->isChecked());  // the default
  ViewChoices choices;
  choices.lighting = LightingMode::kHeadlight;
  // Choices set from code update the menu marks and the renderer but do not emit
  // viewChoicesChanged. Only the trigger below does, which is why the count ends at 1 and not 2.
  frame_->SetViewChoices(choices);
  EXPECT_TRUE(frame_->action(kCmdHeadlight)->isChecked());
  EXPECT_FALSE(frame_->action(kCmdSceneLights)->isChecked());
  EXPECT_EQ(frame_->view()->renderer().options.lighting, LightingMode::kHeadlight);
  frame_->action(kCmdFixedLight)->trigger();
  EXPECT_FALSE(frame_->action(kCmdHeadlight)->isChecked());
  EXPECT_EQ(frame_->viewChoices().lighting, LightingMode::kFixed);
  EXPECT_EQ(frame_->view()->renderer().options.lighting, LightingMode::kFixed);
  EXPECT_EQ(reported, 1);
}

TEST_F(FrameTest, FlipInvertsAllNineButtons) {
  frame_->UpdateCommandStates();
  QMap<int, bool> before;
  // The viewport command is shown by the chooser widget, so its state is read there and not from
  // its action. The snapshot must be taken before the flip, which inverts whatever state it finds.
  for (int id : kToolbarCommands)
    before[id] =
        id == kCmdViewport ? frame_->chooser()->isEnabled() : frame_->action(id)->isEnabled();
  frame_->FlipToolbarButtons();
  for (int id : kToolbarCommands) {
    bool now =
        id == kCmdViewport ? frame_->chooser()->isEnabled() : frame_->action(id)->isEnabled();
    EXPECT_NE(now, before[id]) << id;
  }
}

TEST_F(FrameTest, DockingAtASideHidesTheChooser) {
  CViewToolBar* bar = frame_->toolBar();
  QAction* standIn = frame_->action(kCmdHiddenViewport);
  EXPECT_FALSE(bar->vertical());
  EXPECT_FALSE(standIn->isVisible());
  frame_->addToolBar(Qt::LeftToolBarArea, bar);
  EXPECT_TRUE(bar->vertical());
  EXPECT_TRUE(standIn->isVisible());
  EXPECT_FALSE(standIn->isEnabled());
  bool chooserShown = false;
  for (QAction* a : bar->actions())
    if (a->objectName().isEmpty() && !a->isSeparator()) chooserShown = a->isVisible();
  EXPECT_FALSE(chooserShown);
  frame_->addToolBar(Qt::TopToolBarArea, bar);
  EXPECT_FALSE(bar->vertical());
  EXPECT_FALSE(standIn->isVisible());
}

// Sets string 0, the name the chooser lists, and adds the camera as the model's child. The order
// of the calls is the order of the chooser's entries. Callers use the returned pointer only while
// the model lives and do not release it.
CAMERA* addCamera(MODEL* model, const char* name) {
  CAMERA* c = newObjectAs<CAMERA>(&CAMERA_class);
  must(callSetString(c, 0, name));
  addChild(model, c);
  return c;
}

TEST_F(FrameTest, ChooserListsStandardViewsThenCamerasAndSelectsByName) {
  CViewChooser* chooser = frame_->chooser();
  RecordPtr<MODEL> model = makeRecord<MODEL>(&MODEL_class);
  // A model without cameras still gives the six standard views, and with no current camera the
  // first of them is selected.
  chooser->FillChooser(nullptr, model.get(), nullptr);
  ASSERT_EQ(chooser->count(), 6);
  EXPECT_EQ(chooser->currentText(), "<Front view>");

  addCamera(model.get(), "Camera01");
  CAMERA* top = addCamera(model.get(), "<Top view>");
  CAMERA* mixed = addCamera(model.get(), "Walk");
  // Filling again replaces the list: 6 standard views and 3 cameras make 9 entries, not 15. Walk
  // is the last, at index 8. A camera may share a standard view's name and is still listed.
  chooser->FillChooser(nullptr, model.get(), mixed);
  QStringList items;
  for (int i = 0; i < chooser->count(); ++i) items << chooser->itemText(i);
  EXPECT_EQ(items, (QStringList{"<Front view>", "<Back view>", "<Left view>", "<Right view>",
                                "<Top view>", "<Bottom view>", "Camera01", "<Top view>", "Walk"}));
  EXPECT_EQ(chooser->currentIndex(), 8);
  // By name without regard to case: the first entry that matches wins.
  must(callSetString(mixed, 0, "CAMERA01"));
  // Entry 8 now reads CAMERA01, yet the search stops at Camera01 in entry 6, although the camera
  // passed is the later one.
  chooser->FillChooser(nullptr, model.get(), mixed);
  EXPECT_EQ(chooser->currentIndex(), 6);
  chooser->FillChooser(nullptr, model.get(), top);
  EXPECT_EQ(chooser->currentIndex(), 4);  // the standard entry of the same text comes first
  chooser->Clear();
  EXPECT_EQ(chooser->count(), 0);
  chooser->SelectionAccepted();  // nothing without a renderer
}

// A file dragged onto the window is opened where it lies: the drop is a copy, or a link where
// the source offers no copy, whatever the source proposes; a drag that offers neither is refused.
TEST_F(FrameTest, ADropIsACopyOrALinkNeverAMove) {
  // The events keep only a pointer to the MIME data, so it is declared outside the loop and
  // outlives them all.
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile("/s/house.kdf")});
  const struct {
    Qt::DropActions offered;
    Qt::DropAction proposed;
    bool accepted;
    Qt::DropAction action;
  } cases[] = {
      {Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction, true, Qt::CopyAction},
      {Qt::CopyAction, Qt::CopyAction, true, Qt::CopyAction},
      {Qt::MoveAction | Qt::LinkAction, Qt::MoveAction, true, Qt::LinkAction},
      {Qt::MoveAction, Qt::MoveAction, false, Qt::MoveAction},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.offered));
    QByteArrayList dropped;
    auto connection = QObject::connect(frame_, &CMainFrame::fileDropped,
                                       [&](const QByteArray& path) { dropped << path; });
    QDragEnterEvent enter(QPoint(5, 5), c.offered, &mime, Qt::LeftButton, Qt::NoModifier);
    // The constructor picks an action of its own from those offered, so the source's proposal is
    // set afterwards. Qt creates the event ignored, so acceptance can only come from HandleDrag.
    enter.setDropAction(c.proposed);
    frame_->HandleDrag(&enter);
    EXPECT_EQ(enter.isAccepted(), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(enter.dropAction(), c.action);
    }
    QDropEvent drop(QPointF(5, 5), c.offered, &mime, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(c.proposed);
    frame_->HandleDrag(&drop);
    EXPECT_EQ(drop.isAccepted(), c.accepted);
    // Checked for a refused drop too: in the last row the proposed move must stay as it was.
    EXPECT_EQ(drop.dropAction(), c.action);
    // The enter and the drop both go through HandleDrag, so a single entry shows that the path is
    // reported on the drop alone, as a local path and not a URL.
    EXPECT_EQ(dropped, c.accepted ? QByteArrayList{"/s/house.kdf"} : QByteArrayList{});
    // The lambda refers to this round's list, which ends with the round; left connected, the next
    // drop would write to a destroyed object.
    QObject::disconnect(connection);
  }
}

// Expected values are Windows virtual key codes, with 0 for a key that has none. The keypad
// modifier decides for plus and minus: 107 and 109 with it, 0 without. For the Up arrow it makes
// no difference, 38 either way.
TEST(KeyMapping, QtKeysBecomeVirtualKeys) {
  struct Row {
    int key;
    Qt::KeyboardModifiers modifiers;
    int virtualKey;
  } rows[] = {{Qt::Key_Up, {}, 38},
              {Qt::Key_Down, {}, 40},
              {Qt::Key_Right, {}, 39},
              {Qt::Key_Left, {}, 37},
              {Qt::Key_PageUp, {}, 33},
              {Qt::Key_PageDown, {}, 34},
              {Qt::Key_Shift, {}, 16},
              {Qt::Key_Control, Qt::ControlModifier, 17},
              {Qt::Key_Plus, Qt::KeypadModifier, 107},
              {Qt::Key_Minus, Qt::KeypadModifier, 109},
              {Qt::Key_Plus, {}, 0},
              {Qt::Key_Minus, {}, 0},  // not the grey keys
              {Qt::Key_A, {}, 0},
              {Qt::Key_Up, Qt::KeypadModifier, 38}};
  for (const Row& r : rows) EXPECT_EQ(VirtualKeyFromQt(r.key, r.modifiers), r.virtualKey) << r.key;
  // The main keys' + (typed with Shift on many layouts, or as =) and - zoom as the grey ones.
  EXPECT_EQ(MainRowZoomBit(Qt::Key_Plus, Qt::ShiftModifier), kMotionZoomIn);
  EXPECT_EQ(MainRowZoomBit(Qt::Key_Equal, {}), kMotionZoomIn);
  EXPECT_EQ(MainRowZoomBit(Qt::Key_Minus, {}), kMotionZoomOut);
  // The keypad's plus already has virtual key 107, so it gets no bit here; each plus key is
  // handled by one of the two functions, not both.
  EXPECT_EQ(MainRowZoomBit(Qt::Key_Plus, Qt::KeypadModifier), 0);
  EXPECT_EQ(MainRowZoomBit(Qt::Key_A, {}), 0);
}

}  // namespace
