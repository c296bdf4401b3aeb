// Container records (CONTAINER, LAYER, MODEL): the container's own sub-records, its children
// (built from their type code, or by class name), and the rules that link each child into the
// container or the model (patterns replaced by name, layers merged, saved views).
#include "drawfile/container_records.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "drawfile/object_records.h"
#include "drawfile/record_formats.h"
#include "model/camera.h"
#include "model/light.h"
#include "model/mesh3.h"
#include "model/patterns.h"
#include "model/saved_view.h"
#include "model/tree.h"
#include "model/vport.h"
#include "model/wire.h"

namespace {
bool isModel(const void* r) { return isA(r, &MODEL_class); }

// Classes that may appear as a named child: stored records other than the MODEL, and saved views.
bool acceptChildClass(const ClassRecord* cls) {
  if (classIsA(cls, &SVIEW_class)) return true;
  return classIsA(cls, &DBOBJ_class) && !classIsA(cls, &MODEL_class);
}

// The class of a child built from its type code (version 112), or null for codes that are not
// built this way (10 and 12 have record readers of their own).
ClassRecord* classOfCode(uint32_t tag, bool inWrapper, bool inPlainContainer) {
  switch (tag) {
    case 0:
    case 1:
    case 2:
      return &XPLINE_class;
    case kCodeText:
      return &TEXT2_class;
    case kCodeMesh:
      return &MESH3_class;
    case kCodeHatch:
      return &HATCH_class;
    case kCodeArc:
      return &ELARC_class;
    case kCodeViewport:
      return &VPORT_class;
    case kCodeCamera:
      return &CAMERA_class;
    case kCodeContainer:
      return inWrapper || !inPlainContainer ? &CONTAINER_class : nullptr;
    case kCodeLayer:
      return &LAYER_class;
    default:
      return nullptr;
  }
}

bool isChildCode(uint32_t tag, bool inWrapper, bool inPlainContainer) {
  return classOfCode(tag, inWrapper, inPlainContainer) != nullptr || tag == kCodeLight ||
         (tag == kCodePattern && !inWrapper);
}

void destroyRecord(RTC* r) { deleteObject(r); }

bool hasPixelData(MATRPATT* m) {
  if (m->width <= 0 || m->height <= 0 || m->pixels == nullptr) return false;
  if (!hasDefaultImage(m)) return true;
  return isA(m, &MATRPMMF_class) && static_cast<MATRPMMF*>(m)->bytes != nullptr;
}

}  // namespace

// The names of the model's own layers and of its patterns while the MODEL record is read, so
// that linking a layer or a pattern does not search all those linked before it: a file of
// tens of thousands of layers or patterns would otherwise load in quadratic time.
struct ModelLinkIndex {
  std::unordered_map<std::string, LAYER*> topLayers;  // the model's LAYER children, first of a name
  // For each name that layers below the model's children bear: the one that comes first in the
  // tree (the one the whole-tree search finds), kept as those layers join the model. Nothing in
  // the model is destroyed or moved while it is read, so every entry stays right.
  std::unordered_map<std::string, LAYER*> firstDeepLayer;
  // When each container joined the list it is in: a container's children stand in the order of
  // these numbers, so that tree order follows from two records' ancestors alone. A stale entry
  // of a container that was destroyed is replaced when its address joins again.
  std::unordered_map<const DBOBJ*, uint64_t> joined;
  uint64_t joins = 0;
  std::unordered_map<std::string, std::vector<PATT*>> patterns;  // the pattern table, by name
  // The LAYER children of each other container whose record is being read, by name. An entry
  // lives exactly as long as that container's read, so no entry outlives its container.
  std::unordered_map<const CONTAINER*, std::unordered_map<std::string, LAYER*>> readingLayers;

