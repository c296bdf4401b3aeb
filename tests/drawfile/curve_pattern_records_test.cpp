// Records of curves, hatches, texts, patterns and materials: round trips of every record in
// both file forms, linking by name, the format's edge cases and damaged or hostile records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "doc/model_dump.h"
#include "doc/scenora_doc.h"
#include "drawfile/curve_records.h"
#include "drawfile/drawing_loader.h"
#include "drawfile/drawing_writer.h"
#include "drawfile/pattern_records.h"
#include "drawfile/record_formats.h"
#include "fixtures/curve_family.h"
#include "model/hatch.h"
#include "model/mesh3.h"
#include "model/patterns.h"
#include "model/regenerate.h"
#include "model/stroke_font.h"
#include "model/surface.h"
#include "model/tree.h"
#include "model/wire.h"
#include "runtime/memory.h"
#include "support/allocation_failures.h"
#include "support/breakage.h"
#include "support/records.h"

namespace {

// Models are built in memory or records are written by hand, turned into file bytes and loaded
// again, and the result is judged by a JSON dump, by the pattern table and its users, or by the
// load code. The small writers between the tests (modelFile, point, wireCommon, textRecord) nest
// inside one another: a callback runs while the enclosing record is still open, so what it writes
// lands inside that record. The core is initialised once for the whole suite, and the fixture
// holds no state of its own, so a test may change its source model freely.
class CurvePatternRecordsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(InitialiseCore(), 0); }
};

// Dumps are compared as whole strings, so both sides have to come from here, with the same
// arguments.
std::string dump(const MODEL* m) { return ModelDumpJson(m, 0, kKindDrawing); }

// A model with a record of every class of this family (fixtures/curve_family.h).
RecordPtr<MODEL> everyRecord(bool smallFonts = false) { return curveFamilyModel(smallFonts); }

// The dump of the source is the yardstick for both file forms. What the dump leaves out is then
// checked directly on the loaded records.
TEST_F(CurvePatternRecordsTest, EveryRecordRoundTripsPlainAndCompressed) {
  RecordPtr<MODEL> source = everyRecord();
  const std::string expected = dump(source.get());
  // Two equal dumps prove nothing about a field that neither of them holds, so the fields this
  // family depends on are first looked for in the source's own dump.
  for (const char* field : {"\"kind\": 2", "\"control_points\": 4", "\"hatch_pattern\": \"Cross\"",
                            "\"font\": \"Roman\"", "\"has_font\": true", "\"image_kind\": 2",
                            "\"polylines\": [0, 1, 3]", "\"line_pattern\": \"Dash\""}) {
    EXPECT_NE(expected.find(field), std::string::npos) << field;
  }
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed);
    RoundTrip trip = roundTrip(source.get(), compressed);
    ASSERT_EQ(trip.writeCode, 0);
    ASSERT_EQ(trip.loadCode, 0);
    EXPECT_EQ(dump(trip.model.get()), expected);
    // What the dump does not show: the pixels, the file bytes, the glyphs and the points.
    MATRPATT* brick =
        static_cast<MATRPATT*>(findPattern(trip.model.get(), "brick", &MATRPATT_class));
    ASSERT_NE(brick, nullptr);
    // The expected byte is the index times 13 cut to eight bits; for index 17 that is 221. An
    // offset or row error in reading would bring another value here.
    EXPECT_EQ(brick->pixels[17], uint8_t(17 * 13));
    MATRPMMF* photo =
        static_cast<MATRPMMF*>(findPattern(trip.model.get(), "photo", &MATRPMMF_class));
    ASSERT_NE(photo, nullptr);
    // Compared by count because the fifth byte is zero: a string comparison would stop in front of
    // it.
    EXPECT_EQ(std::memcmp(photo->bytes, "\xFF\xD8\xFF\xE0\x00", 5), 0);
    FONTPATT* roman =
        static_cast<FONTPATT*>(findPattern(trip.model.get(), "Roman", &FONTPATT_class));
    ASSERT_NE(roman->font, nullptr);
    // The field last is the index of the final entry, not a count, hence the + 1, and an entry
    // takes four bytes: a last of 9 would mean ten entries and 40 bytes compared. The length comes
    // from the built-in glyph, so a loaded glyph with altered data cannot shorten the comparison.
    EXPECT_EQ(std::memcmp(roman->font->glyphs[0xC0].segments,
                          builtinCyrillicFont()->glyphs[0xC0].segments,
                          4 * (builtinCyrillicFont()->glyphs[0xC0].last + 1)),
              0);
    TEXT2* text = static_cast<TEXT2*>(findByName(trip.model.get(), "text", &TEXT2_class));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->font, roman);  // references point into the loaded table
    // A filled polygon read back is prepared again and keeps its clockwise order.
    XPLINE* filled = static_cast<XPLINE*>(findObjectById(trip.model.get(), 12));
    XPLINE* given = static_cast<XPLINE*>(findObjectById(source.get(), 12));
    ASSERT_NE(filled, nullptr);
    // The loop ends with the shorter of the two lists, so by itself it would miss a lost point at
    // the end. The dump compared above carries the control point counts.
    for (PointNode *a = filled->controlPoints, *b = given->controlPoints; a && b;
         a = a->next, b = b->next) {
      EXPECT_EQ(a->x, b->x);
      EXPECT_EQ(a->y, b->y);
    }
  }
}

