#include "app/scenora_app.h"

#include <dlfcn.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/about_dialog.h"
#include "app/document_preload.h"
#include "app/driver_preload.h"
#include "app/export_dialog.h"
#include "app/export_scene_dialog.h"
#include "app/file_dialog.h"
#include "app/folder_scenes.h"
#include "app/import_progress.h"
#include "app/main_frame.h"
#include "app/missing_textures_notice.h"
#include "app/native_text.h"
#include "app/recent_files.h"
#include "app/scene_info_dock.h"
#include "app/scenora_view.h"
#include "app/view_choices.h"
#include "app/window_place.h"
#include "doc/scene_summary.h"
#include "doc/scenora_doc.h"
#include "drawfile/lzw_coder.h"
#include "export/gltf_export.h"
#include "gl/scene_document.h"
#include "gl/scene_renderer.h"
#include "image/texture_lookup.h"
#include "runtime/memory.h"

namespace {
// The folders View > Texture Folders keeps, for the texture lookup.
void keepTextureFolders(const QStringList& folders) {
  std::vector<std::string> kept;
  for (const QString& folder : folders) kept.push_back(QFile::encodeName(folder).toStdString());
  setKeptTextureFolders(kept);
}
}  // namespace
#include "model/camera.h"

// The renderer's view of the document: its model, and title updates that reach the frame.
class CScenoraApp::ViewDocument : public SceneDocument {
 public:
  explicit ViewDocument(CScenoraApp* app) : app_(app) {}
  MODEL* SceneModel() override { return app_->document_->model(); }
  // The title names the scene; the frame of an animated camera is in the status line and the
  // Scene Information panel ("frame 77 of 120"), counted as playback counts it.
  void UpdateTitle(int frame) override {
    app_->document_->UpdateTitle(frame);
    app_->setDocumentTitle(DisplayText(QByteArray::fromStdString(app_->document_->BaseName())));
    app_->showAnimationFrame(frame);
  }

 private:
  CScenoraApp* app_;
};

namespace {
// The folder part of a native path ("." for a bare name).
QByteArray folderOf(const QByteArray& path) {
  const int slash = path.lastIndexOf('/');
  return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}
}  // namespace

CScenoraApp::CScenoraApp(int& argc, char** argv) : qt_(argc, argv) {
  QApplication::setApplicationName("Scenora");
  QApplication::setOrganizationName("Scenora");
  QApplication::setApplicationDisplayName(QString());
  // The window's application id (Wayland) and the launcher it belongs to: scenora.desktop.
  QGuiApplication::setDesktopFileName("scenora");
}

CScenoraApp::~CScenoraApp() {
  // The view lets go of the scene before the document destroys the model.
  if (frame_ && frame_->view()) frame_->view()->DetachScene();
  if (frame_) SaveWindowPlace(settings_.get(), frame_.get());
  frame_.reset();
  document_.reset();
  lzwFreeSharedCoders();
}

CScenoraView* CScenoraApp::view() const { return frame_ ? frame_->view() : nullptr; }

std::unique_ptr<CScenoraDoc> CScenoraApp::makeDocument() {
  // Its messages wait until it has finished; they then become message boxes.
  return adoptDocument(std::make_unique<CScenoraDoc>(
      [this](const char* text, const char* caption) { holdMessage(text, caption); }));
}

void CScenoraApp::holdMessage(const char* text, const char* caption) {
  pendingMessages_.push_back({text, caption});
}

std::unique_ptr<CScenoraDoc> CScenoraApp::adoptDocument(std::unique_ptr<CScenoraDoc> document) {
  // The scene refers to the current document's model: whenever that document destroys it, the
  // view lets go of it first, and the frame no longer names a scene.
  document->SetBeforeDeleteContents([this, doc = document.get()] {
    if (doc != document_.get()) return;
    if (view()) view()->DetachScene();
    setDocumentTitle("Untitled");
    path_.clear();
    if (frame_) frame_->sceneInformation()->Clear();
    if (frame_) frame_->SetAnimationFrame(0, 0);
  });
  return document;
}

