#include "app/main_frame.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPixmap>
#include <QStatusBar>
#include <QUrl>
#include <vector>

#include "app/app_resources.h"
#include "app/command_ids.h"
#include "app/native_text.h"
#include "app/scene_info_dock.h"
#include "app/scenora_view.h"
#include "gl/scene_renderer.h"
#include "model/camera.h"
#include "model/tree.h"

// ---- CViewToolBar ----

CViewToolBar::CViewToolBar(QMainWindow* parent, bool tooltips) : QToolBar(parent) {
  setObjectName(QString("id%1").arg(kCmdToolbar));
  setWindowTitle("Toolbar");
  setIconSize(QSize(16, 15));
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  if (!tooltips) setToolTipDuration(0);
  chooser_ = new CViewChooser(this);
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  chooser_->setFont(font);
  connect(this, &QToolBar::orientationChanged, this, [this](Qt::Orientation o) {
    if (o == Qt::Vertical && !vertical_) layoutVertical();
    if (o == Qt::Horizontal && vertical_) layoutHorizontal();
  });
}

void CViewToolBar::addButtons(const QMap<int, QAction*>& actions) {
  // The 13 slots of the button list; 0 marks a separator, the chooser holds slot 2.
  const int buttonSlots[13] = {kCmdOpen, 0,        kCmdViewport, 0,        kCmdProperties,
                               0,        kCmdPlay, kCmdPause,    kCmdStop, kCmdPrevious,
                               kCmdNext, 0,        kCmdAbout};
  for (int id : buttonSlots) {
    if (id == 0) {
      addSeparator();
    } else if (id == kCmdViewport) {
      chooserSlot_ = addWidget(chooser_);
      hiddenViewport_ = actions.value(kCmdHiddenViewport);
      addAction(hiddenViewport_);
    } else {
      addAction(actions.value(id));
    }
  }
  layoutHorizontal();
}

void CViewToolBar::layoutHorizontal() {
  vertical_ = false;
  if (hiddenViewport_) hiddenViewport_->setVisible(false);
  if (chooserSlot_) chooserSlot_->setVisible(true);
}

void CViewToolBar::layoutVertical() {
  vertical_ = true;
  if (chooserSlot_) chooserSlot_->setVisible(false);
  if (hiddenViewport_) hiddenViewport_->setVisible(true);
}

// ---- CMainFrame ----

CMainFrame::CMainFrame() {
  EnsureAppResources();
  setObjectName("CMainFrame");
  setAcceptDrops(true);
  setWindowIcon(QIcon(":/scenora/scenora.xpm"));
}

CMainFrame::~CMainFrame() {
  if (toolBar_ != nullptr) chooser()->onPopupHidden = nullptr;
}

QAction* CMainFrame::makeAction(int id, const QString& text, const char* prompt) {
  auto* action = new QAction(text, this);
  action->setObjectName(QString("id%1").arg(id));
  if (prompt) {
    // "prompt\ntooltip", as the string table holds them.
    QStringList parts = QString::fromUtf8(prompt).split('\n');
    action->setStatusTip(parts.value(0));
    if (parts.size() > 1) action->setToolTip(parts.value(1));
  }
  actions_.insert(id, action);
  return action;
}