// The same patterns in the version-113 form: named children after the marker record.
TEST_F(CurvePatternRecordsTest, PatternsReadInTheirVersion113Form) {
  RecordPtr<MODEL> source = everyRecord();
  // The marker record is empty and has to come before the patterns. They are written as plain
  // objects under the named-child tag instead of through writePatternRecord, which the other tests
  // use for the current form.
  ByteVector body = writeRecordBytes([&](IOstream* s) {
    putRecord(s, kTagModel, [&] {
      putClassNameRecord(s, "MODEL");
      putRecord(s, kTagVersionMarker, [] {});
      for (DLIST* p : ListRange(source->patterns)) writeObject(s, p, kTagNamedChild);
    });
  });
  RoundTrip trip = loadBytes(drawingFileBytes(body, false));
  ASSERT_EQ(trip.loadCode, 0);
  RecordPtr<MODEL> patternsOnly = newModel();
  // Builds the expected table by moving the source's patterns into a new model. Detaching first
  // takes the head off the source's list, which is what ends the loop. A new model already has
  // patterns of its own, so one with the same name and class goes before the moved one is added;
  // otherwise the name would be there twice and the dumps would differ.
  while (source->patterns != nullptr) {
    PATT* p = static_cast<PATT*>(source->patterns);
    detachRecord(p);
    PATT* old = findPattern(patternsOnly.get(), p->name, p->cls);
    if (old != nullptr) deleteRecord(old);
    addPattern(patternsOnly.get(), p);
  }
  // The hand-written body holds patterns and no entities, so the comparison stops where the tree
  // begins in the dump.
  std::string a = dump(trip.model.get()), b = dump(patternsOnly.get());
  EXPECT_EQ(a.substr(0, a.find("\"tree\"")), b.substr(0, b.find("\"tree\"")));
}

TEST_F(CurvePatternRecordsTest, AReplacedPatternTakesItsUsersAlong) {
  // A drawing whose patterns are given twice: the entities read between the two refer to the
  // first ones and end up with the second.
  RecordPtr<MODEL> source = everyRecord();
  ByteVector body = writeRecordBytes([&](IOstream* s) {
    putRecord(s, kTagModel, [&] {
      putClassNameRecord(s, "MODEL");
      for (DLIST* p : ListRange(source->patterns))
        recordFormatHooks.writePatternRecord(s, static_cast<PATT*>(p));
      for (DLIST* c : ListRange(source->children)) writeObject(s, c, recordTypeCode(c));
      // The first definitions and the entities are already in the stream, so changing the source
      // now affects just the second definitions. The values 7, 30 and 99 then tell which of the
      // two a loaded pattern came from.
      LINEPATT* dash = static_cast<LINEPATT*>(findPattern(source.get(), "Dash", &LINEPATT_class));
      dash->dashes[0] = 7;
      HATCHPATT* cross =
          static_cast<HATCHPATT*>(findPattern(source.get(), "Cross", &HATCHPATT_class));
      cross->lines[0].angle = 30;
      FONTPATT* roman = static_cast<FONTPATT*>(findPattern(source.get(), "Roman", &FONTPATT_class));
      roman->font->advance[0x41] = 99;
      // The casts give the braced list a single element type; without them the three pointer types
      // could not be deduced to one.
      for (PATT* p :
           {static_cast<PATT*>(dash), static_cast<PATT*>(cross), static_cast<PATT*>(roman)}) {
        recordFormatHooks.writePatternRecord(s, p);
      }
    });
  });
  RoundTrip trip = loadBytes(drawingFileBytes(body, true));
  ASSERT_EQ(trip.loadCode, 0);
  MODEL* m = trip.model.get();
  LINEPATT* dash = static_cast<LINEPATT*>(findPattern(m, "Dash", &LINEPATT_class));
  HATCHPATT* cross = static_cast<HATCHPATT*>(findPattern(m, "Cross", &HATCHPATT_class));
  FONTPATT* roman = static_cast<FONTPATT*>(findPattern(m, "Roman", &FONTPATT_class));
  ASSERT_TRUE(dash && cross && roman);
  EXPECT_EQ(dash->dashes[0], 7);
  EXPECT_EQ(cross->lines[0].angle, 30);
  EXPECT_EQ(roman->font->advance[0x41], 99);
  EXPECT_EQ(static_cast<WIRE*>(findByName(m, "wire", &WIRE_class))->linePattern, dash);
  EXPECT_EQ(static_cast<HATCH*>(findByName(m, "hatch", &HATCH_class))->hatchPattern, cross);
  EXPECT_EQ(static_cast<TEXT2*>(findByName(m, "text", &TEXT2_class))->font, roman);
  // findPattern returns one match and would hide a second "Dash" left in the table, so the table
  // is walked and counted.
  int count = 0;
  for (DLIST* p : ListRange(m->patterns))
    count += std::strcmp(static_cast<PATT*>(p)->name, "Dash") == 0;
  EXPECT_EQ(count, 1);
}