bool CScenoraApp::InitInstance(const QByteArray& file, DocumentPreload* preload) {
  // Settings with the recent-file list of 4 entries.
  settings_.reset(OpenProgramSettings());
  recent_ = std::make_unique<RecentFileList>(settings_.get());
  // The document of the single-document template, empty until a file opens.
  document_ = makeDocument();
  viewDocument_ = std::make_unique<ViewDocument>(this);
  // The default stroke font, the record classes and formats, the two LZW coders (made already
  // when a preload reads the file).
  if (preload == nullptr && InitialiseCore() != 0) {
    std::fprintf(stderr, "scenora: the LZW coders cannot be made\n");
    return false;
  }

  // The frame and its view; a view without a rendering context fails the document's creation.
  frame_ = std::make_unique<CMainFrame>();
  auto* view = new CScenoraView;
  if (!frame_->Create(view) || !view->Create()) {
    std::fprintf(stderr, "scenora: the main window cannot be made\n");
    QMessageBox::critical(nullptr, "Scenora", "Failed to create empty document.");
    return false;
  }
  view->SetChooser(frame_->chooser());
  QObject::connect(frame_.get(), &CMainFrame::openRequested, [this] { OnFileOpen(); });
  QObject::connect(frame_.get(), &CMainFrame::reloadRequested, [this] { OnReload(); });
  QObject::connect(frame_.get(), &CMainFrame::folderStepRequested,
                   [this](int step) { OnFolderStep(step); });
  QObject::connect(frame_.get(), &CMainFrame::recentFilesWanted, [this] {
    recent_->Refresh();
    frame_->SetRecentFiles(recent_->nativePaths());
  });
  QObject::connect(frame_.get(), &CMainFrame::clearRecentRequested, [this] {
    recent_->Clear();
    frame_->SetRecentFiles(recent_->nativePaths());
  });
  QObject::connect(frame_.get(), &CMainFrame::aboutRequested, [this] { OnAppAbout(); });
  QObject::connect(frame_.get(), &CMainFrame::recentFileRequested, [this](const QByteArray& path) {
    if (OpenDocumentFile(path)) return;
    recent_->Remove(path);
    frame_->SetRecentFiles(recent_->nativePaths());
  });
  frame_->SetRecentFiles(recent_->nativePaths());
  QObject::connect(frame_.get(), &CMainFrame::exportRequested, [this] { OnExportImage(); });
  QObject::connect(frame_.get(), &CMainFrame::exportSceneRequested, [this] { OnExportScene(); });
  RestoreWindowPlace(settings_.get(), frame_.get());
  // After the place, which may carry a window state of its own: the choice of full screen wins.
  frame_->SetViewChoices(LoadViewChoices(settings_.get()));
  keepTextureFolders(frame_->viewChoices().textureFolders);
  QObject::connect(frame_.get(), &CMainFrame::textureFoldersRequested,
                   [this] { OnTextureFolders(); });
  QObject::connect(frame_.get(), &CMainFrame::viewChoicesChanged, [this] {
    SaveViewChoices(settings_.get(), frame_->viewChoices());
    watchDocument();
  });
  changedFile_.setSingleShot(true);
  QObject::connect(&changedFile_, &QTimer::timeout, [this] { reloadChangedFile(); });
  frame_->show();
  // Keys walk through the scene from the start: the view has the keyboard.
  view->setFocus();

  // The command line: a file, or the new empty document.
  view->OnInitialUpdate(viewDocument_.get());
  if (!file.isEmpty()) openDocument(file, preload);
  // Drops: the frame accepts them from its creation on and forwards each path here.
  QObject::connect(frame_.get(), &CMainFrame::fileDropped,
                   [this](const QByteArray& path) { OpenDocumentFile(path); });
  return true;
}

int CScenoraApp::Run() { return QApplication::exec(); }

void CScenoraApp::setDocumentTitle(const QString& title) {
  documentTitle_ = title;
  if (frame_) frame_->SetDocumentTitle(title);
}

void CScenoraApp::report(const QString& text, const QString& caption, const QString& details) {
  // Over the main window, centred on it, whatever the message.
  QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, frame_.get());
  box.setInformativeText(details);
  box.exec();
}

