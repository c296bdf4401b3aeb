// Circular doubly linked lists whose links live inside the records (class DLIST). A list is
// named by a head pointer held by its owner; an empty list has a null head, and a record in
// no list has null links. A record is in at most one list at a time.
#pragma once
#include "runtime/class_record.h"

struct DLIST : RTC {
  DLIST* next;
  DLIST* previous;
};

extern ClassRecord DLIST_class;

// Links `record` in at the end of the list; with makeHead nonzero it also becomes the head.
// Null pointers do nothing.
void listInsert(DLIST** head, DLIST* record, int makeHead);
// Unlinks `record`, assumed to be in this list; its links become null.
void listRemove(DLIST** head, DLIST* record);

// Typed views of a list head, for records whose list heads are DLIST pointers.
template <class T>
T* listFirst(DLIST* head) {
  return static_cast<T*>(head);
}

// Walks a list from its head in list order: for (DLIST* r : ListRange(head)).
// The next link is read after the body has run, so the body must not unlink or delete the
// record it is given (nor any other); to empty a list, take its head until it is null.
class ListRange {
 public:
  explicit ListRange(DLIST* head) : head_(head) {}
  class Iter {
   public:
    Iter(DLIST* head, DLIST* at) : head_(head), at_(at) {}
    DLIST* operator*() const { return at_; }
    Iter& operator++() {
      at_ = at_->next == head_ ? nullptr : at_->next;
      return *this;
    }
    bool operator!=(const Iter& other) const { return at_ != other.at_; }

   private:
    DLIST* head_;
    DLIST* at_;
  };
  Iter begin() const { return Iter(head_, head_); }
  Iter end() const { return Iter(head_, nullptr); }

 private:
  DLIST* head_;
};
