/*
 * Builds the dialog that asks for an image file and its size, and lets OK close it only with a
 * name that checkImageOutput accepts. The constructor fills the widgets from the caller's last
 * choice, and browsing merely replaces the text of the name field, so a picked name goes through
 * the same check as a typed one. Both accept() and the caller read the fields through choice(), so
 * the path that was checked is the path handed out.
 */
#include "app/export_dialog.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "app/native_text.h"
#include "gl/headless_render.h"
#include "image/image_writer.h"

namespace {
// The range goes in before the value: a new QSpinBox stops at 99, so 1600 set first would be cut
// to 99. The box has no parent until the grid layout gives it the dialog.
QSpinBox* sideBox(const char* name, int value) {
  auto* box = new QSpinBox;
  box->setObjectName(name);
  box->setRange(1, kMaxSnapshotSide);
  box->setValue(value);
  box->setSuffix(" px");
  return box;
}
}  // namespace

CExportDlg::CExportDlg(const ExportChoice& initial, QSize windowPixels, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("Export Image");
  file_ = new QLineEdit(initial.path);
  file_->setObjectName("file");
  file_->setMinimumWidth(320);
  auto* browse = new QPushButton("&Browse...");
  browse->setObjectName("browse");
  connect(browse, &QPushButton::clicked, this, &CExportDlg::browse);
  windowSize_ = new QRadioButton(
      QString("&Window size (%1 x %2)").arg(windowPixels.width()).arg(windowPixels.height()));
  windowSize_->setObjectName("windowSize");
  givenSize_ = new QRadioButton("&Size:");
  givenSize_->setObjectName("givenSize");
  width_ = sideBox("width", initial.size.width());
  height_ = sideBox("height", initial.size.height());
  (initial.atWindowSize ? windowSize_ : givenSize_)->setChecked(true);
  auto enableSize = [this] {
    width_->setEnabled(givenSize_->isChecked());
    height_->setEnabled(givenSize_->isChecked());
  };
  // The two radio buttons exclude each other once the dialog is their common parent, so listening
  // to one is enough. The direct call sets the first state, because the button was checked before
  // the connection existed.
  connect(givenSize_, &QRadioButton::toggled, this, enableSize);
  enableSize();

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  // accept is virtual, so OK reaches CExportDlg::accept and its check although the base method is
  // named.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* grid = new QGridLayout(this);
  auto* fileLabel = new QLabel("&File:");
  fileLabel->setBuddy(file_);
  grid->addWidget(fileLabel, 0, 0);
  grid->addWidget(file_, 0, 1, 1, 3);
  grid->addWidget(browse, 0, 4);
  grid->addWidget(windowSize_, 1, 0, 1, 5);
  grid->addWidget(givenSize_, 2, 0);
  grid->addWidget(width_, 2, 1);
  grid->addWidget(new QLabel("x"), 2, 2);
  grid->addWidget(height_, 2, 3);
  grid->addWidget(buttons, 3, 0, 1, 5);
}

void CExportDlg::browse() {
  const QString chosen = QFileDialog::getSaveFileName(
      this, "Export Image", file_->text(), "PNG image (*.png);;JPEG image (*.jpg *.jpeg)");
  // A cancelled file dialog returns an empty string; the name already typed then stays.
  if (!chosen.isEmpty()) file_->setText(chosen);
}

void CExportDlg::accept() {
  // A name the writers do not take, or a folder that takes no file, is said here, and the
  // dialog stays open for another name.
  const QString path = choice().path;
  // This text is shown only for an empty path, where && skips the check that would otherwise give
  // the reason.
  std::string error = "no file name is given";
  if (!path.isEmpty() && checkImageOutput(QFile::encodeName(path).toStdString(), &error)) {
    QDialog::accept();
    return;
  }
  QMessageBox box(QMessageBox::Warning, windowTitle(), "The image cannot be written there.",
                  QMessageBox::Ok, this);
  box.setInformativeText(DisplayText(QByteArray::fromStdString(error)) +
                         ".\nA PNG (.png) or JPEG (.jpg, .jpeg) file in a folder you may write to "
                         "can be.");
  box.exec();
  file_->setFocus();
}

// Trimming comes first, so a name of blanks stays empty instead of becoming ".png". "view" gives
// "view.png", while "view.v2" has the suffix "v2" and is left as it is for accept() to judge.
ExportChoice CExportDlg::choice() const {
  ExportChoice c;
  c.path = file_->text().trimmed();
  // A name without an extension is a PNG image.
  if (!c.path.isEmpty() && QFileInfo(c.path).suffix().isEmpty()) c.path += ".png";
  c.atWindowSize = windowSize_->isChecked();
  c.size = QSize(width_->value(), height_->value());
  return c;
}