namespace {
// The informative text of a failed open: the file and the reason in words ("Bad data.").
QString failureDetails(const QByteArray& path, const CScenoraDoc& document) {
  QString reason = QString::fromStdString(document.lastResultText());
  if (!reason.isEmpty()) reason[0] = reason[0].toUpper();
  return QString("%1\n%2.").arg(DisplayText(path), reason);
}
}  // namespace

bool CScenoraApp::OpenDocumentFile(const QString& path) {
  return OpenDocumentFile(QFile::encodeName(path));
}

bool CScenoraApp::OpenDocumentFile(const QByteArray& path, bool quietly) {
  return openDocument(path, nullptr, quietly);
}

bool CScenoraApp::openDocument(const QByteArray& path, DocumentPreload* preload, bool quietly) {
  // The file is read into a document of its own. Only when it has been read does it replace
  // the current one; a file that cannot be opened or read leaves the scene on screen as it was.
  // Reading holds the event loop: the view says what it reads and the frame is drawn first, so
  // that a dialog just closed leaves no picture of itself behind.
  const QString fileName = DisplayText(path.mid(path.lastIndexOf('/') + 1));
  const bool preloaded = preload != nullptr && preload->path() == path.toStdString();
  if (!preloaded) {
    if (view()) view()->ShowLoading(fileName);
    frame_->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::unique_ptr<CScenoraDoc> incoming;
  bool opened = false;
  double loadSeconds = 0;
  const std::chrono::steady_clock::time_point openStart = std::chrono::steady_clock::now();
  if (preloaded) {
    // Read since the program started; its messages wait with the others from now on.
    incoming = adoptDocument(
        preload->Take([this](const char* text, const char* caption) { holdMessage(text, caption); },
                      &opened, &loadSeconds));
  } else {
    incoming = makeDocument();
    QElapsedTimer loading;
    loading.start();
    ImportProgressWindow progress(frame_.get(), fileName);
    opened = incoming->Open(path.constData());
    loadSeconds = loading.nsecsElapsed() * 1e-9;
  }
  const std::chrono::steady_clock::time_point openEnd = std::chrono::steady_clock::now();
  // The wait cursor ends before a message is shown.
  QApplication::restoreOverrideCursor();
  if (view()) view()->ShowLoading(QString());
  std::vector<PendingMessage> messages;
  messages.swap(pendingMessages_);
  for (const PendingMessage& m : messages) {
    const QString text = DisplayText(QByteArray::fromStdString(m.text));
    // "... was not found." names the file and says why already.
    const QString details =
        opened || text.endsWith(" was not found.") ? QString() : failureDetails(path, *incoming);
    if (!quietly) {
      report(text, QString::fromStdString(m.caption), details);
    } else if (!opened) {
      frame_->ShowStatus(QString("%1 could not be read again: %2")
                             .arg(fileName, details.isEmpty() ? text : details.section('\n', 1)));
    }
  }
  if (!opened) return false;
  if (view()) view()->DetachScene();
  document_ = std::move(incoming);
  path_ = path;
  folderCursor_ = path;
  recent_->Add(path);
  frame_->SetRecentFiles(recent_->nativePaths());
  setDocumentTitle(DisplayText(QByteArray::fromStdString(document_->BaseName())));
  SceneInformation information;
  information.file = DisplayText(AbsoluteNativePath(path));
  information.kind = document_->lastKind();
  information.summary = SummariseScene(document_->model());
  information.missingTextures = document_->missingTextures();
  information.loadSeconds = loadSeconds;
  // A drawing of curves, hatches and texts alone is shown with its lines, not as a black view.
  const bool linesSwitchedOn = frame_->ShowLinesForScene(HasOnlyLines(information.summary));
  frame_->sceneInformation()->ShowScene(information);
  if (std::getenv("SCENORA_RENDER_TIMES") != nullptr) {
    // The phases of the scene's first picture, as --render gives its own: from the start of
    // the program to the open (which, for the file of the command line, was read meanwhile,
    // beside the start), reading the file, attaching it, and from there to the frame on screen
    // (which waits for the window to be shown when it is not yet).
    const double sinceStart =
        std::chrono::duration<double, std::milli>((preloaded ? openStart : openEnd) - started_)
            .count() -
        (preloaded ? 0.0 : loadSeconds * 1e3);
    view()->OnNextPicture([this, sinceStart, loadSeconds, openEnd, preloaded] {
      const double attach = view()->lastAttachSeconds() * 1e3;
      const double first =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - openEnd)
              .count() -
          attach;
      std::fprintf(stderr,
                   "scenora: window phases in ms: start %.1f, open %.1f%s, attach %.1f, first "
                   "frame %.1f\n",
                   sinceStart, loadSeconds * 1e3, preloaded ? " (beside the start)" : "", attach,
                   first);
    });
  }
  view()->OnInitialUpdate(viewDocument_.get());
  if (view()->renderer().refusedForMemory) {
    // The model fitted the memory budget, but not with what drawing it takes as well.
    report("Can not read data", "Error",
           QString("%1\nThe scene needs more than %2 MB of memory to be drawn.")
               .arg(DisplayText(path))
               .arg(rtMemoryLimit() >> 20));
  }
  if (linesSwitchedOn)
    frame_->ShowStatus("This drawing has no meshes: its lines are shown (View > Lines, L).");
  if (!quietly) {
    ShowMissingTexturesNotice(frame_.get(), document_->missingTextures(),
                              document_->unreadableTextures());
  }
  watchDocument();
  return true;
}

