/*
 * Loading starts from the defaults of a fresh ViewChoices and replaces a choice only where the
 * stored text passes its check; saving writes the whole struct back under the same keys. Both work
 * inside the "View" group, so a key added to one function needs its twin in the other. Null
 * settings load as the defaults and save nothing.
 */
#include "app/view_choices.h"

#include <QSettings>

#include "gl/headless_render.h"

namespace {
// Case and outer spaces don't count: " TRUE " reads as true, while "yes" gives the fallback.
bool readBool(QSettings* settings, const char* key, bool fallback) {
  const QVariant value = settings->value(key);
  if (!value.isValid()) return fallback;
  const QString text = value.toString().trimmed().toLower();
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  return fallback;
}

// A missing key becomes empty text, which fails toInt and so gives the fallback, as 0 or "12.5"
// does.
int readSide(QSettings* settings, const char* key, int fallback) {
  bool ok = false;
  const int side = settings->value(key).toString().toInt(&ok);
  return ok && side >= 1 && side <= kMaxSnapshotSide ? side : fallback;
}
}  // namespace

ViewChoices LoadViewChoices(QSettings* settings) {
  ViewChoices c;
  if (!settings) return c;
  settings->beginGroup("View");
  LightingMode lighting;
  // The old Headlight key counts only when Lighting is absent; an unreadable Lighting value keeps
  // the default.
  if (LightingModeOfName(settings->value("Lighting").toString().trimmed().toStdString(),
                         &lighting)) {
    c.lighting = lighting;
  } else if (!settings->contains("Lighting") && readBool(settings, "Headlight", false)) {
    c.lighting = LightingMode::kHeadlight;  // kept before the Lighting choice was
  }
  c.lines = readBool(settings, "Lines", c.lines);
  c.textures = readBool(settings, "Textures", c.textures);
  c.fullScreen = readBool(settings, "FullScreen", c.fullScreen);
  c.sceneInformation = readBool(settings, "SceneInformation", c.sceneInformation);
  c.reloadWhenChanged = readBool(settings, "ReloadWhenChanged", c.reloadWhenChanged);
  c.exportAtWindowSize = readBool(settings, "ExportAtWindowSize", c.exportAtWindowSize);
  c.exportWidth = readSide(settings, "ExportWidth", c.exportWidth);
  c.exportHeight = readSide(settings, "ExportHeight", c.exportHeight);
  c.exportFolder = settings->value("ExportFolder").toString();
  c.textureFolders = settings->value("TextureFolders").toStringList();
  // A null QString equals an empty one, so "a", "", "b" becomes "a", "b".
  c.textureFolders.removeAll(QString());
  c.openFolder = settings->value("OpenFolder").toString();
  settings->endGroup();
  return c;
}

void SaveViewChoices(QSettings* settings, const ViewChoices& c) {
  if (!settings) return;
  settings->beginGroup("View");
  settings->setValue("Lighting", LightingModeName(c.lighting));
  // Lighting now holds this choice, so the old key goes.
  settings->remove("Headlight");
  settings->setValue("Lines", c.lines);
  settings->setValue("Textures", c.textures);
  settings->setValue("FullScreen", c.fullScreen);
  settings->setValue("SceneInformation", c.sceneInformation);
  settings->setValue("ReloadWhenChanged", c.reloadWhenChanged);
  settings->setValue("ExportAtWindowSize", c.exportAtWindowSize);
  settings->setValue("ExportWidth", c.exportWidth);
  settings->setValue("ExportHeight", c.exportHeight);
  settings->setValue("ExportFolder", c.exportFolder);
  settings->setValue("TextureFolders", c.textureFolders);
  settings->setValue("OpenFolder", c.openFolder);
  settings->endGroup();
  // Writes the file now instead of at some later point.
  settings->sync();
}
