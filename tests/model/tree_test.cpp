/*
 * Exercises the record tree under a model: layers and containers with their boxes, the pattern
 * table, saved views, lookups, unique names, walks, traversal and cloning. Classes are registered
 * before the first record is made, and each test gets a fresh model. Records that join the model
 * are freed with it in TearDown, while those that were refused, detached or never added are
 * deleted by the test that made them. Two class records built here supply an entity with known
 * geometry and an iterator with known results, so that extents and traversal can be checked
 * against exact numbers.
 */
#include "model/tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/record_builders.h"
#include "model/camera.h"
#include "model/class_registration.h"
#include "model/light.h"
#include "model/mesh3.h"
#include "model/patterns.h"
#include "model/saved_view.h"
#include "model/vport.h"
#include "support/results.h"

namespace {

class TreeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerRecordClasses(); }
  void SetUp() override { model_ = newObjectAs<MODEL>(&MODEL_class); }
  void TearDown() override { deleteRecord(model_); }
  // The cast relies on the default layer being the first child, which holds because layers added
  // later go behind it.
  LAYER* defaultLayer() { return static_cast<LAYER*>(model_->children); }
  MODEL* model_ = nullptr;
};

// Copies the names in list order, so a comparison checks order as well as content. Each record in
// the list needs a name, since a std::string cannot be built from a null pointer.
std::vector<std::string> names(DLIST* head) {
  std::vector<std::string> out;
  for (DLIST* r : ListRange(head)) out.push_back(static_cast<DBOBJ*>(r)->name);
  return out;
}

TEST_F(TreeTest, NewModelHoldsTheDefaultLayerAndThreePatterns) {
  ASSERT_NE(model_, nullptr);
  EXPECT_EQ(names(model_->children), (std::vector<std::string>{"default"}));
  EXPECT_TRUE(isA(model_->children, &LAYER_class));
  // The order matters: the class checks below step through the table with next.
  EXPECT_EQ(names(model_->patterns), (std::vector<std::string>{"Solid", "<NONE>", "DEFAULT"}));
  EXPECT_TRUE(isA(model_->patterns, &LINEPATT_class));
  EXPECT_TRUE(isA(model_->patterns->next, &MATRPATT_class));
  EXPECT_TRUE(isA(model_->patterns->next->next, &FONTPATT_class));
  EXPECT_EQ(model_->currentFrame, -1);
  EXPECT_EQ(model_->animationLength, 0);
}

// An entity that hands over one segment from (0, 0, 0) to (2, 1, 0), as a wire would.
int segmentTraverse(object* e, ITERBASE* it) {
  // A point is handed over only while the result is still 0. The leaving visit is made in either
  // case and receives the result so far, so the iterator has the last word on what the traverse
  // returns.
  int r = iterVisit(it, e, 1, 0);
  if (r == 0) r = iterMoveTo(it, 0, 0, 0);
  if (r == 0) r = iterLineTo(it, 2, 1, 0);
  return iterVisit(it, e, 0, r);
}
ClassRecord* segmentAncestors[5] = {};
// Adds no fields, hence the size of object. Only the traverse is its own; setting strings, copying
// and updating extents are the methods of object, so the extents test runs the shared code.
ClassRecord Segment_class = {-4,
                             sizeof(object),
                             "TestSegment",
                             &object_class,
                             segmentAncestors,
                             nullptr,
                             nullptr,
                             nullptr,
                             nullptr,
                             nullptr,
                             {SetStringFn(dbobjSetString), nullptr, CopyToFn(objectCopyTo),
                              UpdateExtentsFn(objectUpdateExtents), TraverseFn(segmentTraverse)}};

