// Saved views (class SVIEW): records with no data of their own, held in the saved-view list of
// the MODEL that owns them.
#pragma once
#include "runtime/dlist.h"

struct MODEL;

struct SVIEW : DLIST {
  MODEL* owner;
};

extern ClassRecord SVIEW_class;

// Appends the view to the model's saved-view list (taking it out of any other first).
void addSavedView(MODEL* model, SVIEW* view);
