// The layout rule of the record structures (runtime/class_record.h), checked for every class
// the program registers: each structure derives from its base class's structure alone, with
// the base at offset 0, no virtual functions, plain bytes that copyFields may copy, and the
// size its class record gives. A class added to the program must be added to the table below.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <type_traits>

#include "drawfile/lzw_stream.h"
#include "drawfile/record_stream.h"
#include "gl/scene_renderer.h"
#include "gl/wire_lines.h"
#include "model/camera.h"
#include "model/class_registration.h"
#include "model/entity.h"
#include "model/light.h"
#include "model/mesh3.h"
#include "model/patterns.h"
#include "model/saved_view.h"
#include "model/tree.h"
#include "model/vport.h"
#include "model/wire.h"
#include "runtime/buffer.h"
#include "runtime/class_record.h"
#include "runtime/dlist.h"
#include "runtime/iterator.h"
#include "runtime/stored_record.h"

namespace {

// Where the base part of a Derived lies within it.
template <class Derived, class Base>
std::ptrdiff_t baseOffset() {
  alignas(Derived) static unsigned char storage[sizeof(Derived)];
  Derived* d = reinterpret_cast<Derived*>(storage);
  return reinterpret_cast<unsigned char*>(static_cast<Base*>(d)) - storage;
}

struct Layout {
  ClassRecord* cls;
  const char* type;
  std::size_t size;
  ClassRecord* base;         // the class record of the structure's base
  std::ptrdiff_t offset;     // of the base part
  std::ptrdiff_t rtcOffset;  // of the class pointer's level
  bool polymorphic;
  bool triviallyCopyable;
};

#define SCENORA_LAYOUT(Type, Base)                                                               \
  Layout {                                                                                       \
    &Type##_class, #Type, sizeof(Type), &Base##_class, baseOffset<Type, Base>(),                 \
        baseOffset<Type, RTC>(), std::is_polymorphic_v<Type>, std::is_trivially_copyable_v<Type> \
  }

TEST(ClassLayout, EveryRegisteredClassPutsItsBaseAtOffsetZero) {
  static_assert(!std::is_standard_layout_v<DBOBJ>, "the rule does not rest on standard layout");
  const Layout table[] = {
      SCENORA_LAYOUT(DLIST, RTC),         SCENORA_LAYOUT(buffer, DLIST),
      SCENORA_LAYOUT(ITERBASE, RTC),      SCENORA_LAYOUT(CLIPITER, ITERBASE),
      SCENORA_LAYOUT(DBOBJ, DLIST),       SCENORA_LAYOUT(object, DBOBJ),
      SCENORA_LAYOUT(VPORT, DBOBJ),       SCENORA_LAYOUT(PATT, DBOBJ),
      SCENORA_LAYOUT(LINEPATT, PATT),     SCENORA_LAYOUT(HATCHPATT, PATT),
      SCENORA_LAYOUT(FONTPATT, PATT),     SCENORA_LAYOUT(MATRPATT, PATT),
      SCENORA_LAYOUT(MATRPMMF, MATRPATT), SCENORA_LAYOUT(CONTAINER, object),
      SCENORA_LAYOUT(LAYER, CONTAINER),   SCENORA_LAYOUT(MODEL, CONTAINER),
      SCENORA_LAYOUT(WIRE, object),       SCENORA_LAYOUT(XPLINE, WIRE),
      SCENORA_LAYOUT(ELARC, WIRE),        SCENORA_LAYOUT(HATCH, WIRE),
      SCENORA_LAYOUT(TEXT2, WIRE),        SCENORA_LAYOUT(MESH3, object),
      SCENORA_LAYOUT(CAMERA, object),     SCENORA_LAYOUT(LIGHT, object),
      SCENORA_LAYOUT(SPOTLITE, LIGHT),    SCENORA_LAYOUT(SVIEW, DLIST),
      SCENORA_LAYOUT(IOstream, RTC),      SCENORA_LAYOUT(IOrec, IOstream),
      SCENORA_LAYOUT(IOrecStd, IOrec),    SCENORA_LAYOUT(IOrecLzw, IOrec),
      SCENORA_LAYOUT(OGLITER, ITERBASE),  SCENORA_LAYOUT(LINEITER, ITERBASE),
  };
  // Everything the program registers: the record classes at start-up, the streams and the
  // renderer's iterators when first made.
  registerRecordClasses();
  for (const Layout& l : table) registerClass(l.cls);

  std::set<const ClassRecord*> listed;
  for (const Layout& l : table) {
    SCOPED_TRACE(l.type);
    listed.insert(l.cls);
    EXPECT_STREQ(l.cls->name, l.type);
    EXPECT_EQ(l.cls->base, l.base) << "the class record's base is not the structure's";
    EXPECT_EQ(l.offset, 0) << "the base part is not at offset 0";
    EXPECT_EQ(l.rtcOffset, 0) << "the class pointer is not the first word";
    EXPECT_FALSE(l.polymorphic);
    EXPECT_TRUE(l.triviallyCopyable);
    EXPECT_EQ(l.cls->instanceSize, l.size);
    EXPECT_GE(l.size, l.base->instanceSize);
  }
  for (const ClassRecord* c = RTC_class.nextClass; c != nullptr; c = c->nextClass) {
    EXPECT_TRUE(listed.count(c)) << c->name << " is registered but not in the layout table";
  }
}

}  // namespace
