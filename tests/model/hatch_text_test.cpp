// Hatches (triangulation, hatch lines, traversal), stroke fonts and text generation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "drawfile/stream_codes.h"
#include "fixtures/record_builders.h"
#include "fixtures/recording_iterator.h"
#include "model/class_registration.h"
#include "model/hatch.h"
#include "model/patterns.h"
#include "model/regenerate.h"
#include "model/stroke_font.h"
#include "model/text.h"
#include "model/tree.h"
#include "runtime/memory.h"
#include "support/results.h"

namespace {

using Points = std::vector<Vec3f>;
constexpr int kCodeA = 65, kCodeBang = 33;

class HatchTextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerRecordClasses(); }
  void TearDown() override {
    rtFailAllocation(0);
    for (RTC* r : made_) deleteObject(r);
  }
  template <class T>
  T* make(ClassRecord* cls) {
    T* r = newObjectAs<T>(cls);
    made_.push_back(r);
    return r;
  }
  std::vector<RTC*> made_;
};

int count(const PolylineNode* head) {
  int n = 0;
  for (const PolylineNode* p = head; p != nullptr; p = p->next) ++n;
  return n;
}

HatchLine* family(double angle, double across, std::vector<double> dashes = {}) {
  HatchLine* line = static_cast<HatchLine*>(rtAllocArray(1, sizeof(HatchLine)));
  line->angle = angle;
  line->offsetAcross = across;
  line->dashCount = int32_t(dashes.size());
  if (!dashes.empty()) {
    line->dashes = static_cast<double*>(rtAllocArray(dashes.size(), sizeof(double)));
    for (size_t i = 0; i < dashes.size(); ++i) line->dashes[i] = dashes[i];
  }
  return line;
}

void freeHatchPatternLines(HATCHPATT* p) {
  for (int32_t i = 0; i < p->lineCount; ++i) rtFree(p->lines[i].dashes);
  rtFree(p->lines);
  p->lines = nullptr;
  p->lineCount = 0;
}

TEST_F(HatchTextTest, ContoursTriangulateByEarClipping) {
  struct Case {
    const char* name;
    Points contour;
    int result, triangles;
  } cases[] = {
      {"square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 0, 2},
      {"square given clockwise", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, 0, 2},
      {"repeated closing point", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}, 0, 2},
      {"L shape", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}, 0, 4},
      {"tilted plane", {{0, 0, 0}, {1, 0, 1}, {1, 1, 1}, {0, 1, 0}}, 0, 2},
      {"bow tie: no plane", {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}}, kInvalid, 0},
      {"a line", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, kInvalid, 0},
      {"not planar", {{0, 0, 0}, {4, 0, 0}, {4, 4, 3}, {0, 4, 0}, {2, 2, -2}}, kInvalid, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointNode* contour = pointList(c.contour);
    PolylineNode* triangles = nullptr;
    ::testing::internal::CaptureStdout();
    EXPECT_RESULT(kModelResults, triangulateContour(contour, &triangles), c.result);
    std::string out = ::testing::internal::GetCapturedStdout();
    if (c.result == 0) {
      EXPECT_EQ(count(triangles), c.triangles);
      for (PolylineNode* t = triangles; t != nullptr; t = t->next)
        EXPECT_EQ(countPoints(t->points), 3);
    }
    EXPECT_EQ(out.rfind("min_diag=", 0) == 0, std::string(c.name) == "not planar") << out;
    freePolylines(&triangles);
    freePoints(&contour);
  }
  // A contour crossing itself leaves no ear to cut.
  PointNode* star = pointList({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {5, -5, 0}, {0, 10, 0}});
  PolylineNode* triangles = nullptr;
  EXPECT_RESULT(kModelResults, triangulateContour(star, &triangles), kWrongClass);
  freePolylines(&triangles);
  freePoints(&star);
}