  explicit ModelLinkIndex(MODEL* model) {
    for (DLIST* p : ListRange(model->patterns)) addPattern(static_cast<PATT*>(p));
    noteJoins(model);
    for (DLIST* ch : ListRange(model->children)) {
      if (isA(ch, &LAYER_class))
        topLayers.emplace(static_cast<LAYER*>(ch)->name, static_cast<LAYER*>(ch));
      if (isContainer(ch)) noteDeepLayers(static_cast<CONTAINER*>(ch));
    }
  }
  // `record` has just been appended to a container's list.
  void noteJoin(const DBOBJ* record) {
    if (isContainer(record)) joined[record] = ++joins;
  }
  void noteJoins(CONTAINER* c) {
    for (DLIST* ch : ListRange(c->children)) {
      noteJoin(static_cast<DBOBJ*>(ch));
      if (isContainer(ch)) noteJoins(static_cast<CONTAINER*>(ch));
    }
  }
  // Whether `a` comes before `b` in the tree's depth-first order (a container before what it
  // holds); both in the model. False with *known cleared when an ancestor has no number.
  bool comesBefore(const DBOBJ* a, const DBOBJ* b, bool* known) const {
    std::vector<const DBOBJ*> upA, upB;  // the record, its owner, ... the model
    for (const DBOBJ* r = a; r != nullptr; r = r->owner) upA.push_back(r);
    for (const DBOBJ* r = b; r != nullptr; r = r->owner) upB.push_back(r);
    std::size_t i = upA.size(), j = upB.size();
    while (i > 0 && j > 0 && upA[i - 1] == upB[j - 1]) --i, --j;
    if (i == 0 || j == 0) return i == 0;  // one holds the other: the holder comes first
    auto siblingA = joined.find(upA[i - 1]), siblingB = joined.find(upB[j - 1]);
    if (siblingA == joined.end() || siblingB == joined.end()) {
      *known = false;
      return false;
    }
    return siblingA->second < siblingB->second;
  }
  // Notes a layer that has joined the model below its children.
  void noteDeepLayer(LAYER* layer) {
    auto [it, added] = firstDeepLayer.emplace(layer->name, layer);
    bool known = true;
    if (!added && comesBefore(layer, it->second, &known)) it->second = layer;
    if (!known) it->second = nullptr;  // unknown order: the whole-tree search decides
  }
  // Notes every layer below `c`, which is in the model below its children.
  void noteDeepLayers(CONTAINER* c) {
    for (DLIST* ch : ListRange(c->children)) noteDeepLayersAt(static_cast<DBOBJ*>(ch));
  }
  void noteDeepLayersAt(DBOBJ* record) {
    if (isA(record, &LAYER_class)) noteDeepLayer(static_cast<LAYER*>(record));
    if (isContainer(record)) noteDeepLayers(static_cast<CONTAINER*>(record));
  }
  // Layers linked into a container other than the model while it is read. Records read join
  // their containers only through the linking rules, so while there are none, nothing read so
  // far holds a layer at any depth: a container that joins the model brings none below its
  // children, and the walk through it that would note them is skipped.
  std::size_t nestedLayers = 0;
  void noteDeepLayersJoining(CONTAINER* c) {
    if (nestedLayers != 0) noteDeepLayers(c);
  }
  void noteDeepLayersJoiningAt(DBOBJ* record) {
    if (nestedLayers != 0) noteDeepLayersAt(record);
  }
  // The layer the whole-tree search finds for a name that no model's layer bears, without the
  // search; null when no layer bears it.
  LAYER* deepLayerNamed(MODEL* model, const char* name) {
    auto it = firstDeepLayer.find(name);
    if (it == firstDeepLayer.end()) return nullptr;
    if (it->second == nullptr) {
      return static_cast<LAYER*>(findByName(model, name, &LAYER_class));
    }
    return it->second;
  }
  void addPattern(PATT* p) { patterns[p->name].push_back(p); }
  void removePattern(PATT* p) {
    auto it = patterns.find(p->name);
    if (it == patterns.end()) return;
    std::erase(it->second, p);
    if (it->second.empty()) patterns.erase(it);
  }
  // `p` has moved to the end of the table.
  void movePatternToEnd(PATT* p) {
    std::vector<PATT*>& named = patterns[p->name];
    std::erase(named, p);
    named.push_back(p);
  }
  // The pattern of exactly this class and name, or null.
  PATT* exact(const char* name, const ClassRecord* cls) const {
    auto it = patterns.find(name);
    if (it == patterns.end()) return nullptr;
    for (PATT* p : it->second) {
      if (p->cls == cls) return p;
    }
    return nullptr;
  }
  // What findPattern finds: the first pattern of the class or a derived one with this name
  // (the patterns of a name are kept in table order).
  PATT* find(const char* name, const ClassRecord* cls) const {
    auto it = patterns.find(name);
    if (it == patterns.end()) return nullptr;
    for (PATT* p : it->second) {
      if (isA(p, cls)) return p;
    }
    return nullptr;
  }
  bool holds(const char* name, const ClassRecord* cls) const { return find(name, cls) != nullptr; }
};