void CScenoraApp::showAnimationFrame(int number) {
  if (!frame_ || !view()) return;
  const CSceneRenderer& r = view()->renderer();
  // Playback runs frames 1 to the key count - 1 (the renderer's wrap).
  const int frames = r.animated ? std::max(0, r.AnimationKeyCount() - 1) : 0;
  const int shown = frames > 0 ? std::max(1, number) : 0;
  frame_->SetAnimationFrame(shown, frames);
  frame_->sceneInformation()->ShowFrame(shown, frames);
}

void CScenoraApp::OnReload() {
  if (path_.isEmpty() || !view() || view()->playing()) return;
  const ViewState state = view()->SaveViewState();
  const QByteArray path = path_;
  if (OpenDocumentFile(path)) view()->RestoreViewState(state);
}

void CScenoraApp::OnFolderStep(int step) {
  if (path_.isEmpty() || !view() || view()->playing()) return;
  const QByteArray from = folderCursor_.isEmpty() ? path_ : folderCursor_;
  const QByteArray next = SceneInFolderAfter(from, step);
  if (next.isEmpty()) {
    frame_->ShowStatus("There is no other scene in this folder.");
    return;
  }
  folderCursor_ = next;
  OpenDocumentFile(next);
}

void CScenoraApp::watchDocument() {
  const bool wanted = frame_ && frame_->viewChoices().reloadWhenChanged && !path_.isEmpty();
  if (!wanted) {
    watcher_.reset();
    changedFile_.stop();
    return;
  }
  const QString file = QFile::decodeName(path_);
  if (QFile::encodeName(file) != path_) return;  // a name Qt cannot hold: not watched
  if (!watcher_) {
    watcher_ = std::make_unique<QFileSystemWatcher>();
    // Every write of the file comes here; it is read once it has rested for a moment.
    QObject::connect(watcher_.get(), &QFileSystemWatcher::fileChanged,
                     [this] { changedFile_.start(400); });
  }
  if (!watcher_->files().isEmpty() && watcher_->files().constFirst() != file)
    watcher_->removePaths(watcher_->files());
  if (watcher_->files().isEmpty()) watcher_->addPath(file);
}

void CScenoraApp::reloadChangedFile() {
  if (path_.isEmpty() || !view()) return;
  // A program that saves by writing a new file and renaming it leaves no file for a moment.
  if (!QFileInfo::exists(QFile::decodeName(path_))) {
    changedFile_.start(1000);
    return;
  }
  // The watch ended with the old file where the file was replaced; it is set up again.
  if (watcher_) watcher_->removePaths(watcher_->files());
  if (view()->playing()) {
    watchDocument();
    return;
  }
  const ViewState state = view()->SaveViewState();
  const QByteArray path = path_;
  if (OpenDocumentFile(path, true)) {
    view()->RestoreViewState(state);
    frame_->ShowStatus(QString("%1 was read again: it had changed.")
                           .arg(DisplayText(path.mid(path.lastIndexOf('/') + 1))));
  }
  watchDocument();
}