// One name defined again and again, with users in between: one pattern of the name is left,
// holding the last definition, at the place in the table the last one took, and every user
// refers to it. A material that a file-image material of its name keeps out of the table hands
// its users to that one.
TEST_F(CurvePatternRecordsTest, EveryDefinitionOfANameHandsItsUsersToTheLast) {
  RecordPtr<MODEL> source = newModel();
  LINEPATT* dash = addPatternRecord<LINEPATT>(source.get(), &LINEPATT_class, "Dash");
  dash->dashes = valueArray({1, -1});
  dash->dashCount = 2;
  LINEPATT* other = addPatternRecord<LINEPATT>(source.get(), &LINEPATT_class, "Other");
  MATRPATT* brick = addPatternRecord<MATRPATT>(source.get(), &MATRPATT_class, "brick");
  brick->width = brick->height = 1;
  brick->pixels = static_cast<uint8_t*>(rtAlloc(3));
  // This record has the same name as the MATRPATT above but the other class. It is made apart from
  // the table and then appended, so that both stand in the source side by side.
  MATRPMMF* photo = static_cast<MATRPMMF*>(newNamedRecord("brick", &MATRPMMF_class));
  photo->imageKind = kImageJpeg;
  photo->bytes = static_cast<uint8_t*>(rtAlloc(5));
  photo->byteCount = 5;
  appendPattern(source.get(), photo);  // after the MATRPATT of its name, as a file may hold it
  LAYER* layer = firstLayer(source.get());
  WIRE* wire = addRecord<WIRE>(layer, &WIRE_class, "wire");
  wire->linePattern = dash;
  MESH3* mesh = addRecord<MESH3>(layer, &MESH3_class, "mesh");
  MapSlot& slot = mesh->surface->slots[kSlotTexture];
  slot.source = kMapImage;
  resetImageApplication(&slot);
  slot.image.texture = brick;
  constexpr int kDefinitions = 5;
  ByteVector body = writeRecordBytes([&](IOstream* s) {
    putRecord(s, kTagModel, [&] {
      putClassNameRecord(s, "MODEL");
      for (PATT* p : {static_cast<PATT*>(brick), static_cast<PATT*>(photo)})
        recordFormatHooks.writePatternRecord(s, p);
      // Each round writes "Dash" with i as its first dash and then the layer, whose wire refers to
      // "Dash" and whose mesh refers to "brick". The wire of round 1 thus meets the definition
      // with 1 and has to be handed on four times, until it refers to the one with 5. "Other" is
      // written once, between the first and second "Dash", to show where a redefined pattern ends
      // up.
      for (int i = 1; i <= kDefinitions; ++i) {
        dash->dashes[0] = i;
        recordFormatHooks.writePatternRecord(s, dash);
        if (i == 1) recordFormatHooks.writePatternRecord(s, other);
        writeObject(s, layer, recordTypeCode(layer));  // a wire and a mesh more, in "default"
      }
      recordFormatHooks.writePatternRecord(s, brick);  // kept out by "photo"
    });
  });
  RoundTrip trip = loadBytes(drawingFileBytes(body, false));
  ASSERT_EQ(trip.loadCode, 0);
  MODEL* m = trip.model.get();
  // The class name is part of each entry because "brick" was written in two classes, and the name
  // alone would not tell which one stayed.
  std::vector<std::string> table;
  for (DLIST* p : ListRange(m->patterns))
    table.push_back(std::string(static_cast<PATT*>(p)->cls->name) + " " +
                    static_cast<PATT*>(p)->name);
  // No record in the body defines the first three entries; they are there whatever the file holds.
  // After round 1 "Dash" stands before "Other"; the definition of round 2 takes a place at the
  // end, so "Other" comes first from then on.
  EXPECT_EQ(table,
            (std::vector<std::string>{"LINEPATT Solid", "MATRPATT <NONE>", "FONTPATT DEFAULT",
                                      "MATRPMMF brick", "LINEPATT Other", "LINEPATT Dash"}));
  auto* last = static_cast<LINEPATT*>(findPattern(m, "Dash", &LINEPATT_class));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->dashes[0], kDefinitions);
  // The lookup asks for MATRPATT and is expected to give the MATRPMMF: for materials a name is
  // shared by the two classes. The result is therefore held as a PATT, and its class is checked
  // before anything is compared with it.
  PATT* kept = findPattern(m, "brick", &MATRPATT_class);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->cls, &MATRPMMF_class);
  // The layer was written five times under one name, and its contents are expected together in the
  // first layer. The totals matter as much as the references: without them the loop would pass on
  // an empty layer.
  int wires = 0, meshes = 0;
  for (DLIST* ch : ListRange(firstLayer(m)->children)) {
    if (isA(ch, &WIRE_class)) {
      EXPECT_EQ(static_cast<WIRE*>(static_cast<DBOBJ*>(ch))->linePattern, last);
      ++wires;
    } else if (isA(ch, &MESH3_class)) {
      const MapSlot& t = static_cast<MESH3*>(static_cast<DBOBJ*>(ch))->surface->slots[kSlotTexture];
      EXPECT_EQ(static_cast<PATT*>(t.image.texture), kept);
      ++meshes;
    }
  }
  EXPECT_EQ(wires, kDefinitions);
  EXPECT_EQ(meshes, kDefinitions);
}

