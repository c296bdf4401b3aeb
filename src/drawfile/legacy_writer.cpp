/*
 * Turns a model into the bytes of an old drawing, depth first: patterns, then each layer, its
 * sections by entity type, and in each section the matching entities. Everything ends in one
 * growing byte vector, and the version held by the writer decides at each step which fields exist.
 * legacySectionOf is the single test of where an entity belongs, so the counts and the entities
 * written after them agree. Counts come before their entries, so members are gathered first and
 * written second. The field order is the format itself: moving one call shifts everything the
 * reader takes after it.
 */
#include "drawfile/legacy_writer.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "drawfile/drawing_writer.h"
#include "drawfile/mesh_records.h"
#include "drawfile/object_records.h"
#include "model/mesh3.h"
#include "model/patterns.h"
#include "model/stroke_font.h"
#include "model/surface.h"
#include "model/tree.h"
#include "model/wire.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

bool isCircleForm(const ELARC* a) {
  const float r = a->b.x - a->a.x;
  // The circle section stores only a centre and a radius, so B and C must sit exactly on the x and
  // y directions from A. With A (1,2,0) and radius 3 that means B (4,2,0) and C (1,5,0); the
  // comparisons are exact, without tolerance.
  return a->flags == (kArcCircular | kArcFull) && a->b.y == a->a.y && a->b.z == a->a.z &&
         a->c.x == a->a.x && a->c.y == a->a.y + r && a->c.z == a->a.z;
}

const WIRE* asWire(const object* e) {
  return isA(e, &WIRE_class) ? static_cast<const WIRE*>(e) : nullptr;
}

// Truncated towards zero, as the signed word the reader takes (value x 100 for hundredths).
uint32_t truncatedWord(double value) {
  // NaN compares unequal to itself and becomes 0. The limits below clamp what an int32_t cannot
  // hold, because converting such a double is undefined in C++. So 2.9 gives 2, and -2.9 gives -2,
  // stored as 0xFFFFFFFE.
  if (!(value == value)) return 0;
  const double t = std::trunc(value);
  if (t >= 2147483647.0) return 0x7FFFFFFFu;
  if (t <= -2147483648.0) return 0x80000000u;
  return static_cast<uint32_t>(static_cast<int32_t>(t));
}

// The sink that pattern() hands to writeFont: the bytes go straight onto the end of the body, and
// 0 reports success.
int appendFontBytes(void* sink, const void* buffer, uint32_t bytes) {
  auto* out = static_cast<ByteVector*>(sink);
  const auto* p = static_cast<const uint8_t*>(buffer);
  out->insert(out->end(), p, p + bytes);
  return 0;
}

// Copying the node pointers into a vector gives callers the length before the first entry is
// written and lets them walk the list backwards.
std::vector<const PolylineNode*> listOf(const PolylineNode* list) {
  std::vector<const PolylineNode*> out;
  for (const PolylineNode* p = list; p != nullptr; p = p->next) out.push_back(p);
  return out;
}

// The points of an open or closed point list, in order.
std::vector<Vec3f> pointsOf(const PointNode* first) {
  std::vector<Vec3f> out;
  for (const PointNode* p = first; p != nullptr; p = p->next) {
    out.push_back({p->x, p->y, p->z});
    // In a closed list the last node links back to the first; without this stop the walk would not
    // end. The first point is not repeated, so a closed list of four nodes gives four points.
    if (p->next == first) break;
  }
  return out;
}

