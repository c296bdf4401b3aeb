/*
 * Keeps a view's owner pointer and its place in that owner's list in step, on adding and on
 * destruction.
 */
#include "model/saved_view.h"

#include "model/tree.h"

namespace {
ClassRecord* sviewAncestors[3] = {};

void sviewDestroy(RTC* instance) {
  SVIEW* v = static_cast<SVIEW*>(instance);
  // Unlinked here so that the model's list keeps no pointer to the destroyed view.
  if (v->owner != nullptr) listRemove(&v->owner->savedViews, v);
  v->owner = nullptr;
}
}  // namespace

ClassRecord SVIEW_class = {-2,      sizeof(SVIEW), "SVIEW", &DLIST_class, sviewAncestors,
                           nullptr, sviewDestroy,  nullptr, nullptr,      nullptr,
                           {}};

void addSavedView(MODEL* model, SVIEW* view) {
  if (model == nullptr || view == nullptr) return;
  if (view->owner != nullptr) listRemove(&view->owner->savedViews, view);
  listInsert(&model->savedViews, view, 0);
  view->owner = model;
}
