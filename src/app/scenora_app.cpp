#include "app/scenora_app.h"

#include <QFile>
#include <QMessageBox>
#include <cstdio>
#include <cstring>

#include "app/about_dialog.h"
#include "app/file_dialog.h"
#include "app/main_frame.h"
#include "app/recent_files.h"
#include "app/scenora_view.h"
#include "doc/scenora_doc.h"
#include "drawfile/lzw_coder.h"
#include "gl/scene_document.h"

// The renderer's view of the document: its model, and title updates that reach the frame.
class CScenoraApp::ViewDocument : public SceneDocument {
 public:
  explicit ViewDocument(CScenoraApp* app) : app_(app) {}
  MODEL* SceneModel() override { return app_->document_->model(); }
  void UpdateTitle(int frame) override {
    app_->document_->UpdateTitle(frame);
    app_->setDocumentTitle(QString::fromStdString(app_->document_->title()));
  }

 private:
  CScenoraApp* app_;
};

CScenoraApp::CScenoraApp(int& argc, char** argv) : qt_(argc, argv) {
  QApplication::setApplicationName("Scenora");
  QApplication::setOrganizationName("Scenora");
  QApplication::setApplicationDisplayName(QString());
}

CScenoraApp::~CScenoraApp() {
  // The view lets go of the scene before the document destroys the model.
  if (frame_ && frame_->view()) frame_->view()->DetachScene();
  frame_.reset();
  document_.reset();
  lzwFreeSharedCoders();
}

CScenoraView* CScenoraApp::view() const { return frame_ ? frame_->view() : nullptr; }

bool CScenoraApp::InitInstance(const QString& file) {
  // Settings with the recent-file list of 4 entries.
  settings_.reset(OpenProgramSettings());
  recent_ = std::make_unique<RecentFileList>(settings_.get());
  // The document of the single-document template; its messages become message boxes.
  document_ = std::make_unique<CScenoraDoc>(
      [this](const char* text, const char* caption) { report(text, caption); });
  // The scene refers to the document's model: whenever the document destroys it, the view lets
  // go of it first, and the frame no longer names a scene.
  document_->SetBeforeDeleteContents([this] {
    if (view()) view()->DetachScene();
    setDocumentTitle("Untitled");
  });
  viewDocument_ = std::make_unique<ViewDocument>(this);
  // The default stroke font, the record classes and formats, the two LZW coders.
  if (initialiseCore() != 0) {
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
  QObject::connect(frame_.get(), &CMainFrame::aboutRequested, [this] { OnAppAbout(); });
  QObject::connect(frame_.get(), &CMainFrame::recentFileRequested, [this](const QString& path) {
    if (!OpenDocumentFile(path)) recent_->Remove(path), frame_->SetRecentFiles(recent_->paths());
  });
  frame_->SetRecentFiles(recent_->paths());
  frame_->resize(800, 600);
  frame_->show();
  // Keys walk through the scene from the start: the view has the keyboard.
  view->setFocus();

  // The command line: a file, or the new empty document.
  view->OnInitialUpdate(viewDocument_.get());
  if (!file.isEmpty()) OpenDocumentFile(file);
  // Drops: the frame accepts them from its creation on and forwards each path here.
  QObject::connect(frame_.get(), &CMainFrame::fileDropped,
                   [this](const QString& path) { OpenDocumentFile(path); });
  return true;
}

int CScenoraApp::Run() { return QApplication::exec(); }

void CScenoraApp::setDocumentTitle(const QString& title) {
  documentTitle_ = title;
  if (frame_) frame_->SetDocumentTitle(title);
}

void CScenoraApp::report(const char* text, const char* caption) {
  // The wait cursor ends before a message is shown.
  if (waitCursor_) {
    QApplication::restoreOverrideCursor();
    waitCursor_ = false;
  }
  bool framework = std::strcmp(caption, "Error") != 0;
  // The reader's message has no owner window; the framework's belong to the frame.
  QMessageBox box(framework ? QMessageBox::Warning : QMessageBox::NoIcon,
                  QString::fromUtf8(caption), QString::fromUtf8(text), QMessageBox::Ok,
                  framework ? frame_.get() : nullptr);
  box.exec();
}

bool CScenoraApp::OpenDocumentFile(const QString& path) {
  QByteArray native = QFile::encodeName(path);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  waitCursor_ = true;
  // A file that cannot be opened leaves everything as it is. Otherwise the document destroys
  // its model, and with it the view's scene (SetBeforeDeleteContents); after a reader failure
  // the view stays empty rather than show a partly read model.
  bool opened = document_->Open(native.constData());
  if (waitCursor_) QApplication::restoreOverrideCursor();
  waitCursor_ = false;
  if (!opened) return false;
  recent_->Add(path);
  frame_->SetRecentFiles(recent_->paths());
  setDocumentTitle(QString::fromStdString(document_->title()));
  view()->OnInitialUpdate(viewDocument_.get());
  return true;
}

void CScenoraApp::OnFileOpen() {
  std::string path;
  if (CXFile::ChooseFile(path, 1, frame_.get()) < 0) return;
  OpenDocumentFile(QString::fromStdString(path));
}

void CScenoraApp::OnAppAbout() {
  CAboutDlg dialog(frame_.get());
  dialog.exec();
}

int RunScenoraWindow(int argc, char** argv, const char* file) {
  // Without a display Qt's platform start-up aborts the process with advice to reinstall; say
  // what is missing instead.
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    std::fprintf(stderr,
                 "scenora: no display to open the window on (DISPLAY is not set); --info and "
                 "--render work without one\n");
    return 1;
  }
  CScenoraApp app(argc, argv);
  if (!app.InitInstance(file ? QString::fromLocal8Bit(file) : QString())) return 1;
  return app.Run();
}
