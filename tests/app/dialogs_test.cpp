// The Properties and About dialogs as built from their resource texts, and the recent-file
// list in its settings file. Offscreen: no window system.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>
#include <utility>

#include "app/about_dialog.h"
#include "app/export_dialog.h"
#include "app/folder_scenes.h"
#include "app/key_help.h"
#include "app/properties_dialog.h"
#include "app/recent_files.h"
#include "app/scene_info_dock.h"
#include "app/view_choices.h"
#include "app/window_place.h"

namespace {

// Looks a control up by its resource number, which the dialog gives it as object name in decimal,
// and checks its class at the same time: a control of another class is not found. The tests drive
// the dialogs through these pointers and then read the values back. A miss is recorded with its
// number before the caller uses the pointer; a fatal assertion cannot stand here, because it
// returns without a value.
template <typename W>
W* control(QDialog& dialog, int id) {
  W* w = dialog.findChild<W*>(QString::number(id));
  EXPECT_NE(w, nullptr) << id;
  return w;
}

TEST(PropertiesDialog, OpensWithTheRendererDefaults) {
  CPropertiesDlg dialog{RenderProperties{}};
  EXPECT_EQ(dialog.windowTitle(), "Properties");
  EXPECT_TRUE(control<QRadioButton>(dialog, 1011)->isChecked());   // &Smooth
  EXPECT_FALSE(control<QRadioButton>(dialog, 1012)->isChecked());  // &Flat
  EXPECT_TRUE(control<QCheckBox>(dialog, 1010)->isChecked());      // &Two-sided shading
  EXPECT_FALSE(control<QCheckBox>(dialog, 1001)->isChecked());     // Face &culling enable
  EXPECT_FALSE(control<QRadioButton>(dialog, 1002)->isEnabled());
  EXPECT_FALSE(control<QRadioButton>(dialog, 1003)->isEnabled());
  EXPECT_TRUE(control<QRadioButton>(dialog, 1002)->isChecked());  // back faces by default
  QRadioButton* wireframe = control<QRadioButton>(dialog, 1013);
  EXPECT_EQ(wireframe->text(), "&Wireframe");
  EXPECT_FALSE(wireframe->isEnabled());
  // What cannot apply is not offered: the wireframe method, the facing buttons without culling.
  EXPECT_TRUE(wireframe->isHidden());
  EXPECT_TRUE(control<QRadioButton>(dialog, 1002)->isHidden());
  EXPECT_TRUE(control<QRadioButton>(dialog, 1003)->isHidden());

  QSlider* frame = control<QSlider>(dialog, 1005);
  QSlider* step = control<QSlider>(dialog, 1006);
  EXPECT_EQ(frame->value(), 15);
  EXPECT_EQ(step->value(), 10);
  EXPECT_EQ(frame->minimum(), 1);
  EXPECT_EQ(frame->maximum(), 31);
  EXPECT_EQ(frame->tickInterval(), 3);
  EXPECT_EQ(step->minimum(), 1);
  EXPECT_EQ(step->maximum(), 41);
  EXPECT_EQ(step->tickInterval(), 4);
  // Each rate says its value in its units, and follows its trackbar.
  QLabel* frameText = dialog.findChild<QLabel*>("frameRateText");
  QLabel* stepText = dialog.findChild<QLabel*>("stepRateText");
  ASSERT_TRUE(frameText && stepText);
  EXPECT_EQ(frameText->text(), "15 frames a second (one every 66 ms)");
  EXPECT_EQ(stepText->text(), "1 % of the distance to the target a step");
  frame->setValue(31);
  step->setValue(1);
  EXPECT_EQ(frameText->text(), "31 frames a second (one every 32 ms)");
  EXPECT_EQ(stepText->text(), "0.13 % of the distance to the target a step");
  step->setValue(41);
  EXPECT_EQ(stepText->text(), "1259 % of the distance to the target a step");

  QStringList groups;
  for (QGroupBox* g : dialog.findChildren<QGroupBox*>()) groups << g->title();
  EXPECT_TRUE(groups.contains("&Method"));
  EXPECT_TRUE(groups.contains("&Animation frame rate"));
  EXPECT_TRUE(groups.contains("Wal&k through step rate"));
}

TEST(PropertiesDialog, CullingBoxEnablesTheFacingButtonsAndValuesReadBack) {
  RenderProperties start;
  start.lighting = 0;  // not shown: passed through
  CPropertiesDlg dialog{start};
  QCheckBox* culling = control<QCheckBox>(dialog, 1001);
  culling->click();
  EXPECT_TRUE(control<QRadioButton>(dialog, 1002)->isEnabled());
  EXPECT_TRUE(control<QRadioButton>(dialog, 1003)->isEnabled());
  EXPECT_FALSE(control<QRadioButton>(dialog, 1003)->isHidden());
  control<QRadioButton>(dialog, 1003)->click();
  control<QRadioButton>(dialog, 1012)->click();
  control<QCheckBox>(dialog, 1010)->click();
  control<QSlider>(dialog, 1005)->setValue(31);
  control<QSlider>(dialog, 1006)->setValue(41);
  RenderProperties v = dialog.values();
  EXPECT_EQ(v.faceCulling, 1);
  EXPECT_EQ(v.cullBackFaces, 0);
  EXPECT_EQ(v.flatShading, 1);
  EXPECT_EQ(v.twoSidedLighting, 0);
  EXPECT_EQ(v.frameRate, 31);
  EXPECT_EQ(v.walkStepRate, 41);
  EXPECT_EQ(v.lighting, 0);
  culling->click();
  EXPECT_FALSE(control<QRadioButton>(dialog, 1002)->isEnabled());
  EXPECT_TRUE(control<QRadioButton>(dialog, 1002)->isHidden());
  EXPECT_EQ(dialog.values().faceCulling, 0);
}

TEST(PropertiesDialog, OpensOnGivenValues) {
  // Filled by position, so a change in the member order of `RenderProperties` changes what these
  // numbers mean; the last two are the frame rate, 4, and the step rate, 7.
  RenderProperties given{1, 1, 0, 1, 0, 4, 7};
  CPropertiesDlg dialog{given};
  EXPECT_TRUE(control<QRadioButton>(dialog, 1012)->isChecked());
  EXPECT_TRUE(control<QRadioButton>(dialog, 1003)->isChecked());
  // No click happened here, so the dialog has to set the enabled state from the given values when
  // it opens, not only when the box changes.
  EXPECT_TRUE(control<QRadioButton>(dialog, 1003)->isEnabled());
  EXPECT_EQ(control<QSlider>(dialog, 1005)->value(), 4);
  EXPECT_EQ(control<QSlider>(dialog, 1006)->value(), 7);
}

TEST(AboutDialog, ShowsTheVersionAndTheKeyTable) {
  CAboutDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), "About Scenora");
  QStringList texts;
  for (QLabel* l : dialog.findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains("Scenora Version 1.5"));
  for (const char* t :
       {"Arrow Up/Down", "forward/back", "Ctrl + Page Up/Down", "camera view point up/down",
        "Shift + Page Up/Down", "bank left/right", "Grey +/-", "zoom in/out"})
    EXPECT_TRUE(texts.contains(t)) << t;
  EXPECT_EQ(dialog.findChild<QGroupBox*>()->title(), "Key usage ");
  // Every row of the window's table of keys, the one the list over the view shows, F, Home and
  // F11 among them.
  for (const KeyHelpRow& row : KeyHelpRows()) {
    EXPECT_TRUE(texts.contains(row.keys)) << row.keys;
    EXPECT_TRUE(texts.contains(row.meaning)) << row.meaning;
  }
  for (const char* key : {"F", "Home", "F11", "Space", "H", "Left drag", "Wheel"})
    EXPECT_TRUE(texts.contains(key)) << key;
}

