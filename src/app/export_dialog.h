// CExportDlg: where File > Export Image... writes the view and at what size: a file name (PNG
// or JPEG by its extension; a name without one gets ".png") with a Browse... button, and the
// window's size or a size given in pixels (1 to 8192 each way). A name that no image writer
// takes, or a folder that takes no new file, is reported in a box over the dialog, which stays
// open. The dialog holds copies only; the caller reads choice() when exec() returns
// QDialog::Accepted.
#pragma once
#include <QDialog>
#include <QSize>
#include <QString>

class QLineEdit;
class QRadioButton;
class QSpinBox;

struct ExportChoice {
  QString path;
  bool atWindowSize = true;
  QSize size{1600, 1200};  // used unless atWindowSize
};

class CExportDlg : public QDialog {
 public:
  // `windowPixels` is the view's size in pixels, shown beside its choice.
  CExportDlg(const ExportChoice& initial, QSize windowPixels, QWidget* parent);
  ExportChoice choice() const;

 protected:
  void accept() override;

 private:
  void browse();
  QLineEdit* file_;
  QRadioButton* windowSize_;
  QRadioButton* givenSize_;
  QSpinBox* width_;
  QSpinBox* height_;
};
