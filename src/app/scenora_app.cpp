#include "app/scenora_app.h"

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <cstdio>

#include "app/about_dialog.h"
#include "app/file_dialog.h"
#include "app/main_frame.h"
#include "app/recent_files.h"
#include "app/scenora_view.h"
#include "doc/scenora_doc.h"
#include "drawfile/lzw_coder.h"
#include "gl/scene_document.h"
#include "model/class_registration.h"
#include "model/stroke_font.h"

// The renderer's view of the document: its model, and title updates that reach the frame.
class CScenoraApp::ViewDocument : public SceneDocument {
 public:
  explicit ViewDocument(CScenoraApp* app) : app_(app) {}
  MODEL* SceneModel() override { return app_->document_->model; }
  void UpdateTitle(int frame) override {
    app_->document_->UpdateTitle(frame);
    app_->setDocumentTitle(QString::fromStdString(app_->document_->Title()));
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
  // The document of the single-document template.
  document_ = std::make_unique<CScenoraDoc>();
  viewDocument_ = std::make_unique<ViewDocument>(this);
  chooseDefaultFont();
  registerRecordClasses();
  if (lzwCreateSharedCoders() != 0) {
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

bool CScenoraApp::OpenDocumentFile(const QString& path) {
  QByteArray native = QFile::encodeName(path);
  // The framework's base open: the file must open for reading, else its own message and the
  // previous document stays as it was.
  {
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) {
      QString text = QFileInfo::exists(path) ? QString("Failed to open document.")
                                             : QString("%1 was not found.").arg(path);
      QMessageBox::warning(frame_.get(), "Scenora", text);
      return false;
    }
  }
  // The scene refers to the model the document is about to destroy: the view lets go first.
  view()->DetachScene();
  document_->DeleteContents();

  QApplication::setOverrideCursor(Qt::WaitCursor);
  int result = document_->OpenFile(native.constData());
  QApplication::restoreOverrideCursor();
  if (result != 0) {
    QMessageBox box(QMessageBox::NoIcon, "Error", "Can not read data", QMessageBox::Ok);
    box.setObjectName("CanNotReadData");
    box.exec();
    // The view stays empty: it is not attached to what the reader left behind.
    setDocumentTitle("Untitled");
    return false;
  }
  recent_->Add(path);
  frame_->SetRecentFiles(recent_->paths());
  setDocumentTitle(QFileInfo(path).fileName());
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
  CScenoraApp app(argc, argv);
  if (!app.InitInstance(file ? QString::fromLocal8Bit(file) : QString())) return 1;
  return app.Run();
}
