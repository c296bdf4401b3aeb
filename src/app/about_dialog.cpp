/*
 * Builds the whole dialog in its constructor: icon, version text and OK button in a row, above a
 * two-column grid filled from a static table of keys and effects. OK closes the dialog through
 * accept.
 */
#include "app/about_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

#include "app/app_resources.h"

namespace {
// Display text only: a pair added here gains a grid row but binds no key.
const char* const keyTable[][2] = {
    {"Arrow Up/Down", "forward/back"},
    {"Arrow Left/Right", "camera target left/right"},
    {"Page Up/Down", "camera target up/down"},
    {"Ctrl + Arrow Left/Right", "camera view point left/right"},
    {"Ctrl + Page Up/Down", "camera view point up/down"},
    {"Shift + Arrow Up/Down", "slide up/down"},
    {"Shift + Arrow Left/Right", "slide left/right"},
    {"Shift + Page Up/Down", "bank left/right"},
    {"Grey +/-", "zoom in/out"},
};
}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  // Must come before the icon is loaded, since its ":/" path is looked up among the registered
  // resources.
  ensureAppResources();
  setWindowTitle("About Scenora");
  auto* icon = new QLabel;
  icon->setPixmap(QIcon(":/scenora/scenora.xpm").pixmap(32, 32));
  auto* version = new QLabel("Scenora Version 1.5");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* keys = new QGroupBox("Key usage ");
  auto* grid = new QGridLayout(keys);
  int row = 0;
  for (const auto& entry : keyTable) {
    grid->addWidget(new QLabel(entry[0]), row, 0);
    grid->addWidget(new QLabel(entry[1]), row, 1);
    ++row;
  }

  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  // Stretch 1 gives the label the spare width.
  top->addWidget(version, 1);
  top->addWidget(buttons);
  // Installing this layout makes the dialog the parent of the widgets, which it then deletes.
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(keys);
}