TEST_F(HatchTextTest, SolidHatchHandsOverItsTrianglesAndPatternedOneItsLines) {
  MODEL* model = make<MODEL>(&MODEL_class);
  HATCH* h = newObjectAs<HATCH>(&HATCH_class);
  addChild(static_cast<CONTAINER*>(model->children), h);
  must(pushPolyline(&h->l1, pointList({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}})));
  h->h1 = 1;
  ASSERT_EQ(regenerate(h), 0);
  EXPECT_EQ(count(h->l3), 2);
  EXPECT_EQ(h->polylines, nullptr);
  auto calls = recordTraverse(h, 0);
  EXPECT_TRUE(calls.empty());  // triangles only, no lines
  EXPECT_EQ(h->maxX, 10);      // extents from the fill

  HATCHPATT* p = static_cast<HATCHPATT*>(newNamedRecord("lines", &HATCHPATT_class));
  addPattern(model, p);
  p->lines = family(0, 2);
  p->lineCount = 1;
  h->hatchPattern = p;
  ASSERT_EQ(regenerate(h), 0);
  // Lines y = 0, 2, ..., 10 across the square; a line on an edge still touches the fill.
  EXPECT_EQ(count(h->polylines), 6);
  calls = recordTraverse(h, 0);
  EXPECT_EQ(countMoves(calls), 6);
  for (const RecordedCall& c : calls) EXPECT_TRUE(c.x >= -1e-4 && c.x <= 10 + 1e-4);

  // Dashes along the lines, scaled by H1, and the pattern turned by H2.
  freeHatchPatternLines(p);
  p->lines = family(0, 2, {1, -1});
  p->lineCount = 1;
  h->h1 = 2;  // lines 4 apart, dashes 2 long
  h->h2 = kPi / 2;
  ASSERT_EQ(regenerate(h), 0);
  calls = recordTraverse(h, 0);
  for (size_t i = 0; i + 1 < calls.size(); i += 2) EXPECT_NEAR(calls[i].x, calls[i + 1].x, 1e-4);
  EXPECT_EQ(countMoves(calls), 3 * 3);  // x = 0, 4, 8; dashes 0-2, 4-6, 8-10

  // A family whose lines do not advance, or would be too many, is skipped: no hang.
  for (double across : {0.0, double(NAN), 1e-12}) {
    SCOPED_TRACE(across);
    freeHatchPatternLines(p);
    p->lines = family(30, across);
    p->lineCount = 1;
    ASSERT_EQ(regenerate(h), 0);
    EXPECT_EQ(h->polylines, nullptr);
  }
  // So is one whose base point lies so far across the lines that their numbers pass 2^53,
  // where counting them one by one stands still.
  h->h1 = 1;
  h->h2 = 0;
  freeHatchPatternLines(p);
  p->lines = family(0, 2);
  p->lines->originY = 1e300;
  p->lineCount = 1;
  ASSERT_EQ(regenerate(h), 0);
  EXPECT_EQ(h->polylines, nullptr);
  // A dashed family whose base point lies that far along the lines is drawn solid.
  freeHatchPatternLines(p);
  p->lines = family(0, 2, {1, -1});
  p->lines->originX = 1e300;
  p->lineCount = 1;
  ASSERT_EQ(regenerate(h), 0);
  EXPECT_EQ(count(h->polylines), 6);
  EXPECT_EQ(countMoves(recordTraverse(h, 0)), 6);
}

TEST_F(HatchTextTest, AHatchThatCannotBeTriangulatedKeepsItsGeometry) {
  HATCH* h = make<HATCH>(&HATCH_class);
  must(pushPolyline(&h->l1, pointList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})));
  ASSERT_EQ(regenerate(h), 0);
  ASSERT_EQ(count(h->l3), 1);
  must(pushPolyline(&h->l2, pointList({{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}})));
  EXPECT_RESULT(kModelResults, regenerate(h), kInvalid);
  EXPECT_EQ(count(h->l3), 1);
  EXPECT_EQ(h->l4, nullptr);
}

StrokeFont* fontWith(int code, int32_t advance, std::vector<int8_t> segments) {
  StrokeFont* f = newFont();
  f->designWidth = 16;
  f->designHeight = 24;
  f->targetWidth = 16;
  f->targetHeight = 24;
  int8_t* data = static_cast<int8_t*>(rtAlloc(segments.size()));
  std::memcpy(data, segments.data(), segments.size());
  f->glyphs[code] = {data, int32_t(segments.size() / 4) - 1};
  f->advance[code] = advance;
  return f;
}