namespace {
ModelLinkIndex* linkIndexOf(IOstream* s) { return static_cast<IOrec*>(s)->links; }

PATT* findExactPattern(MODEL* model, const char* name, const ClassRecord* cls) {
  for (DLIST* p : ListRange(model->patterns)) {
    PATT* pattern = static_cast<PATT*>(p);
    if (pattern->cls == cls && std::strcmp(pattern->name, name) == 0) return pattern;
  }
  return nullptr;
}

// The pattern that findPattern finds for the name and class of `existing` once `existing` has
// left the table (one of a derived class), or null.
PATT* placeHolder(MODEL* model, const ModelLinkIndex* index, const PATT* existing) {
  auto stands = [&](PATT* p) {
    return p != existing && isA(p, existing->cls) && std::strcmp(p->name, existing->name) == 0;
  };
  if (index != nullptr) {
    auto it = index->patterns.find(existing->name);
    if (it == index->patterns.end()) return nullptr;
    for (PATT* p : it->second) {
      if (stands(p)) return p;
    }
    return nullptr;
  }
  for (DLIST* p : ListRange(model->patterns)) {
    if (stands(static_cast<PATT*>(p))) return static_cast<PATT*>(p);
  }
  return nullptr;
}

void linkPattern(IOstream* s, CONTAINER* c, PATT* pattern) {
  if (isA(pattern, &MATRPATT_class) && !hasPixelData(static_cast<MATRPATT*>(pattern))) {
    return destroyRecord(pattern);
  }
  if (pattern->name[0] == '\0' || !isModel(c)) return destroyRecord(pattern);
  MODEL* model = static_cast<MODEL*>(c);
  ModelLinkIndex* index = model == streamTarget(s) ? linkIndexOf(s) : nullptr;
  PATT* existing = index != nullptr ? index->exact(pattern->name, pattern->cls)
                                    : findExactPattern(model, pattern->name, pattern->cls);
  if (existing != nullptr) {
    if (isA(pattern, &FONTPATT_class) && static_cast<FONTPATT*>(pattern)->font == nullptr) {
      return destroyRecord(pattern);
    }
    // Every reference to the old pattern goes to the new definition, and the old one goes.
    PATT* holder = placeHolder(model, index, existing);
    if (holder == nullptr) {
      // The old pattern takes the new definition over in place, so its references follow at
      // once; a search of the tree for them would make a drawing of many definitions of one
      // name load in quadratic time.
      replacePatternInPlace(existing, pattern);
      if (index != nullptr) index->movePatternToEnd(existing);
      return destroyRecord(pattern);  // it holds the old definition now
    }
    // A pattern of a derived class with the name keeps the new one out of the table: the
    // references go to that pattern, which a search by the name finds.
    if (index != nullptr) index->removePattern(existing);
    removePattern(existing, holder);
    destroyRecord(existing);
    return destroyRecord(pattern);
  }
  if (index == nullptr) {
    addPattern(model, pattern);
  } else if (!index->holds(pattern->name, pattern->cls)) {
    appendPattern(model, pattern);
    index->addPattern(pattern);
  }
  // A pattern of a derived class with the same name may still hold the place.
  if (pattern->owner == nullptr) destroyRecord(pattern);
}

// Merges `from` into the same-named layer `into`; `from` goes. With an index, the children join
// `into`'s list in order, and when `into` is in the model the layers that join it are noted.
void mergeLayer(IOstream* s, LAYER* into, LAYER* from, ModelLinkIndex* index, bool intoModel) {
  std::vector<DBOBJ*> moved;
  if (index != nullptr) {
    for (DLIST* ch : ListRange(from->children)) {
      moved.push_back(static_cast<DBOBJ*>(ch));
      index->noteJoin(static_cast<DBOBJ*>(ch));
    }
  }
  if (mergeLayerInto(into, from) != 0) failStream(s, kStreamOutOfMemory);
  if (index != nullptr && intoModel) {
    for (DBOBJ* r : moved) index->noteDeepLayersJoiningAt(r);
  }
}

void linkLayer(IOstream* s, CONTAINER* c, LAYER* layer) {
  ModelLinkIndex* index = linkIndexOf(s);
  if (isModel(c)) {
    MODEL* model = static_cast<MODEL*>(c);
    if (model != streamTarget(s)) index = nullptr;
    // The model's layers are its children; a look through the whole tree is only needed when
    // the model refuses the name because a layer deeper down has it.
    LAYER* existing = nullptr;
    if (index != nullptr) {
      auto it = index->topLayers.find(layer->name);
      if (it != index->topLayers.end()) existing = it->second;
    } else {
      existing = findLayerIn(model, layer->name);
    }
    if (existing != nullptr) return mergeLayer(s, existing, layer, index, true);
    if (index != nullptr && modelHooks.addLayer == addLayer) {
      // The default hook searches the whole tree for the name: a deep layer that bears it
      // refuses the name and takes the children, as the index tells without the search.
      existing = index->deepLayerNamed(model, layer->name);
      if (existing != nullptr) return mergeLayer(s, existing, layer, index, true);
      addChild(model, layer);
      index->noteJoin(layer);
      index->topLayers.emplace(layer->name, layer);
      index->noteDeepLayersJoining(layer);
      return;
    }
    int r = modelHooks.addLayer(model, layer, layer->name);
    if (r == kInvalid) {
      existing = static_cast<LAYER*>(findByName(model, layer->name, &LAYER_class));
      if (existing != nullptr) return mergeLayer(s, existing, layer, index, true);
    }
    if (r != 0) {
      destroyRecord(layer);
      failStream(s, r);
    }
    if (index != nullptr) {
      index->noteJoin(layer);
      index->topLayers.emplace(layer->name, layer);
      index->noteDeepLayersJoining(layer);
    }
    return;
  }
  // A layer inside another container merges into a same-named layer of that container, or
  // stays there as an ordinary child.
  std::unordered_map<std::string, LAYER*>* layersOfC = nullptr;
  if (index != nullptr) {
    auto it = index->readingLayers.find(c);
    if (it != index->readingLayers.end()) layersOfC = &it->second;
  }
  LAYER* existing = nullptr;
  if (layersOfC != nullptr) {
    auto it = layersOfC->find(layer->name);
    if (it != layersOfC->end()) existing = it->second;
  } else {
    existing = findLayerIn(c, layer->name);
  }
  if (existing != nullptr) return mergeLayer(s, existing, layer, index, false);
  addChild(c, layer);
  if (index != nullptr) {
    index->noteJoin(layer);
    ++index->nestedLayers;
  }
  if (layersOfC != nullptr) layersOfC->emplace(layer->name, layer);
}

void linkChildAsTheRulesSay(IOstream* s, CONTAINER* c, RTC* child);

// Takes ownership of `child` and links it into `c`, as the drawing's linking rules say. The
// index's own containers may run out of memory: that fails the stream with 8 like any record.
void linkChild(IOstream* s, CONTAINER* c, RTC* child) {
  try {
    linkChildAsTheRulesSay(s, c, child);
  } catch (const std::bad_alloc&) {
    failStream(s, kStreamOutOfMemory);
  }
}

void linkChildAsTheRulesSay(IOstream* s, CONTAINER* c, RTC* child) {
  if (isA(child, &PATT_class)) return linkPattern(s, c, static_cast<PATT*>(child));
  if (isA(child, &LAYER_class)) return linkLayer(s, c, static_cast<LAYER*>(child));
  if (isA(child, &SVIEW_class)) {
    if (!isModel(c)) {
      destroyRecord(child);
      failStream(s, kLoadBadData);
    }
    addSavedView(static_cast<MODEL*>(c), static_cast<SVIEW*>(child));
    return;
  }
  addChild(c, static_cast<DBOBJ*>(child));
  ModelLinkIndex* index = linkIndexOf(s);
  if (index == nullptr) return;
  index->noteJoin(static_cast<DBOBJ*>(child));
  // A container that joins the model brings its layers below the model's children.
  if (c == streamTarget(s) && isContainer(child)) {
    index->noteDeepLayersJoining(static_cast<CONTAINER*>(child));
  }
}

// Builds a child of the given class from the open record and links it.
void buildChild(IOstream* s, CONTAINER* c, ClassRecord* cls) {
  linkChild(s, c, readObjectOfClass(s, cls));
}

// A child named by its class-name record; a class unknown here is skipped.
void readNamedChild(IOstream* s, CONTAINER* c) {
  RTC* child = nullptr;
  int32_t code = runTrapped([&] { child = readNamedObject(s, acceptChildClass); });
  if (code == kStreamUnknownClass) {
    s->error = 0;
    return;
  }
  if (code != 0) failStream(s, code);
  linkChild(s, c, child);
}

// One child record (open) with a type-code tag.
void readCodedChild(IOstream* s, CONTAINER* c, uint32_t tag, bool inWrapper, bool inPlain) {
  if (streamVersion(s) >= 113) return readNamedChild(s, c);
  RTC* child = nullptr;
  if (tag == kCodePattern) {
    if (recordFormatHooks.readPatternRecord == nullptr) return;
    child = recordFormatHooks.readPatternRecord(s);
  } else if (tag == kCodeLight) {
    if (recordFormatHooks.readLightRecord == nullptr) return;
    child = recordFormatHooks.readLightRecord(s);
  } else {
    return buildChild(s, c, classOfCode(tag, inWrapper, inPlain));
  }
  if (child != nullptr) linkChild(s, c, child);
}

// Tag 16 inside a plain CONTAINER: the record that holds its children.
void readChildrenWrapper(IOstream* s, CONTAINER* c) {
  forEachSubrecord(s, [&](uint32_t tag) {
    if (tag == kTagNamedChild) {
      readNamedChild(s, c);
    } else if (isChildCode(tag, true, true)) {
      readCodedChild(s, c, tag, true, true);
    }
  });
}

void writeChild(IOstream* s, DBOBJ* child) {
  int32_t code = recordTypeCode(child);
  writeObject(s, child, code >= 0 ? static_cast<uint32_t>(code) : kTagNamedChild);
}
}  // namespace