TEST(RecentFiles, KeepsFourMostRecentFirstInTheIniSection) {
  QTemporaryDir dir;
  QString ini = dir.filePath("Scenora.ini");
  {
    QSettings settings(ini, QSettings::IniFormat);
    RecentFileList list(&settings);
    EXPECT_TRUE(list.paths().isEmpty());
    // After `/e.kdf` the list is e, d, c, b, with a pushed out by the limit of four. Adding
    // `/c.kdf` again moves it to the front instead of listing it twice: c, e, d, b.
    for (const char* p : {"/a.kdf", "/b.kdf", "/c.kdf", "/d.kdf", "/e.kdf", "/c.kdf"}) list.Add(p);
    EXPECT_EQ(list.paths(), (QStringList{"/c.kdf", "/e.kdf", "/d.kdf", "/b.kdf"}));
    list.Remove("/e.kdf");
  }
  // The block above has ended, so its settings object is destroyed and the file written. Removing
  // e closed the gap: b has moved up to `File3`, and no `File4` may be left over.
  QSettings reread(ini, QSettings::IniFormat);
  EXPECT_EQ(reread.value("Recent File List/File1").toString(), "/c.kdf");
  EXPECT_EQ(reread.value("Recent File List/File3").toString(), "/b.kdf");
  EXPECT_FALSE(reread.contains("Recent File List/File4"));
  RecentFileList again(&reread);
  EXPECT_EQ(again.paths(), (QStringList{"/c.kdf", "/d.kdf", "/b.kdf"}));
}

