/*
 * Reads the body of a sequential drawing into a model and registers itself as the hook for that
 * format. Patterns come first, because entities look them up by name; then come the layers, whose
 * sections hold entities by type in a fixed order. An entity is made, given to its container,
 * filled from its head, content and trailer as the version dictates, and regenerated unless it is
 * itself a container. The LegacyFields object carries the stream, version, pattern index and
 * regeneration allowance through these steps. Counts are checked against the bytes left before
 * anything is allocated for them.
 */
#include "drawfile/legacy_reader.h"

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include "drawfile/legacy_fields.h"
#include "drawfile/object_records.h"
#include "drawfile/record_formats.h"
#include "math/matrix.h"
#include "model/mesh3.h"
#include "model/patterns.h"
#include "model/regenerate.h"
#include "model/stroke_font.h"
#include "model/tree.h"
#include "model/wire.h"
#include "runtime/memory.h"
#include "runtime/record_ptr.h"

// ---- Fields ----

uint32_t LegacyFields::count(uint32_t entryBytes) {
  // The word is taken as signed, so 0xFFFFFFFF becomes -1 and fails. Callers pass the fewest bytes
  // an entry can take; the 64-bit product is checked first, so a damaged count ends here instead
  // of in a huge allocation or a long loop.
  const int32_t n = static_cast<int32_t>(word());
  if (n < 0) fail(kLoadBadData);
  requireBytes(stream, uint64_t(n) * entryBytes);
  return uint32_t(n);
}

// Returns a terminated copy that the caller must give back with streamRelease, as OwnedString
// does. The length is at most 0x7FFFFFFF, so the extra byte for the terminator cannot overflow.
char* LegacyFields::string() {
  const uint32_t n = count(1);
  char* text = static_cast<char*>(streamAllocate(stream, n + 1));
  try {
    getBytes(stream, text, n);
  } catch (const StreamFailure&) {
    streamRelease(stream, text);
    throw;
  }
  text[n] = '\0';
  return text;
}

// The whole length is checked before the loop, so an impossible one fails at once. The bytes then
// pass through a small buffer: 10000 are read as 4096, 4096 and 1808.
void LegacyFields::skip(uint64_t bytes) {
  requireBytes(stream, bytes);
  uint8_t scrap[4096];
  while (bytes > 0) {
    const uint32_t n = bytes < sizeof scrap ? uint32_t(bytes) : uint32_t(sizeof scrap);
    getBytes(stream, scrap, n);
    bytes -= n;
  }
}

// Patterns the model already has are indexed first, so entities can refer to them and readPattern
// drops a stored pattern of the same class and name.
LegacyPatterns::LegacyPatterns(MODEL* model) {
  for (DLIST* p : ListRange(model->patterns)) add(static_cast<PATT*>(p));
}

// Patterns of different classes may share a name, so a name leads to a list. The first entry of
// the wanted class wins; null means there is none.
PATT* LegacyPatterns::find(const char* name, const ClassRecord* cls) const {
  auto it = byName_.find(name);
  if (it == byName_.end()) return nullptr;
  for (PATT* p : it->second) {
    if (isA(p, cls)) return p;
  }
  return nullptr;
}

void LegacyPatterns::add(PATT* pattern) { byName_[pattern->name].push_back(pattern); }

namespace {

constexpr double kTwoPi = 6.283185307179586;

// A string read and released on every way out.
class OwnedString {
 public:
  // If string() throws, this destructor does not run, but string() has then released the text
  // itself.
  explicit OwnedString(LegacyFields& in) : stream_(in.stream), text_(in.string()) {}
  ~OwnedString() { streamRelease(stream_, text_); }
  OwnedString(const OwnedString&) = delete;
  OwnedString& operator=(const OwnedString&) = delete;
  const char* get() const { return text_; }