bool CMainFrame::Create(CScenoraView* view) {
  view_ = view;
  QPixmap strip(":/scenora/toolbar.xpm");
  if (strip.isNull() || strip.width() < 9 * 16) return false;
  auto image = [&](int i) { return QIcon(strip.copy(i * 16, 0, 16, 15)); };

  // Every command of the menus, the toolbar and the window: its text, its prompt ("prompt\n
  // tooltip", as the string table holds them), its keys, its toolbar image and whether it is a
  // toggle. The menus below list the commands by id.
  struct ActionItem {
    int id;
    const char* text;
    const char* prompt;
    std::vector<QKeySequence> keys;
    int image;  // in the toolbar strip; -1 for none
    bool checkable;
  };
  const ActionItem actionItems[] = {
      {kCmdOpen, "&Open...", "Open an existing document\nOpen", {QKeySequence("Ctrl+O")}, 0, false},
      {kCmdReload,
       "&Reload",
       "Read the scene again, from the same view\nReload",
       {QKeySequence(Qt::Key_F5)},
       -1,
       false},
      {kCmdPreviousFile,
       "Pre&vious Scene in Folder",
       "Open the scene before this one in its folder\nPrevious",
       {QKeySequence(Qt::Key_BracketLeft), QKeySequence("Alt+PgUp")},
       -1,
       false},
      {kCmdNextFile,
       "Ne&xt Scene in Folder",
       "Open the scene after this one in its folder\nNext",
       {QKeySequence(Qt::Key_BracketRight), QKeySequence("Alt+PgDown")},
       -1,
       false},
      {kCmdExportImage,
       "&Export Image...",
       "Save the view as a PNG or JPEG image\nExport Image",
       {QKeySequence("Ctrl+E")},
       -1,
       false},
      {kCmdExportScene,
       "Export &Scene...",
       "Save the scene as a glTF 2.0 file for other programs\nExport Scene",
       {QKeySequence("Ctrl+Shift+E")},
       -1,
       false},
      {kCmdRecentFile, "Recent File", nullptr, {}, -1, false},
      {kCmdClearRecent,
       "&Clear Recent Files",
       "Empty the list of recent files\nClear",
       {},
       -1,
       false},
      {kCmdExit,
       "E&xit",
       "Quit the application; prompts to save documents\nExit",
       {QKeySequence("Ctrl+Q")},
       -1,
       false},
      {kCmdToolbar, "&Toolbar", "Show or hide the toolbar\nToggle ToolBar", {}, -1, true},
      {kCmdProperties,
       "Properties...",
       "Change Scenora properties\nProperties",
       {QKeySequence("Ctrl+P")},
       2,
       false},
      {kCmdFit,
       "&Fit to scene",
       "Show the whole scene\nFit to scene",
       {QKeySequence(Qt::Key_F)},
       -1,
       false},
      {kCmdHome,
       "&Home View",
       "Go back to the camera or standard view chosen in the list\nHome",
       {QKeySequence(Qt::Key_Home)},
       -1,
       false},
      // View > Lighting: one of four; Ctrl+L switches the headlight on, and off again.
      {kCmdSceneLights,
       "&Scene lights",
       "Light the scene with its own lights (the light kit when it has none)\nScene lights",
       {},
       -1,
       true},
      {kCmdLightKit,
       "Light &kit",
       "Light the scene with a key, a fill and two back lights around the view\nLight kit",
       {},
       -1,
       true},
      {kCmdHeadlight,
       "&Headlight",
       "Light the scene from the eye\nHeadlight",
       {QKeySequence("Ctrl+L")},
       -1,
       true},
      {kCmdFixedLight,
       "&Fixed light",
       "Light the scene with one fixed light\nFixed light",
       {},
       -1,
       true},
      {kCmdTextures,
       "&Textures",
       "Draw the textures a scene carries\nTextures",
       {QKeySequence(Qt::Key_T)},
       -1,
       true},
      {kCmdTextureFolders,
       "Texture F&olders...",
       "Choose further folders where the textures of scenes are looked for\nTexture Folders",
       {},
       -1,
       false},
      {kCmdLines,
       "&Lines",
       "Draw the curves, hatches and texts of a drawing\nLines",
       {QKeySequence(Qt::Key_L)},
       -1,
       true},
      {kCmdSceneInformation,
       "Scene &Information",
       "Show the scene's counts, bounds and load time\nScene Information",
       {QKeySequence(Qt::Key_I)},
       -1,
       true},
      {kCmdFullScreen,
       "F&ull Screen",
       "Show the window on the whole screen\nFull Screen",
       {QKeySequence(Qt::Key_F11)},
       -1,
       true},
      {kCmdReloadWhenChanged,
       "&Reload When Changed",
       "Read the scene again whenever its file changes\nReload When Changed",
       {},
       -1,
       true},
      // Space plays and pauses: only one of the two is enabled at a time, so it is never
      // ambiguous.
      {kCmdPlay, "&Play", "Play animation\nPlay", {QKeySequence(Qt::Key_Space)}, 3, false},
      {kCmdPause, "P&ause", "Pause animation\nPause", {QKeySequence(Qt::Key_Space)}, 4, false},
      {kCmdStop, "&Stop", "Stop animation\nStop", {}, 5, false},
      {kCmdPrevious, "Pre&vious Frame", "Previous frame\nPrevious", {}, 6, false},
      {kCmdNext, "&Next Frame", "Next frame\nNext", {}, 7, false},
      {kCmdKeyHelp,
       "&Keys and Mouse",
       "Show the keys and mouse actions over the view\nKeys",
       {QKeySequence(Qt::Key_H)},
       -1,
       true},
      {kCmdAbout,
       "&About Scenora...",
       "Display program information, version number and copyright\nAbout",
       {},
       8,
       false},
      // Escape belongs to no menu: it takes the list of keys away, or the window out of full
      // screen. The chooser's command: Ctrl+V sends it, and nothing handles it; its stand-in
      // shows in a vertical toolbar.
      {kCmdEscape, "Leave", nullptr, {QKeySequence(Qt::Key_Escape)}, -1, false},
      {kCmdViewport,
       "Viewport",
       "Choose current view\nViewport",
       {QKeySequence("Ctrl+V")},
       -1,
       false},
      {kCmdHiddenViewport, "Viewport", "Choose current view\nViewport", {}, 1, false},
  };
  for (const ActionItem& item : actionItems) {
    QAction* a = makeAction(item.id, item.text, item.prompt);
    a->setShortcuts(QList<QKeySequence>(item.keys.begin(), item.keys.end()));
    if (item.image >= 0) a->setIcon(image(item.image));
    a->setCheckable(item.checkable);
  }
  for (int id : {kCmdEscape, kCmdViewport}) addAction(action(id));
  action(kCmdHiddenViewport)->setEnabled(false);
  auto* lightingGroup = new QActionGroup(this);
  const struct {
    int id;
    LightingMode mode;
  } lightingModes[] = {{kCmdSceneLights, LightingMode::kScene},
                       {kCmdLightKit, LightingMode::kLightKit},
                       {kCmdHeadlight, LightingMode::kHeadlight},
                       {kCmdFixedLight, LightingMode::kFixed}};
  for (const auto& item : lightingModes) {
    action(item.id)->setData(static_cast<int>(item.mode));
    lightingGroup->addAction(action(item.id));
  }
  clearRecent_ = action(kCmdClearRecent);
  exitAction_ = action(kCmdExit);
  recentPlaceholder_ = action(kCmdRecentFile);
  recentPlaceholder_->setEnabled(false);
  clearRecent_->setVisible(false);  // shown with the first entry

  // The menus, by command (0: a separator; kLightingMenu: the Lighting submenu).
  constexpr int kLightingMenu = -1;
  const struct {
    const char* title;
    std::vector<int> items;
  } menus[] = {
      {"&File",
       {kCmdOpen, kCmdReload, kCmdPreviousFile, kCmdNextFile, 0, kCmdExportImage, kCmdExportScene,
        0, kCmdRecentFile, kCmdClearRecent, 0, kCmdExit}},
      {"&View",
       {kCmdToolbar, kCmdProperties, 0, kCmdFit, kCmdHome, 0, kLightingMenu, kCmdTextures,
        kCmdTextureFolders, kCmdLines, 0, kCmdSceneInformation, kCmdFullScreen,
        kCmdReloadWhenChanged}},
      {"&Animation", {kCmdPlay, kCmdPause, kCmdStop, kCmdPrevious, kCmdNext}},
      {"&Help", {kCmdKeyHelp, kCmdAbout}},
  };
  std::vector<QMenu*> menuList;
  for (const auto& m : menus) {
    QMenu* menu = menuBar()->addMenu(m.title);
    for (int id : m.items) {
      if (id == 0)
        menu->addSeparator();
      else if (id == kLightingMenu)
        menu->addMenu("&Lighting")->addActions(lightingGroup->actions());
      else
        menu->addAction(action(id));
    }
    menuList.push_back(menu);
  }
  fileMenu_ = menuList[0];
  fileMenu_->setToolTipsVisible(true);  // the recent files' whole paths
  // Another window may have added to the list since it was shown here.
  connect(fileMenu_, &QMenu::aboutToShow, this, &CMainFrame::recentFilesWanted);
  // A menu closed by Escape leaves the menu bar holding the keyboard; it goes back to the view.
  for (QMenu* menu : menuList)
    connect(menu, &QMenu::aboutToHide, this, &CMainFrame::GiveKeyboardToView, Qt::QueuedConnection);
  QAction* open = action(kCmdOpen);
  QAction* reload = action(kCmdReload);
  QAction* previousFile = action(kCmdPreviousFile);
  QAction* nextFile = action(kCmdNextFile);
  QAction* exportImage = action(kCmdExportImage);
  QAction* exportScene = action(kCmdExportScene);
  QAction* toolbarToggle = action(kCmdToolbar);
  QAction* properties = action(kCmdProperties);
  QAction* fit = action(kCmdFit);
  QAction* home = action(kCmdHome);
  QAction* textures = action(kCmdTextures);
  QAction* textureFolders = action(kCmdTextureFolders);
  QAction* lines = action(kCmdLines);
  QAction* information = action(kCmdSceneInformation);
  QAction* fullScreen = action(kCmdFullScreen);
  QAction* reloadWhenChanged = action(kCmdReloadWhenChanged);
  QAction* keyHelp = action(kCmdKeyHelp);
  QAction* about = action(kCmdAbout);
  QAction* escape = action(kCmdEscape);
  QAction* viewport = action(kCmdViewport);
  // Whatever takes the keyboard inside the frame (the menu bar, the list after its popup)
  // gives it back once no popup is open.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now && now != view_ && now->window() == this)
      QMetaObject::invokeMethod(this, &CMainFrame::GiveKeyboardToView, Qt::QueuedConnection);
  });

  toolBar_ = new CViewToolBar(this, true);
  toolBar_->addButtons(actions_);
  // The chooser's slot shows the tooltip and prompt of its command, as the buttons do.
  chooser()->setToolTip(viewport->toolTip());
  chooser()->setStatusTip(viewport->statusTip());
  // Chosen or cancelled, the list gives the keyboard back to the view.
  chooser()->onPopupHidden = [this] { GiveKeyboardToView(); };
  addToolBar(Qt::TopToolBarArea, toolBar_);
  toolbarToggle->setChecked(true);
  connect(toolbarToggle, &QAction::toggled, toolBar_, &QToolBar::setVisible);
  connect(toolBar_, &QToolBar::visibilityChanged, toolbarToggle, &QAction::setChecked);
  // The status line: the commands' prompts, what an export or a reload did, and the animation
  // frame while a camera is animated.
  frameNumber_ = new QLabel;
  frameNumber_->setObjectName("frameNumber");
  statusBar()->addPermanentWidget(frameNumber_);
  frameNumber_->hide();

  connect(open, &QAction::triggered, this, &CMainFrame::openRequested);
  connect(reload, &QAction::triggered, this, &CMainFrame::reloadRequested);
  connect(previousFile, &QAction::triggered, this, [this] { Q_EMIT folderStepRequested(-1); });
  connect(nextFile, &QAction::triggered, this, [this] { Q_EMIT folderStepRequested(+1); });
  connect(clearRecent_, &QAction::triggered, this, &CMainFrame::clearRecentRequested);
  connect(about, &QAction::triggered, this, &CMainFrame::aboutRequested);
  connect(exitAction_, &QAction::triggered, this, &QWidget::close);
  connect(properties, &QAction::triggered, view, &CScenoraView::OnProperties);
  connect(actions_[kCmdPlay], &QAction::triggered, view, &CScenoraView::OnPlay);
  connect(actions_[kCmdPause], &QAction::triggered, view, &CScenoraView::OnPause);
  connect(actions_[kCmdStop], &QAction::triggered, view, &CScenoraView::OnStop);
  connect(actions_[kCmdPrevious], &QAction::triggered, view, &CScenoraView::OnPrevious);
  connect(actions_[kCmdNext], &QAction::triggered, view, &CScenoraView::OnNext);
  connect(fit, &QAction::triggered, view, &CScenoraView::OnFit);
  connect(home, &QAction::triggered, view, &CScenoraView::OnHome);
  // Ctrl+L on the headlight switches it off again: back to the lighting chosen before it.
  connect(lightingGroup, &QActionGroup::triggered, this, [this](QAction* chosen) {
    LightingMode mode = static_cast<LightingMode>(chosen->data().toInt());
    if (mode == LightingMode::kHeadlight && lighting_ == LightingMode::kHeadlight) {
      mode = lightingBeforeHeadlight_;
      for (QAction* a : chosen->actionGroup()->actions())
        a->setChecked(static_cast<LightingMode>(a->data().toInt()) == mode);
    }
    if (mode == LightingMode::kHeadlight) lightingBeforeHeadlight_ = lighting_;
    lighting_ = mode;
    view_->SetLighting(mode);
    Q_EMIT viewChoicesChanged();
  });
  action(kCmdSceneLights)->setChecked(true);  // the window's default
  connect(view, &CScenoraView::lightingChanged, this, [this] {
    if (sceneInformation_) sceneInformation_->ShowLighting(view_->LightingText());
  });
  connect(textures, &QAction::toggled, view, &CScenoraView::SetTexturesShown);
  connect(textures, &QAction::toggled, this, &CMainFrame::viewChoicesChanged);
  textures->setChecked(ViewChoices{}.textures);  // the window draws textures unless told not to
  connect(lines, &QAction::toggled, view, &CScenoraView::SetLinesShown);
  connect(lines, &QAction::toggled, this, &CMainFrame::viewChoicesChanged);
  // Lines chosen by the user are theirs again, also where a drawing had switched them on.
  connect(lines, &QAction::triggered, this, [this] { linesForScene_ = false; });
  sceneInformation_ = new CSceneInfoDock(this);
  addDockWidget(Qt::RightDockWidgetArea, sceneInformation_);
  sceneInformation_->hide();
  connect(information, &QAction::toggled, sceneInformation_, &QWidget::setVisible);
  connect(information, &QAction::toggled, this, &CMainFrame::viewChoicesChanged);
  connect(fullScreen, &QAction::toggled, this, &CMainFrame::setFullScreen);
  connect(fullScreen, &QAction::toggled, this, &CMainFrame::viewChoicesChanged);
  connect(reloadWhenChanged, &QAction::toggled, this, &CMainFrame::viewChoicesChanged);
  connect(keyHelp, &QAction::toggled, view, &CScenoraView::SetKeyHelpShown);
  connect(escape, &QAction::triggered, this, [keyHelp, fullScreen] {
    if (keyHelp->isChecked())
      keyHelp->setChecked(false);
    else if (fullScreen->isChecked())
      fullScreen->setChecked(false);
  });
  connect(exportImage, &QAction::triggered, this, &CMainFrame::exportRequested);
  connect(textureFolders, &QAction::triggered, this, &CMainFrame::textureFoldersRequested);
  connect(exportScene, &QAction::triggered, this, &CMainFrame::exportSceneRequested);
  connect(view, &CScenoraView::commandStateChanged, this, &CMainFrame::UpdateCommandStates);
  // A camera chosen in the list may be animated or not.
  connect(chooser(), &QComboBox::activated, this, &CMainFrame::UpdateCommandStates);
  connect(view, &CScenoraView::playStarted, this, &CMainFrame::FlipToolbarButtons);
  // Files dragged over the scene are handled as anywhere else on the window, before the view
  // returns the event.
  connect(
      view, &CScenoraView::fileDragged, this, [this](QEvent* event) { HandleDrag(event); },
      Qt::DirectConnection);

  setCentralWidget(view);
  SetDocumentTitle("Untitled");
  UpdateCommandStates();
  return true;
}