TEST_F(TreeTest, ExtentsAreWidenedByHalfTheLineWidth) {
  object* segment = newObjectAs<object>(&Segment_class);
  segment->lineWidth = 0.5f;
  objectUpdateExtents(segment);
  // Half of the width 0.5 is 0.25, taken off each minimum and added to each maximum: x from 0..2
  // becomes -0.25..2.25, y from 0..1 becomes -0.25..1.25, and the flat z gets a thickness from
  // -0.25 to 0.25.
  EXPECT_FLOAT_EQ(segment->minX, -0.25f);
  EXPECT_FLOAT_EQ(segment->minY, -0.25f);
  EXPECT_FLOAT_EQ(segment->minZ, -0.25f);
  EXPECT_FLOAT_EQ(segment->maxX, 2.25f);
  EXPECT_FLOAT_EQ(segment->maxY, 1.25f);
  EXPECT_FLOAT_EQ(segment->maxZ, 0.25f);
  deleteRecord(segment);
}

TEST_F(TreeTest, AddChildMovesARecordAndGrowsEveryOwnerBox) {
  LAYER* other = static_cast<LAYER*>(newNamedRecord("other", &LAYER_class));
  ASSERT_EQ(addLayer(model_, other, "other"), 0);
  CONTAINER* box = newObjectAs<CONTAINER>(&CONTAINER_class);
  addChild(defaultLayer(), box);
  object* segment = newObjectAs<object>(&Segment_class);
  addChild(defaultLayer(), segment);
  // Exactly 2, the end of the segment: the line width of a new record adds nothing here.
  EXPECT_EQ(defaultLayer()->maxX, 2.0f);

  // Both records already have an owner, so each addChild must first unlink them from the default
  // layer. The box moves last and takes the segment along.
  addChild(box, segment);
  addChild(other, box);
  EXPECT_EQ(box->owner, other);
  EXPECT_EQ(segment->owner, box);
  EXPECT_EQ(defaultLayer()->children, nullptr);
  EXPECT_EQ(other->children, box);
  // The segment's extents reach each owner above it: the box, then the other layer, then the
  // model.
  EXPECT_EQ(box->maxY, 1.0f);
  EXPECT_EQ(other->maxY, 1.0f);
  EXPECT_EQ(model_->maxX, 2.0f);
  EXPECT_TRUE(modelIsModified(model_));
  // The name is already taken, so the layer is refused and stays with the caller, who has to
  // delete it.
  LAYER* duplicate = newObjectAs<LAYER>(&LAYER_class);
  EXPECT_RESULT(kModelResults, addLayer(model_, duplicate, "other"), kInvalid);
  deleteRecord(duplicate);
}

TEST_F(TreeTest, PatternTableIsUniqueByClassAndName) {
  PATT* duplicate = static_cast<PATT*>(newNamedRecord("Solid", &LINEPATT_class));
  addPattern(model_, duplicate);
  // addPattern gives no result that is checked here; the missing owner shows the refusal.
  // addRecordUnique below reports the same clash as kInvalid.
  EXPECT_EQ(duplicate->owner, nullptr);
  EXPECT_EQ(names(model_->patterns).size(), 3u);
  EXPECT_RESULT(kModelResults, addRecordUnique(model_, duplicate), kInvalid);
  deleteRecord(duplicate);

  PATT* image = static_cast<PATT*>(newNamedRecord("wood", &MATRPMMF_class));
  addChild(defaultLayer(), image);  // a pattern always goes to the model's table
  EXPECT_EQ(image->owner, nullptr);
  addChild(model_, image);
  EXPECT_EQ(image->owner, model_);
  // The class matches through its ancestors: a MATRPMMF record is found when MATRPATT is asked
  // for, but not under LINEPATT.
  EXPECT_EQ(findPattern(model_, "wood", &MATRPATT_class), image);
  EXPECT_EQ(findPattern(model_, "wood", &LINEPATT_class), nullptr);
  EXPECT_EQ(findPattern(model_, nullptr, &MATRPATT_class), nullptr);
  // The search starts at a layer that does not hold the pattern, yet it reaches the model's table.
  EXPECT_EQ(findByName(defaultLayer(), "wood", &MATRPMMF_class), image);
  detachRecord(image);
  EXPECT_EQ(findPattern(model_, "wood", &MATRPATT_class), nullptr);
  deleteRecord(image);
}