 private:
  IOstream* stream_;
  char* text_;
};

// T must be the type that cls describes, since the cast relies on find() having checked the class.
// A missing name gives null, which callers store or replace by a fallback.
template <class T>
T* patternNamed(LegacyFields& in, const char* name, const ClassRecord* cls) {
  return static_cast<T*>(in.patterns->find(name, cls));
}

// ---- Patterns ----

void readDashes(LegacyFields& in, int32_t* count, double** dashes) {
  // Dashes are stored as 4-byte or 8-byte reals depending on the version, so the bound on the
  // count must follow the same choice as real().
  const uint32_t n = in.count(in.from(kLegacyDoubleReals) ? 8 : 4);
  double* values = static_cast<double*>(rtAllocArray(n, sizeof(double)));
  if (n != 0 && values == nullptr) in.fail(kStreamOutOfMemory);
  // The pattern gets the new array before the values are read, so a failure in real() leaves the
  // array owned by the pattern and not lost.
  rtFree(*dashes);
  *dashes = values;
  *count = int32_t(n);
  for (uint32_t i = 0; i < n; ++i) values[i] = in.real();
}

void readHatchLines(LegacyFields& in, HATCHPATT* p) {
  // A line holds five f64 and its dash count at least.
  const uint32_t n = in.count(5 * 8 + kLegacyWordBytes);
  auto* lines = static_cast<HatchLine*>(rtAllocArray(n, sizeof(HatchLine)));
  if (n != 0 && lines == nullptr) in.fail(kStreamOutOfMemory);
  // The pattern owns the array from here, so a read that fails partway leaves it to be released
  // with the pattern.
  p->lines = lines;
  p->lineCount = int32_t(n);
  for (uint32_t i = 0; i < n; ++i) {
    HatchLine& line = lines[i];
    line.angle = getF64(in.stream);
    line.originX = getF64(in.stream);
    line.originY = getF64(in.stream);
    line.offsetAlong = getF64(in.stream);
    line.offsetAcross = getF64(in.stream);
    readDashes(in, &line.dashCount, &line.dashes);
  }
}

// readFont expects a callback that returns a code, while getBytes throws. runTrapped turns the
// exception into that code, and readPattern hands a nonzero result on to fail().
int readFontBytes(void* source, void* buffer, uint32_t bytes) {
  IOstream* s = static_cast<IOstream*>(source);
  return runTrapped([&] { getBytes(s, buffer, bytes); });
}

void readImage(LegacyFields& in, MATRPATT* m) {
  const int32_t width = static_cast<int32_t>(in.word());
  const int32_t height = static_cast<int32_t>(in.word());
  if (width < 0 || height < 0) in.fail(kLoadBadData);
  if (width == 0 || height == 0) {
    m->width = width;
    m->height = height;
    return;  // dropped by the caller
  }
  // Both factors are below 2^31, so the product with 3 bytes per pixel stays below 2^64. An image
  // of 100 by 50 takes 15000 bytes, which must be present before they are allocated.
  const uint64_t bytes = uint64_t(width) * uint64_t(height) * 3;
  requireBytes(in.stream, bytes);
  auto* pixels = static_cast<uint8_t*>(rtAlloc(bytes));
  if (pixels == nullptr) in.fail(kStreamOutOfMemory);
  // The old image goes only once the new buffer exists, and the material owns that buffer before
  // the pixels are read into it.
  releaseImage(m);
  m->pixels = pixels;
  m->width = width;
  m->height = height;
  getBytes(in.stream, pixels, uint32_t(bytes));
}

ClassRecord* patternClass(int32_t kind) {
  switch (kind) {
    case kLegacyLinePattern:
      return &LINEPATT_class;
    case kLegacyHatchPattern:
      return &HATCHPATT_class;
    case kLegacyFontPattern:
      return &FONTPATT_class;
    case kLegacyMaterial:
      return &MATRPATT_class;
    default:
      return nullptr;
  }
}

// RecordPtr owns the pattern until appendPattern takes it, so a failure or an early return deletes
// it. A pattern that will be dropped is still read to its end, as the next one starts right behind
// it.
void readPattern(LegacyFields& in) {
  ClassRecord* cls = patternClass(static_cast<int32_t>(in.word()));
  if (cls == nullptr) in.fail(kLoadBadData);
  RecordPtr<PATT> pattern;
  {
    OwnedString name(in);
    pattern.reset(static_cast<PATT*>(newNamedRecord(name.get(), cls)));
  }
  if (pattern == nullptr) in.fail(kStreamOutOfMemory);
  if (cls == &LINEPATT_class) {
    auto* p = static_cast<LINEPATT*>(pattern.get());
    readDashes(in, &p->dashCount, &p->dashes);
  } else if (cls == &HATCHPATT_class) {
    readHatchLines(in, static_cast<HATCHPATT*>(pattern.get()));
  } else if (cls == &FONTPATT_class) {
    auto* p = static_cast<FONTPATT*>(pattern.get());
    // The body is no record: what the glyphs claim beyond the input is the file ending early.
    int r = readFont(&p->font, in.stream, readFontBytes, bytesLeftInRecord(in.stream),
                     shortReadCode(in.stream));
    if (r != 0) in.fail(r);
  } else {
    auto* m = static_cast<MATRPATT*>(pattern.get());
    readImage(in, m);
    if (m->width == 0 || m->height == 0) return;  // a material without an image
  }
  // The first pattern of a class and name stays; a later one is dropped.
  if (in.patterns->find(pattern->name, cls) != nullptr) return;
  // The index must get its pointer before release() empties the RecordPtr. It does not own the
  // pattern; the model does.
  in.patterns->add(pattern.get());
  appendPattern(in.model, pattern.release());
}

// ---- Common parts of entities ----

// A point at the end of an open list being read (tail is its last link), or in front of one.
void appendPoint(LegacyFields& in, PointNode**& tail, const Vec3f& p) {
  const float xyz[3] = {p.x, p.y, p.z};
  if (pushPoint(tail, xyz) != 0) in.fail(kStreamOutOfMemory);
  // Moving tail to the new node's own link keeps stored order: points 1, 2, 3 stay 1, 2, 3, where
  // pushFront would give 3, 2, 1.
  tail = &(*tail)->next;
}

void pushFront(LegacyFields& in, PointNode** list, const Vec3f& p) {
  const float xyz[3] = {p.x, p.y, p.z};
  if (pushPoint(list, xyz) != 0) in.fail(kStreamOutOfMemory);
}

// A polyline list: a count of polylines, each a count of points; every polyline goes in front
// of the list, its points in stored order.
void readPolylines(LegacyFields& in, PolylineNode** list) {
  const uint32_t n = in.count(kLegacyWordBytes);
  for (uint32_t i = 0; i < n; ++i) {
    // The polyline is linked in before its points are read, so a failure leaves it with the
    // entity. It is now the head, which is why its points hang from (*list)->points.
    if (pushPolyline(list, nullptr) != 0) in.fail(kStreamOutOfMemory);
    const uint32_t m = in.count(kLegacyPointBytes);
    PointNode** tail = &(*list)->points;
    for (uint32_t k = 0; k < m; ++k) appendPoint(in, tail, in.point());
  }
}

// The same list read past, for an entity that keeps none.
void skipPolylines(LegacyFields& in) {
  const uint32_t n = in.count(kLegacyWordBytes);
  // The product is formed in 64 bits because a large count times 12 would not fit in 32.
  for (uint32_t i = 0; i < n; ++i) in.skip(uint64_t(in.count(kLegacyPointBytes)) * 12);
}

WIRE* asWire(object* e) { return isA(e, &WIRE_class) ? static_cast<WIRE*>(e) : nullptr; }

// The style word: the width, no line pattern, a curve step of 1.
void readStyle(LegacyFields& in, object* e) {
  e->lineWidth = in.word() == kLegacyWideStyle ? kLegacyWideLine : 0.0f;
  if (WIRE* w = asWire(e)) {
    w->linePattern = nullptr;
    w->curveStep = 1.0;
  }
}

// The fields that follow the geometry below version 103: [polylines,] style, colour index.
void readOldTail(LegacyFields& in, object* e, bool polylines) {
  // From kLegacyPatterns on, readHead has already read these fields ahead of the geometry. Passing
  // true for polylines requires a WIRE, because the result of asWire is used unchecked.
  if (in.from(kLegacyPatterns)) return;
  if (polylines) readPolylines(in, &asWire(e)->polylines);
  readStyle(in, e);
  e->colour = in.word();
}

void readHead(LegacyFields& in, object* e, uint32_t section) {
  const uint32_t type = in.word();
  // The head repeats the type of its section, and a mismatch means reading is out of step. A curve
  // section also takes types 0 to 2, kept below as the kind that readCurve tests.
  const bool matches = type == section || (section == kLegacyCurve && type <= 2);
  if (!matches) in.fail(kLoadBadData);
  if (isA(e, &XPLINE_class)) static_cast<XPLINE*>(e)->kind = int32_t(type);
  // The vector is stored for entities of any type, so it is read even where only a TEXT2 keeps it;
  // otherwise the fields behind it would shift.
  if (in.from(kLegacyTextVector)) {
    Vec3d v;
    getF64Array(in.stream, &v.x, 3);
    if (isA(e, &TEXT2_class)) static_cast<TEXT2*>(e)->reference = v;
  }
  e->lineWidth = float(decodeLineWidth(in.word()));
  e->colour = in.word();
  const double step = in.real();
  WIRE* w = asWire(e);
  {
    // The name is read for non-wires too, to stay in step. An empty name leaves the line pattern
    // as it was, while an unknown one sets it to null.
    OwnedString name(in);
    if (w != nullptr) {
      w->curveStep = step;
      if (name.get()[0] != '\0')
        w->linePattern = patternNamed<LINEPATT>(in, name.get(), &LINEPATT_class);
    }
  }
  e->identifier = in.word();
  if (w != nullptr) {
    readPolylines(in, &w->polylines);
  } else {
    skipPolylines(in);
  }
  if (in.from(kLegacySurface)) {
    if (isA(e, &MESH3_class)) {
      readLegacySurface(in, static_cast<MESH3*>(e));
    } else {
      // Entities other than meshes have just this one word here, whatever its value; for a mesh,
      // the same word tells whether surface data follows.
      in.word();
    }
  }
}

// An entry is two words, and the second decides whether six more follow. The count can therefore
// be bounded by two words per entry only.
void skipTrailer(LegacyFields& in) {
  const uint32_t n = in.count(2 * kLegacyWordBytes);
  for (uint32_t i = 0; i < n; ++i) {
    in.word();
    if (in.word() == kLegacyLongTrailer) in.skip(6 * kLegacyWordBytes);
  }
}

// ---- Type contents ----

// Type 0: the two points and the dash segments, each a two-point polyline; lists built in
// front, so points and segments are held in the reverse of their stored order.
void readLine(LegacyFields& in, XPLINE* x) {
  pushFront(in, &x->controlPoints, in.point());
  pushFront(in, &x->controlPoints, in.point());
  // Polylines that readHead may have read are replaced by the dash segments stored with the line.
  freePolylines(&x->polylines);
  const uint32_t n = in.count(2 * kLegacyPointBytes);
  for (uint32_t i = 0; i < n; ++i) {
    if (pushPolyline(&x->polylines, nullptr) != 0) in.fail(kStreamOutOfMemory);
    pushFront(in, &x->polylines->points, in.point());
    pushFront(in, &x->polylines->points, in.point());
  }
  // Style and colour follow a line's segments in all versions, so here they override the width,
  // line pattern, curve step and colour from the head.
  readStyle(in, x);
  x->colour = in.word();
}

void readCurve(LegacyFields& in, XPLINE* x) {
  const uint32_t m = in.count(kLegacyPointBytes);
  // Points are added behind any already in the list, so the walk finds the last link first.
  PointNode** tail = &x->controlPoints;
  while (*tail != nullptr) tail = &(*tail)->next;
  for (uint32_t i = 0; i < m; ++i) appendPoint(in, tail, in.point());
  // The older tail of a curve has its kind between the polylines and the style, so readOldTail
  // cannot read it.
  if (!in.from(kLegacyPatterns)) {
    readPolylines(in, &x->polylines);
    x->kind = static_cast<int32_t>(in.word());
    readStyle(in, x);
    x->colour = in.word();
  }
  // This has to wait until the kind is known: it comes from the head in newer versions and from
  // the tail just read in older ones.
  if (x->kind == kXplineFilled) prepareFilledPolygon(&x->controlPoints);
}

void readCircle(LegacyFields& in, ELARC* a) {
  const Vec3f c = in.point();
  const float r = getF32(in.stream);
  // An arc is held as its centre and one point along each axis. Centre (2, 3) with radius 5 gives
  // b = (7, 3) and c = (2, 8); the kArcFull flag goes with both angles at 0.
  a->a = c;
  a->b = {c.x + r, c.y, c.z};
  a->c = {c.x, c.y + r, c.z};
  a->d1 = a->d2 = 0;
  a->flags = kArcCircular | kArcFull;
  readOldTail(in, a, true);
}

void readArc3(LegacyFields& in, ELARC* a) {
  const Vec3f p = in.point();
  const Vec3f q = in.point();
  const Vec3f r = in.point();
  // When no circle passes through the points, the arc keeps the points and angles it was made
  // with, and reading goes on so that the stream stays in step.
  arcThroughThreePoints(a, p, q, r);
  a->flags = kArcCircular;
  readOldTail(in, a, true);
}

void readEllipse(LegacyFields& in, ELARC* a) {
  a->a = in.point();
  a->b = in.point();
  a->c = in.point();
  // No older tail is read for an ellipse, and entityBytes counts none; the two must agree.
  a->d1 = a->d2 = 0;
  a->flags = kArcFull;
}

void readArc(LegacyFields& in, ELARC* a) {
  a->a = in.point();
  a->b = in.point();
  a->c = in.point();
  a->d1 = getF64(in.stream);
  a->d2 = getF64(in.stream);
  a->flags = in.word();
}

void readText(LegacyFields& in, TEXT2* t) {
  char* text = in.string();
  rtFree(t->text);
  t->text = text;
  if (!in.from(kLegacyPatterns)) readPolylines(in, &t->polylines);
  t->insert = in.point();
  for (int i = 0; i < 4; ++i) t->t[i] = in.real();
  // The fallback for texts of older versions, which store no font name, and for names that are not
  // found. The font stays null if this one is missing too.
  const char* fontName = "DEFAULT";
  if (in.from(kLegacyPatterns)) {
    t->t[4] = in.real();
    t->t[5] = in.real();
    t->textFlags = in.word();
    OwnedString name(in);
    t->font = patternNamed<FONTPATT>(in, name.get(), &FONTPATT_class);
  } else {
    t->colour = in.word();
  }
  if (t->font == nullptr) t->font = patternNamed<FONTPATT>(in, fontName, &FONTPATT_class);
  // Texts of the versions without a plane keep the zero vector they were made with, which
  // places their strokes in the XY plane.
}

void readHatch(LegacyFields& in, HATCH* h) {
  {
    OwnedString name(in);
    h->hatchPattern = patternNamed<HATCHPATT>(in, name.get(), &HATCHPATT_class);
  }
  // The order is the stored one. regenerateEntity later weighs l1 and l2 as the contours to fill
  // and counts the points of l3 and l4 afterwards.
  for (PolylineNode** list : {&h->l1, &h->l2, &h->l3, &h->l4}) readPolylines(in, list);
  h->h1 = getF64(in.stream);
  h->h2 = getF64(in.stream);
}

// ---- Sections ----

ClassRecord* classOfType(uint32_t type) {
  switch (type) {
    case kLegacyLine:
    case kLegacyCurve:
      return &XPLINE_class;
    case kLegacyCircle:
    case kLegacyArc3:
    case kLegacyEllipse:
    case kLegacyArc:
      return &ELARC_class;
    case kLegacyText:
      return &TEXT2_class;
    case kLegacyMesh:
      return &MESH3_class;
    case kLegacyHatch:
      return &HATCH_class;
    case kLegacyContainer:
      return &CONTAINER_class;
    default:
      return nullptr;
  }
}

// The fewest bytes of the sections of a layer or container, and of one entity of a type: the
// bounds of the counts.
uint32_t sectionBytes(const LegacyFields& in, bool inLayer) {
  // Six sections are always present, then one word for arcs, two for meshes and hatches, and in a
  // layer one for containers, or two in older versions. A layer with all of the newer sections
  // needs 6 + 1 + 2 + 1 = 10 words.
  uint32_t words = 6;
  if (in.from(kLegacyPatterns)) words += 1;
  if (in.from(kLegacyTextVector)) words += 2;
  if (inLayer) words += in.from(kLegacyPatterns) ? 1 : 2;
  return words * kLegacyWordBytes;
}

// This must mirror what readHead, readContent and skipTrailer read for an entity whose lists and
// strings are empty. Too large a result makes count() reject good input; too small a one only
// loosens the bound.
uint32_t entityBytes(const LegacyFields& in, uint32_t type) {
  const bool head = in.from(kLegacyPatterns);
  const uint32_t realBytes = in.from(kLegacyDoubleReals) ? 8 : 4;
  uint32_t bytes = 0;
  if (head) {
    // type, width, colour, step, pattern name, identifier, polylines, trailing list
    bytes = 7 * kLegacyWordBytes + realBytes;
    if (in.from(kLegacyTextVector)) bytes += 3 * 8;
    if (in.from(kLegacySurface)) bytes += kLegacyWordBytes;
  }
  const uint32_t oldTail = head ? 0 : 3 * kLegacyWordBytes;  // polylines, style, colour
  switch (type) {
    case kLegacyLine:
      return bytes + 2 * kLegacyPointBytes + 3 * kLegacyWordBytes;
    case kLegacyCurve:
      // The point count, and in older versions the polyline count, kind, style and colour.
      return bytes + kLegacyWordBytes + (head ? 0 : 4 * kLegacyWordBytes);
    case kLegacyCircle:
      return bytes + kLegacyPointBytes + 4 + oldTail;
    case kLegacyArc3:
      return bytes + 3 * kLegacyPointBytes + oldTail;
    case kLegacyEllipse:
      return bytes + 3 * kLegacyPointBytes;
    case kLegacyArc:
      return bytes + 3 * kLegacyPointBytes + 2 * 8 + kLegacyWordBytes;
    case kLegacyText:
      // Text length, insertion point and four reals; then two reals, flags and font name length in
      // newer versions, or polyline count and colour in older ones.
      return bytes + kLegacyWordBytes + kLegacyPointBytes + 4 * realBytes +
             (head ? 2 * realBytes + 2 * kLegacyWordBytes : 2 * kLegacyWordBytes);
    case kLegacyMesh:
      return bytes + (in.from(kLegacyMeshParts) ? 1 : 3) * kLegacyWordBytes;
    case kLegacyHatch:
      return bytes + 5 * kLegacyWordBytes + 2 * 8;
    default:
      return bytes + sectionBytes(in, false);
  }
}

void readSections(LegacyFields& in, CONTAINER* into, bool inLayer);

// The casts rely on classOfType having made the entity for the same type, so a new type must be
// added to both switches and to entityBytes.
void readContent(LegacyFields& in, object* e, uint32_t type) {
  switch (type) {
    case kLegacyLine:
      return readLine(in, static_cast<XPLINE*>(e));
    case kLegacyCurve:
      return readCurve(in, static_cast<XPLINE*>(e));
    case kLegacyCircle:
      return readCircle(in, static_cast<ELARC*>(e));
    case kLegacyArc3:
      return readArc3(in, static_cast<ELARC*>(e));
    case kLegacyEllipse:
      return readEllipse(in, static_cast<ELARC*>(e));
    case kLegacyArc:
      return readArc(in, static_cast<ELARC*>(e));
    case kLegacyText:
      return readText(in, static_cast<TEXT2*>(e));
    case kLegacyMesh:
      return readLegacyMesh(in, static_cast<MESH3*>(e));
    case kLegacyHatch:
      return readHatch(in, static_cast<HATCH*>(e));
    default:
      // Passing false leaves out the container section, so containers do not nest and this
      // recursion ends after one level.
      return readSections(in, static_cast<CONTAINER*>(e), false);
  }
}

uint64_t pointCount(const PolylineNode* list) {
  uint64_t n = 0;
  for (const PolylineNode* p = list; p != nullptr; p = p->next)
    n += uint64_t(countPoints(p->points));
  return n;
}

// An estimate of the work of filling: contours of 4 and 10 points cost 16 + 100 = 116, so one long
// contour weighs more than many short ones.
uint64_t squaredContours(const PolylineNode* list) {
  uint64_t work = 0;
  for (const PolylineNode* p = list; p != nullptr; p = p->next) {
    const uint64_t n = uint64_t(countPoints(p->points));
    work += n * n;
  }
  return work;
}

// Regenerates an entity while the allowance lasts; only running out of memory ends the load.
// Damaged geometry generates nothing, an arc too coarse to draw keeps no polylines, and a
// contour that cannot be filled leaves the hatch without a fill.
void regenerateEntity(LegacyFields& in, object* e) {
  LegacyAllowance& a = in.allowance;
  // The points are counted after generation, so one entity may overshoot the limit; those after it
  // are then refused.
  bool admitted = a.points < kLegacyGeneratedPoints;
  HATCH* hatch = isA(e, &HATCH_class) ? static_cast<HATCH*>(e) : nullptr;
  if (admitted && hatch != nullptr) {
    const uint64_t work = squaredContours(hatch->l1) + squaredContours(hatch->l2);
    // The subtraction cannot wrap, because the running total starts at zero and grows only by work
    // that still fitted.
    admitted = work <= kLegacyTriangulationWork - a.triangulation;
    if (admitted) a.triangulation += work;
  }
  if (!admitted) {
    // An entity that is not regenerated still passes its extents up to its containers.
    updateExtentsUpward(e);
    return;
  }
  if (regenerate(e) == kOutOfMemory) in.fail(kStreamOutOfMemory);
  if (WIRE* w = asWire(e)) a.points += pointCount(w->polylines);
  if (hatch != nullptr) a.points += pointCount(hatch->l3) + pointCount(hatch->l4);
}

void readEntity(LegacyFields& in, CONTAINER* into, uint32_t type) {
  object* e = newObjectAs<object>(classOfType(type));
  if (e == nullptr) in.fail(kStreamOutOfMemory);
  addChild(into, e);  // the container owns it from here, also when reading fails
  if (in.from(kLegacyPatterns)) readHead(in, e, type);
  readContent(in, e, type);
  if (in.from(kLegacyPatterns)) skipTrailer(in);
  // A container's children were regenerated as they were read.
  if (!isContainer(e)) regenerateEntity(in, e);
}

void readSection(LegacyFields& in, CONTAINER* into, uint32_t type) {
  // The count is bounded by the smallest entity of this type in this version, so an impossible one
  // fails before the first entity is made.
  const uint32_t n = in.count(entityBytes(in, type));
  for (uint32_t i = 0; i < n; ++i) readEntity(in, into, type);
}

void readSections(LegacyFields& in, CONTAINER* into, bool inLayer) {
  // This is the stored order of the sections, which have no tags of their own; changing it would
  // read one type's data as another's.
  for (uint32_t type :
       {kLegacyLine, kLegacyCircle, kLegacyArc3, kLegacyEllipse, kLegacyCurve, kLegacyText}) {
    readSection(in, into, type);
  }
  if (in.from(kLegacyPatterns)) readSection(in, into, kLegacyArc);
  if (in.from(kLegacyTextVector)) {
    readSection(in, into, kLegacyMesh);
    // This word counts hatch sections, not hatches: 0 means none follows and 1 that a section with
    // its own count does.
    const uint32_t hatchSections = in.word();
    if (hatchSections > 1) in.fail(kLoadExtraHatchSections);
    if (hatchSections == 1) readSection(in, into, kLegacyHatch);
  }
  if (inLayer) {
    // Older layers hold one more word before the containers. It is read past here and counted in
    // sectionBytes.
    if (!in.from(kLegacyPatterns)) in.word();
    readSection(in, into, kLegacyContainer);
  }
}

// ---- Layers ----

// The model's layers by name, as findByName finds them (the first in tree order), so that a
// body of many layers is not a search of the tree per layer. Layers of the sequential format
// are only ever children of the model.
class LayerIndex {
 public:
  explicit LayerIndex(MODEL* model) { collect(model); }
  LAYER* find(const std::string& name) const {
    auto it = layers_.find(name);
    return it != layers_.end() ? it->second : nullptr;
  }
  void add(LAYER* layer) { layers_.emplace(layer->name, layer); }