// Writers of hand-made records.
ByteVector modelFile(const std::function<void(IOstream*)>& children) {
  // Wraps the children in a single model record of an uncompressed file, so the bytes under test
  // are the last thing in the input.
  return drawingFileBytes(writeRecordBytes([&](IOstream* s) {
                            putRecord(s, kTagModel, [&] {
                              putClassNameRecord(s, "MODEL");
                              children(s);
                            });
                          }),
                          false);
}
// Twelve bytes: three 32-bit floats written as they are held in memory.
void point(IOstream* s, float x, float y, float z) {
  const float p[3] = {x, y, z};
  putU32Array(s, p, 3);
}
// The first value, 7, is the id by which the tests find the loaded object again. The step goes in
// for a tag other than kTagCommon, since that record ends before it.
void wireCommon(IOstream* s, uint32_t tag, double step) {
  putRecord(s, tag, [&] {
    putVarUInt(s, 7);
    putVarUInt(s, 0);
    putVarUInt(s, 0);
    if (tag != kTagCommon) putF64(s, step);
  });
}
// Writes the fixed fields, a point, six doubles and a number, and then runs the callback with the
// record still open. An empty callback therefore gives a record that stops right after its fixed
// fields, which is one of the failing cases below.
void textRecord(IOstream* s, const std::function<void()>& subrecords) {
  putRecord(s, kTagTextRecord, [&] {
    point(s, 0, 0, 0);
    for (int i = 0; i < 6; ++i) putF64(s, 16);
    putVarUInt(s, 0);
    subrecords();
  });
}

