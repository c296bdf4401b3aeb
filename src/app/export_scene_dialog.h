// CExportSceneDlg: where File > Export Scene... writes the scene as glTF 2.0 and with what: a
// file name (.glb one binary file, .gltf the JSON with its buffer and images beside it; a name
// without an extension gets ".glb") with a Browse... button, the animation (or not), the lines
// of a drawing (the View menu's Lines choice to begin with), and, while the view shows an
// animation frame, the pose of that frame instead of the scene as it opens: the choices of
// `scenora --export`. The dialog holds copies only; the caller reads choice() when exec()
// returns QDialog::Accepted.
#pragma once
#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;

struct ExportSceneChoice {
  QString path;
  bool animation = true;
  bool lines = false;
  bool atFrame = false;  // the pose of the frame shown
};

class CExportSceneDlg : public QDialog {
 public:
  // `frame` is the animation frame the view shows, counted from 1, or 0 when it shows none.
  CExportSceneDlg(const ExportSceneChoice& initial, int frame, QWidget* parent);
  ExportSceneChoice choice() const;

 private:
  void browse();
  QLineEdit* file_;
  QCheckBox* animation_;
  QCheckBox* lines_;
  QCheckBox* atFrame_;
};