 private:
  void collect(CONTAINER* c) {
    for (DLIST* child : ListRange(c->children)) {
      auto* r = static_cast<DBOBJ*>(child);
      // emplace keeps the first entry for a name, and a layer is entered before its children are
      // visited, so the first in tree order wins.
      if (isA(r, &LAYER_class)) layers_.emplace(r->name, static_cast<LAYER*>(r));
      if (isContainer(r)) collect(static_cast<CONTAINER*>(r));
    }
  }
  std::unordered_map<std::string, LAYER*> layers_;
};

void readLayer(LegacyFields& in, LayerIndex& index) {
  // A name may fill the field without a terminator. The extra zero byte and strnlen keep the
  // length within the field in that case.
  char field[kLegacyLayerNameBytes + 1] = {};
  getBytes(in.stream, field, kLegacyLayerNameBytes);
  const std::string name(field, strnlen(field, kLegacyLayerNameBytes));
  // A layer whose name is already known receives the stored sections in addition to what it holds;
  // no second layer is made.
  LAYER* into = index.find(name);
  if (into == nullptr) {
    LAYER* layer = newObjectAs<LAYER>(&LAYER_class);
    if (layer == nullptr) in.fail(kStreamOutOfMemory);
    int r = 0;
    // With the default hook, the layer is named and attached directly, as the index has already
    // shown the name to be new. A replaced hook is called and may refuse.
    if (modelHooks.addLayer == addLayer) {
      if (callSetString(layer, 0, name.c_str()) != 0) r = kStreamOutOfMemory;
      if (r == 0) addChild(in.model, layer);
    } else {
      r = modelHooks.addLayer(in.model, layer, name.c_str());
      // A refusal with this code may mean that the model already has the name, so that layer is
      // looked up and used. Other codes, or finding none, end the load below, after the unused
      // record is deleted.
      if (r == kLoadBadData)
        into = static_cast<LAYER*>(findByName(in.model, name.c_str(), &LAYER_class));
    }
    if (r != 0) {
      deleteRecord(layer);
      if (into == nullptr) in.fail(r);
    } else {
      into = layer;
      // The index learns of the layer at once, so a later one of the same name in this body is
      // merged into it.
      index.add(layer);
    }
  }
  readSections(in, into, true);
}

}  // namespace

