// Unique names for the lights and cameras of one import: the names the model's unique-name
// rule (assignUniqueName, model/tree.h) gives, found through an index of the names already
// taken instead of a search of the whole model for every candidate, so that a file of many
// objects of one name costs linear time rather than cubic.
//
// The index holds the names of the model's records when it is made, and each name it assigns;
// the model must gain no other named records meanwhile (an import fills its model alone).
// Results: 0, or 8 when out of memory (the record keeps its name).
#pragma once
#include <memory>

struct DBOBJ;
struct MODEL;

class ImportNames {
 public:
  ImportNames();
  ~ImportNames();
  ImportNames(const ImportNames&) = delete;
  ImportNames& operator=(const ImportNames&) = delete;

  // assignUniqueName(model, record, proposed) for a record not yet in the model.
  [[nodiscard]] int assign(MODEL* model, DBOBJ* record, const char* proposed);

 private:
  struct Index;
  std::unique_ptr<Index> index_;
};
