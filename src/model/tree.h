// Containers of the drawing tree (CONTAINER, LAYER, MODEL) and the model-level operations every
// reader and importer uses: adding and detaching records, the pattern table, lookups by name and
// identifier, the unique-name rule, tree walks and extents.
//
// Ownership: a container owns its children; the model owns its children and its patterns and
// holds its saved views. Results: 0, 8 out of memory, 13 duplicate name or not found.
#pragma once
#include <cstdint>

#include "model/entity.h"

struct SVIEW;
struct PATT;

struct CONTAINER : object {
  DLIST* children;  // head of the owned list of child records
};

struct LAYER : CONTAINER {};

struct MODEL : CONTAINER {
  int32_t modified;
  void* ownerDocument;  // the document that holds the model; not owned
  DLIST* patterns;      // head of the owned pattern table
  int32_t animationLength;
  int32_t currentFrame;  // -1: no frame
  DLIST* savedViews;     // head of the SVIEW list; deleted with the model
  // The scene's ambient light, when an imported 3D Studio scene gives one (drawings have none).
  int32_t hasAmbientLight;
  float ambientLight[3];  // red, green, blue, 0 to 1
};

extern ClassRecord CONTAINER_class;
extern ClassRecord LAYER_class;
extern ClassRecord MODEL_class;

// Container methods, listed by the classes that share them.
[[nodiscard]] int containerReplaceReference(DBOBJ* record, PATT* oldPattern, PATT* newPattern);
[[nodiscard]] int containerCopyTo(DBOBJ* source, DBOBJ* destination);
void containerUpdateExtents(object* entity);
int containerTraverse(object* entity, ITERBASE* iterator);

bool isContainer(const void* record);
bool isPattern(const void* record);

// Model hooks: a program-wide table. The loaders and importers add layers through addLayerHook.
struct ModelHooks {
  int (*addLayer)(MODEL* model, LAYER* layer, const char* name);
  int (*objectChanged)(DBOBJ* record, int flag);
};
extern ModelHooks modelHooks;
// Called by setModified after the flag is stored, when not null (null in this program).
extern void (*modelChangedHook)(MODEL* model, int flag);

void addChild(CONTAINER* container, DBOBJ* record);
void detachRecord(DBOBJ* record);
void addPattern(MODEL* model, PATT* pattern);
// The insertion step of addPattern, for a caller that has made sure no pattern of the class and
// name is in the table (a reader with its own name index).
void appendPattern(MODEL* model, PATT* pattern);
void removePattern(PATT* pattern, PATT* replacement);
// What removePattern(held, definition) and appendPattern(model, definition) do together, in
// place and without a walk of the tree: `held`, a pattern of a model's table, takes over the
// identifier, strings and content of `definition`, a pattern of the same class that no model
// holds, and moves to the end of the table. Every reference to `held` therefore sees the new
// definition. `definition` gets held's former identifier, strings and content, for the caller
// to delete. For readers, before anything draws or decodes the patterns.
void replacePatternInPlace(PATT* held, PATT* definition);
PATT* findPattern(MODEL* model, const char* name, const ClassRecord* cls);
DBOBJ* findByName(DBOBJ* record, const char* name, const ClassRecord* cls);
DBOBJ* findInTree(CONTAINER* container, const char* name, int stringIndex, const ClassRecord* cls);
DBOBJ* findOwnerOfClass(DBOBJ* record, const ClassRecord* cls);
DBOBJ* findObjectById(DBOBJ* record, uint32_t identifier);
DBOBJ* newNamedRecord(const char* name, ClassRecord* cls);
[[nodiscard]] int addLayer(MODEL* model, LAYER* layer, const char* name);
// The layer of that name among the container's own children (not deeper), or null.
LAYER* findLayerIn(CONTAINER* container, const char* name);
// Moves every child of `from` into `into`, which takes the second string of `from`; `from` is
// deleted in any case. 0, or 8 when the string cannot be copied.
[[nodiscard]] int mergeLayerInto(LAYER* into, LAYER* from);
[[nodiscard]] int addRecordUnique(CONTAINER* container, DBOBJ* record);
[[nodiscard]] int assignUniqueName(MODEL* model, DBOBJ* record, const char* proposed);
// Callback results: 0 go on, 1 stop the walk, 2 skip this container's children.
using WalkCallback = int (*)(DBOBJ* record, void* argument);
int walkTree(DBOBJ* record, WalkCallback callback, void* argument, int leavesOnly);
void markModified(DBOBJ* record, int flag);
void updateExtentsUpward(object* entity);
MODEL* modelOf(DBOBJ* record);

int modelIsModified(MODEL* model);
void modelSetModified(MODEL* model, int flag);
