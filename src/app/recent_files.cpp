/*
 * Keeps a short list of paths in memory and mirrors it to numbered settings keys. Add and Remove
 * first reread the settings, then change the list and write all its keys back, so the list in
 * memory is replaced at each change. Paths are compared as bytes, and text is made only for
 * display or storage.
 */
#include "app/recent_files.h"

#include <QFile>

#include "app/native_text.h"

RecentFileList::RecentFileList(QSettings* settings) : settings_(settings) {
  load();
  // Read with the standard profile settings; the program has no use for the value.
  settings_->value("Settings/PreviewPages", 0);
}

void RecentFileList::load() {
  paths_.clear();
  settings_->beginGroup("Recent File List");
  for (int i = 1; i <= kSize; ++i) {
    const QVariant value = settings_->value(QString("File%1").arg(i));
    const QByteArray path = value.typeId() == QMetaType::QByteArray
                                ? value.toByteArray()
                                : QFile::encodeName(value.toString());
    // Empty and repeated entries are skipped, so File1 and File3 alone load as two entries and the
    // next save() closes the gap.
    if (!path.isEmpty() && !paths_.contains(path)) paths_ << path;
  }
  settings_->endGroup();
}

void RecentFileList::Refresh() {
  // Another window of the program may have written the file since it was read.
  settings_->sync();
  load();
}

QStringList RecentFileList::paths() const {
  QStringList texts;
  for (const QByteArray& path : paths_) texts << DisplayText(path);
  return texts;
}

void RecentFileList::Add(const QByteArray& path) {
  Refresh();
  const QByteArray full = AbsoluteNativePath(path);
  // Taking the old copy out first keeps each path once and moves a reopened file to the top.
  paths_.removeAll(full);
  paths_.prepend(full);
  while (paths_.size() > kSize) paths_.removeLast();
  save();
}

void RecentFileList::Remove(const QByteArray& path) {
  Refresh();
  // An entry read from the settings may be relative, so the path is removed both as given and made
  // absolute.
  paths_.removeAll(path);
  paths_.removeAll(AbsoluteNativePath(path));
  save();
}

void RecentFileList::Clear() {
  paths_.clear();
  save();
}

void RecentFileList::save() {
  settings_->beginGroup("Recent File List");
  for (int i = 1; i <= kSize; ++i) {
    QString key = QString("File%1").arg(i);
    if (i > paths_.size()) {
      // A key left behind would bring its old entry back at the next load().
      settings_->remove(key);
      continue;
    }
    const QByteArray& path = paths_[i - 1];
    const QString text = QFile::decodeName(path);
    if (QFile::encodeName(text) == path)
      settings_->setValue(key, text);
    else
      settings_->setValue(key, path);
  }
  settings_->endGroup();
  settings_->sync();
}

// The caller owns the returned object.
QSettings* OpenProgramSettings() {
  return new QSettings(QSettings::IniFormat, QSettings::UserScope, "Scenora", "Scenora");
}