void CMainFrame::SetViewChoices(const ViewChoices& choices) {
  choices_ = choices;
  linesForScene_ = false;
  lighting_ = choices.lighting;
  for (QAction* a : action(kCmdSceneLights)->actionGroup()->actions())
    a->setChecked(static_cast<LightingMode>(a->data().toInt()) == choices.lighting);
  action(kCmdLines)->setChecked(choices.lines);
  action(kCmdTextures)->setChecked(choices.textures);
  action(kCmdFullScreen)->setChecked(choices.fullScreen);
  action(kCmdSceneInformation)->setChecked(choices.sceneInformation);
  action(kCmdReloadWhenChanged)->setChecked(choices.reloadWhenChanged);
  sceneInformation_->setVisible(choices.sceneInformation);
  // A choice that was already so gives no toggle; the view and the window take them all as
  // they are now.
  view_->SetLighting(choices.lighting);
  view_->SetLinesShown(choices.lines);
  view_->SetTexturesShown(choices.textures);
  setFullScreen(choices.fullScreen);
}

ViewChoices CMainFrame::viewChoices() const {
  ViewChoices choices = choices_;
  if (QAction* checked = action(kCmdSceneLights)->actionGroup()->checkedAction())
    choices.lighting = static_cast<LightingMode>(checked->data().toInt());
  // Lines that a drawing of lines alone switched on are not the user's choice.
  choices.lines = action(kCmdLines)->isChecked() && !linesForScene_;
  choices.textures = action(kCmdTextures)->isChecked();
  choices.fullScreen = action(kCmdFullScreen)->isChecked();
  choices.sceneInformation = action(kCmdSceneInformation)->isChecked();
  choices.reloadWhenChanged = action(kCmdReloadWhenChanged)->isChecked();
  return choices;
}

