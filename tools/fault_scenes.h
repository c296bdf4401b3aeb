// Scenes of faults found by review and by hostile input, made in code: the tests write each as
// the drawing that showed the fault and check what the loader makes of it, and write_fuzz_seeds
// saves the same drawings as seeds, so that the fuzz targets replay them.
//   CoarseArcScene      an arc whose curve step is too coarse to draw, then a layer "meshes"
//                       holding a mesh (an older drawing once lost everything after the arc)
//   FlatTextScene       a text "AB" whose reference vector is zero (it once drew nothing)
//   UnfillableHatchScene  a hatch whose contour leaves its plane (its "min_diag=" line once
//                       went before the JSON dump)
//   CutShortScene       every record a drawing holds, with a font of two small glyphs, for
//                       cutting at every length (cuts were once taken for damaged records)
// Call initialiseCore() first. Header-only, for tests and tools.
#pragma once
#include <cstdint>

#include "legacy_scene.h"
#include "model/stroke_font.h"

namespace fault_scenes {

// `flags` as an ELARC holds them (kArcFull | kArcCircular a circle, 0 an elliptical arc).
inline RecordPtr<MODEL> CoarseArcScene(uint32_t flags) {
  RecordPtr<MODEL> scene(newObjectAs<MODEL>(&MODEL_class));
  ELARC* arc = legacy_scene::add<ELARC>(static_cast<LAYER*>(scene->children), &ELARC_class);
  arc->b = {1, 0, 0};
  arc->c = {0, 1, 0};
  arc->d2 = 1;
  arc->flags = flags;
  arc->curveStep = 3.5;  // fewer than two segments in a full turn
  LAYER* meshes = newObjectAs<LAYER>(&LAYER_class);
  addLayer(scene.get(), meshes, "meshes");
  legacy_scene::add<MESH3>(meshes, &MESH3_class);
  return scene;
}

// The text's insertion point is (1, 2, 3), its cell 1 by 1.5, in the DEFAULT font.
inline RecordPtr<MODEL> FlatTextScene() {
  RecordPtr<MODEL> scene(newObjectAs<MODEL>(&MODEL_class));
  TEXT2* text = legacy_scene::add<TEXT2>(static_cast<LAYER*>(scene->children), &TEXT2_class);
  rtFree(text->text);
  text->text = rtStrdup("AB");
  text->insert = {1, 2, 3};
  text->t[0] = 1;
  text->t[1] = 1.5;
  text->reference = {0, 0, 0};
  text->font = static_cast<FONTPATT*>(findPattern(scene.get(), "DEFAULT", &FONTPATT_class));
  return scene;
}

inline RecordPtr<MODEL> UnfillableHatchScene() {
  RecordPtr<MODEL> scene(newObjectAs<MODEL>(&MODEL_class));
  HATCH* hatch = legacy_scene::add<HATCH>(static_cast<LAYER*>(scene->children), &HATCH_class);
  pushPolyline(&hatch->l1, legacy_scene::points({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 9}}));
  return scene;
}

inline RecordPtr<MODEL> CutShortScene() {
  RecordPtr<MODEL> scene = legacy_scene::sceneFor(111);
  auto* font = static_cast<FONTPATT*>(findPattern(scene.get(), "DEFAULT", &FONTPATT_class));
  freeFont(&font->font);
  font->font = newFont();
  for (int code : {'A', 'B'}) {
    auto* segments = static_cast<int8_t*>(rtAlloc(8));
    for (int i = 0; i < 8; ++i) segments[i] = int8_t(i);
    font->font->glyphs[code] = {segments, 1};
  }
  return scene;
}

}  // namespace fault_scenes
