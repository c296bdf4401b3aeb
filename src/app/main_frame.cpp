#include "app/main_frame.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPixmap>
#include <QUrl>

#include "app/app_resources.h"
#include "app/command_ids.h"
#include "app/scenora_view.h"
#include "gl/scene_renderer.h"
#include "model/camera.h"
#include "model/tree.h"

// ---- CViewChooser ----

CViewChooser::CViewChooser(QWidget* parent) : QComboBox(parent) {
  setObjectName(QString("id%1").arg(kCmdViewport));
  setInsertPolicy(QComboBox::NoInsert);
  setMinimumWidth(150);
  setMaximumWidth(150);
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // An accepted choice of the list, by mouse or keyboard, switches the camera.
  connect(this, &QComboBox::activated, this, [this] { SelectionAccepted(); });
}

namespace {
// The six standard views, in the index order of the renderer's standard cameras.
const char* const kStandardViewNames[6] = {"<Front view>", "<Back view>", "<Left view>",
                                           "<Right view>", "<Top view>",  "<Bottom view>"};

struct CameraNames {
  QStringList names;
};
int collectCameraName(DBOBJ* record, void* argument) {
  if (isA(record, &CAMERA_class))
    static_cast<CameraNames*>(argument)->names << QString::fromUtf8(record->name);
  return 0;
}
}  // namespace

void CViewChooser::FillChooser(CSceneRenderer* renderer, MODEL* model, CAMERA* selected) {
  renderer_ = renderer;
  clear();
  for (const char* name : kStandardViewNames) addItem(QString::fromUtf8(name));
  CameraNames cameras;
  if (model) walkTree(model, collectCameraName, &cameras, 0);
  for (const QString& name : cameras.names) addItem(name);
  int index = -1;
  if (selected) {
    index = findText(QString::fromUtf8(selected->name), Qt::MatchFixedString);  // any case
  } else {
    for (int i = 0; i < count() && index < 0; ++i)
      if (itemText(i) == kStandardViewNames[0]) index = i;
  }
  setCurrentIndex(index);
}

void CViewChooser::Clear() {
  renderer_ = nullptr;
  clear();
}

