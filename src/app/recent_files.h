// The recent-file list: at most 4 paths, most recent first, kept in the user's Scenora.ini
// (QSettings in INI form) under section "Recent File List", keys "File1" to "File4". This is
// the only setting the program keeps. A damaged or hand-edited file only yields fewer entries.
#pragma once
#include <QSettings>
#include <QStringList>

class RecentFileList {
 public:
  static constexpr int kSize = 4;

  // Reads the list from the settings (which the caller owns and keeps alive).
  explicit RecentFileList(QSettings* settings);
  const QStringList& paths() const { return paths_; }
  // Puts the path at the top, dropping an older copy of it and the entries beyond 4; saves.
  void Add(const QString& path);
  // Removes the path (a recent file that no longer opens); saves.
  void Remove(const QString& path);

 private:
  void save();
  QSettings* settings_;
  QStringList paths_;
};

// The program's settings file: Scenora/Scenora.ini in the user's configuration folder.
QSettings* OpenProgramSettings();