TEST(RecentFiles, APathThatIsNotUtf8KeepsItsBytes) {
  QTemporaryDir dir;
  QString ini = dir.filePath("Scenora.ini");
  // The byte E9 followed by a full stop is not valid UTF-8, so turning this path into text and
  // back as UTF-8 would lose it. The hex escape ends at the full stop, which is no hex digit.
  const QByteArray latin1 = "/s/caf\xe9.kdf";
  {
    QSettings settings(ini, QSettings::IniFormat);
    RecentFileList list(&settings);
    list.Add(latin1);
    list.Add("/s/plain.kdf");
  }
  QSettings reread(ini, QSettings::IniFormat);
  EXPECT_EQ(reread.value("Recent File List/File1").toString(), "/s/plain.kdf");  // still text
  RecentFileList again(&reread);
  // The native list returns the exact bytes for opening the file, while `paths` gives a readable
  // form in which E9 appears as the letter it stands for in Latin-1.
  EXPECT_EQ(again.nativePaths(), (QByteArrayList{"/s/plain.kdf", latin1}));
  EXPECT_EQ(again.paths().value(1), QString::fromUtf8("/s/caf\u00e9.kdf"));
}

// Two windows of the program keep one list: what each opened is in it, most recent first,
// whichever wrote last, and a window that shows the list reads it as it is now. Clear empties
// it for both.
TEST(RecentFiles, TwoWindowsMergeTheirLists) {
  QTemporaryDir dir;
  const QString ini = dir.filePath("Scenora.ini");
  QSettings settingsA(ini, QSettings::IniFormat), settingsB(ini, QSettings::IniFormat);
  RecentFileList a(&settingsA), b(&settingsB);
  a.Add("/s/a1.kdf");
  b.Add("/s/b1.kdf");
  a.Add("/s/a2.kdf");
  EXPECT_EQ(a.paths(), (QStringList{"/s/a2.kdf", "/s/b1.kdf", "/s/a1.kdf"}));
  b.Refresh();
  EXPECT_EQ(b.paths(), a.paths());
  b.Remove("/s/a1.kdf");
  a.Refresh();
  EXPECT_EQ(a.paths(), (QStringList{"/s/a2.kdf", "/s/b1.kdf"}));
  a.Clear();
  b.Refresh();
  EXPECT_TRUE(b.paths().isEmpty());
  QSettings reread(ini, QSettings::IniFormat);
  EXPECT_FALSE(reread.contains("Recent File List/File1"));
}

