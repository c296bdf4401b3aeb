// An owning handle for records outside the record system (importers' scratch, the renderer,
// the window, tests): a std::unique_ptr whose deleter runs the record's destroy chain through
// deleteObject. Inside a record, fields stay plain pointers.
//
//   RecordPtr<MODEL> model = makeRecord<MODEL>(&MODEL_class);  // null when out of memory
//   addChild(model.get(), ...);
//   MODEL* handedOver = model.release();                        // the new owner deletes it
#pragma once
#include <memory>

#include "runtime/class_record.h"

template <class T>
struct RecordDeleter {
  void operator()(T* record) const { deleteRecord(record); }
};

template <class T>
using RecordPtr = std::unique_ptr<T, RecordDeleter<T>>;

// A new instance of `cls` (which must be T's class or one derived from it) in a handle; empty
// when out of memory or when construction fails.
template <class T>
RecordPtr<T> makeRecord(ClassRecord* cls) {
  return RecordPtr<T>(newObjectAs<T>(cls));
}
