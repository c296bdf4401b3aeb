/*
 * Builds the dialog that asks for a scene file and what goes into it, and turns the widgets into
 * an ExportSceneChoice. The constructor sets the fields from the caller's earlier choice and the
 * frame on view, browsing replaces only the name, and choice() reads everything back.
 */
#include "app/export_scene_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CExportSceneDlg::CExportSceneDlg(const ExportSceneChoice& initial, int frame, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("Export Scene");
  file_ = new QLineEdit(initial.path);
  file_->setObjectName("file");
  file_->setMinimumWidth(320);
  auto* browse = new QPushButton("&Browse...");
  browse->setObjectName("browse");
  connect(browse, &QPushButton::clicked, this, &CExportSceneDlg::browse);
  animation_ = new QCheckBox("&Animation");
  animation_->setObjectName("animation");
  animation_->setChecked(initial.animation);
  lines_ = new QCheckBox("&Lines of curves, hatches and texts");
  lines_->setObjectName("lines");
  lines_->setChecked(initial.lines);
  // With frame 12 the box reads "The pose of frame 12" and keeps the earlier choice. With frame 0
  // it is disabled and cleared, even if initial.atFrame is true, as there is no frame to take the
  // pose from.
  atFrame_ = new QCheckBox(frame > 0 ? QString("The pose of &frame %1").arg(frame)
                                     : QString("The pose of the &frame shown"));
  atFrame_->setObjectName("atFrame");
  atFrame_->setEnabled(frame > 0);
  atFrame_->setChecked(frame > 0 && initial.atFrame);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  // OK closes the dialog whatever the name field holds; a blank field makes choice() return an
  // empty path.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* grid = new QGridLayout(this);
  auto* fileLabel = new QLabel("&File:");
  fileLabel->setBuddy(file_);
  grid->addWidget(fileLabel, 0, 0);
  grid->addWidget(file_, 0, 1);
  grid->addWidget(browse, 0, 2);
  grid->addWidget(animation_, 1, 0, 1, 3);
  grid->addWidget(lines_, 2, 0, 1, 3);
  grid->addWidget(atFrame_, 3, 0, 1, 3);
  grid->addWidget(buttons, 4, 0, 1, 3);
}

void CExportSceneDlg::browse() {
  const QString chosen = QFileDialog::getSaveFileName(
      this, "Export Scene", file_->text(),
      "glTF binary scene (*.glb);;glTF scene with files beside it (*.gltf)");
  // Empty means the file dialog was cancelled, and the old name is kept.
  if (!chosen.isEmpty()) file_->setText(chosen);
}

// "house" gives "house.glb" and "house.gltf" stays; an empty name gets no extension, so the caller
// can still tell that none was given.
ExportSceneChoice CExportSceneDlg::choice() const {
  ExportSceneChoice c;
  c.path = file_->text().trimmed();
  // A name without an extension is one binary file.
  if (!c.path.isEmpty() && QFileInfo(c.path).suffix().isEmpty()) c.path += ".glb";
  c.animation = animation_->isChecked();
  c.lines = lines_->isChecked();
  // A disabled box counts as no, so atFrame can be true only if the constructor got a frame above
  // 0.
  c.atFrame = atFrame_->isEnabled() && atFrame_->isChecked();
  return c;
}