TEST_F(CurvePatternRecordsTest, CurveRecordEdgeCases) {
  // The common record 1030 carries no curve step; 1029 does.
  for (uint32_t tag : {uint32_t(kTagCommon), uint32_t(kTagWireCommon)}) {
    SCOPED_TRACE(tag);
    RoundTrip trip = loadBytes(modelFile([&](IOstream* s) {
      putRecord(s, kCodeArc, [&] {
        putClassNameRecord(s, "ELARC");
        wireCommon(s, tag, 0.75);
      });
    }));
    ASSERT_EQ(trip.loadCode, 0);
    ELARC* arc = static_cast<ELARC*>(findObjectById(trip.model.get(), 7));
    ASSERT_NE(arc, nullptr);
    // 0.75 has an exact binary form, so equality is a fair test. With the common record the step
    // stays at 0.
    EXPECT_EQ(arc->curveStep, tag == kTagWireCommon ? 0.75 : 0.0);
  }

  // Points are whole multiples of 12 bytes; the rest is skipped. A polyline list of a 3-point
  // and a 1-point polyline is held 1-point first; a polyline of no points is kept.
  RoundTrip trip = loadBytes(modelFile([&](IOstream* s) {
    // The same code serves twice: as the tag of the child, where it gives the curve's kind, and
    // further in as the tag of the record that holds the control points.
    putRecord(s, kXplineSpline, [&] {
      putClassNameRecord(s, "XPLINE");
      wireCommon(s, kTagWireCommon, 0.5);
      // The list is a polyline count followed, for each polyline, by its point count and points:
      // here 3 polylines, of 3, 1 and 0 points.
      putRecord(s, kTagWireData, [&] {
        putVarUInt(s, 3);
        putVarUInt(s, 3);
        for (int i = 0; i < 3; ++i) point(s, float(i), 0, 0);
        putVarUInt(s, 1);
        point(s, 9, 9, 9);
        putVarUInt(s, 0);
      });
      // Two points and five bytes make 29 bytes; 29 / 12 gives 2 points, and the 5 bytes left over
      // must neither become a third point nor fail the load.
      putRecord(s, kXplineSpline, [&] {
        point(s, 1, 2, 3);
        point(s, 4, 5, 6);
        putBytes(s, "\x01\x02\x03\x04\x05", 5);
      });
    });
  }));
  ASSERT_EQ(trip.loadCode, 0);
  XPLINE* x = static_cast<XPLINE*>(findObjectById(trip.model.get(), 7));
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->kind, kXplineSpline);
  EXPECT_EQ(countPoints(x->controlPoints), 2);
  EXPECT_EQ(x->controlPoints->next->z, 6);
  ASSERT_NE(x->polylines, nullptr);
  // The loaded list runs opposite to the file: 3, 1, 0 points were written and 0, 1, 3 are
  // expected. The polyline without points has to be a node of its own, or the two checks after it
  // would look at the wrong ones.
  EXPECT_EQ(countPoints(x->polylines->points), 0);
  EXPECT_EQ(countPoints(x->polylines->next->points), 1);
  EXPECT_EQ(countPoints(x->polylines->next->next->points), 3);

  // A text whose font name is empty, or names no font, gets "DEFAULT".
  for (const char* font : {"", "Missing"}) {
    SCOPED_TRACE(font);
    trip = loadBytes(modelFile([&](IOstream* s) {
      putRecord(s, kCodeText, [&] {
        putClassNameRecord(s, "TEXT2");
        textRecord(s, [&] {
          putStringRecord(s, kTagTextString, "hi");
          putStringRecord(s, kTagTextFont, font);
        });
      });
    }));
    ASSERT_EQ(trip.loadCode, 0);
    TEXT2* t = static_cast<TEXT2*>(findByName(trip.model.get(), "", &TEXT2_class));
    ASSERT_NE(t, nullptr);
    // Compares pointers, not names, so the text must share the font in the model's table; a
    // separate font that is also called "DEFAULT" would fail.
    EXPECT_EQ(t->font, findPattern(trip.model.get(), "DEFAULT", &FONTPATT_class));
    EXPECT_STREQ(t->text, "hi");
  }

  // A hatch or text record with nothing after its fixed fields, and a record shorter than its
  // fields, fail with 222.
  struct Case {
    const char* name;
    std::function<void(IOstream*)> child;
  } failing[] = {
      {"bare text record",
       [](IOstream* s) { putRecord(s, kCodeText, [&] { textRecord(s, [] {}); }); }},
      {"bare hatch record",
       [](IOstream* s) {
         putRecord(s, kCodeHatch, [&] {
           putRecord(s, kTagHatchRecord, [&] {
             putF64(s, 1);
             putF64(s, 0);
           });
         });
       }},
      {"short arc record",
       [](IOstream* s) {
         putRecord(s, kCodeArc, [&] { putRecord(s, kTagArcRecord, [&] { point(s, 0, 0, 0); }); });
       }},
      {"empty curve record", [](IOstream* s) { putRecord(s, 0, [] {}); }},
      {"polyline count of 2^32 - 1",
       [](IOstream* s) {
         putRecord(s, 0, [&] { putRecord(s, kTagWireData, [&] { putVarUInt(s, UINT32_MAX); }); });
       }},
      {"point count of 2^32 - 1",
       [](IOstream* s) {
         putRecord(s, 0, [&] {
           putRecord(s, kTagWireData, [&] {
             putVarUInt(s, 1);
             putVarUInt(s, UINT32_MAX);
             point(s, 0, 0, 0);
           });
         });
       }},
  };
  for (const Case& c : failing) {
    SCOPED_TRACE(c.name);
    // At the end of the file a read past the record is a read past the input.
    int32_t code = loadBytes(modelFile(c.child)).loadCode;
    // Either code is accepted because the damaged record ends where the file ends, so which limit
    // is met first depends on the read.
    EXPECT_TRUE(code == kStreamRecordOverrun || code == kStreamIoUnknown) << code;
  }
}

