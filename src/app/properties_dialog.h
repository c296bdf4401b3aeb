// CPropertiesDlg: edits the five render settings, the walk step rate and the animation frame
// rate. The dialog only holds copies; the caller writes them back when exec() returns
// QDialog::Accepted, so Cancel changes nothing. Each rate shows its value in its units beside
// the trackbar; a control that cannot apply (the facing buttons without culling, the
// wireframe method) is hidden rather than shown greyed.
#pragma once
#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QRadioButton;
class QSlider;

struct RenderProperties {
  int flatShading = 0;
  int lighting = 1;  // not shown; passed through unchanged
  int twoSidedLighting = 1;
  int faceCulling = 0;
  int cullBackFaces = 1;
  int frameRate = 15;     // 1 to 31
  int walkStepRate = 10;  // 1 to 41
};

class CPropertiesDlg : public QDialog {
 public:
  // Control ids of the dialog resource, also used as the widgets' object names.
  enum : int {
    kIdCulling = 1001,
    kIdBackFacing = 1002,
    kIdFrontFacing = 1003,
    kIdFrameRate = 1005,
    kIdStepRate = 1006,
    kIdCullingGroup = 1009,
    kIdTwoSided = 1010,
    kIdSmooth = 1011,
    kIdFlat = 1012,
    kIdWireframe = 1013,
  };

  explicit CPropertiesDlg(const RenderProperties& values, QWidget* parent = nullptr);
  // The values as the controls stand; read after the dialog was accepted.
  RenderProperties values() const;

 private:
  void cullingClicked();
  void showFacing(bool culling);
  void showRates();

  RenderProperties values_;
  QRadioButton* smooth_;
  QRadioButton* flat_;
  QCheckBox* twoSided_;
  QCheckBox* culling_;
  QRadioButton* backFacing_;
  QRadioButton* frontFacing_;
  QSlider* frameRate_;
  QSlider* stepRate_;
  QLabel* frameRateText_;
  QLabel* stepRateText_;
};

// The rates in words: "15 frames a second (one every 66 ms)", "1 % of the distance to the
// target a step".
QString FrameRateText(int rate);
QString StepRateText(int rate);