TEST_F(HatchTextTest, TextsDrawTheirCharactersOneAdvanceApart) {
  FONTPATT* pattern = make<FONTPATT>(&FONTPATT_class);
  pattern->font = fontWith('I', 6, {2, 4, 2, 21});
  TEXT2* t = make<TEXT2>(&TEXT2_class);
  rtFree(t->text);
  t->text = rtStrdup("II");
  t->font = pattern;
  t->t[0] = 16;
  t->t[1] = 24;
  t->reference = {0, 0, 1};
  t->insert = {100, 50, 7};
  ASSERT_EQ(regenerate(t), 0);
  auto calls = recordTraverse(t, 0);
  ASSERT_EQ(countMoves(calls), 2);
  ASSERT_EQ(calls.size(), 4u);
  // The strokes lie at the insertion point's height, one advance width apart.
  // (The second character's stroke comes first; each stroke from its top end.)
  EXPECT_NEAR(calls[0].x - calls[2].x, 6, 0.1);
  EXPECT_NEAR(calls[2].x, 102, 0.1);
  EXPECT_NEAR(calls[2].y, 71, 0.1);
  EXPECT_NEAR(calls[3].y, 54, 0.1);
  EXPECT_EQ(calls[0].z, 7);

  // A zero reference vector turns nothing: the same strokes, in the XY plane.
  t->reference = {0, 0, 0};
  ASSERT_EQ(regenerate(t), 0);
  const auto flat = recordTraverse(t, 0);
  ASSERT_EQ(flat.size(), calls.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(flat[i].x, calls[i].x);
    EXPECT_EQ(flat[i].y, calls[i].y);
    EXPECT_EQ(flat[i].z, calls[i].z);
  }

  // In the plane whose normal is +X the text's y becomes the drawing's y, its x the drawing's -z.
  t->reference = {1, 0, 0};
  ASSERT_EQ(regenerate(t), 0);
  calls = recordTraverse(t, 0);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_NEAR(calls[2].x, 100, 1e-3);
  EXPECT_NEAR(std::fabs(calls[0].z - calls[2].z), 6, 0.1);

  // Texts that cannot be drawn get no strokes and report 0.
  struct Case {
    const char* name;
    double w, h;
    Vec3d reference;
    bool noFont;
  } cases[] = {
      {"no font", 16, 24, {0, 0, 1}, true},
      {"zero width", 0, 24, {0, 0, 1}, false},
      {"not a number", 16, NAN, {0, 0, 1}, false},
      {"infinite width", INFINITY, 24, {0, 0, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t->t[0] = 16;
    t->t[1] = 24;
    t->reference = {0, 0, 1};
    t->font = pattern;
    ASSERT_EQ(regenerate(t), 0);
    ASSERT_NE(t->polylines, nullptr);
    t->t[0] = c.w;
    t->t[1] = c.h;
    t->reference = c.reference;
    if (c.noFont) t->font = make<FONTPATT>(&FONTPATT_class);
    EXPECT_EQ(regenerate(t), 0);
    EXPECT_EQ(t->polylines, nullptr);
  }
}

TEST_F(HatchTextTest, SegmentsOfAStrokeJoinIntoOnePolyline) {
  FONTPATT* pattern = make<FONTPATT>(&FONTPATT_class);
  // A glyph of three joined segments and one apart.
  pattern->font = fontWith('Z', 10, {0, 0, 8, 0, 8, 0, 0, 8, 0, 8, 8, 8, 2, 2, 4, 2});
  TEXT2* t = make<TEXT2>(&TEXT2_class);
  rtFree(t->text);
  t->text = rtStrdup("Z");
  t->font = pattern;
  t->t[0] = 16;
  t->t[1] = 24;
  t->reference = {0, 0, 1};
  ASSERT_EQ(regenerate(t), 0);
  std::vector<int> sizes;
  for (PolylineNode* p = t->polylines; p != nullptr; p = p->next)
    sizes.push_back(countPoints(p->points));
  EXPECT_EQ(sizes, (std::vector<int>{2, 4}));
}

TEST_F(HatchTextTest, FontOperations) {
  StrokeFont* latin = builtinLatinFont();
  // The Latin A and ! as the design gives them.
  ASSERT_EQ(latin->glyphs[kCodeA].last, 2);
  const int8_t a[] = {1, 4, 5, 21, 5, 21, 9, 4, 8, 8, 2, 8};
  EXPECT_EQ(std::memcmp(latin->glyphs[kCodeA].segments, a, sizeof a), 0);
  EXPECT_EQ(latin->advance[kCodeA], 11);
  const int8_t bang[] = {1, 4, 1, 5, 1, 7, 1, 21};
  ASSERT_EQ(latin->glyphs[kCodeBang].last, 1);
  EXPECT_EQ(std::memcmp(latin->glyphs[kCodeBang].segments, bang, sizeof bang), 0);
  EXPECT_EQ(latin->advance[kCodeBang], 3);
  EXPECT_EQ(latin->designWidth, 16);
  EXPECT_EQ(latin->designHeight, 24);
  // Code pages: À in Windows-1252, А (0xC0) and Ё (0xA8) in Windows-1251; undefined codes empty.
  EXPECT_GE(latin->glyphs[0xC0].last, 0);
  EXPECT_EQ(latin->glyphs[0x81].last, -1);
  EXPECT_GE(builtinCyrillicFont()->glyphs[0xC0].last, 0);
  EXPECT_GE(builtinCyrillicFont()->glyphs[0xA8].last, 0);
  EXPECT_EQ(builtinCyrillicFont()->glyphs[0x80].last, -1);

  // A built-in font is never freed.
  StrokeFont* pointer = latin;
  freeFont(&pointer);
  EXPECT_EQ(pointer, latin);
  EXPECT_EQ(latin->mark, kFontMark);

  StrokeFont* f = newFont();
  setFontSlant(f, 0, 0);
  EXPECT_EQ(f->slantShear, 0);
  EXPECT_EQ(f->slantY, 1024);
  setFontSlant(f, 100, 100);  // len = 141
  EXPECT_EQ(f->slantShear, 726);
  setFontRotation(f, 0, 0);
  EXPECT_EQ(f->rotationCos, 1024);
  EXPECT_EQ(f->rotationSin, 0);
  setFontRotation(f, 0, -50);
  EXPECT_EQ(f->rotationSin, -1024);
  freeFont(&f);
  EXPECT_EQ(f, nullptr);

  // Something that is not a valid font: nothing happens and the error state says so.
  StrokeFont bogus{};
  setFontScale(&bogus, 3, 3);
  EXPECT_EQ(fontError.ok, 0);
  EXPECT_RESULT(kModelResults, fontError.code, kWrongClass);
  EXPECT_EQ(bogus.targetWidth, 0);
  int32_t x = 0, y = 0;
  EXPECT_RESULT(kModelResults, drawChar(nullptr, &x, &y, &bogus, 'A', nullptr), kWrongClass);
  EXPECT_EQ(copyFont(&bogus), nullptr);

  // The default font: Latin unless the locale is Russian, with its settings applied; a new
  // model's "DEFAULT" holds a copy of it.
  for (const char* name : {"Russian_Russia.1251", "ru_RU.UTF-8"})
    EXPECT_TRUE(localeWantsCyrillic(name));
  for (const char* name : {"C", "en_GB.UTF-8", "", static_cast<const char*>(nullptr)}) {
    EXPECT_FALSE(localeWantsCyrillic(name));
  }
  StrokeFont* d = defaultFont();
  EXPECT_EQ(d->targetWidth, 10);
  EXPECT_EQ(d->rotationCos, 1024);
  EXPECT_EQ(d->slantY, 1024);
  MODEL* model = make<MODEL>(&MODEL_class);
  FONTPATT* dflt = static_cast<FONTPATT*>(findPattern(model, "DEFAULT", &FONTPATT_class));
  ASSERT_NE(dflt->font, nullptr);
  EXPECT_NE(dflt->font, d);
  EXPECT_NE(dflt->font->glyphs[kCodeA].segments, d->glyphs[kCodeA].segments);
  EXPECT_EQ(dflt->font->glyphs[kCodeA].last, d->glyphs[kCodeA].last);
}

// Font data in memory, read as a record stream reads it: a read past the end gives the
// stream's overrun code, which the font reader passes on.
struct ByteSource {
  std::vector<uint8_t> bytes;
  size_t at = 0;
  static int read(void* s, void* buffer, uint32_t n) {
    ByteSource* src = static_cast<ByteSource*>(s);
    if (src->bytes.size() - src->at < n) return kStreamRecordOverrun;
    std::memcpy(buffer, src->bytes.data() + src->at, n);
    src->at += n;
    return 0;
  }
  static int write(void* s, const void* buffer, uint32_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(buffer);
    static_cast<ByteSource*>(s)->bytes.insert(static_cast<ByteSource*>(s)->bytes.end(), b, b + n);
    return 0;
  }
};

void putWord(std::vector<uint8_t>& out, int32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

TEST_F(HatchTextTest, FontDataReadsBackAndRefusesHostileCounts) {
  ByteSource data;
  ASSERT_EQ(writeFont(builtinCyrillicFont(), &data, ByteSource::write), 0);
  EXPECT_EQ(data.bytes.size(), fontDataSize(builtinCyrillicFont()));
  StrokeFont* read = nullptr;
  ASSERT_EQ(readFont(&read, &data, ByteSource::read, uint32_t(data.bytes.size())), 0);
  EXPECT_EQ(data.at, data.bytes.size());
  for (int c = 0; c < 256; ++c) {
    const StrokeGlyph &a = read->glyphs[c], &b = builtinCyrillicFont()->glyphs[c];
    ASSERT_EQ(a.last, b.last) << c;
    if (a.last >= 0) {
      EXPECT_EQ(std::memcmp(a.segments, b.segments, 4 * (a.last + 1)), 0) << c;
    }
    EXPECT_EQ(read->advance[c], builtinCyrillicFont()->advance[c]);
  }
  EXPECT_EQ(read->targetWidth, 16);  // the target size starts as the design size
  EXPECT_EQ(read->rotationCos, 1024);

  // An entry of -1 reads no glyph words; a count beyond the bytes left, an index below -1 or an
  // empty design cell is refused before anything is allocated; a short source gives its code.
  auto font = [](int32_t f1, int32_t c0, bool complete) {
    std::vector<uint8_t> b;
    putWord(b, f1);
    putWord(b, 24);
    putWord(b, c0);
    for (int c = 1; c < 256; ++c) putWord(b, -1);
    for (int c = 0; complete && c < 256; ++c) putWord(b, 5);
    return b;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int result;
  } cases[] = {
      {"all empty", font(16, -1, true), 0},
      {"count of 2^31 - 1", font(16, INT32_MAX, true), kInvalid},
      {"count of -2", font(16, -2, true), kInvalid},
      {"zero width", font(0, -1, true), kInvalid},
      {"cut short", font(16, -1, false), kStreamRecordOverrun},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteSource src{c.bytes};
    StrokeFont* kept = read;
    rtFailAllocation(3, true);  // a refused count must not reach the allocator
    int r = readFont(&read, &src, ByteSource::read, uint32_t(c.bytes.size()));
    rtFailAllocation(0);
    if (c.result == 0) {
      // newFont is the only allocation; the sticky failure from the third on never hit.
      EXPECT_RESULT(kStreamResults, r, 0);
      EXPECT_NE(read, kept);
      EXPECT_EQ(read->advance[7], 5);
    } else {
      EXPECT_RESULT(kStreamResults, r, c.result);
      EXPECT_EQ(read, kept);  // the old font stays
    }
  }
  freeFont(&read);
  EXPECT_RESULT(kModelResults, readFont(nullptr, &data, ByteSource::read, 0), kInvalid);
}

}  // namespace
