#include "app/file_dialog.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>

namespace {

// Qt's file dialog with the checks a user expects before it closes. A typed pattern ("*.kdf")
// filters the list, as the pattern of a filter does. A name of a type that no entry has, or
// a file that is not there, is reported in words while the dialog stays open. With "All scene
// files" selected, a name without extension takes the first type whose file exists.
class SceneFileDialog : public QFileDialog {
 public:
  SceneFileDialog(QWidget* parent, const QString& title, const QString& folder,
                  const FileTypeList& list)
      : QFileDialog(parent, title, folder), list_(list) {}

  // The path the dialog settled on, extension completed (only set once it accepted).
  const std::string& chosenPath() const { return chosen_; }
  // The entry of the selected filter within the list; -1 for "All scene files".
  int selectedEntry() const { return nameFilters().indexOf(selectedNameFilter()) - 1; }

 protected:
  void accept() override {
    auto* name = findChild<QLineEdit*>("fileNameEdit");
    const QString typed = name ? name->text().trimmed() : QString();
    if (IsNamePattern(typed.toStdString())) {
      if (auto* files = findChild<QFileSystemModel*>("qt_filesystem_model"))
        files->setNameFilters({typed});
      return;
    }
    // The typed name counts, not a selection in the list that typing may have left behind.
    const QStringList selected = selectedFiles();
    const QString chosen =
        !typed.isEmpty() ? directory().absoluteFilePath(typed) : selected.value(0);
    if (typed.isEmpty() && (chosen.isEmpty() || chosen == directory().absolutePath()))
      return;  // Return on an empty name: nothing to open, and nothing to say
    if (chosen.isEmpty() || QFileInfo(chosen).isDir()) {
      QFileDialog::accept();  // into the folder
      return;
    }
    const std::string path = QFile::encodeName(chosen).toStdString();
    std::string completed = CompletePath(path, list_, selectedEntry());
    if (selectedEntry() < 0) completed = firstExisting(path, completed);
    const QString shown = QFile::decodeName(QByteArray::fromStdString(completed));
    if (EntryForPath(completed, list_) < 0) {
      QMessageBox box(QMessageBox::Warning, windowTitle(),
                      QString("\u201c%1\u201d is not a type of scene that Scenora opens.")
                          .arg(QFileInfo(shown).fileName()),
                      QMessageBox::Ok, this);
      box.setInformativeText(
          QString("It opens %1.").arg(QString::fromStdString(TypesInWords(list_))));
      box.exec();
      return;
    }
    struct stat info;
    if (::stat(completed.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      QMessageBox::warning(this, windowTitle(), QString("%1 was not found.").arg(shown),
                           QMessageBox::Ok);
      return;
    }
    chosen_ = completed;
    // The name is checked here; QFileDialog::accept would check it again its own way.
    QDialog::accept();  // NOLINT(bugprone-parent-virtual-call)
  }

 private:
  // For "All scene files": the path with the first extension of the list whose file exists,
  // or `fallback` when none does or the path has an extension of its own.
  std::string firstExisting(const std::string& path, const std::string& fallback) const {
    if (PathExtension(path).size() >= 4) return fallback;
    for (int i = 0; i < list_.count; ++i) {
      std::string candidate = CompletePath(path, list_, i);
      struct stat info;
      if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return candidate;
    }
    return fallback;
  }

  FileTypeList list_;
  std::string chosen_;
};

}  // namespace

FileDialogAnswer CXFile::Run(const FileDialogRequest& request, QWidget* parent) {
  const FileTypeList list = FileTypeListFor(request.openFlag);
  QStringList filters{QString::fromStdString(AllTypesFilter(list))};
  for (const std::string& f : QtNameFilters(request.filterText))
    filters << QString::fromStdString(f);

  const QString folder = QFile::decodeName(QByteArray::fromStdString(request.folder));
  SceneFileDialog dialog(
      parent, QString::fromStdString(request.title),
      !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::currentPath(), list);
  dialog.setObjectName("CXFile");
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Any name may be typed: a name without extension gets the selected filter's one.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setNameFilters(filters);
  // "All scene files" comes first and is selected, whatever type was chosen last, and the name
  // field starts empty: the folder's scenes of every type are listed.
  dialog.selectNameFilter(filters[0]);

  FileDialogAnswer answer;
  if (dialog.exec() != QDialog::Accepted || dialog.chosenPath().empty()) return answer;
  answer.confirmed = true;
  answer.path = dialog.chosenPath();
  answer.selectedEntry = dialog.selectedEntry();
  return answer;
}

int CXFile::ChooseFile(std::string& path, int openFlag, QWidget* parent,
                       const std::string& folder) {
  return ::ChooseFile(
      path, openFlag, [parent](const FileDialogRequest& request) { return Run(request, parent); },
      folder);
}