void CViewChooser::SelectionAccepted() {
  if (!renderer_) return;
  int i = currentIndex();
  QByteArray text = currentText().toUtf8();
  CAMERA* camera = nullptr;
  if (renderer_->model)
    camera = static_cast<CAMERA*>(
        static_cast<void*>(findByName(renderer_->model, text.constData(), &CAMERA_class)));
  if (!renderer_->MakeCurrent()) return;
  renderer_->SelectCamera(camera, i);
  renderer_->SetModelView();
  renderer_->SetProjection(0);
  renderer_->Render();
  // The arrow keys walk again rather than run through the list.
  if (QWidget* view = window()->findChild<QWidget*>("CScenoraView")) view->setFocus();
}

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
  ensureAppResources();
  setObjectName("CMainFrame");
  setAcceptDrops(true);
  setWindowIcon(QIcon(":/scenora/scenora.xpm"));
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

  QAction* open = makeAction(kCmdOpen, "&Open...", "Open an existing document\nOpen");
  open->setShortcut(QKeySequence("Ctrl+O"));
  open->setIcon(image(0));
  exitAction_ =
      makeAction(kCmdExit, "E&xit", "Quit the application; prompts to save documents\nExit");
  QAction* toolbarToggle =
      makeAction(kCmdToolbar, "&Toolbar", "Show or hide the toolbar\nToggle ToolBar");
  QAction* properties =
      makeAction(kCmdProperties, "Propeties...", "Change Scenora propeties\nPropeties");
  properties->setShortcut(QKeySequence("Ctrl+P"));
  properties->setIcon(image(2));
  QAction* about = makeAction(kCmdAbout, "&About Scenora...",
                              "Display program information, version number and copyright\nAbout");
  about->setIcon(image(8));
  struct Button {
    int id;
    const char* prompt;
    int image;
  } buttons[] = {{kCmdPlay, "Play animation\nPlay", 3},
                 {kCmdPause, "Pause animation\nPause", 4},
                 {kCmdStop, "Stop animation\nStop", 5},
                 {kCmdPrevious, "Previous frame\nPrevious", 6},
                 {kCmdNext, "Next frame\nNext", 7}};
  for (const Button& b : buttons) makeAction(b.id, QString(), b.prompt)->setIcon(image(b.image));
  for (const Button& b : buttons) actions_[b.id]->setText(actions_[b.id]->toolTip());
  // The chooser's command: Ctrl+V sends it, and nothing handles it.
  QAction* viewport = makeAction(kCmdViewport, "Viewport", "Choose current view\nViewport");
  viewport->setShortcut(QKeySequence("Ctrl+V"));
  addAction(viewport);
  QAction* hidden = makeAction(kCmdHiddenViewport, "Viewport", "Choose current view\nViewport");
  hidden->setIcon(image(1));
  hidden->setEnabled(false);

  fileMenu_ = menuBar()->addMenu("&File");
  fileMenu_->addAction(open);
  fileMenu_->addSeparator();
  recentPlaceholder_ = makeAction(kCmdRecentFile, "Recent File", nullptr);
  recentPlaceholder_->setEnabled(false);
  fileMenu_->addAction(recentPlaceholder_);
  fileMenu_->addSeparator();
  fileMenu_->addAction(exitAction_);
  QMenu* viewMenu = menuBar()->addMenu("&View");
  viewMenu->addAction(toolbarToggle);
  viewMenu->addAction(properties);
  QMenu* helpMenu = menuBar()->addMenu("&Help");
  helpMenu->addAction(about);

  toolBar_ = new CViewToolBar(this, true);
  toolBar_->addButtons(actions_);
  // The chooser's slot shows the tooltip and prompt of its command, as the buttons do.
  chooser()->setToolTip(viewport->toolTip());
  chooser()->setStatusTip(viewport->statusTip());
  addToolBar(Qt::TopToolBarArea, toolBar_);
  toolbarToggle->setCheckable(true);
  toolbarToggle->setChecked(true);
  connect(toolbarToggle, &QAction::toggled, toolBar_, &QToolBar::setVisible);
  connect(toolBar_, &QToolBar::visibilityChanged, toolbarToggle, &QAction::setChecked);

  connect(open, &QAction::triggered, this, &CMainFrame::openRequested);
  connect(about, &QAction::triggered, this, &CMainFrame::aboutRequested);
  connect(exitAction_, &QAction::triggered, this, &QWidget::close);
  connect(properties, &QAction::triggered, view, &CScenoraView::OnProperties);
  connect(actions_[kCmdPlay], &QAction::triggered, view, &CScenoraView::OnPlay);
  connect(actions_[kCmdPause], &QAction::triggered, view, &CScenoraView::OnPause);
  connect(actions_[kCmdStop], &QAction::triggered, view, &CScenoraView::OnStop);
  connect(actions_[kCmdPrevious], &QAction::triggered, view, &CScenoraView::OnPrevious);
  connect(actions_[kCmdNext], &QAction::triggered, view, &CScenoraView::OnNext);
  connect(view, &CScenoraView::commandStateChanged, this, &CMainFrame::UpdateCommandStates);
  // A camera chosen in the list may be animated or not.
  connect(chooser(), &QComboBox::activated, this, &CMainFrame::UpdateCommandStates);
  connect(view, &CScenoraView::playStarted, this, &CMainFrame::FlipToolbarButtons);

  setCentralWidget(view);
  SetDocumentTitle("Untitled");
  UpdateCommandStates();
  return true;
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
  action(kCmdAbout)->setEnabled(!playing);
  action(kCmdProperties)->setEnabled(attached && !playing);
  chooser()->setEnabled(attached && !playing);
  action(kCmdPlay)->setEnabled(animated && !playing);
  action(kCmdPause)->setEnabled(playing);
  action(kCmdStop)->setEnabled(playing);
  action(kCmdPrevious)->setEnabled(animated && !playing);
  action(kCmdNext)->setEnabled(animated && !playing);
}

void CMainFrame::SetRecentFiles(const QStringList& paths) {
  for (QAction* a : recentActions_) {
    fileMenu_->removeAction(a);
    a->deleteLater();
  }
  recentActions_.clear();
  recentPlaceholder_->setVisible(paths.isEmpty());
  int n = 0;
  for (const QString& path : paths) {
    ++n;
    auto* a = new QAction(QString("&%1 %2").arg(n).arg(path), this);
    a->setObjectName(QString("id%1").arg(kCmdRecentFile + n - 1));
    connect(a, &QAction::triggered, this, [this, path] { Q_EMIT recentFileRequested(path); });
    fileMenu_->insertAction(recentPlaceholder_, a);
    recentActions_ << a;
  }
}

void CMainFrame::SetDocumentTitle(const QString& documentTitle) {
  setWindowTitle(documentTitle + " - Scenora");
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // One document at a time: the first local file of the drop is opened.
  for (const QUrl& url : urls) {
    if (url.isLocalFile()) {
      event->acceptProposedAction();
      Q_EMIT fileDropped(url.toLocalFile());
      return;
    }
  }
}
