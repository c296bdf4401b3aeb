// CScenoraApp: the window program's start-up, its commands (Open, About, recent files, drops)
// and the framework side of opening a document. The application owns the settings, the
// recent-file list, the document and the main frame (which owns the view); they live until
// the application object is destroyed.
#pragma once
#include <QApplication>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class DocumentPreload;
class CScenoraDoc;
class CScenoraView;
class QFileSystemWatcher;
class QSettings;
class RecentFileList;

class CScenoraApp {
 public:
  CScenoraApp(int& argc, char** argv);
  ~CScenoraApp();

  // Start-up in order: settings and recent files, the document, the default stroke font, the
  // record classes, the two LZW coders (their failure ends start-up), the main frame with its
  // view, then `file` (or an empty document), then drops. False when start-up fails; a message
  // on standard error says why.
  // With `preload` (reading `file` since the program started; the core is ready then), the
  // file's document is taken from it instead of being read again.
  bool InitInstance(const QByteArray& file, DocumentPreload* preload = nullptr);
  int Run();

  // The framework's open of a native path (native_text.h): a new document reads the file and,
  // once it has, replaces the current one, whose scene the view lets go of first. A file that
  // cannot be opened or read is reported and leaves the window as it was. True on success (the
  // path then heads the recent-file list). While the file is read the view says so. `quietly`
  // (a reload because the file changed) reports a failure in the status line, not in a box.
  bool OpenDocumentFile(const QByteArray& path, bool quietly = false);
  // The same for a path as text (encoded as Qt encodes file names).
  bool OpenDocumentFile(const QString& path);
  // The Open dialog, in the open scene's folder (or the one last opened from).
  void OnFileOpen();
  // F5: the scene read again from its file, with the view as it was.
  void OnReload();
  // The scene `step` places after this one in its folder (folder_scenes.h); after a file of the
  // folder that could not be read, the step goes on from that file.
  void OnFolderStep(int step);
  void OnAppAbout();
  // File > Export Image...: the dialog, then the view written through the headless renderer;
  // a failure is reported in a box. The dialog's choices are kept.
  void OnExportImage();
  // File > Export Scene...: the scene into a glTF 2.0 file, with the dialog's choices.
  void OnExportScene();
  // View > Texture Folders...: edits the kept folders where textures are looked for.
  void OnTextureFolders();

  CMainFrame* frame() const { return frame_.get(); }
  CScenoraView* view() const;
  CScenoraDoc* document() const { return document_.get(); }
  RecentFileList* recentFiles() const { return recent_.get(); }
  // The document title as the frame shows it ("Untitled" without a document).
  QString documentTitle() const { return documentTitle_; }
  // The native path of the open scene's file; empty without one.
  const QByteArray& documentPath() const { return path_; }

 private:
  void setDocumentTitle(const QString& title);
  // A document with the application's hooks: messages wait in pendingMessages_, and the view
  // lets go of the scene before the current document destroys its model.
  std::unique_ptr<CScenoraDoc> makeDocument();
  // Gives a document the hook of makeDocument's (its messages must already come to
  // holdMessage).
  std::unique_ptr<CScenoraDoc> adoptDocument(std::unique_ptr<CScenoraDoc> document);
  void holdMessage(const char* text, const char* caption);
  // OpenDocumentFile, with the document of `preload` when it read this path.
  bool openDocument(const QByteArray& path, DocumentPreload* preload, bool quietly = false);
  // Shows a message of the document (text and caption, the file and the reason as details) as
  // a warning box centred on the frame.
  void report(const QString& text, const QString& caption, const QString& details);
  // The animation frame of an animated camera (counted from 1), in the status line and the
  // Scene Information panel; 0 for a camera that is not animated.
  void showAnimationFrame(int number);
  // Watches the open scene's file while View > Reload When Changed is on.
  void watchDocument();
  void reloadChangedFile();
  class ViewDocument;  // the document as the view's renderer sees it
  struct PendingMessage {
    std::string text, caption;
  };

  // When the application object began to be made (before Qt), for SCENORA_RENDER_TIMES.
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  QApplication qt_;
  std::unique_ptr<QSettings> settings_;
  std::unique_ptr<RecentFileList> recent_;
  std::unique_ptr<CScenoraDoc> document_;
  std::unique_ptr<ViewDocument> viewDocument_;
  std::unique_ptr<CMainFrame> frame_;
  QString documentTitle_ = "Untitled";
  std::vector<PendingMessage> pendingMessages_;  // of the document being opened
  QByteArray path_;                              // the open scene's file
  QByteArray folderCursor_;                      // the file the last step in the folder went to
  std::unique_ptr<QFileSystemWatcher> watcher_;
  QTimer changedFile_;  // a file being written changes many times: it is read once it rests
};

// The window path of `scenora [FILE]`: runs the application; returns the exit status.
[[nodiscard]] int RunScenoraWindow(int argc, char** argv, const char* file);