// A point of a circular arc at angle t, in the arc's plane (x towards B).
Vec3f arcPoint(const ELARC* a, double t) {
  const Vec3d ab = {double(a->b.x) - a->a.x, double(a->b.y) - a->a.y, double(a->b.z) - a->a.z};
  const Vec3d ac = {double(a->c.x) - a->a.x, double(a->c.y) - a->a.y, double(a->c.z) - a->a.z};
  // The normal is AB x AC, and the second axis is normal x first axis, so it lies in the plane on
  // C's side. With A at the origin, B (2,0,0) and C (0,2,0), the angle pi/2 gives (0,2,0). The
  // radius is the length of AB; C only fixes the plane.
  Vec3d n = {ab.y * ac.z - ab.z * ac.y, ab.z * ac.x - ab.x * ac.z, ab.x * ac.y - ab.y * ac.x};
  Vec3d ex = ab, ez = n;
  Normalize(ex, ab);
  Normalize(ez, n);
  const Vec3d ey = {ez.y * ex.z - ez.z * ex.y, ez.z * ex.x - ez.x * ex.z,
                    ez.x * ex.y - ez.y * ex.x};
  const double r = Length(ab);
  const double c = std::cos(t) * r, s = std::sin(t) * r;
  return {float(a->a.x + c * ex.x + s * ey.x), float(a->a.y + c * ex.y + s * ey.y),
          float(a->a.z + c * ex.z + s * ey.z)};
}

}  // namespace

int32_t legacySectionOf(const DBOBJ* r, int32_t version, bool inLayer) {
  constexpr int32_t kNone = -1;
  const bool head = version >= kLegacyPatterns;
  if (r->cls == &XPLINE_class) {
    const int32_t kind = static_cast<const XPLINE*>(r)->kind;
    // From 103 the kind is written as the type word of the head, so only 0 to kXplineFilled can be
    // stored. Below 103 it is a field of the content, and no value is turned away.
    return !head || (kind >= 0 && kind <= kXplineFilled) ? int32_t(kLegacyCurve) : kNone;
  }
  if (r->cls == &ELARC_class) {
    if (head) return kLegacyArc;
    const ELARC* a = static_cast<const ELARC*>(r);
    // Below 103 three narrow forms share the arcs. The flag tests are exact, so a full circle that
    // is tilted, or whose B is off the x direction, matches none of them and is left out.
    if (isCircleForm(a)) return kLegacyCircle;
    if (a->flags == kArcCircular) return kLegacyArc3;
    // The ellipse section stores just A, B and C, so an arc with other angles would lose them.
    if (a->flags == kArcFull && a->d1 == 0 && a->d2 == 0) return kLegacyEllipse;
    return -1;
  }
  if (r->cls == &TEXT2_class) return kLegacyText;
  if (r->cls == &MESH3_class) return version >= kLegacyTextVector ? int32_t(kLegacyMesh) : kNone;
  if (r->cls == &HATCH_class) return version >= kLegacyTextVector ? int32_t(kLegacyHatch) : kNone;
  if (r->cls == &CONTAINER_class) return inLayer ? int32_t(kLegacyContainer) : kNone;
  return -1;
}

// ---- Fields ----

void LegacyWriter::word(uint32_t value) {
  // Least significant byte first, whatever the byte order of the machine: 0x01020304 is appended
  // as 04 03 02 01.
  for (int i = 0; i < 4; ++i) body_.push_back(uint8_t(value >> (8 * i)));
}

void LegacyWriter::count(uint32_t n) {
  // Noted before the word is appended, so the offset is that of the count's first byte.
  countOffsets_.push_back(body_.size());
  word(n);
}

void LegacyWriter::f32(double value) {
  const float f = float(value);
  uint32_t w;
  std::memcpy(&w, &f, 4);
  word(w);
}

void LegacyWriter::f64(double value) {
  uint64_t w;
  std::memcpy(&w, &value, 8);
  // The low half goes first, which together with word() makes eight bytes in little-endian order.
  word(uint32_t(w));
  word(uint32_t(w >> 32));
}

void LegacyWriter::real(double value) { from(kLegacyDoubleReals) ? f64(value) : f32(value); }

void LegacyWriter::point(const Vec3f& p) {
  f32(p.x);
  f32(p.y);
  f32(p.z);
}

void LegacyWriter::string(const char* text) {
  const char* t = text != nullptr ? text : "";
  const std::size_t n = std::strlen(t);
  count(uint32_t(n));
  body_.insert(body_.end(), t, t + n);
}