bool CMainFrame::ShowLinesForScene(bool onlyLines) {
  QAction* lines = action(kCmdLines);
  if (onlyLines && !lines->isChecked()) {
    linesForScene_ = true;
    lines->setChecked(true);
    return true;
  }
  // The next scene is shown as the user chose.
  if (!onlyLines && linesForScene_) {
    linesForScene_ = false;
    lines->setChecked(false);
  }
  return false;
}

void CMainFrame::SetAnimationFrame(int number, int frames) {
  frameNumber_->setVisible(frames > 0);
  frameNumber_->setText(frames > 0 ? QString("frame %1 of %2").arg(number).arg(frames) : QString());
}

void CMainFrame::ShowStatus(const QString& text) { statusBar()->showMessage(text, 10000); }

void CMainFrame::setFullScreen(bool on) {
  // Also before the window is shown: it then opens on the whole screen.
  const Qt::WindowStates state = windowState();
  setWindowState(on ? state | Qt::WindowFullScreen : state & ~Qt::WindowFullScreen);
}

void CMainFrame::GiveKeyboardToView() {
  if (!view_ || !isActiveWindow() || QApplication::activePopupWidget() ||
      QApplication::activeModalWidget())
    return;
  if (QApplication::focusWidget() != view_) view_->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Full screen left or taken through the window manager: the menu item follows.
  if (event->type() == QEvent::WindowStateChange)
    action(kCmdFullScreen)->setChecked(windowState() & Qt::WindowFullScreen);
  // Back from a dialog, another program or a menu: the view has the keyboard again.
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    QMetaObject::invokeMethod(this, &CMainFrame::GiveKeyboardToView, Qt::QueuedConnection);
}

