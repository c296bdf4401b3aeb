/*
 * Edits a private copy of the render settings through check boxes, radio buttons and two sliders,
 * with each rate put into words beside its slider. The constructor builds the controls and sets
 * them from the given values. values() starts from the copy and overwrites five fields from the
 * controls; face culling is instead written into the copy on each click, and lighting passes
 * through untouched.
 */
#include "app/properties_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace {
// Names the widget with its id in decimal (1005 becomes "1005") and returns it with its own type,
// so that creation and naming fit in one expression.
template <typename W>
W* named(W* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

// The slider clamps the position to 1..maximum, so a stored frame rate of 40 starts at 31 and
// values() then returns 31. The tick distance is also the page step.
QSlider* trackbar(int id, int maximum, int tick, int position) {
  auto* slider = named(new QSlider(Qt::Horizontal), id);
  slider->setRange(1, maximum);
  slider->setTickPosition(QSlider::TicksBelow);
  slider->setTickInterval(tick);
  slider->setPageStep(tick);
  slider->setValue(position);
  return slider;
}
}  // namespace

CPropertiesDlg::CPropertiesDlg(const RenderProperties& values, QWidget* parent)
    : QDialog(parent), values_(values) {
  setWindowTitle("Properties");

  auto* method = new QGroupBox("&Method");
  smooth_ = named(new QRadioButton("&Smooth"), kIdSmooth);
  flat_ = named(new QRadioButton("&Flat"), kIdFlat);
  auto* wireframe = named(new QRadioButton("&Wireframe"), kIdWireframe);
  wireframe->setEnabled(false);  // never read: a choice that cannot apply is not offered
  wireframe->hide();
  auto* shadingGroup = new QButtonGroup(this);
  shadingGroup->addButton(smooth_);
  shadingGroup->addButton(flat_);
  shadingGroup->addButton(wireframe);
  twoSided_ = named(new QCheckBox("&Two-sided shading"), kIdTwoSided);
  auto* methodLayout = new QVBoxLayout(method);
  methodLayout->addWidget(smooth_);
  methodLayout->addWidget(flat_);
  methodLayout->addWidget(wireframe);
  methodLayout->addWidget(twoSided_);

  auto* cullingGroup = named(new QGroupBox, kIdCullingGroup);
  culling_ = named(new QCheckBox("Face &culling enable"), kIdCulling);
  backFacing_ = named(new QRadioButton("&Back facing"), kIdBackFacing);
  frontFacing_ = named(new QRadioButton("F&ront facing"), kIdFrontFacing);
  auto* facingGroup = new QButtonGroup(this);
  facingGroup->addButton(backFacing_);
  facingGroup->addButton(frontFacing_);
  auto* cullingLayout = new QVBoxLayout(cullingGroup);
  cullingLayout->addWidget(culling_);
  cullingLayout->addWidget(backFacing_);
  cullingLayout->addWidget(frontFacing_);

  // The facing buttons only apply with culling on: hidden without it, in a place kept for them.
  for (QRadioButton* facing : {backFacing_, frontFacing_}) {
    QSizePolicy policy = facing->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    facing->setSizePolicy(policy);
  }

  // Each rate with its value in words beside it, as it moves.
  auto* frameGroup = new QGroupBox("&Animation frame rate");
  frameRate_ = trackbar(kIdFrameRate, 31, 3, values.frameRate);
  frameRateText_ = new QLabel;
  frameRateText_->setObjectName("frameRateText");
  auto* frameLayout = new QVBoxLayout(frameGroup);
  frameLayout->addWidget(frameRate_);
  frameLayout->addWidget(frameRateText_);
  auto* stepGroup = new QGroupBox("Wal&k through step rate");
  stepRate_ = trackbar(kIdStepRate, 41, 4, values.walkStepRate);
  stepRateText_ = new QLabel;
  stepRateText_->setObjectName("stepRateText");
  auto* stepLayout = new QVBoxLayout(stepGroup);
  stepLayout->addWidget(stepRate_);
  stepLayout->addWidget(stepRateText_);
  connect(frameRate_, &QSlider::valueChanged, this, [this] { showRates(); });
  connect(stepRate_, &QSlider::valueChanged, this, [this] { showRates(); });
  // The sliders got their values before they were connected, so no signal has filled the labels
  // yet. showRates() reads both sliders and both labels, which must all exist by now.
  showRates();

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  // The layouts make the widgets children of the dialog, directly or through their group boxes, so
  // the dialog deletes them and the member pointers own nothing.
  auto* grid = new QGridLayout(this);
  grid->addWidget(method, 0, 0);
  grid->addWidget(cullingGroup, 0, 1);
  grid->addWidget(frameGroup, 1, 0, 1, 2);
  grid->addWidget(stepGroup, 2, 0, 1, 2);
  grid->addWidget(buttons, 3, 0, 1, 2);

  twoSided_->setChecked(values.twoSidedLighting != 0);
  (values.flatShading ? flat_ : smooth_)->setChecked(true);
  culling_->setChecked(values.faceCulling != 0);
  (values.cullBackFaces ? backFacing_ : frontFacing_)->setChecked(true);
  // Needs the facing buttons inside their group box already: a widget without a parent would open
  // as a window of its own when made visible.
  showFacing(culling_->isChecked());
  connect(culling_, &QCheckBox::clicked, this, [this] { cullingClicked(); });
}

// Hiding leaves the checked button as it is, so the chosen facing returns when culling is switched
// on again, and values() reports it even with culling off.
void CPropertiesDlg::showFacing(bool culling) {
  for (QRadioButton* facing : {backFacing_, frontFacing_}) {
    facing->setEnabled(culling);
    facing->setVisible(culling);
  }
}

// Runs on clicked, which setChecked() does not emit: code that changes the check box by itself
// leaves values_.faceCulling as it was.
void CPropertiesDlg::cullingClicked() {
  values_.faceCulling = culling_->isChecked() ? 1 : 0;
  showFacing(values_.faceCulling != 0);
}

// The division drops the fraction: 15 gives 1000 / 15 = 66 ms. A rate of 0 or less is divided as
// 1, so it cannot divide by zero.
QString FrameRateText(int rate) {
  return QString("%1 frames a second (one every %2 ms)").arg(rate).arg(1000 / qMax(1, rate));
}

QString StepRateText(int rate) {
  // A step moves the eye this part of its distance to the target (camera_walk.h).
  const double percent = std::pow(10.0, rate * 0.1) * 0.001 * 100;
  // From 100 up the number is written in whole percent, because 'g' with 3 digits would turn 1259
  // into "1.26e+03".
  const QString shown = percent >= 100 ? QString::number(percent, 'f', 0)
                                       : QString::number(percent, 'g', percent < 1 ? 2 : 3);
  return QString("%1 % of the distance to the target a step").arg(shown);
}

void CPropertiesDlg::showRates() {
  frameRateText_->setText(FrameRateText(frameRate_->value()));
  stepRateText_->setText(StepRateText(stepRate_->value()));
}

// faceCulling comes from the copy, not from the check box, so it depends on cullingClicked()
// having run.
RenderProperties CPropertiesDlg::values() const {
  RenderProperties v = values_;
  v.frameRate = frameRate_->value();
  v.walkStepRate = stepRate_->value();
  v.twoSidedLighting = twoSided_->isChecked() ? 1 : 0;
  v.flatShading = flat_->isChecked() ? 1 : 0;
  v.cullBackFaces = backFacing_->isChecked() ? 1 : 0;
  return v;
}