TEST_F(TreeTest, LookupsByNameClassAndIdentifier) {
  DBOBJ* camera = newNamedRecord("A", &CAMERA_class);
  camera->identifier = 42;
  addChild(defaultLayer(), camera);
  EXPECT_EQ(findByName(model_, "A", &CAMERA_class), camera);
  // The starting record itself is part of the search, and a base class is enough to match.
  EXPECT_EQ(findByName(camera, "A", &object_class), camera);
  EXPECT_EQ(findByName(model_, "A", &LIGHT_class), nullptr);
  must(dbobjSetString(camera, 2, "third"));
  // The number selects which string is compared: 2 is the one set above, while 3 names no string
  // and finds nothing.
  EXPECT_EQ(findInTree(model_, "third", 2, &CAMERA_class), camera);
  EXPECT_EQ(findInTree(model_, "third", 3, &CAMERA_class), nullptr);
  EXPECT_EQ(findObjectById(model_, 42), camera);
  EXPECT_EQ(findObjectById(model_, 43), nullptr);
  // The search climbs the owners, from the camera to its layer to the model, and gives null when
  // no owner has the class.
  EXPECT_EQ(findOwnerOfClass(camera, &LAYER_class), defaultLayer());
  EXPECT_EQ(findOwnerOfClass(camera, &MODEL_class), model_);
  EXPECT_EQ(findOwnerOfClass(camera, &VPORT_class), nullptr);
  EXPECT_RESULT(kModelResults, dbobjSetString(camera, 3, "x"), kInvalid);
}