void LegacyWriter::layerName(const char* name) {
  // The zeroed array supplies the padding. A name that fills the field is stored without a
  // terminating NUL, so a reader cannot rely on finding one.
  uint8_t field[kLegacyLayerNameBytes] = {};
  if (name != nullptr) std::memcpy(field, name, strnlen(name, kLegacyLayerNameBytes));
  body_.insert(body_.end(), field, field + kLegacyLayerNameBytes);
}

void LegacyWriter::polylines(const PolylineNode* list) {
  const auto all = listOf(list);
  count(uint32_t(all.size()));
  // Last first: the reader puts each polyline in front.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    const auto points = pointsOf((*it)->points);
    count(uint32_t(points.size()));
    for (const Vec3f& p : points) point(p);
  }
}

// ---- Patterns ----

void LegacyWriter::pattern(const PATT* p) {
  auto dashes = [&](int32_t stored, const double* values) {
    // A null array or a negative count becomes a count of 0 with no values after it, so the count
    // and the data stay in step.
    const int32_t n = values != nullptr && stored > 0 ? stored : 0;
    count(uint32_t(n));
    for (int32_t i = 0; i < n; ++i) real(values[i]);
  };
  if (p->cls == &LINEPATT_class) {
    const auto* l = static_cast<const LINEPATT*>(p);
    word(kLegacyLinePattern);
    string(p->name);
    dashes(l->dashCount, l->dashes);
  } else if (p->cls == &HATCHPATT_class) {
    const auto* h = static_cast<const HATCHPATT*>(p);
    const int32_t n = h->lines != nullptr && h->lineCount > 0 ? h->lineCount : 0;
    word(kLegacyHatchPattern);
    string(p->name);
    count(uint32_t(n));
    for (int32_t i = 0; i < n; ++i) {
      const HatchLine& line = h->lines[i];
      // These five are doubles at every version, unlike the dashes below, which go through real()
      // and are floats below 110.
      for (double v : {line.angle, line.originX, line.originY, line.offsetAlong, line.offsetAcross})
        f64(v);
      dashes(line.dashCount, line.dashes);
    }
  } else if (p->cls == &FONTPATT_class) {
    word(kLegacyFontPattern);
    string(p->name);
    // Appending to the body in memory does not fail.
    (void)writeFont(static_cast<const FONTPATT*>(p)->font, &body_, appendFontBytes);
  } else if (p->cls == &MATRPATT_class) {
    const auto* m = static_cast<const MATRPATT*>(p);
    word(kLegacyMaterial);
    string(p->name);
    // Negative sizes are written as 0. Pixels follow only when both sizes are positive, three
    // bytes each: 4 by 2 takes 24 bytes.
    const int32_t w = m->width > 0 ? m->width : 0, h = m->height > 0 ? m->height : 0;
    count(uint32_t(w));
    count(uint32_t(h));
    if (w != 0 && h != 0) body_.insert(body_.end(), m->pixels, m->pixels + std::size_t(w) * h * 3);
  }
}

void LegacyWriter::patterns(const MODEL* model) {
  if (!from(kLegacyPatterns)) return;
  // The count has to equal the number of patterns written, so the ones without a form here are
  // filtered out before either goes into the body.
  std::vector<const PATT*> stored;
  for (DLIST* d : ListRange(model->patterns)) {
    const auto* p = static_cast<const PATT*>(d);
    const bool font = p->cls == &FONTPATT_class;
    if (p->cls == &MATRPMMF_class || (font && static_cast<const FONTPATT*>(p)->font == nullptr))
      continue;
    stored.push_back(p);
  }
  count(uint32_t(stored.size()));
  for (const PATT* p : stored) pattern(p);
}

// ---- Entities ----

void LegacyWriter::style(const object* e) {
  // Below 103 the width survives only as this one distinction; any other width is written as 0.
  word(e->lineWidth == kLegacyWideLine ? kLegacyWideStyle : 0);
}

