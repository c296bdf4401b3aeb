#include <gtest/gtest.h>

#include <vector>

#include "model/tree.h"
#include "runtime/class_record.h"

TEST(FreshRegistry, RootIsFoundWithoutRegistrationAndBasesRegisterFirst) {
  EXPECT_EQ(findClass("RTC"), &RTC_class);
  // The record exists, but an unregistered class is not found by name.
  EXPECT_EQ(findClass("LAYER"), nullptr);
  EXPECT_LT(LAYER_class.depth, 0);

  registerClass(&LAYER_class);

  // Walking the registry from its head shows the classes newest first.
  std::vector<std::string> names;
  for (ClassRecord* c = RTC_class.nextClass; c != nullptr; c = c->nextClass)
    names.push_back(c->name);
  EXPECT_EQ(names, (std::vector<std::string>{"LAYER", "CONTAINER", "object", "DBOBJ", "DLIST"}));
  EXPECT_EQ(LAYER_class.depth, 5);
  EXPECT_EQ(LAYER_class.ancestors[0], &RTC_class);
  EXPECT_EQ(LAYER_class.ancestors[3], &object_class);
  EXPECT_EQ(findClass("LAYER"), &LAYER_class);
  EXPECT_EQ(findClass("layer"), nullptr);  // names compare case-sensitively

  registerClass(&LAYER_class);  // registering twice changes nothing
  EXPECT_EQ(RTC_class.nextClass, &LAYER_class);
  EXPECT_EQ(LAYER_class.nextClass, &CONTAINER_class);
}
