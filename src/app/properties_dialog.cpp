/*
 * Builds the form, loads a private copy of the settings into the controls and assembles a new
 * RenderProperties on request. Face culling is copied back on every click, because it also
 * switches the facing buttons; the other edited settings stay in their widgets until values()
 * reads them. The copy also carries fields without a control, so they come back as they were
 * given.
 */
#include "app/properties_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {
// Hands back the concrete widget type, so creating and naming fit in one expression. The name is
// the decimal id, for instance "1001" for the culling box.
template <typename W>
W* named(W* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

// The range is 1 to maximum, and the slider clamps the position into it: with a maximum of 31, 40
// becomes 31 and 0 becomes 1. values() then returns the clamped number even if the user moves
// nothing.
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

  // Widgets made here without a parent get one when a layout of this dialog takes them in, so Qt
  // deletes them with the dialog.
  auto* method = new QGroupBox("&Method");
  smooth_ = named(new QRadioButton("&Smooth"), IdSmooth);
  flat_ = named(new QRadioButton("&Flat"), IdFlat);
  auto* wireframe = named(new QRadioButton("&Wireframe"), IdWireframe);
  wireframe->setEnabled(false);  // never read
  auto* shadingGroup = new QButtonGroup(this);
  shadingGroup->addButton(smooth_);
  shadingGroup->addButton(flat_);
  shadingGroup->addButton(wireframe);
  twoSided_ = named(new QCheckBox("&Two-sided shading"), IdTwoSided);
  auto* methodLayout = new QVBoxLayout(method);
  methodLayout->addWidget(smooth_);
  methodLayout->addWidget(flat_);
  methodLayout->addWidget(wireframe);
  methodLayout->addWidget(twoSided_);

  auto* cullingGroup = named(new QGroupBox, IdCullingGroup);
  culling_ = named(new QCheckBox("Face &culling enable"), IdCulling);
  backFacing_ = named(new QRadioButton("&Back facing"), IdBackFacing);
  frontFacing_ = named(new QRadioButton("F&ront facing"), IdFrontFacing);
  auto* facingGroup = new QButtonGroup(this);
  facingGroup->addButton(backFacing_);
  facingGroup->addButton(frontFacing_);
  auto* cullingLayout = new QVBoxLayout(cullingGroup);
  cullingLayout->addWidget(culling_);
  cullingLayout->addWidget(backFacing_);
  cullingLayout->addWidget(frontFacing_);

  auto* frameGroup = new QGroupBox("&Animation frame rate");
  frameRate_ = trackbar(IdFrameRate, 31, 3, values.frameRate);
  (new QVBoxLayout(frameGroup))->addWidget(frameRate_);
  auto* stepGroup = new QGroupBox("Wal&k through step rate");
  stepRate_ = trackbar(IdStepRate, 41, 4, values.walkStepRate);
  (new QVBoxLayout(stepGroup))->addWidget(stepRate_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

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
  // A disabled facing button keeps its check mark, so the chosen side survives while culling is
  // off.
  backFacing_->setEnabled(culling_->isChecked());
  frontFacing_->setEnabled(culling_->isChecked());
  connect(culling_, &QCheckBox::clicked, this, [this] { cullingClicked(); });
}

// Runs on clicked, which setChecked() does not emit; a change of the box made in code would leave
// values_.faceCulling at its old value.
void CPropertiesDlg::cullingClicked() {
  values_.faceCulling = culling_->isChecked() ? 1 : 0;
  backFacing_->setEnabled(values_.faceCulling != 0);
  frontFacing_->setEnabled(values_.faceCulling != 0);
}

// Face culling comes from the copy, which cullingClicked() keeps current. Wireframe cannot be
// chosen, so an unchecked flat_ means smooth.
RenderProperties CPropertiesDlg::values() const {
  RenderProperties v = values_;
  v.frameRate = frameRate_->value();
  v.walkStepRate = stepRate_->value();
  v.twoSidedLighting = twoSided_->isChecked() ? 1 : 0;
  v.flatShading = flat_->isChecked() ? 1 : 0;
  v.cullBackFaces = backFacing_->isChecked() ? 1 : 0;
  return v;
}
