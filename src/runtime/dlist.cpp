/*
 * Links records into a circular list in which the head's previous link is the tail, so inserting
 * and removing need no walk.
 */
#include "runtime/dlist.h"

namespace {
ClassRecord* dlistAncestors[2] = {};
}

ClassRecord DLIST_class = {-1,      sizeof(DLIST), "DLIST", &RTC_class, dlistAncestors,
                           nullptr, nullptr,       nullptr, nullptr,    nullptr,
                           {}};

void listInsert(DLIST** head, DLIST* record, int makeHead) {
  if (head == nullptr || record == nullptr) return;
  DLIST* first = *head;
  if (first == nullptr) {
    record->next = record;
    record->previous = record;
    *head = record;
    return;
  }
  DLIST* last = first->previous;
  record->next = first;
  record->previous = last;
  last->next = record;
  first->previous = record;
  // The record goes between tail and head either way: C added to A, B gives A, B, C, or C, A, B
  // when it becomes the head.
  if (makeHead) *head = record;
}

void listRemove(DLIST** head, DLIST* record) {
  if (head == nullptr || record == nullptr || *head == nullptr) return;
  if (*head == record) {
    *head = record->next;
    if (*head == record) *head = nullptr;
  }
  // Null links mean the record is in no list, so there are no neighbours to join.
  if (record->next != nullptr) {
    record->previous->next = record->next;
    record->next->previous = record->previous;
  }
  record->next = nullptr;
  record->previous = nullptr;
}