TEST_F(TreeTest, UniqueNames) {
  // Trailing digits are cut off and the first free number from 01 is appended: a taken "Camera01"
  // gives "Camera02", but a taken "Lamp7" gives "Lamp01", not "Lamp8". A name of digits alone
  // leaves an empty stem, so "123" becomes "01". An empty or null proposal uses a stem that
  // depends on the class, such as "Camera" or "Object". A free "Lamp" is kept as it is even when
  // "Lamp01" exists, whereas "<Viewport>" gets a number although it is free.
  struct Case {
    ClassRecord* cls;
    std::vector<std::string> taken;
    const char* proposed;
    const char* expected;
  } cases[] = {
      {&CAMERA_class, {}, "<Viewport>", "<Viewport>01"},
      {&CAMERA_class, {"Camera01"}, "Camera01", "Camera02"},
      {&CAMERA_class, {}, "", "Camera01"},
      {&CAMERA_class, {"Camera01"}, nullptr, "Camera02"},
      {&LIGHT_class, {"Lamp7"}, "Lamp7", "Lamp01"},
      {&SPOTLITE_class, {}, "", "Light01"},
      {&VPORT_class, {}, "", "Viewpoint01"},
      {&CONTAINER_class, {"123"}, "123", "01"},
      {&CONTAINER_class, {"Object01", "Object02"}, "", "Object03"},
      {&LIGHT_class, {"Lamp"}, "Lamp", "Lamp01"},
      {&LIGHT_class, {"Lamp01"}, "Lamp", "Lamp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Each row has a model of its own, so names taken in one row cannot affect the next.
    MODEL* m = newObjectAs<MODEL>(&MODEL_class);
    for (const std::string& name : c.taken)
      addChild(static_cast<CONTAINER*>(m->children), newNamedRecord(name.c_str(), c.cls));
    // The record never joins the model; it only receives a name that is free there, and is
    // therefore deleted separately.
    DBOBJ* record = static_cast<DBOBJ*>(newObject(c.cls));
    EXPECT_EQ(assignUniqueName(m, record, c.proposed), 0);
    EXPECT_STREQ(record->name, c.expected);
    deleteRecord(record);
    deleteRecord(m);
  }
}

TEST_F(TreeTest, WalkTreeSkipsAndStops) {
  LAYER* second = newObjectAs<LAYER>(&LAYER_class);
  must(addLayer(model_, second, "second"));
  addChild(defaultLayer(), newNamedRecord("a", &CAMERA_class));
  addChild(second, newNamedRecord("b", &CAMERA_class));
  struct Seen {
    std::vector<std::string> names;
    // The tests pass "-" for no match, as no record in the tree has that name.
    std::string skip, stop;
  };
  auto callback = [](DBOBJ* r, void* arg) {
    Seen* seen = static_cast<Seen*>(arg);
    seen->names.push_back(r->name);
    // The callback's result steers the walk: 0 goes on, 1 ends it, and 2 passes over the children
    // of this record. The name is noted first, so a skipped or stopping record still appears in
    // the list.
    if (seen->stop == r->name) return 1;
    return seen->skip == r->name ? 2 : 0;
  };
  Seen all{{}, "-", "-"};
  walkTree(model_, callback, &all, 0);
  // Owners come before their children, starting with the model, whose name is empty. The patterns
  // are not part of the walk.
  EXPECT_EQ(all.names, (std::vector<std::string>{"", "default", "a", "second", "b"}));
  Seen skip{{}, "default", "-"};
  walkTree(model_, callback, &skip, 0);
  EXPECT_EQ(skip.names, (std::vector<std::string>{"", "default", "second", "b"}));
  Seen leaves{{}, "-", "-"};
  // With 1 as the last argument the model and layers are walked through but not handed to the
  // callback.
  walkTree(model_, callback, &leaves, 1);
  EXPECT_EQ(leaves.names, (std::vector<std::string>{"a", "b"}));
  Seen stop{{}, "-", "a"};
  // The callback's 1 is also what walkTree returns; "b" in the second layer is never reached.
  EXPECT_EQ(walkTree(model_, callback, &stop, 1), 1);
  EXPECT_EQ(stop.names, (std::vector<std::string>{"a"}));
}

// An iterator that refuses the entering visit of containers (result -1).
int refuseVisit(ITERBASE*, RTC*, int entering, int soFar) { return entering ? -1 : soFar + 100; }
ClassRecord* refuseAncestors[3] = {};
// Only the visit method is given, with none for moves or lines, as no geometry should get past the
// refusal.
ClassRecord Refuse_class = {
    -2,      sizeof(ITERBASE), "TestRefuse", &ITERBASE_class, refuseAncestors,       nullptr,
    nullptr, nullptr,          nullptr,      nullptr,         {VisitFn(refuseVisit)}};

TEST_F(TreeTest, ContainerRefusedOnEnteringHandsNothingOver) {
  ITERBASE it;
  must(constructObject(&it, &Refuse_class));
  // Entering gives -1, which is passed to the leaving visit: -1 + 100 = 99.
  EXPECT_EQ(containerTraverse(model_, &it), 99);  // the leaving visit's result
}

TEST_F(TreeTest, PatternsLeavingTheTableTakeTheirReferencesWithThem) {
  // A mesh inside a plain container and a camera's background both use the material "wood".
  CONTAINER* group = newObjectAs<CONTAINER>(&CONTAINER_class);
  addChild(defaultLayer(), group);
  MESH3* mesh = newObjectAs<MESH3>(&MESH3_class);
  addChild(group, mesh);
  CAMERA* camera = newObjectAs<CAMERA>(&CAMERA_class);
  addChild(defaultLayer(), camera);
  MATRPATT* wood = static_cast<MATRPATT*>(newNamedRecord("wood", &MATRPATT_class));
  MATRPATT* oak = static_cast<MATRPATT*>(newNamedRecord("oak", &MATRPATT_class));
  addPattern(model_, wood);
  addPattern(model_, oak);
  // References to the slots themselves, so the checks below read what the replacement wrote. They
  // are valid only while the mesh and the camera live.
  MapSlot& meshSlot = mesh->surface->slots[kSlotTexture];
  MapSlot& backgroundSlot = camera->background->slots[kSlotTexture];
  for (MapSlot* slot : {&meshSlot, &backgroundSlot}) {
    slot->source = kMapImage;
    slot->image.texture = wood;
  }
  // With the same pattern as old and new nothing can change, and the result tells whether it is in
  // use. It is 1 although two slots use the pattern, so it is not a count.
  EXPECT_EQ(callReplaceReference(model_, wood, wood), 1);  // asks only
  EXPECT_EQ(meshSlot.image.texture, wood);

  // Removing with a replacement redirects every user; the pattern leaves the table.
  removePattern(wood, oak);
  EXPECT_EQ(wood->owner, nullptr);
  EXPECT_EQ(findPattern(model_, "wood", &MATRPATT_class), nullptr);
  EXPECT_EQ(meshSlot.image.texture, oak);
  EXPECT_EQ(backgroundSlot.image.texture, oak);
  deleteRecord(wood);

  // Deleting a pattern that is still in the table switches its users' image maps off.
  deleteRecord(oak);
  EXPECT_EQ(findPattern(model_, "oak", &MATRPATT_class), nullptr);
  for (MapSlot* slot : {&meshSlot, &backgroundSlot}) {
    // The pointer has to be cleared along with the source, because the material it referred to has
    // been freed.
    EXPECT_EQ(slot->source, kMapNone);
    EXPECT_EQ(slot->image.texture, nullptr);
  }
}

TEST_F(TreeTest, SavedViewsMoveBetweenModelsAndLeaveTheListWhenDeleted) {
  MODEL* other = newObjectAs<MODEL>(&MODEL_class);
  SVIEW* kept = newObjectAs<SVIEW>(&SVIEW_class);
  SVIEW* moved = newObjectAs<SVIEW>(&SVIEW_class);
  addSavedView(model_, kept);
  addSavedView(model_, moved);
  // Adding a view that another model holds takes it out of that model's list first.
  addSavedView(other, moved);
  EXPECT_EQ(model_->savedViews, kept);
  // The list is circular: a single view is its own successor, and an empty list has a null head.
  EXPECT_EQ(kept->next, kept);
  EXPECT_EQ(other->savedViews, moved);
  EXPECT_EQ(moved->owner, other);
  deleteRecord(moved);
  EXPECT_EQ(other->savedViews, nullptr);
  deleteRecord(other);
  // `kept` dies with `model` in TearDown (the sanitizer build checks it is freed).
}

TEST_F(TreeTest, CloneCopiesTheWholeTreeAndPatternsWithOneLayerPerName) {
  addChild(defaultLayer(), newNamedRecord("cam", &CAMERA_class));
  // String 1 is the field second, checked in the copy below.
  ASSERT_EQ(callSetString(defaultLayer(), 1, "ground floor"), 0);
  LAYER* walls = static_cast<LAYER*>(newNamedRecord("walls", &LAYER_class));
  addChild(model_, walls);
  addChild(walls, newNamedRecord("light", &LIGHT_class));
  PATT* wood = static_cast<PATT*>(newNamedRecord("wood", &LINEPATT_class));
  addPattern(model_, wood);
  RTC* copy = nullptr;
  ASSERT_EQ(cloneObject(&copy, model_), 0);
  MODEL* m = static_cast<MODEL*>(copy);
  // The three patterns each new model has appear once, not twice; only "wood" is added to them.
  EXPECT_EQ(names(m->patterns), (std::vector<std::string>{"Solid", "<NONE>", "DEFAULT", "wood"}));
  // The copy's own "default" takes the source's children and second string.
  ASSERT_EQ(names(m->children), (std::vector<std::string>{"default", "walls"}));
  LAYER* copiedDefault = static_cast<LAYER*>(m->children);
  EXPECT_EQ(names(copiedDefault->children), (std::vector<std::string>{"cam"}));
  EXPECT_STREQ(copiedDefault->second, "ground floor");
  // The light hangs below "walls", so finding it shows that the children of an added layer were
  // copied too.
  EXPECT_NE(findByName(m, "light", &LIGHT_class), nullptr);
  deleteObject(copy);
}

}  // namespace