// Sets centre, axis points and angles from a circle through the three points. Returns false, with
// the arc untouched, when no circle can be found.
bool arcThroughThreePoints(ELARC* arc, const Vec3f& a, const Vec3f& b, const Vec3f& c) {
  // The plane's frame: +Z turned onto the plane's normal; the points go into it and back.
  Vec3d normal;
  TriangleNormal(normal, a, b, c);
  Matrix43 toPlane, fromPlane;
  AlignWithZ(toPlane, nullptr, normal, 1);
  AlignWithZ(fromPlane, nullptr, normal, 0);
  Vec3f p[3];
  TransformPoint(p[0], a, toPlane);
  TransformPoint(p[1], b, toPlane);
  TransformPoint(p[2], c, toPlane);
  double cx, cy, radius;
  Vec3f start, end;
  if (CircleThroughThreePoints(p[0], p[1], p[2], cx, cy, radius, start, end) == 0) return false;
  // In the plane's frame the three heights differ only by rounding, so their mean is used for the
  // centre.
  const double z = (double(p[0].z) + p[1].z + p[2].z) / 3;
  Vec3d centre, axisX, axisY;
  TransformPoint(centre, Vec3d{cx, cy, z}, fromPlane);
  // The unit axes are transformed as points and then used as directions, which holds only while
  // fromPlane has no offset.
  TransformPoint(axisX, Vec3d{1, 0, 0}, fromPlane);
  TransformPoint(axisY, Vec3d{0, 1, 0}, fromPlane);
  auto at = [&](const Vec3d& axis) {
    return Vec3f{float(centre.x + radius * axis.x), float(centre.y + radius * axis.y),
                 float(centre.z + radius * axis.z)};
  };
  // The angle about the centre in the plane's frame, from 0 up to a full turn. For dx = 0, dy =
  // -2, acos gives a quarter turn, and the negative dy makes it three quarters. The clamp keeps
  // rounding from pushing dx / d out of acos's domain, and a point on the centre gives 0.
  auto angle = [&](const Vec3f& q) {
    const double dx = q.x - cx, dy = q.y - cy;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d < 1e-30) return 0.0;
    const double t = std::acos(std::fmax(-1.0, std::fmin(1.0, dx / d)));
    return dy < 0 ? kTwoPi - t : t;
  };
  arc->a = Vec3f{float(centre.x), float(centre.y), float(centre.z)};
  arc->b = at(axisX);
  arc->c = at(axisY);
  arc->d1 = angle(start);
  arc->d2 = angle(end);
  arc->flags = kArcCircular;
  return true;
}

void readLegacyBody(IOstream* stream, MODEL* model) {
  LegacyPatterns patterns(model);
  // The allowance starts at zero here and is shared by all entities of the body, so the limits
  // hold for the whole load and not per layer.
  LegacyFields in{stream, streamVersion(stream), model, &patterns, {}};
  if (in.from(kLegacyPatterns)) {
    // A pattern holds its kind and name length at least.
    const uint32_t n = in.count(2 * kLegacyWordBytes);
    for (uint32_t i = 0; i < n; ++i) readPattern(in);
  }
  LayerIndex index(model);
  // A layer takes at least its fixed name field and the counts of its empty sections.
  const uint32_t layers = in.count(kLegacyLayerNameBytes + sectionBytes(in, true));
  for (uint32_t i = 0; i < layers; ++i) readLayer(in, index);
}

void installLegacyFormat() { recordFormatHooks.readLegacyBody = readLegacyBody; }
