#include "app/file_dialog.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QStringList>

FileDialogAnswer CXFile::Run(const FileDialogRequest& request, QWidget* parent) {
  QStringList filters;
  for (const std::string& f : QtNameFilters(request.filterText))
    filters << QString::fromStdString(f);

  QFileDialog dialog(parent, QString::fromStdString(request.title), QDir::currentPath());
  dialog.setObjectName("CXFile");
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Any name may be typed: a name without extension gets the selected filter's one.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setNameFilters(filters);
  if (request.selectedEntry >= 0 && request.selectedEntry < filters.size())
    dialog.selectNameFilter(filters[request.selectedEntry]);
  dialog.selectFile(QString::fromStdString(request.initialName));

  FileDialogAnswer answer;
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return answer;
  answer.confirmed = true;
  answer.path = QFile::encodeName(dialog.selectedFiles().first()).toStdString();
  answer.selectedEntry = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
  return answer;
}

int CXFile::ChooseFile(std::string& path, int openFlag, QWidget* parent) {
  return ::ChooseFile(path, openFlag,
                      [parent](const FileDialogRequest& request) { return Run(request, parent); });
}
