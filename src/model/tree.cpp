/*
 * Maintains the model tree: containers own lists of children, and a model also owns a pattern
 * table and its saved views. Ordinary records enter through addChild and leave through
 * detachRecord, which keep list and owner pointer in step; both hand patterns over to the table's
 * own functions, and removePattern redirects references before it unlinks. Effects climb the owner
 * chain: updateExtentsUpward grows the boxes above an entity and markModified reaches the model.
 * Copying clones children and patterns, and merges or drops those the destination already has by
 * name. Searches and walks go depth first.
 */
#include "model/tree.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "model/camera.h"
#include "model/light.h"
#include "model/patterns.h"
#include "model/saved_view.h"
#include "model/stroke_font.h"
#include "model/vport.h"
#include "runtime/memory.h"

namespace {
ClassRecord* containerAncestors[5] = {};
ClassRecord* layerAncestors[6] = {};
ClassRecord* modelAncestors[6] = {};

// The loop reads the list head anew each time, so it depends on deleteRecord taking the record out
// of its owner's list.
void containerDestroy(RTC* instance) {
  CONTAINER* c = static_cast<CONTAINER*>(instance);
  while (c->children != nullptr) deleteRecord(c->children);
}

// A new record of the source's class made a deep copy of it; null when memory or the copy fails.
DBOBJ* copyOfRecord(DBOBJ* source) {
  RTC* copy = nullptr;
  (void)cloneObject(&copy, source);  // a failed copy leaves it null
  return static_cast<DBOBJ*>(copy);
}

// Runs after the children are gone, so no entity refers to a pattern any more (patterns refer
// to none): each pattern leaves the table at once instead of asking the whole model for its
// references, which made deleting a model of many patterns quadratic.
void deletePatterns(MODEL* m) {
  while (m->patterns != nullptr) {
    DBOBJ* pattern = static_cast<DBOBJ*>(m->patterns);
    listRemove(&m->patterns, pattern);
    // With no owner, detachRecord has nothing to do for this pattern, and the search through the
    // model for its references is avoided.
    pattern->owner = nullptr;
    deleteRecord(pattern);
  }
}

int modelConstruct(RTC* instance) {
  MODEL* m = static_cast<MODEL*>(instance);
  m->currentFrame = -1;
  LAYER* layer = newObjectAs<LAYER>(&LAYER_class);
  if (layer == nullptr) return kOutOfMemory;
  // The layer joins the model before it is named, so a failure on the next line leaves it owned
  // and not loose.
  addChild(m, layer);
  if (callSetString(layer, 0, "default") != 0) return kOutOfMemory;
  struct Builtin {
    const char* name;
    ClassRecord* cls;
  } builtins[] = {
      {"Solid", &LINEPATT_class}, {"<NONE>", &MATRPATT_class}, {"DEFAULT", &FONTPATT_class}};
  for (const Builtin& b : builtins) {
    DBOBJ* p = newNamedRecord(b.name, b.cls);
    if (p == nullptr) return kOutOfMemory;
    addPattern(m, static_cast<PATT*>(p));
    if (b.cls == &FONTPATT_class) {
      FONTPATT* font = static_cast<FONTPATT*>(p);
      // The pattern gets a copy and not the default font itself, because regenerateText writes
      // scale, slant and rotation into the font it draws with.
      if ((font->font = copyFont(defaultFont())) == nullptr) return kOutOfMemory;
    }
  }
  return 0;
}

void modelDestroy(RTC* instance) {
  MODEL* m = static_cast<MODEL*>(instance);
  containerDestroy(m);
  deletePatterns(m);
  // Saved views carry no data of their own; they die with the model that holds them.
  while (m->savedViews != nullptr) deleteRecord(m->savedViews);
}

// Redirects references in the children first and in the patterns after them. With the same pattern
// as old and new, the call only asks whether it is used, so the search ends at the first holder.
int modelReplaceReference(DBOBJ* record, PATT* oldPattern, PATT* newPattern) {
  MODEL* m = static_cast<MODEL*>(record);
  int found = containerReplaceReference(record, oldPattern, newPattern);
  if (oldPattern == newPattern && found) return found;
  for (DLIST* p : ListRange(m->patterns)) {
    int r = callReplaceReference(static_cast<DBOBJ*>(p), oldPattern, newPattern);
    found |= r;
    if (oldPattern == newPattern && r) break;
  }
  return found;
}

int modelCopyTo(DBOBJ* source, DBOBJ* destination) {
  // The parent's copy brings the children over; what follows adds only the pattern table.
  if (callParentCopy(source, destination, &MODEL_class) != 0) return kOutOfMemory;
  MODEL* s = static_cast<MODEL*>(source);
  MODEL* d = static_cast<MODEL*>(destination);
  for (DLIST* p : ListRange(s->patterns)) {
    DBOBJ* copy = copyOfRecord(static_cast<DBOBJ*>(p));
    if (copy == nullptr) return kOutOfMemory;
    addPattern(d, static_cast<PATT*>(copy));
    // A pattern of the same class and name already in the destination (a new model's
    // built-ins) keeps its place; the copy is not needed.
    if (copy->owner == nullptr) deleteRecord(copy);
  }
  return 0;
}

int modelIsModifiedSlot(MODEL* m) { return modelIsModified(m); }
void modelSetModifiedSlot(MODEL* m, int flag) { modelSetModified(m, flag); }

bool sameName(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The box of `into` becomes the union of itself and the box of `part`.
void growBox(object* into, const object* part) {
  if (part->minX < into->minX) into->minX = part->minX;
  if (part->minY < into->minY) into->minY = part->minY;
  if (part->minZ < into->minZ) into->minZ = part->minZ;
  if (part->maxX > into->maxX) into->maxX = part->maxX;
  if (part->maxY > into->maxY) into->maxY = part->maxY;
  if (part->maxZ > into->maxZ) into->maxZ = part->maxZ;
}

// Any index other than 0 or 1 gives the third string, so callers have to check the range, as
// findInTree does.
const char* stringOf(DBOBJ* r, int index) {
  return index == 0 ? r->name : index == 1 ? r->second : r->third;
}
}  // namespace

// The entries are found by position, so their order must match the slot numbers. MODEL_class
// writes out its own list because it replaces two entries and adds the two for the modified flag.
#define CONTAINER_SLOTS                                                         \
  {                                                                             \
    SetStringFn(dbobjSetString), ReplaceReferenceFn(containerReplaceReference), \
        CopyToFn(containerCopyTo), UpdateExtentsFn(containerUpdateExtents),     \
        TraverseFn(containerTraverse)                                           \
  }

ClassRecord CONTAINER_class = {-4,
                               sizeof(CONTAINER),
                               "CONTAINER",
                               &object_class,
                               containerAncestors,
                               nullptr,
                               containerDestroy,
                               nullptr,
                               nullptr,
                               nullptr,
                               CONTAINER_SLOTS};
ClassRecord LAYER_class = {
    -5,      sizeof(LAYER), "LAYER", &CONTAINER_class, layerAncestors, nullptr,
    nullptr, nullptr,       nullptr, nullptr,          CONTAINER_SLOTS};
ClassRecord MODEL_class = {
    -5,
    sizeof(MODEL),
    "MODEL",
    &CONTAINER_class,
    modelAncestors,
    modelConstruct,
    modelDestroy,
    nullptr,
    nullptr,
    nullptr,
    {SetStringFn(dbobjSetString), ReplaceReferenceFn(modelReplaceReference), CopyToFn(modelCopyTo),
     UpdateExtentsFn(containerUpdateExtents), TraverseFn(containerTraverse),
     IsModifiedFn(modelIsModifiedSlot), SetModifiedFn(modelSetModifiedSlot)}};

ModelHooks modelHooks = {addLayer, [](DBOBJ*, int) { return 0; }};
// Stays null until someone sets it, so it has to be tested before each call.
void (*modelChangedHook)(MODEL*, int) = nullptr;

bool isContainer(const void* record) { return isA(record, &CONTAINER_class); }
bool isPattern(const void* record) { return isA(record, &PATT_class); }

int containerReplaceReference(DBOBJ* record, PATT* oldPattern, PATT* newPattern) {
  CONTAINER* c = static_cast<CONTAINER*>(record);
  int found = 0;
  for (DLIST* child : ListRange(c->children)) {
    // The call goes through the child's class, so a nested container searches its own children in
    // the same way.
    int r = callReplaceReference(static_cast<DBOBJ*>(child), oldPattern, newPattern);
    found |= r;
    if (oldPattern == newPattern && r == 1) break;
  }
  return found;
}

int containerCopyTo(DBOBJ* source, DBOBJ* destination) {
  if (callParentCopy(source, destination, &CONTAINER_class) != 0) return kOutOfMemory;
  CONTAINER* s = static_cast<CONTAINER*>(source);
  CONTAINER* d = static_cast<CONTAINER*>(destination);
  for (DLIST* c : ListRange(s->children)) {
    // Cloning a child that is a container comes back to this function through its class, so whole
    // subtrees are copied.
    DBOBJ* copy = copyOfRecord(static_cast<DBOBJ*>(c));
    if (copy == nullptr) return kOutOfMemory;
    // A container holds one layer of a name: a copied layer whose name the destination already
    // has (a new model's "default") merges into it.
    LAYER* existing = isA(copy, &LAYER_class) ? findLayerIn(d, copy->name) : nullptr;
    if (existing != nullptr) {
      // The merge empties and deletes the copy, whatever it returns, so the copy must not reach
      // addChild afterwards.
      if (mergeLayerInto(existing, static_cast<LAYER*>(copy)) != 0) return kOutOfMemory;
      continue;
    }
    addChild(d, copy);
  }
  return 0;
}

// Looks at direct children only and compares names exactly, case included; findInTree is the
// search that goes deeper.
LAYER* findLayerIn(CONTAINER* container, const char* name) {
  for (DLIST* ch : ListRange(container->children)) {
    if (isA(ch, &LAYER_class) && sameName(static_cast<LAYER*>(ch)->name, name)) {
      return static_cast<LAYER*>(ch);
    }
  }
  return nullptr;
}

// Each addChild first detaches the record from its old layer, and this is what ends the loop. The
// second string is taken over before the layer owning it is deleted. The emptied layer is deleted
// even when that fails, so callers must not use it again.
int mergeLayerInto(LAYER* into, LAYER* from) {
  while (from->children != nullptr) addChild(into, static_cast<DBOBJ*>(from->children));
  int r = callSetString(into, 1, from->second);
  deleteRecord(from);
  return r != 0 ? kOutOfMemory : 0;
}

void containerUpdateExtents(object* entity) {
  CONTAINER* c = static_cast<CONTAINER*>(entity);
  // Starting from an empty box lets the result shrink when children were removed or became
  // smaller, which growBox alone cannot do.
  setEmptyBox(c);
  for (DLIST* ch : ListRange(c->children)) {
    if (!isA(ch, &object_class)) continue;
    object* child = static_cast<object*>(ch);
    callUpdateExtents(child);
    growBox(c, child);
  }
}

int containerTraverse(object* entity, ITERBASE* iterator) {
  CONTAINER* c = static_cast<CONTAINER*>(entity);
  // A container is visited twice, with 1 before its children and with 0 after them. A nonzero
  // result of the first visit skips the children, but the closing visit still takes place and
  // receives that result.
  int r = iterVisit(iterator, c, 1, 0);
  if (r != 0 || c->children == nullptr) return iterVisit(iterator, c, 0, r);
  for (DLIST* ch : ListRange(c->children)) {
    if (!isA(ch, &object_class)) continue;
    r = callTraverse(static_cast<object*>(ch), iterator);
    // Only a positive result ends the loop. After a negative one the next sibling is still
    // traversed, and the last result goes to the closing visit.
    if (r > 0) break;
  }
  return iterVisit(iterator, c, 0, r);
}

MODEL* modelOf(DBOBJ* record) {
  for (DBOBJ* r = record; r != nullptr; r = r->owner) {
    if (isA(r, &MODEL_class)) return static_cast<MODEL*>(r);
  }
  return nullptr;
}

// The model is found through the owner, so a record without one marks nothing. That is why
// addChild marks after linking and detachRecord before unlinking.
void markModified(DBOBJ* record, int flag) {
  if (!isStoredRecord(record) || record->owner == nullptr) return;
  MODEL* m = modelOf(record->owner);
  if (m != nullptr) modelSetModified(m, flag);
}

int modelIsModified(MODEL* m) { return m->modified; }

void modelSetModified(MODEL* m, int flag) {
  // The model stores 0 or 1 while the hook gets the flag as passed: a flag of 5 is stored as 1 and
  // reported as 5. The hook is called even when the state does not change.
  m->modified = flag != 0;
  if (modelChangedHook != nullptr) modelChangedHook(m, flag);
}

// Recomputes only the entity's own box and widens each object above it to include that box,
// without looking at siblings. Boxes above never shrink here: if the entity's maxX falls from 10
// to 4, a container with maxX 10 keeps it until containerUpdateExtents runs.
void updateExtentsUpward(object* entity) {
  callUpdateExtents(entity);
  for (DBOBJ* o = entity->owner; o != nullptr; o = o->owner) {
    if (!isA(o, &object_class)) break;
    growBox(static_cast<object*>(o), entity);
  }
}

void addChild(CONTAINER* container, DBOBJ* record) {
  if (container == nullptr || record == nullptr) return;
  if (isPattern(record)) {
    // A pattern goes to a model's table and never into a child list. Given to any other container
    // it is left where it was, and its owner shows that.
    if (isA(container, &MODEL_class))
      addPattern(static_cast<MODEL*>(container), static_cast<PATT*>(record));
    return;
  }
  // Detaching first keeps the record in one list at a time and marks the model it leaves as
  // modified.
  detachRecord(record);
  listInsert(&container->children, record, 0);
  record->owner = container;
  // Both this and the marking below climb from the record's owner, so they must follow the
  // assignment above.
  if (isA(record, &object_class)) updateExtentsUpward(static_cast<object*>(record));
  markModified(record, 1);
}

void detachRecord(DBOBJ* record) {
  if (record == nullptr || record->owner == nullptr) return;
  markModified(record, 1);
  if (isPattern(record)) {
    // A null replacement clears the references to the pattern in its model before it leaves the
    // table.
    removePattern(static_cast<PATT*>(record), nullptr);
    return;
  }
  listRemove(&static_cast<CONTAINER*>(record->owner)->children, record);
  record->owner = nullptr;
}

void addPattern(MODEL* model, PATT* pattern) {
  if (model == nullptr || pattern == nullptr) return;
  // A pattern of that name and class is already there, so the new one is not taken and remains the
  // caller's. No result is returned; callers such as modelCopyTo look at the pattern's owner to
  // find out.
  if (findPattern(model, pattern->name, pattern->cls) != nullptr) return;
  appendPattern(model, pattern);
}

// Does not look for a pattern of the same name; addPattern is the entry that does. Taking the
// pattern from another model first clears the references to it there.
void appendPattern(MODEL* model, PATT* pattern) {
  detachRecord(pattern);
  listInsert(&model->patterns, pattern, 0);
  pattern->owner = model;
}

void removePattern(PATT* pattern, PATT* replacement) {
  if (!isPattern(pattern)) return;
  MODEL* m = modelOf(pattern->owner);
  if (m == nullptr) return;
  // Must run while the pattern still has its owner and place in the table. The pattern itself is
  // not deleted and belongs to the caller afterwards.
  modelReplaceReference(m, pattern, replacement);
  listRemove(&m->patterns, pattern);
  pattern->owner = nullptr;
}

// The held record keeps its address, so references to it stay valid and none need redirecting. Its
// contents change places with the definition's, which leaves the old contents in the definition
// for the caller to deal with.
void replacePatternInPlace(PATT* held, PATT* definition) {
  MODEL* m = modelOf(held->owner);
  // The classes must be identical, not merely related, since the swap below needs both records to
  // have the same size and fields.
  if (m == nullptr || definition == nullptr || definition->cls != held->cls) return;
  // Records are plain structures that own what their fields point to, so the fields after the
  // list links and the owner change hands by swapping their bytes.
  const auto from = static_cast<std::size_t>(reinterpret_cast<char*>(&held->identifier) -
                                             reinterpret_cast<char*>(held));
  swapFields(held, definition, from);
  // Taking the pattern out and inserting it again gives it the place a newly added pattern would
  // get.
  listRemove(&m->patterns, held);
  listInsert(&m->patterns, held, 0);
}

PATT* findPattern(MODEL* model, const char* name, const ClassRecord* cls) {
  if (model == nullptr || name == nullptr) return nullptr;
  for (DLIST* p : ListRange(model->patterns)) {
    PATT* pattern = static_cast<PATT*>(p);
    // A name has to be unique only within a class: a line pattern and a material may share one. A
    // base class such as PATT_class matches patterns of its derived classes too.
    if (isA(pattern, cls) && sameName(pattern->name, name)) return pattern;
  }
  return nullptr;
}

DBOBJ* findInTree(CONTAINER* container, const char* name, int stringIndex, const ClassRecord* cls) {
  if (container == nullptr || name == nullptr || stringIndex < 0 || stringIndex > 2) return nullptr;
  for (DLIST* ch : ListRange(container->children)) {
    DBOBJ* child = static_cast<DBOBJ*>(ch);
    // A child is tested before its own contents, so a match higher up on a branch wins over one
    // below it. The container the search starts from is not tested.
    if (isA(child, cls) && sameName(stringOf(child, stringIndex), name)) return child;
    if (isContainer(child)) {
      DBOBJ* found = findInTree(static_cast<CONTAINER*>(child), name, stringIndex, cls);
      if (found != nullptr) return found;
    }
  }
  return nullptr;
}

DBOBJ* findByName(DBOBJ* record, const char* name, const ClassRecord* cls) {
  MODEL* m = modelOf(record);
  if (m == nullptr) return nullptr;
  // Patterns are in the model's table and not among the children, so the class decides where to
  // look.
  if (classIsA(cls, &PATT_class)) return findPattern(m, name, cls);
  return findInTree(m, name, 0, cls);
}

DBOBJ* findOwnerOfClass(DBOBJ* record, const ClassRecord* cls) {
  for (DBOBJ* r = record; r != nullptr; r = r->owner) {
    if (isA(r, cls)) return r;
  }
  return nullptr;
}

// Tests the record itself and then its children, depth first. A model's patterns are not children,
// so their identifiers are not found from the model.
DBOBJ* findObjectById(DBOBJ* record, uint32_t identifier) {
  if (record == nullptr) return nullptr;
  if (record->identifier == identifier) return record;
  if (!isContainer(record)) return nullptr;
  for (DLIST* ch : ListRange(static_cast<CONTAINER*>(record)->children)) {
    DBOBJ* found = findObjectById(static_cast<DBOBJ*>(ch), identifier);
    if (found != nullptr) return found;
  }
  return nullptr;
}

DBOBJ* newNamedRecord(const char* name, ClassRecord* cls) {
  DBOBJ* record = static_cast<DBOBJ*>(newObject(cls));
  if (record == nullptr) return nullptr;
  // A class without a string setter still yields a record, which then does not carry the name.
  if (cls->slot(kSlotSetString).setString != nullptr && callSetString(record, 0, name) != 0) {
    deleteRecord(record);
    return nullptr;
  }
  return record;
}

int addLayer(MODEL* model, LAYER* layer, const char* name) {
  // The name is looked for in the whole tree, not only among the model's direct children. On
  // either failure the layer is not added and stays with the caller.
  if (findByName(model, name, &LAYER_class) != nullptr) return kInvalid;
  if (callSetString(layer, 0, name) != 0) return kOutOfMemory;
  addChild(model, layer);
  return 0;
}

int addRecordUnique(CONTAINER* container, DBOBJ* record) {
  if (isPattern(record)) {
    MODEL* m = modelOf(container);
    // Uses the same test as addPattern, but reports the duplicate to the caller. Other records are
    // added without a name check.
    if (findPattern(m, record->name, record->cls) != nullptr) return kInvalid;
  }
  addChild(container, record);
  return 0;
}

int assignUniqueName(MODEL* model, DBOBJ* record, const char* proposed) {
  std::string name = proposed != nullptr ? proposed : "";
  // An empty name takes a default that depends on the class, and this default is then checked like
  // any other name.
  if (name.empty()) {
    name = isA(record, &VPORT_class)    ? "Viewpoint01"
           : isA(record, &LIGHT_class)  ? "Light01"
           : isA(record, &CAMERA_class) ? "Camera01"
                                        : "Object01";
  }
  auto taken = [&](const std::string& candidate) {
    if (model == nullptr) return false;
    DBOBJ* found = findByName(model, candidate.c_str(), record->cls);
    // The record's own entry does not count, so a record already in the model can keep its name.
    return found != nullptr && found != record;
  };
  // A camera proposed as "<Viewport>" is renumbered even when the name is free, and becomes
  // "<Viewport>01" if that is not in use.
  bool renumber = (isA(record, &CAMERA_class) && name == "<Viewport>") || taken(name);
  if (renumber) {
    std::string stem = name;
    while (!stem.empty() && stem.back() >= '0' && stem.back() <= '9') stem.pop_back();
    // Trailing digits were cut off, so a taken "Light01" gives the stem "Light" and the search
    // goes through Light01, Light02 and on to the first free name. A taken "Box7" becomes "Box01"
    // if free. Numbers have at least two digits, so 100 follows 99 unpadded.
    for (long n = 1;; ++n) {
      char digits[24];
      std::snprintf(digits, sizeof digits, "%02ld", n);
      std::string candidate = stem + digits;
      if (model == nullptr || findByName(model, candidate.c_str(), record->cls) == nullptr) {
        name = candidate;
        break;
      }
    }
  }
  return dbobjSetString(record, 0, name.c_str()) != 0 ? kOutOfMemory : 0;
}

int walkTree(DBOBJ* record, WalkCallback callback, void* argument, int leavesOnly) {
  if (!isContainer(record)) return callback(record, argument);
  CONTAINER* c = static_cast<CONTAINER*>(record);
  int r = 0;
  if (leavesOnly == 0) {
    r = callback(c, argument);
    // A callback result of 1 ends the whole walk. A result of 2 on a container skips only its
    // children, because the loop below stops for 1 alone and goes on to the next sibling.
    if (r == 1 || r == 2) return r;
  }
  if (c->children == nullptr) return 0;
  for (DLIST* ch : ListRange(c->children)) {
    r = walkTree(static_cast<DBOBJ*>(ch), callback, argument, leavesOnly);
    if (r == 1) return 1;
  }
  // This is the last child's result, so only a return of 1 tells the caller that the walk was cut
  // short.
  return r;
}