TEST_F(CurvePatternRecordsTest, PatternRecordEdgeCases) {
  // Makes the writer of one pattern child. The class comes from the tag of the content record, and
  // the class name "ignored" is there to show that it has no say. The returned function holds
  // copies of its arguments, because the table of failing cases runs it long after this call has
  // returned.
  auto child = [](uint32_t contentTag, const char* name,
                  const std::function<void(IOstream*)>& content) {
    return [=](IOstream* s) {
      putRecord(s, kCodePattern, [&] {
        putClassNameRecord(s, "ignored");
        if (name != nullptr) putStringRecord(s, kTagModel, name);
        putRecord(s, contentTag, [&] { content(s); });
      });
    };
  };
  // Copying an initializer_list does not copy its numbers: they live until the end of the full
  // expression that made them. What this returns must therefore be run in that same expression, as
  // child(...)(s) does below, and not be stored for later.
  auto dashes = [](std::initializer_list<double> v) {
    return [=](IOstream* s) {
      putRecord(s, kTagDashes, [&] {
        putVarUInt(s, uint32_t(v.size()));
        for (double d : v) putF64(s, d);
      });
    };
  };
  // rec 0 gives a LINEPATT named by its rec 1024; without a name it is dropped.
  RoundTrip trip = loadBytes(modelFile([&](IOstream* s) {
    child(kTagLineContent, "Dots", dashes({0, 1}))(s);
    child(kTagLineContent, nullptr, dashes({3, 1}))(s);
  }));
  ASSERT_EQ(trip.loadCode, 0);
  LINEPATT* dots = static_cast<LINEPATT*>(findPattern(trip.model.get(), "Dots", &LINEPATT_class));
  ASSERT_NE(dots, nullptr);
  EXPECT_EQ(dots->dashCount, 2);
  EXPECT_EQ(findPattern(trip.model.get(), "", &LINEPATT_class), nullptr);

  // An indexed image of 2 x 2 pixels becomes a 12-byte RGB buffer; width 0 is dropped.
  auto image = [](uint32_t w, uint32_t h, const std::function<void(IOstream*)>& records) {
    return [=](IOstream* s) {
      putVarUInt(s, w);
      putVarUInt(s, h);
      records(s);
    };
  };
  auto palette = [](IOstream* s) {
    // The palette has 256 entries of 3 bytes. Byte i is i / 3 + i % 3, so entry n holds n, n + 1
    // and n + 2, cut to eight bits; entry 5 is 5, 6, 7.
    putRecord(s, kTagPalette, [&] {
      uint8_t p[768];
      for (int i = 0; i < 768; ++i) p[i] = uint8_t(i / 3 + i % 3);
      putBytes(s, p, 768);
    });
  };
  trip = loadBytes(modelFile([&](IOstream* s) {
    child(kTagMaterialContent, "indexed", image(2, 2, [&](IOstream*) {
            putRecord(s, kTagIndexPixels, [&] { putBytes(s, "\x00\x01\x05\xFF", 4); });
            palette(s);
          }))(s);
    // The pixel record is empty, which agrees with 0 x 4 pixels, so its length gives no cause to
    // fail. The load succeeds and just the pattern is missing.
    child(kTagMaterialContent, "zero",
          image(0, 4, [&](IOstream*) { putRecord(s, kTagRgbPixels, [] {}); }))(s);
  }));
  ASSERT_EQ(trip.loadCode, 0);
  MATRPATT* indexed =
      static_cast<MATRPATT*>(findPattern(trip.model.get(), "indexed", &MATRPATT_class));
  ASSERT_NE(indexed, nullptr);
  // The indices 0, 1, 5 and 255 looked up in the palette. The last entry wraps: 255, 256 and 257
  // become 255, 0 and 1.
  const uint8_t rgb[12] = {0, 1, 2, 1, 2, 3, 5, 6, 7, 255, 0, 1};
  EXPECT_EQ(std::memcmp(indexed->pixels, rgb, 12), 0);
  EXPECT_EQ(findPattern(trip.model.get(), "zero", &MATRPATT_class), nullptr);

  // Damaged and hostile pattern records: each fails cleanly with its code.
  struct Case {
    const char* name;
    std::function<void(IOstream*)> child;
    // The code is compared exactly, so a case must fail for its own reason. The two huge images
    // are chosen to slip past 32-bit arithmetic: (2^32 - 1) squared wraps to 1, and 1 pixel of 3
    // bytes matches the 3 bytes given; 2^31 squared wraps to 0, which matches the empty index
    // record. Both have to end with 13.
    int32_t code;
  } failing[] = {
      {"dashes without their record",
       child(kTagLineContent, "a", [](IOstream* s) { putStringRecord(s, 7, "x"); }), 13},
      {"dash count of 2^32 - 1",
       child(kTagLineContent, "a",
             [](IOstream* s) { putRecord(s, kTagDashes, [&] { putVarUInt(s, UINT32_MAX); }); }),
       222},
      {"hatch line count of 2^32 - 1",
       child(kTagHatchContent, "a", [](IOstream* s) { putVarUInt(s, UINT32_MAX); }), 222},
      {"hatch line without dashes",
       child(kTagHatchContent, "a",
             [](IOstream* s) {
               // One line is announced and its five numbers follow, but a string record stands
               // where the dashes belong. The string is long enough for the count of 1 to be
               // believed; in a shorter record the failure could be that of the huge count, 222,
               // in place of 13.
               putVarUInt(s, 1);
               for (int i = 0; i < 5; ++i) putF64(s, 1);
               putStringRecord(s, kTagModel, "padding to the least a line holds");
             }),
       13},
      {"font glyph count of 2^31 - 1",
       child(kTagFontContent, "a",
             [](IOstream* s) {
               for (int32_t w : {16, 24, INT32_MAX}) putU32(s, uint32_t(w));
             }),
       13},
      {"font data cut short", child(kTagFontContent, "a", [](IOstream* s) { putU32(s, 16); }),
       kStreamIoUnknown},
      {"image size of 2^32 - 1 squared",
       child(
           kTagMaterialContent, "a",
           image(UINT32_MAX, UINT32_MAX,
                 [](IOstream* s) { putRecord(s, kTagRgbPixels, [&] { putBytes(s, "abc", 3); }); })),
       13},
      {"image size that wraps to the record's length",
       child(kTagMaterialContent, "a",
             image(0x80000000u, 0x80000000u,
                   [](IOstream* s) { putRecord(s, kTagIndexPixels, [] {}); })),
       13},
      {"pixels of the wrong length",
       child(
           kTagMaterialContent, "a",
           image(2, 2,
                 [](IOstream* s) { putRecord(s, kTagRgbPixels, [&] { putBytes(s, "abc", 3); }); })),
       13},
      {"palette of the wrong length",
       child(kTagMaterialContent, "a",
             image(1, 1,
                   [](IOstream* s) { putRecord(s, kTagPalette, [&] { putBytes(s, "abc", 3); }); })),
       13},
      {"palette without indices",
       child(kTagMaterialContent, "a",
             image(1, 1,
                   [&](IOstream* s) {
                     // These three bytes are right for a 1 x 1 image, and the palette after them
                     // has its full length. What is wrong is the pairing: a palette needs index
                     // pixels, and these are RGB.
                     putRecord(s, kTagRgbPixels, [&] { putBytes(s, "abc", 3); });
                     palette(s);
                   })),
       13},
      {"unknown image record: 1 x 1 without pixels",
       child(kTagMaterialContent, "a", image(5, 5, [](IOstream* s) { putRecord(s, 99, [] {}); })),
       13},
      {"no image record", child(kTagMaterialContent, "a", image(1, 1, [](IOstream*) {})), 222},
      {"pattern child without content",
       [](IOstream* s) { putRecord(s, kCodePattern, [&] { putStringRecord(s, kTagModel, "a"); }); },
       13},
      {"empty pattern child", [](IOstream* s) { putRecord(s, kCodePattern, [] {}); }, 13},
      {"file image of 2^32 - 1 bytes",
       [](IOstream* s) {
         // The announced length is followed by no data. The record's byteCount is an int32_t,
         // where this value would turn into -1, so it has to be refused as the unsigned number it
         // is.
         putRecord(s, kTagNamedChild, [&] {
           putClassNameRecord(s, "MATRPMMF");
           putRecord(s, 0, [&] { putVarUInt(s, 0); });
           putRecord(s, kTagImageFile, [&] {
             putVarUInt(s, 0);
             putString(s, "a.bmp");
             putVarUInt(s, UINT32_MAX);
           });
         });
       },
       222},
  };
  for (const Case& c : failing) {
    SCOPED_TRACE(c.name);
    RoundTrip bad = loadBytes(modelFile(c.child));
    EXPECT_EQ(bad.loadCode, c.code);
  }
}