PATT* findTargetPattern(IOstream* s, const char* name, const ClassRecord* cls) {
  MODEL* model = streamTarget(s);
  if (model == nullptr || name == nullptr) return nullptr;
  ModelLinkIndex* index = isA(s, &IOrec_class) ? linkIndexOf(s) : nullptr;
  return index != nullptr ? index->find(name, cls) : findPattern(model, name, cls);
}

int containerRead(IOstream* s, RTC* instance) {
  int r = callParentRead(s, instance, &CONTAINER_class);
  if (r != 0) return r;
  CONTAINER* c = static_cast<CONTAINER*>(instance);
  bool plain = c->cls == &CONTAINER_class;
  uint32_t nameTag = isA(c, &LAYER_class) ? kTagModel : kTagName;
  // The model being loaded keeps a name index of its layers and patterns while it is read.
  IOrec* rec = static_cast<IOrec*>(s);
  std::unique_ptr<ModelLinkIndex> index;
  if (c == streamTarget(s) && rec->links == nullptr) {
    try {
      index = std::make_unique<ModelLinkIndex>(static_cast<MODEL*>(c));
    } catch (const std::bad_alloc&) {
      failStream(s, kStreamOutOfMemory);
    }
    rec->links = index.get();
  }
  struct Forget {
    IOrec* rec;
    bool owns;
    ~Forget() {
      if (owns) rec->links = nullptr;
    }
  } forget{rec, index != nullptr};
  // Any other container keeps the names of its layers while its record is read.
  struct ReadingLayers {
    ModelLinkIndex* index;
    const CONTAINER* c;
    ~ReadingLayers() {
      if (index != nullptr) index->readingLayers.erase(c);
    }
  } reading{c != streamTarget(s) ? rec->links : nullptr, c};
  if (reading.index != nullptr) {
    try {
      auto& layers = reading.index->readingLayers[c];
      for (DLIST* ch : ListRange(c->children)) {
        if (isA(ch, &LAYER_class))
          layers.emplace(static_cast<LAYER*>(ch)->name, static_cast<LAYER*>(ch));
      }
    } catch (const std::bad_alloc&) {
      failStream(s, kStreamOutOfMemory);
    }
  }
  forEachSubrecord(s, c, [&](uint32_t tag) {
    if (tag == nameTag) {
      char* name = getString(s);
      int failed = callSetString(c, 0, name);
      streamRelease(s, name);
      if (failed != 0) failStream(s, kStreamOutOfMemory);
    } else if (tag == kTagVersionMarker) {
      setStreamVersion(s, 113);
    } else if (tag == kTagNamedChild) {
      readNamedChild(s, c);
    } else if (tag == kTagDescription) {
      // The program keeps no description.
    } else if (tag == kCodeContainer && plain) {
      readChildrenWrapper(s, c);
    } else if (isChildCode(tag, false, plain)) {
      readCodedChild(s, c, tag, false, plain);
    } else {
      return false;
    }
    return true;
  });
  return 0;
}

int containerWrite(IOstream* s, RTC* instance) {
  int r = callParentWrite(s, instance, &CONTAINER_class);
  if (r != 0) return r;
  CONTAINER* c = static_cast<CONTAINER*>(instance);
  writeCommonRecord(s, c);
  if (isModel(c) && recordFormatHooks.writePatternRecord != nullptr) {
    for (DLIST* p : ListRange(static_cast<MODEL*>(c)->patterns)) {
      recordFormatHooks.writePatternRecord(s, static_cast<PATT*>(p));
    }
  }
  RecordFrame wrapper;
  bool plain = c->cls == &CONTAINER_class;
  if (plain) beginRecord(s, &wrapper, kCodeContainer);
  for (DLIST* child : ListRange(c->children)) writeChild(s, static_cast<DBOBJ*>(child));
  if (plain) endRecord(s);
  if (isModel(c)) {
    for (DLIST* v : ListRange(static_cast<MODEL*>(c)->savedViews))
      writeObject(s, v, kTagNamedChild);
  }
  return 0;
}