void CMainFrame::FlipToolbarButtons() {
  for (int id : kToolbarCommands) {
    if (id == kCmdViewport) {
      chooser()->setEnabled(!chooser()->isEnabled());
    } else if (QAction* a = action(id)) {
      a->setEnabled(!a->isEnabled());
    }
  }
}

void CMainFrame::UpdateCommandStates() {
  bool attached = view_ && view_->modelAttached();
  bool playing = view_ && view_->playing();
  bool animated = view_ && view_->animated();
  action(kCmdOpen)->setEnabled(!playing);
  for (QAction* recent : recentActions_) recent->setEnabled(!playing);  // Open's rule
  action(kCmdAbout)->setEnabled(!playing);
  action(kCmdProperties)->setEnabled(attached && !playing);
  chooser()->setEnabled(attached && !playing);
  action(kCmdPlay)->setEnabled(animated && !playing);
  action(kCmdPause)->setEnabled(playing);
  // Stopping a paused animation takes it back to its first frame.
  action(kCmdStop)->setEnabled(playing || (animated && view_->animationFrame() != 0));
  action(kCmdPrevious)->setEnabled(animated && !playing);
  action(kCmdNext)->setEnabled(animated && !playing);
  action(kCmdExportImage)->setEnabled(attached && !playing);
  action(kCmdExportScene)->setEnabled(attached && !playing);
  action(kCmdFit)->setEnabled(attached);
  action(kCmdHome)->setEnabled(attached);
  for (int id : {kCmdReload, kCmdPreviousFile, kCmdNextFile})
    action(id)->setEnabled(attached && !playing);
  clearRecent_->setEnabled(!playing);
}

