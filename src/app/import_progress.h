// A progress dialog for imports that take a while: while an ImportProgressWindow exists, the
// import driver reports its reader's position in the file (import/import_scene.h), and once an
// import has run for half a second a dialog with a bar driven by that position shows how far
// it is. The dialog has no cancel button; it goes away with the object.
#pragma once
#include <QElapsedTimer>
#include <QString>
#include <memory>

class QProgressDialog;
class QWidget;

class ImportProgressWindow {
 public:
  ImportProgressWindow(QWidget* parent, const QString& fileName);
  ~ImportProgressWindow();
  ImportProgressWindow(const ImportProgressWindow&) = delete;
  ImportProgressWindow& operator=(const ImportProgressWindow&) = delete;

  // True once the dialog has been shown (for tests).
  bool shown() const { return dialog_ != nullptr; }
  // What the import's hook calls: position and size of the file, in bytes.
  void Step(long position, long size);

 private:
  QWidget* parent_;
  QString fileName_;
  QElapsedTimer clock_;
  std::unique_ptr<QProgressDialog> dialog_;
};