void CScenoraApp::OnFileOpen() {
  ViewChoices choices = frame_->viewChoices();
  const QByteArray folder = !path_.isEmpty() ? folderOf(AbsoluteNativePath(path_))
                                             : QFile::encodeName(choices.openFolder);
  std::string path;
  if (CXFile::ChooseFile(path, 1, frame_.get(), folder.toStdString()) < 0) return;
  const QByteArray chosen = QByteArray::fromStdString(path);
  choices.openFolder = QFile::decodeName(folderOf(chosen));
  frame_->KeepDialogChoices(choices);
  SaveViewChoices(settings_.get(), choices);
  OpenDocumentFile(chosen);
}

void CScenoraApp::OnTextureFolders() {
  ViewChoices choices = frame_->viewChoices();
  bool ok = false;
  const QString text = QInputDialog::getMultiLineText(
      frame_.get(), "Texture Folders",
      "Further folders where the textures of scenes are looked for, one a line\n"
      "(after the scene's own folders; used from the next scene opened):",
      choices.textureFolders.join('\n'), &ok);
  if (!ok) return;
  choices.textureFolders.clear();
  for (const QString& line : text.split('\n')) {
    if (!line.trimmed().isEmpty()) choices.textureFolders << line.trimmed();
  }
  frame_->SetViewChoices(choices);
  SaveViewChoices(settings_.get(), choices);
  keepTextureFolders(choices.textureFolders);
}

void CScenoraApp::OnExportImage() {
  CScenoraView* v = view();
  if (!v || !v->modelAttached() || v->playing()) return;
  ViewChoices choices = frame_->viewChoices();
  ExportChoice initial;
  // The scene's name in the scene's folder; a scene without a file goes where the last export
  // went.
  const QString name = documentTitle_ + ".png";
  const QString folder = !path_.isEmpty() ? QFile::decodeName(folderOf(AbsoluteNativePath(path_)))
                                          : choices.exportFolder;
  initial.path = folder.isEmpty() ? name : QDir(folder).filePath(name);
  initial.atWindowSize = choices.exportAtWindowSize;
  initial.size = QSize(choices.exportWidth, choices.exportHeight);
  CExportDlg dialog(initial, v->clientPixels(), frame_.get());
  if (dialog.exec() != QDialog::Accepted) return;
  const ExportChoice chosen = dialog.choice();
  choices.exportAtWindowSize = chosen.atWindowSize;
  choices.exportWidth = chosen.size.width();
  choices.exportHeight = chosen.size.height();
  choices.exportFolder = QFileInfo(chosen.path).absolutePath();
  frame_->KeepDialogChoices(choices);
  SaveViewChoices(settings_.get(), choices);
  const QSize size = chosen.atWindowSize ? v->clientPixels() : chosen.size;
  std::string error;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool written = v->ExportImage(QFile::encodeName(chosen.path).toStdString(), size.width(),
                                      size.height(), &error);
  QApplication::restoreOverrideCursor();
  if (!written) {
    report("The image could not be exported.", "Export Image",
           DisplayText(QByteArray::fromStdString(error)));
    return;
  }
  frame_->ShowStatus(QString("The view was exported to %1 (%2 x %3).")
                         .arg(QFileInfo(chosen.path).absoluteFilePath())
                         .arg(size.width())
                         .arg(size.height()));
}