void CMainFrame::SetRecentFiles(const QByteArrayList& paths) {
  for (QAction* a : recentActions_) {
    fileMenu_->removeAction(a);
    a->deleteLater();
  }
  recentActions_.clear();
  recentPlaceholder_->setVisible(paths.isEmpty());
  clearRecent_->setVisible(!paths.isEmpty());
  // A long path is shortened in its middle so that the menu stays narrow; the whole path is
  // the entry's tooltip and, as bytes, its data.
  const QFontMetrics metrics(fileMenu_->font());
  const int width = metrics.averageCharWidth() * kRecentFileChars;
  int n = 0;
  for (const QByteArray& path : paths) {
    ++n;
    const QString text = DisplayText(path);
    QString shown = metrics.elidedText(text, Qt::ElideMiddle, width);
    shown.replace('&', "&&");  // an ampersand of the path is no mnemonic
    auto* a = new QAction(QString("&%1 %2").arg(n).arg(shown), this);
    a->setObjectName(QString("id%1").arg(kCmdRecentFile + n - 1));
    a->setData(path);
    a->setToolTip(text);
    connect(a, &QAction::triggered, this, [this, path] { Q_EMIT recentFileRequested(path); });
    fileMenu_->insertAction(recentPlaceholder_, a);
    recentActions_ << a;
  }
  UpdateCommandStates();
}