void LegacyWriter::surface(const object* mesh) {
  const SurfaceRecord* s = static_cast<const MESH3*>(mesh)->surface;
  const MapSlot& slot = s->slots[kSlotTexture];
  const ImageApplication& a = slot.image;
  word(1);
  word(truncatedWord(a.uTiling));
  word(truncatedWord(a.vTiling));
  // The rotation bits keep their places; the other flags are moved one by one to the bits the file
  // uses for them.
  uint32_t bits = a.flags & kLegacyRotation;
  if (a.flags & kLegacyW2MirrorV) bits |= kLegacyMirrorV;
  if (a.flags & kLegacyW2MirrorU) bits |= kLegacyMirrorU;
  if (a.flags & kLegacyW2Bit20) bits |= kLegacyApplication20;
  if (s->shadingFlags & kLegacyShadingSmooth) bits |= kLegacySmooth;
  if (s->shadingFlags & kLegacyShadingFour) bits |= kLegacyShading4;
  if (s->shadingFlags & kLegacyShadingNear) bits |= kLegacyNearDiffuse;
  word(bits);
  // At the older versions shininess is stored in steps of 50 (100 becomes 2) and transparency as
  // 0. Later ones take shininess as it is and transparency in hundredths, so 0.25 becomes 25.
  const bool old = !from(kLegacyOldShininess);
  word(truncatedWord(old ? s->shininess / 50 : s->shininess));
  word(old ? 0 : truncatedWord(double(s->transparency) * 100));
  if (from(kLegacyShading)) {
    for (float v : {s->ambient, s->diffuse, s->f4, s->specular, s->f9})
      word(truncatedWord(double(v) * 100));
  }
  // The name is written only after a 1, and a slot whose source is not an image counts as having
  // no texture even if it holds one.
  const bool texture = slot.source == kMapImage && a.texture != nullptr;
  word(texture ? 1 : 0);
  if (texture) string(a.texture->name);
}

void LegacyWriter::head(const object* e, uint32_t type) {
  if (!from(kLegacyPatterns)) return;
  // Null for an entity that is not a wire. The wire fields still take their places in the head, as
  // step 0, an empty pattern name and an empty polyline list.
  const WIRE* w = asWire(e);
  // A curve's head names its spline kind.
  const bool curve = type == kLegacyCurve && e->cls == &XPLINE_class;
  // An XPLINE of kind 2 therefore writes 2 here although it stands in the curve section; content()
  // does not repeat the kind from 103.
  word(curve ? uint32_t(static_cast<const XPLINE*>(e)->kind) : type);
  if (from(kLegacyTextVector)) {
    // Only texts have this vector, but each head from 104 on carries its three doubles, zero for
    // the rest.
    const Vec3d v = e->cls == &TEXT2_class ? static_cast<const TEXT2*>(e)->reference : Vec3d{};
    f64(v.x);
    f64(v.y);
    f64(v.z);
  }
  word(encodeLineWidth(e->lineWidth));
  word(e->colour);
  real(w != nullptr ? w->curveStep : 0.0);
  string(w != nullptr && w->linePattern != nullptr ? w->linePattern->name : "");
  word(e->identifier);
  polylines(w != nullptr ? w->polylines : nullptr);
  if (from(kLegacySurface)) {
    // The first word tells whether surface fields follow: surface() starts with 1, and an entity
    // that is not a mesh writes 0 alone.
    if (e->cls == &MESH3_class) {
      surface(e);
    } else {
      word(0);
    }
  }
}

void LegacyWriter::meshPart(const MeshPart* part) {
  // A part counts as a grid only where the version can store rows and columns. Zeros in both
  // announce an explicit face list instead.
  const bool grid = from(kLegacyMeshParts) && gridClosure(part) >= 0;
  if (from(kLegacyMeshParts)) {
    word(grid ? part->rows : 0);
    word(grid ? part->columns : 0);
  }
  count(part->vertexCount);
  for (uint32_t i = 0; i < part->vertexCount; ++i) point(part->vertices[i].position);
  count(part->edgeCount);
  for (uint32_t i = 0; i < part->edgeCount; ++i) {
    // Faces name edges by index and edges name vertices by index, so both arrays are written whole
    // and in the model's order.
    const MeshEdge& e = part->edges[i];
    word(e.first);
    word(e.second);
    if (from(kLegacyEdgeFlags)) word(e.flags & 0xFFFFu);
  }
  if (grid) {
    count(0);  // the face list of a grid is not read
    return;
  }
  count(part->faceCount);
  for (uint32_t i = 0; i < part->faceCount; ++i) {
    word(3);
    for (const uint32_t e : part->faces[i].edges) word(e);
  }
}