// A 2 x 2 BMP file of 24 bits: rows bottom first, blue, green, red, each row padded to 4 bytes.
ByteVector bmp2x2() {
  ByteVector b = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0,  0,
                  2,   0,   0,  0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0,  0, 16, 0,
                  0,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0,  0};
  // A row is 2 x 3 = 6 bytes and 2 of padding, so two rows make 16; with the 54 bytes in front the
  // file has the 70 bytes its header states. Changing the rows means changing the header too.
  const uint8_t rows[16] = {30, 20, 10, 60, 50, 40, 0, 0, 90, 80, 70, 120, 110, 100, 0, 0};
  b.insert(b.end(), rows, rows + 16);
  return b;
}

// A drawing with both kinds of material: pixels in the record, and an image file's bytes that
// the image readers decode when the image is first needed.
TEST_F(CurvePatternRecordsTest, BothKindsOfMaterialLoadAndDecode) {
  RecordPtr<MODEL> source = newModel();
  MATRPATT* pixels = addPatternRecord<MATRPATT>(source.get(), &MATRPATT_class, "pixels");
  pixels->width = 1;
  pixels->height = 2;
  pixels->pixels = static_cast<uint8_t*>(rtAlloc(6));
  std::memcpy(pixels->pixels, "\x01\x02\x03\x04\x05\x06", 6);
  MATRPMMF* file = addPatternRecord<MATRPMMF>(source.get(), &MATRPMMF_class, "file");
  const ByteVector bmp = bmp2x2();
  file->imageKind = kImageBmp;
  file->fileName = rtStrdup("wall.bmp");
  file->byteCount = int32_t(bmp.size());
  // The record gets a runtime block of its own and not a pointer into bmp, whose storage belongs
  // to the local vector.
  file->bytes = static_cast<uint8_t*>(rtAlloc(bmp.size()));
  std::memcpy(file->bytes, bmp.data(), bmp.size());
  RoundTrip trip = roundTrip(source.get(), true);
  ASSERT_EQ(trip.loadCode, 0);
  MATRPATT* a = static_cast<MATRPATT*>(findPattern(trip.model.get(), "pixels", &MATRPATT_class));
  MATRPMMF* b = static_cast<MATRPMMF*>(findPattern(trip.model.get(), "file", &MATRPMMF_class));
  ASSERT_TRUE(a && b);
  // This image has its pixels already, so loading it must succeed and leave them as they are.
  ASSERT_EQ(loadImage(a), 0);
  EXPECT_EQ(std::memcmp(a->pixels, "\x01\x02\x03\x04\x05\x06", 6), 0);
  EXPECT_TRUE(hasDefaultImage(b));  // not decoded until it is needed
  ASSERT_EQ(loadImage(b), 0);
  ASSERT_EQ(b->width, 2);
  ASSERT_EQ(b->height, 2);
  // Decoding turns the rows over and swaps blue and red. The file's second row starts with 90, 80,
  // 70 and becomes the top row, starting with 70, 80, 90.
  const uint8_t top[6] = {70, 80, 90, 100, 110, 120}, bottom[6] = {10, 20, 30, 40, 50, 60};
  EXPECT_EQ(std::memcmp(b->pixels, top, 6), 0);
  EXPECT_EQ(std::memcmp(b->pixels + 6, bottom, 6), 0);
}

