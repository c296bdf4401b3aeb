// A scene of every kind of record the sequential format of a version holds, made in code with
// the values that version stores exactly (reals a single holds, the style widths below 103, the
// surface values each version keeps): written as a legacy drawing of that version and as a
// version-112 drawing, the two load into the same model. The tests compare their dumps and
// write_fuzz_seeds writes the scene of every version as a seed.
//
// In list order, as the format's sections hold them: below 103 a circle and a full ellipse of
// the old forms; a polyline (dashed from 103), a spline and a filled polygon; a text; from 103
// a circular arc and an ellipse; from 104 a mesh (from 105 a free part and a grid part, from
// 106 with surface values and a texture) and a hatch with a pattern; a container holding a line;
// then a second layer. From 103 the model has a line pattern, a hatch pattern and a material.
// Call initialiseCore() (or register the record classes) first. Header-only, for tests and tools.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "drawfile/legacy_format.h"
#include "math/mesh_utils.h"
#include "model/mesh3.h"
#include "model/patterns.h"
#include "model/regenerate.h"
#include "model/tree.h"
#include "model/wire.h"
#include "runtime/memory.h"
#include "runtime/record_ptr.h"

namespace legacy_scene {

template <class T>
T* add(CONTAINER* into, ClassRecord* cls, uint32_t id = 0) {
  T* r = newObjectAs<T>(cls);
  r->identifier = id;
  addChild(into, r);
  return r;
}

inline PointNode* points(std::initializer_list<Vec3f> list) {
  PointNode* head = nullptr;
  PointNode** tail = &head;
  for (const Vec3f& p : list) {
    const float xyz[3] = {p.x, p.y, p.z};
    pushPoint(tail, xyz);
    tail = &(*tail)->next;
  }
  return head;
}

inline double* values(std::initializer_list<double> list) {
  auto* out = static_cast<double*>(rtAllocArray(list.size(), sizeof(double)));
  int i = 0;
  for (double v : list) out[i++] = v;
  return out;
}

// The curve fields a version stores: from 103 the width, step and pattern given; below, the
// style word's width 1.5 and step 1, or nothing at all for the types without a style word.
inline void style(int32_t version, object* e, float width, double step, LINEPATT* pattern,
                  bool hasStyle = true) {
  WIRE* w = static_cast<WIRE*>(e);
  if (version >= kLegacyPatterns) {
    e->lineWidth = width;
    w->curveStep = step;
    w->linePattern = pattern;
  } else if (hasStyle) {
    e->lineWidth = kLegacyWideLine;
    w->curveStep = 1.0;
  }
}

inline MeshPart* vertexPart(std::initializer_list<Vec3f> list, uint32_t edgeRoom,
                            uint32_t faceRoom) {
  MeshPart* part = newMeshPart();
  part->vertexCount = uint32_t(list.size());
  part->vertices = static_cast<MeshVertex*>(rtAllocArray(list.size(), sizeof(MeshVertex)));
  uint32_t i = 0;
  for (const Vec3f& p : list) part->vertices[i++].position = p;
  part->edges = static_cast<MeshEdge*>(rtAllocArray(edgeRoom, sizeof(MeshEdge)));
  part->faces = static_cast<MeshFace*>(rtAllocArray(faceRoom, sizeof(MeshFace)));
  return part;
}

inline void addMesh(int32_t version, CONTAINER* into, LINEPATT*, MATRPATT* texture) {
  MESH3* mesh = add<MESH3>(into, &MESH3_class, version >= kLegacyPatterns ? 41 : 0);
  MeshPart* quad = vertexPart({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 6, 2);
  addFace(quad, 0, 1, 2, nullptr, nullptr, 0);
  addFace(quad, 0, 2, 3, nullptr, nullptr, 0);
  if (version >= kLegacyEdgeFlags) quad->edges[1].flags = kEdgeInvisible;
  appendMeshPart(mesh, quad);
  if (version >= kLegacyMeshParts) {
    // Rings of three, closed, four rings along an open tube: the stored edges tell the reader
    // that the rings close.
    MeshPart* grid = vertexPart({{0, 0, 0},
                                 {1, 0, 0},
                                 {0, 1, 0},
                                 {0, 0, 1},
                                 {1, 0, 1},
                                 {0, 1, 1},
                                 {0, 0, 2},
                                 {1, 0, 2},
                                 {0, 1, 2},
                                 {0, 0, 3},
                                 {1, 0, 3},
                                 {0, 1, 3}},
                                0, 0);
    grid->rows = 3;
    grid->columns = 3;
    GenerateGrid(grid, 3, 4);
    appendMeshPart(mesh, grid);
  }
  if (version < kLegacySurface) return;
  SurfaceRecord* s = mesh->surface;
  s->shadingFlags = 3;  // smooth, specular near diffuse
  s->shininess = version >= kLegacyOldShininess ? 30.0f : 50.0f;
  if (version >= kLegacyOldShininess) s->transparency = 0.25f;
  if (version >= kLegacyShading) {
    s->ambient = 0.5f;
    s->diffuse = 0.75f;
    s->specular = 0.5f;
  }
  MapSlot& slot = s->slots[kSlotTexture];
  slot.source = kMapImage;
  slot.coordKind = kCoordStored;
  slot.image.uTiling = 2;
  slot.image.vTiling = 3;
  slot.image.flags = 1;  // a quarter turn
  slot.image.angle = -90;
  slot.image.texture = texture;
  buildTextureMatrix(slot.image.textureMatrix, 2, 3, -90, 0, 0, 0, 0);
}

// The scene of `version` (102 to 111), regenerated.
inline RecordPtr<MODEL> sceneFor(int32_t version) {
  RecordPtr<MODEL> model = makeRecord<MODEL>(&MODEL_class);
  MODEL* m = model.get();
  const bool head = version >= kLegacyPatterns;
  LINEPATT* dashed = nullptr;
  HATCHPATT* grid = nullptr;
  MATRPATT* bricks = nullptr;
  if (head) {
    dashed = static_cast<LINEPATT*>(newNamedRecord("Dashed", &LINEPATT_class));
    dashed->dashCount = 2;
    dashed->dashes = values({0.5, -0.25});
    addPattern(m, dashed);
    grid = static_cast<HATCHPATT*>(newNamedRecord("Grid", &HATCHPATT_class));
    grid->lineCount = 1;
    grid->lines = static_cast<HatchLine*>(rtAllocArray(1, sizeof(HatchLine)));
    grid->lines[0] = HatchLine{45, 0, 0, 0, 0.5, 2, values({0.25, -0.125})};
    addPattern(m, grid);
    bricks = static_cast<MATRPATT*>(newNamedRecord("Bricks", &MATRPATT_class));
    releaseImage(bricks);
    bricks->width = bricks->height = 2;
    bricks->pixels = static_cast<uint8_t*>(rtAlloc(12));
    for (int i = 0; i < 12; ++i) bricks->pixels[i] = uint8_t(20 * i);
    addPattern(m, bricks);
  }
  auto id = [&](uint32_t n) { return head ? n : 0u; };
  CONTAINER* layer = static_cast<CONTAINER*>(static_cast<DBOBJ*>(m->children));

  if (!head) {
    ELARC* circle = add<ELARC>(layer, &ELARC_class);
    circle->a = {1, 1, 0};
    circle->b = {3, 1, 0};
    circle->c = {1, 3, 0};
    circle->flags = kArcCircular | kArcFull;
    circle->colour = 5;
    style(version, circle, 0, 0, nullptr);
    ELARC* ellipse = add<ELARC>(layer, &ELARC_class);
    ellipse->a = {0, 0, 0};
    ellipse->b = {2, 0, 0};
    ellipse->c = {0, 1, 0};
    ellipse->flags = kArcFull;
  }
  XPLINE* line = add<XPLINE>(layer, &XPLINE_class, id(11));
  line->controlPoints = points({{0, 0, 0}, {4, 0, 0}, {4, 2, 0}});
  line->colour = 3;
  style(version, line, 0.5f, 0.25, dashed);
  XPLINE* spline = add<XPLINE>(layer, &XPLINE_class, id(12));
  spline->kind = kXplineSpline;
  spline->controlPoints = points({{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 1}});
  style(version, spline, 0.25f, 0.5, nullptr);
  XPLINE* filled = add<XPLINE>(layer, &XPLINE_class, id(13));
  filled->kind = kXplineFilled;
  filled->controlPoints = points({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
  pushPolyline(&filled->polylines, points({{0, 0, 0}, {1, 1, 0}}));
  style(version, filled, 0, 0.5, nullptr);
  TEXT2* text = add<TEXT2>(layer, &TEXT2_class, id(14));
  rtFree(text->text);
  text->text = rtStrdup("AB");
  text->insert = {1, 2, 0};
  text->t[0] = 1;
  text->t[1] = 1.5;
  text->t[2] = 0.5;
  text->colour = 7;
  text->font = static_cast<FONTPATT*>(findPattern(m, "DEFAULT", &FONTPATT_class));
  text->reference = version >= kLegacyTextVector ? Vec3d{0, 0.6, 0.8} : Vec3d{0, 0, 0};
  if (head) {
    text->lineWidth = 0.125f;
    text->curveStep = 2;
    text->t[4] = 0.25;
    text->t[5] = 0.75;
    text->textFlags = 1;
  }
  if (head) {
    ELARC* arc = add<ELARC>(layer, &ELARC_class, 15);
    arc->a = {0, 0, 0};
    arc->b = {2, 0, 0};
    arc->c = {0, 2, 0};
    arc->d1 = 0.5;
    arc->d2 = 2.5;
    arc->flags = kArcCircular;
    style(version, arc, 0, 0.25, nullptr);
    ELARC* ellipse = add<ELARC>(layer, &ELARC_class, 16);
    ellipse->a = {0, 0, 1};
    ellipse->b = {0, 3, 1};
    ellipse->c = {-1, 0, 1};
    ellipse->flags = kArcFull;
    style(version, ellipse, 0, 0.5, dashed);
  }
  if (version >= kLegacyTextVector) {
    addMesh(version, layer, dashed, bricks);
    HATCH* hatch = add<HATCH>(layer, &HATCH_class, 17);
    hatch->hatchPattern = grid;
    hatch->h1 = 1;
    pushPolyline(&hatch->l1, points({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}));
  }
  CONTAINER* group = add<CONTAINER>(layer, &CONTAINER_class, id(21));
  XPLINE* inner = add<XPLINE>(group, &XPLINE_class, id(22));
  inner->controlPoints = points({{0, 0, 5}, {1, 0, 5}});
  style(version, inner, 0, 1, nullptr);

  LAYER* walls = newObjectAs<LAYER>(&LAYER_class);
  addLayer(m, walls, "walls");
  XPLINE* wall = add<XPLINE>(walls, &XPLINE_class, id(31));
  wall->kind = kXplineSpline;
  wall->controlPoints = points({{0, 0, 0}, {0, 5, 0}, {5, 5, 0}});
  style(version, wall, 0, 1, nullptr);
  regenerate(m);
  return model;
}

}  // namespace legacy_scene
