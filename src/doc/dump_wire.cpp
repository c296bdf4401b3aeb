// Curve, hatch and text fields of the model dump.
#include "doc/dump_classes.h"
#include "model/patterns.h"
#include "model/wire.h"
#include "runtime/json_writer.h"

namespace {

// The key is written in either case, and null stands for a wire without a pattern, which keeps it
// apart from a pattern whose name is empty.
void patternName(JsonWriter& json, const char* key, const PATT* pattern) {
  json.key(key);
  if (pattern == nullptr) {
    json.null();
  } else {
    json.value(pattern->name);
  }
}

// The point counts of a polyline list, in list order.
void pointCounts(JsonWriter& json, const char* key, const PolylineNode* list) {
  json.key(key);
  json.beginArray(true);
  // One number for each polyline: a list of two polylines with 5 and 3 points gives [5, 3], and a
  // null list gives [].
  for (const PolylineNode* p = list; p != nullptr; p = p->next) json.value(countPoints(p->points));
  json.endArray();
}

void point(JsonWriter& json, const char* key, const Vec3f& p) {
  json.key(key);
  json.beginArray(true);
  for (float v : {p.x, p.y, p.z}) json.value(v);
  json.endArray();
}

}  // namespace

// The first three fields are common to the whole family. After them the first class that matches
// adds its own fields; a wire of none of the four classes ends with the common ones.
void DumpWireFields(JsonWriter& json, const WIRE* w) {
  json.field("curve_step", w->curveStep);
  patternName(json, "line_pattern", w->linePattern);
  pointCounts(json, "polylines", w->polylines);
  if (isA(w, &XPLINE_class)) {
    const XPLINE* x = static_cast<const XPLINE*>(w);
    json.field("kind", x->kind);
    // The control points are counted apart from the polylines above, so the two counts may differ.
    json.field("control_points", countPoints(x->controlPoints));
  } else if (isA(w, &ELARC_class)) {
    const ELARC* a = static_cast<const ELARC*>(w);
    json.field("flags", a->flags);
    point(json, "A", a->a);
    point(json, "B", a->b);
    point(json, "C", a->c);
    json.field("D1", a->d1);
    json.field("D2", a->d2);
  } else if (isA(w, &HATCH_class)) {
    const HATCH* h = static_cast<const HATCH*>(w);
    patternName(json, "hatch_pattern", h->hatchPattern);
    // The four lists keep the member names as keys, and each is written even when it is empty.
    pointCounts(json, "L1", h->l1);
    pointCounts(json, "L2", h->l2);
    pointCounts(json, "L3", h->l3);
    pointCounts(json, "L4", h->l4);
    json.field("H1", h->h1);
    json.field("H2", h->h2);
  } else if (isA(w, &TEXT2_class)) {
    const TEXT2* t = static_cast<const TEXT2*>(w);
    json.field("text", t->text);
    patternName(json, "font", t->font);
    point(json, "insert", t->insert);
    json.key("T");
    json.beginArray(true);
    for (double v : t->t) json.value(v);
    json.endArray();
    json.field("text_flags", t->textFlags);
    // vector3 takes doubles, which the writer prints with up to 17 significant digits; point()
    // above passes floats, which get up to 9.
    json.vector3("ref", t->reference.x, t->reference.y, t->reference.z);
  }
}
