#include "app/recent_files.h"

#include <QFileInfo>

RecentFileList::RecentFileList(QSettings* settings) : settings_(settings) {
  settings_->beginGroup("Recent File List");
  for (int i = 1; i <= kSize; ++i) {
    QString path = settings_->value(QString("File%1").arg(i)).toString();
    if (!path.isEmpty() && !paths_.contains(path)) paths_ << path;
  }
  settings_->endGroup();
  // Read with the standard profile settings; the program has no use for the value.
  settings_->value("Settings/PreviewPages", 0);
}

void RecentFileList::Add(const QString& path) {
  QString full = QFileInfo(path).absoluteFilePath();
  paths_.removeAll(full);
  paths_.prepend(full);
  while (paths_.size() > kSize) paths_.removeLast();
  save();
}

void RecentFileList::Remove(const QString& path) {
  paths_.removeAll(path);
  paths_.removeAll(QFileInfo(path).absoluteFilePath());
  save();
}

void RecentFileList::save() {
  settings_->beginGroup("Recent File List");
  for (int i = 1; i <= kSize; ++i) {
    QString key = QString("File%1").arg(i);
    if (i <= paths_.size())
      settings_->setValue(key, paths_[i - 1]);
    else
      settings_->remove(key);
  }
  settings_->endGroup();
  settings_->sync();
}

QSettings* OpenProgramSettings() {
  return new QSettings(QSettings::IniFormat, QSettings::UserScope, "Scenora", "Scenora");
}