// The scenes of a folder in a file manager's order, and the step from one to the next, round
// at the ends; a name that is not UTF-8 is one of them.
TEST(FolderScenes, StepThroughTheScenesOfAFolderInNameOrder) {
  QTemporaryDir dir;
  const QByteArray folder = QFile::encodeName(dir.path());
  for (const char* name :
       {"scene10.kdf", "scene2.3DS", "Beta.nff", "alpha.asc", "notes.txt", "caf\xe9.kdf"}) {
    std::FILE* f = std::fopen((folder + "/" + name).constData(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder.kdf"));  // a folder is no scene
  QByteArrayList names;
  for (const QByteArray& path : ScenesInFolder(folder)) names << path.mid(folder.size() + 1);
  EXPECT_EQ(names,
            (QByteArrayList{"alpha.asc", "Beta.nff", "caf\xe9.kdf", "scene2.3DS", "scene10.kdf"}));
  const struct {
    const char* from;
    int step;
    const char* to;
  } steps[] = {
      {"alpha.asc", +1, "Beta.nff"},
      {"Beta.nff", -1, "alpha.asc"},
      {"scene10.kdf", +1, "alpha.asc"},
      {"alpha.asc", -1, "scene10.kdf"},
      {"scene2.3DS", +1, "scene10.kdf"},
      // A file no longer there counts where its name would stand.
      {"gone.kdf", +1, "scene2.3DS"},
      {"gone.kdf", -1, "caf\xe9.kdf"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.from) + " " + std::to_string(s.step));
    EXPECT_EQ(SceneInFolderAfter(folder + "/" + s.from, s.step), folder + "/" + s.to);
  }
  // A folder with one scene has no other to step to.
  QTemporaryDir lone;
  const QByteArray only = QFile::encodeName(lone.path()) + "/only.kdf";
  std::fclose(std::fopen(only.constData(), "wb"));
  EXPECT_TRUE(SceneInFolderAfter(only, +1).isEmpty());
}

// Bounds take one width whatever their size: four significant digits, trailing zeros kept.
TEST(SceneInformation, NumbersHaveFourSignificantDigits) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{0, "0.000"},           {1, "1.000"},
               {-1, "-1.000"},         {2.5, "2.500"},
               {123.456, "123.5"},     {-0.123456, "-0.1235"},
               {9.99996, "10.00"},     {1234, "1234"},
               {99999.9, "1.000e+05"}, {12345678, "1.235e+07"},
               {0.000123, "1.230e-04"}};
  for (const auto& c : cases) EXPECT_EQ(SignificantDigits(c.value, 4).toStdString(), c.text);
}

// The window's place: a first start fits the screen, a saved place comes back, and a damaged
// value falls back to the first start's place.
TEST(WindowPlace, FitsTheScreenAndComesBack) {
  QTemporaryDir dir;
  QSettings settings(dir.filePath("Scenora.ini"), QSettings::IniFormat);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget first;
  // Nothing has been saved yet, so this takes the first start's path.
  RestoreWindowPlace(&settings, &first);
  EXPECT_LE(first.width(), 800);
  // The multiplication comes first because the arithmetic is in integers: 4 / 5 alone would be 0.
  // On a screen 800 wide the limit is 640, below the fixed 800.
  EXPECT_LE(first.width(), screen.width() * 4 / 5);
  EXPECT_LE(first.height(), screen.height() * 4 / 5);
  EXPECT_EQ(first.geometry().center(), screen.center());
  // Measured from the available area's own corner, which need not be at 0, 0.
  first.setGeometry(screen.x() + 10, screen.y() + 20, 300, 200);
  SaveWindowPlace(&settings, &first);
  QWidget again;
  RestoreWindowPlace(&settings, &again);
  EXPECT_EQ(again.geometry(), first.geometry());
  // Overwrites the good place under the key it was saved with, so the centre check below would
  // notice the old place coming back.
  settings.setValue("Window/Geometry", QByteArray("damaged"));
  QWidget damaged;
  RestoreWindowPlace(&settings, &damaged);
  EXPECT_LE(damaged.width(), screen.width() * 4 / 5);
  EXPECT_EQ(damaged.geometry().center(), screen.center());
}

