// CViewChooser, the toolbar's drop-down list of the six standard views and the model's cameras:
// a choice switches the renderer it was filled for to that camera. It knows neither the frame
// nor the view; they hear of a choice and of the list closing through its two callbacks.
#pragma once
#include <QComboBox>
#include <functional>

struct CAMERA;
struct MODEL;
class CSceneRenderer;

// The drop-down list of the six standard views and the model's cameras.
class CViewChooser : public QComboBox {
 public:
  explicit CViewChooser(QWidget* parent);
  // Refills the list from the model and selects the entry of `selected` (by name, without
  // regard to case) or "<Front view>" (exact). The renderer is remembered for selections.
  void FillChooser(CSceneRenderer* renderer, MODEL* model, CAMERA* selected);
  // Empties the list and forgets the renderer (the view has no scene).
  void Clear();
  // The user accepted the current selection: the renderer switches to it and redraws.
  void SelectionAccepted();
  CSceneRenderer* renderer() const { return renderer_; }
  // Closing the list, chosen or cancelled, gives the keyboard back to the view.
  void hidePopup() override;
  // Called after every accepted selection (the view's fitted first view then gives way).
  std::function<void()> onSelectionAccepted;
  // Called when the list closes, chosen or cancelled (the frame gives the keyboard back to the
  // view).
  std::function<void()> onPopupHidden;

 private:
  CSceneRenderer* renderer_ = nullptr;
};