TEST_F(CurvePatternRecordsTest, DamagedFilesFailCleanlyAndOutOfMemoryGivesEight) {
  // Small fonts keep the file short. The number of damaged variants grows with its length, and
  // each variant is a complete load.
  RecordPtr<MODEL> source = everyRecord(true);
  const ByteVector file = writeDrawingBytes(source.get(), false);
  BreakageSummary summary =
      breakEveryWay(file, drawingLengthFields(file), [](const uint8_t* data, std::size_t size) {
        // A new model for each variant keeps what a failed load left behind from reaching the next
        // one.
        RecordPtr<MODEL> model = newModel();
        return loadDrawingFromMemory(data, size, model.get());
      });
  // Guards the test itself: a helper that tried few variants, or none, would otherwise pass
  // unnoticed.
  EXPECT_GT(summary.variants, file.size());
  // Cut inside a compressed body, a read fails in the middle of any record, points included
  // (a point's node was once made before its point was read, and leaked).
  const ByteVector packed = writeDrawingBytes(source.get(), true);
  // No length fields are passed here, since those of the records lie inside the compressed body
  // and cannot be altered in place.
  breakEveryWay(
      packed, {},
      [](const uint8_t* data, std::size_t size) {
        RecordPtr<MODEL> model = newModel();
        return loadDrawingFromMemory(data, size, model.get());
      },
      4);
  forEachAllocationFailure(
      [&] {
        RecordPtr<MODEL> model = newModel();
        // Armed after the model is made, so that the failing allocation falls in the loader and
        // not in newModel. Armed earlier, the run would test the building of the model and might
        // never reach the load.
        armAllocationFailure();
        return loadDrawingFromMemory(file.data(), file.size(), model.get());
      },
      kLoadOutOfMemory);
}

}  // namespace