void CMainFrame::SetDocumentTitle(const QString& documentTitle) {
  setWindowTitle(documentTitle + " - Scenora");
}

namespace {
// A file dropped here is opened, never taken away from where it lies: the drop is a copy, or a
// link where the source offers no copy; a drag that offers neither is refused.
bool acceptAsCopy(QDropEvent* drop) {
  const Qt::DropActions offered = drop->possibleActions();
  if (offered & Qt::CopyAction)
    drop->setDropAction(Qt::CopyAction);
  else if (offered & Qt::LinkAction)
    drop->setDropAction(Qt::LinkAction);
  else
    return false;
  drop->accept();
  return true;
}

// The first local file of a drag; one document at a time. Empty when there is none.
QByteArray firstLocalFile(const QMimeData* mime) {
  for (const QUrl& url : mime->urls()) {
    QByteArray path = NativePathOfUrl(url);
    if (!path.isEmpty()) return path;
  }
  return {};
}
}  // namespace

bool CMainFrame::HandleDrag(QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDropEvent*>(event);
      draggedFile_ = firstLocalFile(drag->mimeData());
      if (draggedFile_.isEmpty() || !acceptAsCopy(drag)) {
        draggedFile_.clear();
        drag->ignore();
      }
      return true;
    }
    case QEvent::Drop: {
      // The X11 drop hands over its data again, and from another program that hand-over can
      // come back empty; the file is the one the drag carried while it moved over the window.
      auto* drop = static_cast<QDropEvent*>(event);
      QByteArray path = firstLocalFile(drop->mimeData());
      if (path.isEmpty()) path = draggedFile_;
      draggedFile_.clear();
      if (path.isEmpty() || !acceptAsCopy(drop)) return true;
      Q_EMIT fileDropped(path);
      return true;
    }
    case QEvent::DragLeave:
      draggedFile_.clear();
      return true;
    default:
      return false;
  }
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) { HandleDrag(event); }
void CMainFrame::dragMoveEvent(QDragMoveEvent* event) { HandleDrag(event); }
void CMainFrame::dropEvent(QDropEvent* event) { HandleDrag(event); }
