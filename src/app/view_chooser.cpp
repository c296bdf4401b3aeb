#include "app/view_chooser.h"

#include "app/command_ids.h"
#include "app/native_text.h"
#include "gl/scene_renderer.h"
#include "model/camera.h"
#include "model/tree.h"

CViewChooser::CViewChooser(QWidget* parent) : QComboBox(parent) {
  setObjectName(QString("id%1").arg(kCmdViewport));
  setInsertPolicy(QComboBox::NoInsert);
  setMinimumWidth(150);
  setMaximumWidth(150);
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // The arrow keys belong to the view: the list takes the keyboard only while it is clicked
  // open, never on its own when the frame is activated.
  setFocusPolicy(Qt::ClickFocus);
  // An accepted choice of the list, by mouse or keyboard, switches the camera.
  connect(this, &QComboBox::activated, this, [this] { SelectionAccepted(); });
}

namespace {
// The six standard views, in the index order of the renderer's standard cameras.
const char* const kStandardViewNames[6] = {"<Front view>", "<Back view>", "<Left view>",
                                           "<Right view>", "<Top view>",  "<Bottom view>"};

int collectCameraName(DBOBJ* record, void* argument) {
  if (isA(record, &CAMERA_class)) static_cast<QByteArrayList*>(argument)->append(record->name);
  return 0;
}
}  // namespace

void CViewChooser::FillChooser(CSceneRenderer* renderer, MODEL* model, CAMERA* selected) {
  renderer_ = renderer;
  clear();
  // Each entry keeps the name's bytes as its data: a selection finds its camera by them, so a
  // name that is not UTF-8 is found, and two names that look alike stay apart.
  for (const char* name : kStandardViewNames) addItem(QString::fromUtf8(name), QByteArray(name));
  QByteArrayList cameras;
  if (model) walkTree(model, collectCameraName, &cameras, 0);
  for (const QByteArray& name : cameras) addItem(DisplayText(name), name);
  int index = -1;
  if (selected) {
    index = findText(DisplayText(selected->name), Qt::MatchFixedString);  // any case
  } else {
    for (int i = 0; i < count() && index < 0; ++i)
      if (itemText(i) == kStandardViewNames[0]) index = i;
  }
  setCurrentIndex(index);
}

void CViewChooser::Clear() {
  renderer_ = nullptr;
  clear();
}

void CViewChooser::SelectionAccepted() {
  if (!renderer_) return;
  int i = currentIndex();
  if (i < 0) return;
  const QByteArray name = itemData(i).toByteArray();
  CAMERA* camera = nullptr;
  if (renderer_->model)
    camera = static_cast<CAMERA*>(
        static_cast<void*>(findByName(renderer_->model, name.constData(), &CAMERA_class)));
  if (!renderer_->MakeCurrent()) return;
  renderer_->SelectCamera(camera, i);
  renderer_->SetModelView();
  renderer_->SetProjection(0);
  renderer_->Render();
  if (onSelectionAccepted) onSelectionAccepted();
}

void CViewChooser::hidePopup() {
  QComboBox::hidePopup();
  // Chosen or cancelled, the arrow keys walk again rather than run through the list.
  if (onPopupHidden) onPopupHidden();
}
