// The Open dialog's filter text, its Qt form, and how a confirmed name becomes a path and a kind.
#include "app/file_types.h"

#include <gtest/gtest.h>

namespace {

class ChooseFileTest : public ::testing::Test {
 protected:
  void SetUp() override { resetRememberedKinds(); }
  void TearDown() override { resetRememberedKinds(); }

  // Runs ChooseFile with a dialog that answers `typed` with filter `filter` selected.
  int choose(const std::string& typed, int filter, std::string& path) {
    return ChooseFile(path, 1, [&](const FileDialogRequest& request) {
      last = request;
      return FileDialogAnswer{true, typed, filter};
    });
  }
  FileDialogRequest last;
};

TEST(FileTypes, OpenListFilterText) {
  EXPECT_EQ(BuildFilterText(fileTypeList(1)),
            "Korvid drawing (*.kdf)|*.kdf|3D Studio (*.3ds)|*.3ds|3D Studio (*.asc)|*.asc|"
            "Sense8 (*.nff)|*.nff|||");
  EXPECT_EQ(BuildFilterText(fileTypeList(0)),
            "3D Studio (*.3ds)|*.3ds|3D Studio (*.asc)|*.asc|Sense8 (*.nff)|*.nff|||");
}

TEST(FileTypes, QtFiltersFollowTheWindowsForm) {
  std::vector<std::string> expected = {"Korvid drawing (*.kdf)", "3D Studio (*.3ds)",
                                       "3D Studio (*.asc)", "Sense8 (*.nff)"};
  EXPECT_EQ(QtNameFilters(BuildFilterText(fileTypeList(1))), expected);
  // A display text without its pattern gets it added, so Qt filters by the pattern field.
  EXPECT_EQ(QtNameFilters("Pictures|*.tga|||"), std::vector<std::string>{"Pictures (*.tga)"});
  EXPECT_TRUE(QtNameFilters("").empty());
}

TEST(FileTypes, AllTypesFilterPatternsAndTypesInWords) {
  EXPECT_EQ(AllTypesFilter(fileTypeList(1)), "All scene files (*.kdf *.3ds *.asc *.nff)");
  EXPECT_EQ(AllTypesFilter(fileTypeList(0)), "All scene files (*.3ds *.asc *.nff)");
  EXPECT_EQ(TypesInWords(fileTypeList(1)),
            "Korvid drawing (*.kdf), 3D Studio (*.3ds), 3D Studio (*.asc), Sense8 (*.nff)");
  for (const char* pattern : {"*.kdf", "house?.kdf", "[ab].3ds", "*"})
    EXPECT_TRUE(IsNamePattern(pattern)) << pattern;
  for (const char* name : {"house", "house.kdf", "/a/b c/house.kdf", ""})
    EXPECT_FALSE(IsNamePattern(name)) << name;
}

TEST_F(ChooseFileTest, CancelReturnsMinusOneAndEmptiesThePath) {
  std::string path = "old";
  EXPECT_EQ(ChooseFile(path, 1, [](const FileDialogRequest&) { return FileDialogAnswer{}; }), -1);
  EXPECT_EQ(path, "");
}

TEST_F(ChooseFileTest, ExtensionRules) {
  struct Case {
    const char* typed;
    int filter;
    const char* path;
    int kind;
  } cases[] = {
      {"house", 0, "house.kdf", 13},           // no extension: the filter's is added
      {"/tmp/house", 2, "/tmp/house.asc", 7},  // the selected filter decides
      {"house.3DS", 0, "house.3DS", 16},       // a typed extension wins, any case
      {"house.kd", 0, "house.kd.kdf", 13},     // ".kd" is shorter than 4 characters
      {"house.nff", 1, "house.nff", 8},
      {"house.ascii", 0, "house.ascii", -1},               // no entry has ".ascii"
      {"/a/dir.old/house", 3, "/a/dir.old/house.nff", 8},  // a folder's dot is no extension
      {"house.", 0, "house..kdf", 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    resetRememberedKinds();
    std::string path;
    EXPECT_EQ(choose(c.typed, c.filter, path), c.kind);
    EXPECT_EQ(path, c.path);
  }
}

TEST_F(ChooseFileTest, RemembersTheChosenKindForTheNextOpen) {
  std::string path;
  choose("x", 0, path);
  EXPECT_EQ(last.selectedEntry, 0);
  EXPECT_EQ(last.initialName, "*.kdf");
  EXPECT_EQ(last.title, "Open");

  EXPECT_EQ(choose("house.3DS", 0, path), 16);
  choose("x", 0, path);
  EXPECT_EQ(last.selectedEntry, 1);
  EXPECT_EQ(last.initialName, "*.3ds");

  EXPECT_EQ(choose("scene.asc", 1, path), 7);
  choose("x.unknown", 0, path);  // refused: remembers nothing
  EXPECT_EQ(last.selectedEntry, 2);
  choose("x", 0, path);
  EXPECT_EQ(last.selectedEntry, 2);
  EXPECT_EQ(last.initialName, "*.asc");
}

TEST_F(ChooseFileTest, ImportListStartsOnThreeDs) {
  std::string path;
  FileDialogRequest seen;
  ChooseFile(path, 0, [&](const FileDialogRequest& r) {
    seen = r;
    return FileDialogAnswer{};
  });
  EXPECT_EQ(seen.title, "Import");
  EXPECT_EQ(seen.selectedEntry, 0);
  EXPECT_EQ(seen.initialName, "*.3ds");
}

}  // namespace
