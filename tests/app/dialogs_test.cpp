// The Properties and About dialogs as built from their resource texts, and the recent-file
// list in its settings file. Offscreen: no window system.
#include <gtest/gtest.h>

#include <QCheckBox>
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
#include <utility>

#include "app/about_dialog.h"
#include "app/export_dialog.h"
#include "app/properties_dialog.h"
#include "app/recent_files.h"
#include "app/view_choices.h"
#include "app/window_place.h"

namespace {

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
  EXPECT_EQ(dialog.values().faceCulling, 0);
}

TEST(PropertiesDialog, OpensOnGivenValues) {
  RenderProperties given{1, 1, 0, 1, 0, 4, 7};
  CPropertiesDlg dialog{given};
  EXPECT_TRUE(control<QRadioButton>(dialog, 1012)->isChecked());
  EXPECT_TRUE(control<QRadioButton>(dialog, 1003)->isChecked());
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
}

TEST(RecentFiles, KeepsFourMostRecentFirstInTheIniSection) {
  QTemporaryDir dir;
  QString ini = dir.filePath("Scenora.ini");
  {
    QSettings settings(ini, QSettings::IniFormat);
    RecentFileList list(&settings);
    EXPECT_TRUE(list.paths().isEmpty());
    for (const char* p : {"/a.kdf", "/b.kdf", "/c.kdf", "/d.kdf", "/e.kdf", "/c.kdf"}) list.Add(p);
    EXPECT_EQ(list.paths(), (QStringList{"/c.kdf", "/e.kdf", "/d.kdf", "/b.kdf"}));
    list.Remove("/e.kdf");
  }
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
  EXPECT_EQ(again.nativePaths(), (QByteArrayList{"/s/plain.kdf", latin1}));
  EXPECT_EQ(again.paths().value(1), QString::fromUtf8("/s/caf\u00e9.kdf"));
}

// The window's place: a first start fits the screen, a saved place comes back, and a damaged
// value falls back to the first start's place.
TEST(WindowPlace, FitsTheScreenAndComesBack) {
  QTemporaryDir dir;
  QSettings settings(dir.filePath("Scenora.ini"), QSettings::IniFormat);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget first;
  RestoreWindowPlace(&settings, &first);
  EXPECT_LE(first.width(), 800);
  EXPECT_LE(first.width(), screen.width() * 4 / 5);
  EXPECT_LE(first.height(), screen.height() * 4 / 5);
  EXPECT_EQ(first.geometry().center(), screen.center());
  first.setGeometry(screen.x() + 10, screen.y() + 20, 300, 200);
  SaveWindowPlace(&settings, &first);
  QWidget again;
  RestoreWindowPlace(&settings, &again);
  EXPECT_EQ(again.geometry(), first.geometry());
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
  dialog.findChild<QRadioButton*>("givenSize")->setChecked(true);
  EXPECT_TRUE(dialog.findChild<QSpinBox*>("width")->isEnabled());
  dialog.findChild<QSpinBox*>("height")->setValue(99999);  // held to the largest side
  dialog.findChild<QLineEdit*>("file")->setText("  /tmp/v.JPG ");
  const ExportChoice c = dialog.choice();
  EXPECT_FALSE(c.atWindowSize);
  EXPECT_EQ(c.size, QSize(1600, 8192));
  EXPECT_EQ(c.path, "/tmp/v.JPG");
}

}  // namespace