void LegacyWriter::content(const object* e, uint32_t type) {
  const bool head = from(kLegacyPatterns);
  // The counterpart of head() for versions below 103: the common fields come after the geometry
  // there, polylines first. From 103 it writes nothing, since the head has already stored them.
  auto oldTail = [&](bool withPolylines) {
    if (head) return;
    if (withPolylines) polylines(asWire(e)->polylines);
    style(e);
    word(e->colour);
  };
  switch (type) {
    case kLegacyLine: {
      const auto* x = static_cast<const XPLINE*>(e);
      auto points = pointsOf(x->controlPoints);
      // Makes both indexes below valid when the curve has fewer than two control points, and drops
      // any beyond the second.
      points.resize(2);
      // Both lists are built in front when read: the points and the segments go last first.
      point(points[1]);
      point(points[0]);
      std::vector<const PolylineNode*> segments;
      for (const PolylineNode* p : listOf(x->polylines)) {
        // A dash segment is stored as two bare points without a count of its own, so a polyline of
        // another length cannot be expressed and is passed over before counting.
        if (pointsOf(p->points).size() == 2) segments.push_back(p);
      }
      count(uint32_t(segments.size()));
      for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
        const auto s = pointsOf((*it)->points);
        point(s[1]);
        point(s[0]);
      }
      style(e);
      word(e->colour);
      return;
    }
    case kLegacyCurve: {
      const auto* x = static_cast<const XPLINE*>(e);
      const auto points = pointsOf(x->controlPoints);
      count(uint32_t(points.size()));
      for (const Vec3f& p : points) point(p);
      if (!head) {
        polylines(x->polylines);
        word(uint32_t(x->kind));
        style(e);
        word(e->colour);
      }
      return;
    }
    case kLegacyCircle: {
      const auto* a = static_cast<const ELARC*>(e);
      point(a->a);
      f32(Length(Vec3d{double(a->b.x) - a->a.x, double(a->b.y) - a->a.y, double(a->b.z) - a->a.z}));
      return oldTail(true);
    }
    case kLegacyArc3: {
      const auto* a = static_cast<const ELARC*>(e);
      // The end is moved past the start so that the middle point falls on the arc itself. With d1
      // = 5.5 and d2 = 1 the end becomes about 7.28 and the middle 6.39; a plain average, 3.25,
      // would lie on the other side of the circle.
      double end = a->d2;
      while (end < a->d1) end += kTwoPi;
      point(arcPoint(a, a->d1));
      point(arcPoint(a, (a->d1 + end) / 2));
      point(arcPoint(a, end));
      return oldTail(true);
    }
    case kLegacyEllipse:
    case kLegacyArc: {
      const auto* a = static_cast<const ELARC*>(e);
      point(a->a);
      point(a->b);
      point(a->c);
      if (type == kLegacyArc) {
        f64(a->d1);
        f64(a->d2);
        word(a->flags);
      }
      return;
    }
    case kLegacyText: {
      const auto* t = static_cast<const TEXT2*>(e);
      string(t->text);
      if (!head) polylines(t->polylines);
      point(t->insert);
      // Four of the six values are stored at every version; the last two, the flags and the font
      // name exist only from 103.
      for (int i = 0; i < 4; ++i) real(t->t[i]);
      if (head) {
        real(t->t[4]);
        real(t->t[5]);
        word(t->textFlags);
        string(t->font != nullptr ? t->font->name : "");
      } else {
        word(t->colour);
      }
      return;
    }
    case kLegacyMesh: {
      const auto* m = static_cast<const MESH3*>(e);
      uint32_t parts = 0;
      for (const MeshPart* p = m->parts; p != nullptr; p = p->next) ++parts;
      if (from(kLegacyMeshParts)) {
        count(parts);
        for (const MeshPart* p = m->parts; p != nullptr; p = p->next) meshPart(p);
      } else if (m->parts != nullptr) {
        meshPart(m->parts);
      } else {
        // One part, always: an empty one.
        count(0);
        count(0);
        count(0);
      }
      return;
    }
    case kLegacyHatch: {
      const auto* h = static_cast<const HATCH*>(e);
      string(h->hatchPattern != nullptr ? h->hatchPattern->name : "");
      for (const PolylineNode* list : {h->l1, h->l2, h->l3, h->l4}) polylines(list);
      f64(h->h1);
      f64(h->h2);
      return;
    }
    default:
      // A container's content is a nested set of sections. Passing false leaves out the container
      // section, so a container inside a container is not written.
      return sections(static_cast<const CONTAINER*>(static_cast<const DBOBJ*>(e)), false);
  }
}