// The View menu's choices: saved ones come back; a value edited into something else by hand
// gives that choice's default.
TEST(ViewChoices, ComeBackAndDamagedValuesGiveTheDefaults) {
  QTemporaryDir dir;
  QSettings settings(dir.filePath("Scenora.ini"), QSettings::IniFormat);
  const ViewChoices defaults = LoadViewChoices(&settings);
  EXPECT_EQ(defaults.lighting, LightingMode::kScene);
  EXPECT_FALSE(defaults.fullScreen);
  EXPECT_FALSE(defaults.lines);
  EXPECT_TRUE(defaults.textures);  // the one choice on from the start
  EXPECT_TRUE(defaults.exportAtWindowSize);
  ViewChoices changed;
  changed.lighting = LightingMode::kLightKit;
  changed.fullScreen = true;
  changed.sceneInformation = true;
  changed.lines = true;
  changed.textures = false;
  changed.exportAtWindowSize = false;
  changed.exportWidth = 640;
  changed.exportHeight = 8192;
  changed.exportFolder = "/tmp/caf\u00e9";
  changed.textureFolders = {"/srv/textures", "/home/u/caf\u00e9 maps"};
  SaveViewChoices(&settings, changed);
  QSettings reread(dir.filePath("Scenora.ini"), QSettings::IniFormat);
  const ViewChoices back = LoadViewChoices(&reread);
  EXPECT_EQ(back.lighting, LightingMode::kLightKit);
  EXPECT_TRUE(back.fullScreen && back.sceneInformation && back.lines && !back.textures &&
              !back.exportAtWindowSize);
  EXPECT_EQ(back.exportWidth, 640);
  EXPECT_EQ(back.exportHeight, 8192);
  EXPECT_EQ(back.exportFolder, changed.exportFolder);
  EXPECT_EQ(back.textureFolders, changed.textureFolders);
  for (auto [key, value] : {std::pair{"View/Lighting", "candles"},
                            {"View/FullScreen", ""},
                            {"View/Textures", "yes"},
                            {"View/ExportWidth", "0"},
                            {"View/ExportHeight", "8193"}})
    reread.setValue(key, value);
  const ViewChoices damaged = LoadViewChoices(&reread);
  EXPECT_EQ(damaged.lighting, LightingMode::kScene);
  // The headlight of a settings file from before the Lighting choice is kept.
  reread.remove("View/Lighting");
  reread.setValue("View/Headlight", "true");
  EXPECT_EQ(LoadViewChoices(&reread).lighting, LightingMode::kHeadlight);
  EXPECT_FALSE(damaged.fullScreen);
  EXPECT_TRUE(damaged.textures);
  EXPECT_EQ(damaged.exportWidth, defaults.exportWidth);
  EXPECT_EQ(damaged.exportHeight, defaults.exportHeight);
}

// The Export dialog: the choices it opens on come back out, a name without an extension
// becomes a PNG name, and the size boxes work only for a given size.
TEST(ExportDialog, ReadsBackWhatItShows) {
  ExportChoice initial;
  initial.path = "/tmp/view";
  initial.atWindowSize = true;
  CExportDlg dialog(initial, QSize(800, 549), nullptr);
  EXPECT_TRUE(dialog.findChild<QRadioButton*>("windowSize")->text().contains("800 x 549"));
  EXPECT_FALSE(dialog.findChild<QSpinBox*>("width")->isEnabled());
  EXPECT_EQ(dialog.choice().path, "/tmp/view.png");
  EXPECT_TRUE(dialog.choice().atWindowSize);
  // `setChecked` emits `toggled` but not `clicked`, so the size boxes must follow the button's
  // state rather than a mouse click.
  dialog.findChild<QRadioButton*>("givenSize")->setChecked(true);
  EXPECT_TRUE(dialog.findChild<QSpinBox*>("width")->isEnabled());
  dialog.findChild<QSpinBox*>("height")->setValue(99999);  // held to the largest side
  dialog.findChild<QLineEdit*>("file")->setText("  /tmp/v.JPG ");
  const ExportChoice c = dialog.choice();
  EXPECT_FALSE(c.atWindowSize);
  // Only the height was set, so the width is the one the dialog opened with; 99999 was clamped to
  // 8192 by the spin box.
  EXPECT_EQ(c.size, QSize(1600, 8192));
  // The spaces around the name are cut off, and the upper-case extension counts as one: it stays
  // as typed and no `.png` is added.
  EXPECT_EQ(c.path, "/tmp/v.JPG");
}

}  // namespace