void CScenoraApp::OnExportScene() {
  CScenoraView* v = view();
  if (!v || !v->modelAttached() || v->playing() || !document_ || !document_->model()) return;
  ViewChoices choices = frame_->viewChoices();
  ExportSceneChoice initial;
  const QString name = documentTitle_.section(" # ", 0, 0) + ".glb";
  initial.path = choices.exportFolder.isEmpty() ? name : QDir(choices.exportFolder).filePath(name);
  initial.lines = choices.lines;
  const CSceneRenderer& r = v->renderer();
  const int frame = v->animated() ? r.frame + 1 : 0;
  CExportSceneDlg dialog(initial, frame, frame_.get());
  if (dialog.exec() != QDialog::Accepted) return;
  const ExportSceneChoice chosen = dialog.choice();
  choices.exportFolder = QFileInfo(chosen.path).absolutePath();
  frame_->SetViewChoices(choices);
  SaveViewChoices(settings_.get(), choices);

  SceneExportOptions options;
  options.animation = chosen.animation;
  options.lines = chosen.lines;
  options.frame = chosen.atFrame ? frame : 0;
  const QSize pixels = v->clientPixels();
  if (pixels.width() > 0 && pixels.height() > 0)
    options.aspect = double(pixels.width()) / pixels.height();
  options.framesPerSecond = v->frameRate();
  // A large scene shows how far the export is, and may be cancelled.
  QProgressDialog progress("Exporting the scene...", "Cancel", 0, 1000, frame_.get());
  progress.setWindowTitle("Export Scene");
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(500);
  options.progress = [&progress](double done) {
    progress.setValue(int(done * 1000));
    QCoreApplication::processEvents();
    return !progress.wasCanceled();
  };
  std::string error;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool written = ExportScene(document_->model(), QFile::encodeName(chosen.path).toStdString(),
                                   options, &error);
  QApplication::restoreOverrideCursor();
  progress.reset();
  if (!written)
    report("The scene could not be exported.", "Export Scene",
           DisplayText(QByteArray::fromStdString(error)));
}

void CScenoraApp::OnAppAbout() {
  CAboutDlg dialog(frame_.get());
  dialog.exec();
}

namespace {
// Whether the X display that Qt's X11 platform would use can be opened. Asked through the X
// connection library loaded by name (Qt's X11 platform loads it anyway), so the program links
// nothing of X; true when that library is missing, so that Qt has the last word.
bool x11DisplayOpens() {
  void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!xcb) return true;
  using Connect = void* (*)(const char*, int*);
  using HasError = int (*)(void*);
  using Disconnect = void (*)(void*);
  auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
  auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
  auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
  bool opens = true;
  if (connect && hasError && disconnect) {
    void* connection = connect(nullptr, nullptr);
    opens = hasError(connection) == 0;
    disconnect(connection);
  }
  dlclose(xcb);
  return opens;
}
}  // namespace

int RunScenoraWindow(int argc, char** argv, const char* file) {
  // Without a display, or with one that does not answer, Qt's platform start-up aborts the
  // process with advice to reinstall; say what is missing instead.
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  const bool x11 = platform.isEmpty() ? qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                                      : platform.startsWith("xcb");
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      platform.isEmpty()) {
    std::fprintf(stderr,
                 "scenora: no display to open the window on (DISPLAY is not set); --info and "
                 "--render work without one\n");
    return 1;
  }
  if (x11 && !qEnvironmentVariableIsEmpty("DISPLAY") && !x11DisplayOpens()) {
    std::fprintf(stderr,
                 "scenora: the display %s cannot be opened; --info and --render work without "
                 "one\n",
                 qgetenv("DISPLAY").constData());
    return 1;
  }
  // The OpenGL driver is loaded, and the file read, while Qt starts and the window is made.
  DriverPreload driver;
  std::unique_ptr<DocumentPreload> preload;
  if (file != nullptr && *file != 0) {
    if (InitialiseCore() != 0) {
      std::fprintf(stderr, "scenora: the LZW coders cannot be made\n");
      return 1;
    }
    preload = std::make_unique<DocumentPreload>(file);
  }
  CScenoraApp app(argc, argv);
  // The file's bytes as the command line gave them, whatever their encoding.
  const bool made = app.InitInstance(file ? QByteArray(file) : QByteArray(), preload.get());
  driver.finish();  // the view has its context: the driver stays loaded for it
  if (!made) return 1;
  return app.Run();
}
