// The choices of the View menu and of the Export dialog, kept in the program's settings file
// (section "View", beside the recent-file list) whenever one changes, and read back at the next
// start. The file may have been edited by hand: a value that does not read as its type, or a
// size out of range, gives that choice's default.
#pragma once
#include <QString>
#include <QStringList>

#include "gl/scene_lights.h"
class QSettings;

struct ViewChoices {
  // View > Lighting. Scene lights light a scene without lights with the light kit, so the
  // window shows every scene as its author lit it, and a scene without lights readably.
  LightingMode lighting = LightingMode::kScene;
  bool lines = false;
  bool textures = true;  // drawn wherever a scene carries them
  bool fullScreen = false;
  bool sceneInformation = false;   // the dock
  bool reloadWhenChanged = false;  // the scene is read again when its file changes
  // File > Export Image...: the window's size or the size given, and the folder last written.
  bool exportAtWindowSize = true;
  int exportWidth = 1600;
  int exportHeight = 1200;
  QString exportFolder;  // empty: the current folder
  // View > Texture Folders...: folders where textures are looked for after those of the
  // command line (image/texture_lookup.h), in order.
  QStringList textureFolders;
  // Where the Open dialog was last used; empty: the current folder.
  QString openFolder;
};

ViewChoices LoadViewChoices(QSettings* settings);
void SaveViewChoices(QSettings* settings, const ViewChoices& choices);