void LegacyWriter::trailer() {
  if (from(kLegacyPatterns)) count(0);
}

void LegacyWriter::entity(const object* e, uint32_t type) {
  head(e, type);
  content(e, type);
  trailer();
}

void LegacyWriter::sections(const CONTAINER* c, bool inLayer) {
  auto section = [&](uint32_t type) {
    std::vector<const object*> members;
    // The children are scanned once per section, which groups them by type while keeping their
    // order within a type. A child whose section is -1 matches no pass and is left out.
    for (DLIST* d : ListRange(c->children)) {
      const auto* r = static_cast<const DBOBJ*>(d);
      if (legacySectionOf(r, version_, inLayer) == int32_t(type))
        members.push_back(static_cast<const object*>(r));
    }
    count(uint32_t(members.size()));
    for (const object* e : members) entity(e, type);
    return members.size();
  };
  // An absent type still writes its count of 0, because sections are told apart by position alone.
  // The line section is always empty here, as legacySectionOf never chooses it, and from 103 so
  // are the circle, three-point arc and ellipse sections.
  for (uint32_t type :
       {kLegacyLine, kLegacyCircle, kLegacyArc3, kLegacyEllipse, kLegacyCurve, kLegacyText}) {
    section(type);
  }
  if (from(kLegacyPatterns)) section(kLegacyArc);
  if (from(kLegacyTextVector)) {
    section(kLegacyMesh);
    bool hatches = false;
    for (DLIST* d : ListRange(c->children)) {
      hatches = hatches || legacySectionOf(static_cast<const DBOBJ*>(d), version_, inLayer) ==
                               int32_t(kLegacyHatch);
    }
    // This counts hatch sections, not hatches: 0, or 1 followed by a section with its own count.
    // Other sections have no such word in front.
    count(hatches ? 1 : 0);
    if (hatches) section(kLegacyHatch);
  }
  if (inLayer) {
    if (!from(kLegacyPatterns)) word(0);
    section(kLegacyContainer);
  }
}

void LegacyWriter::layer(const LAYER* l) {
  layerName(l->name);
  sections(l, true);
}

void LegacyWriter::body(const MODEL* model) {
  patterns(model);
  std::vector<const LAYER*> layers;
  for (DLIST* d : ListRange(model->children)) {
    // Only layers are written from the top level; any other child of the model is skipped before
    // the count is taken.
    if (static_cast<DBOBJ*>(d)->cls == &LAYER_class)
      layers.push_back(static_cast<const LAYER*>(static_cast<DBOBJ*>(d)));
  }
  count(uint32_t(layers.size()));
  for (const LAYER* l : layers) layer(l);
}

ByteVector LegacyWriter::file() const { return drawingFileBytes(body_, false, uint32_t(version_)); }

ByteVector writeLegacyDrawing(const MODEL* model, int32_t version) {
  LegacyWriter w(version);
  w.body(model);
  return w.file();
}
