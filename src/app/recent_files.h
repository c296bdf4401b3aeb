// The recent-file list: at most 4 paths, most recent first, kept in the user's Scenora.ini
// (QSettings in INI form) under section "Recent File List", keys "File1" to "File4". This is
// the only setting the program keeps besides the window's place. A damaged or hand-edited file
// only yields fewer entries.
//
// Paths are kept as their native bytes (native_text.h): a path that is valid UTF-8 is stored as
// text, any other as a byte array, so a file whose name is not UTF-8 opens again from the list.
//
// Several windows of the program share the file: every change first reads the list as the file
// holds it now, so that what two windows opened merges instead of the last writer's list
// replacing the other's.
#pragma once
#include <QByteArrayList>
#include <QSettings>
#include <QStringList>

class RecentFileList {
 public:
  static constexpr int kSize = 4;

  // Reads the list from the settings (which the caller owns and keeps alive).
  explicit RecentFileList(QSettings* settings);
  // The native paths, most recent first.
  const QByteArrayList& nativePaths() const { return paths_; }
  // The same paths as text for the screen.
  QStringList paths() const;
  // Puts the path, made absolute, at the top, dropping an older copy of it and the entries
  // beyond 4; saves.
  void Add(const QByteArray& path);
  // Removes the path (a recent file that no longer opens); saves.
  void Remove(const QByteArray& path);
  // Empties the list; saves.
  void Clear();
  // Reads the list again as the settings file holds it now.
  void Refresh();

 private:
  void load();
  void save();
  QSettings* settings_;
  QByteArrayList paths_;
};

// The program's settings file: Scenora/Scenora.ini in the user's configuration folder.
QSettings* OpenProgramSettings();
