#include "runtime/buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "fixtures/record_builders.h"
#include "model/class_registration.h"
#include "model/tree.h"
#include "runtime/memory.h"
#include "support/results.h"

namespace {

class BufferTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerRecordClasses(); }
  void TearDown() override { rtFailAllocation(0); }
};

int entryCount(buffer* b) {
  int n = 0;
  for (BufferEntry* e = b->entries; e != nullptr; e = e->next) ++n;
  return n;
}

TEST_F(BufferTest, AddKeepsOneEntryPerRecordAndReusesEmptiedEntries) {
  buffer* b = newListedBuffer();
  ASSERT_NE(b, nullptr);
  DBOBJ* first = newNamedRecord("first", &LAYER_class);
  DBOBJ* second = newNamedRecord("second", &LAYER_class);
  EXPECT_EQ(bufferAdd(b, first), 0);
  EXPECT_EQ(bufferAdd(b, first), 0);
  EXPECT_EQ(entryCount(b), 1);
  deleteRecord(first);  // a registered buffer forgets a record that dies
  EXPECT_EQ(b->entries->record, nullptr);
  EXPECT_EQ(bufferAdd(b, second), 0);
  EXPECT_EQ(entryCount(b), 1);
  EXPECT_EQ(b->entries->record, second);
  bufferClear(b);
  EXPECT_EQ(b->entries, nullptr);
  deleteRecord(second);
  deleteBuffer(&b);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(registeredBuffers(), nullptr);
}

TEST_F(BufferTest, AddFindsTheRecordBehindAnEmptiedEntry) {
  buffer* b = newListedBuffer();
  DBOBJ* held = newNamedRecord("held", &LAYER_class);
  DBOBJ* dying = newNamedRecord("dying", &LAYER_class);
  ASSERT_EQ(bufferAdd(b, held), 0);
  ASSERT_EQ(bufferAdd(b, dying), 0);  // in front of `held`
  deleteRecord(dying);                // empties the first entry
  EXPECT_EQ(bufferAdd(b, held), 0);
  EXPECT_EQ(entryCount(b), 2);
  EXPECT_EQ(b->entries->record, nullptr);
  EXPECT_EQ(b->entries->next->record, held);
  deleteRecord(held);
  deleteBuffer(&b);
}

TEST_F(BufferTest, WrongClassesAndNullRecords) {
  buffer* b = newBuffer();
  buffer* other = newBuffer();
  EXPECT_RESULT(kModelResults, bufferAdd(nullptr, nullptr), kWrongClass);
  RTC* layer = newObject(&LAYER_class);
  EXPECT_RESULT(kModelResults, bufferAdd(reinterpret_cast<buffer*>(layer), nullptr), kWrongClass);
  deleteObject(layer);
  EXPECT_EQ(bufferAdd(b, nullptr), 0);
  EXPECT_RESULT(kModelResults, bufferAdd(b, reinterpret_cast<DBOBJ*>(other)),
                kWrongClass);  // a buffer is not a DBOBJ
  EXPECT_EQ(b->entries, nullptr);
  deleteBuffer(&b);
  deleteBuffer(&other);
}

TEST_F(BufferTest, DeleteObjectsDetachesWhenAsked) {
  MODEL* model = newObjectAs<MODEL>(&MODEL_class);
  buffer* b = newListedBuffer();
  CONTAINER* kept = newObjectAs<CONTAINER>(&CONTAINER_class);
  DBOBJ* loose = newNamedRecord("loose", &LAYER_class);
  addChild(model, kept);
  must(bufferAdd(b, kept));
  must(bufferAdd(b, loose));
  rtFailAllocation(1);
  EXPECT_RESULT(kModelResults, bufferAdd(b, reinterpret_cast<DBOBJ*>(model)),
                kOutOfMemory);  // no room for a third entry
  rtFailAllocation(0);
  bufferDeleteObjects(b, 0);  // `kept` leaves the model through its destroy
  EXPECT_EQ(b->entries, nullptr);
  // Only the layer "default" is left.
  EXPECT_EQ(model->children, model->children->next);

  // With the detach flag, a record whose owner's list no longer holds it is deleted without
  // touching that owner: no unlinking, and the model is not marked modified.
  LAYER* layer = static_cast<LAYER*>(model->children);
  DBOBJ* taken = newNamedRecord("taken", &CONTAINER_class);
  addChild(layer, taken);
  listRemove(&layer->children, taken);  // out of the list, owner still set
  modelSetModified(model, 0);
  must(bufferAdd(b, taken));
  bufferDeleteObjects(b, 1);
  EXPECT_EQ(b->entries, nullptr);
  EXPECT_EQ(layer->children, nullptr);
  EXPECT_FALSE(modelIsModified(model));
  deleteBuffer(&b);
  deleteRecord(model);
}

// The entries as a list walk sees them, record by record (null for an emptied entry).
std::vector<DBOBJ*> walk(buffer* b) {
  std::vector<DBOBJ*> out;
  for (BufferEntry* e = b->entries; e != nullptr; e = e->next) out.push_back(e->record);
  return out;
}

// The literal rule: walk from the first entry; the record's own entry ends it, else the first
// emptied entry takes the record, else a new entry goes in front.
void literalAdd(std::vector<DBOBJ*>& entries, DBOBJ* record) {
  if (std::find(entries.begin(), entries.end(), record) != entries.end()) return;
  auto empty = std::find(entries.begin(), entries.end(), nullptr);
  if (empty != entries.end()) {
    *empty = record;
  } else {
    entries.insert(entries.begin(), record);
  }
}

// Random adds (new records and records already held) and deaths on two registered buffers
// leave exactly the entries, in the order, of the literal walk.
TEST_F(BufferTest, EntriesFollowTheLiteralWalkUnderAddsAndDeaths) {
  std::mt19937 random(7);
  buffer* buffers[2] = {newListedBuffer(), newListedBuffer()};
  std::vector<DBOBJ*> literal[2];
  std::vector<DBOBJ*> alive;
  for (int i = 0; i < 40; ++i) alive.push_back(newNamedRecord("r", &LAYER_class));
  for (int step = 0; step < 4000; ++step) {
    const unsigned pick = random() % alive.size();
    if (random() % 4 == 0) {
      DBOBJ* dying = alive[pick];
      deleteRecord(dying);
      for (auto& l : literal) std::replace(l.begin(), l.end(), dying, static_cast<DBOBJ*>(nullptr));
      alive[pick] = newNamedRecord("r", &LAYER_class);
    } else {
      const int k = int(random() % 2);
      ASSERT_EQ(bufferAdd(buffers[k], alive[pick]), 0);
      literalAdd(literal[k], alive[pick]);
    }
    for (int k = 0; k < 2; ++k) ASSERT_EQ(walk(buffers[k]), literal[k]) << "step " << step;
  }
  for (DBOBJ* r : alive) deleteRecord(r);
  for (buffer*& b : buffers) {
    for (DBOBJ* r : walk(b)) EXPECT_EQ(r, nullptr);
    deleteBuffer(&b);
  }
}

}  // namespace
