// The Open dialog's filter text, its Qt form, and how a confirmed name becomes a path and a kind.
#include "app/file_types.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <regex>
#include <sstream>

#include "app/cli.h"
#include "doc/scene_types.h"

namespace {

class ChooseFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRememberedKinds(); }
  void TearDown() override { ResetRememberedKinds(); }

  // Runs ChooseFile with a dialog that answers `typed` with filter `filter` selected.
  int choose(const std::string& typed, int filter, std::string& path) {
    return ChooseFile(path, 1, [&](const FileDialogRequest& request) {
      last_ = request;
      return FileDialogAnswer{true, typed, filter};
    });
  }
  FileDialogRequest last_;
};

TEST(FileTypes, OpenListFilterText) {
  EXPECT_EQ(BuildFilterText(FileTypeListFor(1)),
            "Korvid drawing (*.kdf)|*.kdf|3D Studio (*.3ds)|*.3ds|3D Studio (*.asc)|*.asc|"
            "Sense8 (*.nff)|*.nff|||");
  EXPECT_EQ(BuildFilterText(FileTypeListFor(0)),
            "3D Studio (*.3ds)|*.3ds|3D Studio (*.asc)|*.asc|Sense8 (*.nff)|*.nff|||");
}

TEST(FileTypes, QtFiltersFollowTheWindowsForm) {
  std::vector<std::string> expected = {"Korvid drawing (*.kdf)", "3D Studio (*.3ds)",
                                       "3D Studio (*.asc)", "Sense8 (*.nff)"};
  EXPECT_EQ(QtNameFilters(BuildFilterText(FileTypeListFor(1))), expected);
  // A display text without its pattern gets it added, so Qt filters by the pattern field.
  EXPECT_EQ(QtNameFilters("Pictures|*.tga|||"), std::vector<std::string>{"Pictures (*.tga)"});
  EXPECT_TRUE(QtNameFilters("").empty());
}

TEST(FileTypes, AllTypesFilterPatternsAndTypesInWords) {
  EXPECT_EQ(AllTypesFilter(FileTypeListFor(1)), "All scene files (*.kdf *.3ds *.asc *.nff)");
  EXPECT_EQ(AllTypesFilter(FileTypeListFor(0)), "All scene files (*.3ds *.asc *.nff)");
  EXPECT_EQ(TypesInWords(FileTypeListFor(1)),
            "Korvid drawing (*.kdf), 3D Studio (*.3ds), 3D Studio (*.asc), Sense8 (*.nff)");
  for (const char* pattern : {"*.kdf", "house?.kdf", "[ab].3ds", "*"})
    EXPECT_TRUE(IsNamePattern(pattern)) << pattern;
  for (const char* name : {"house", "house.kdf", "/a/b c/house.kdf", ""})
    EXPECT_FALSE(IsNamePattern(name)) << name;
}

std::string resourceText(const char* name) {
  std::ifstream in(std::string(SCENORA_SOURCE_DIR) + "/src/app/resources/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every occurrence of the pattern's first group in the text, in order.
std::vector<std::string> matches(const std::string& text, const char* pattern) {
  std::vector<std::string> found;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it)
    found.push_back((*it)[1]);
  return found;
}

// The launcher, the thumbnailer, the MIME database, the AppStream metadata, the bash completion,
// --help, the dialog's filters and the kind of a path all list the scene types of the one table.
TEST(FileTypes, EveryListOfSceneTypesFollowsTheTable) {
  std::vector<std::string> mimeTypes, ownTypes, ownGlobs, extensions, filters;
  for (const SceneType& t : kSceneTypes) {
    mimeTypes.push_back(t.mimeType);
    if (!t.systemMimeType) {
      ownTypes.push_back(t.mimeType);
      ownGlobs.push_back(std::string("*.") + t.extension);
    }
    extensions.push_back(t.extension);
    filters.push_back(std::string(t.filterName) + " (" + t.pattern + ")");
    EXPECT_EQ(t.pattern, std::string("*.") + t.extension);
    std::string upper = std::string("HOUSE.") + t.extension;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(FileKindFromPath(upper.c_str()), t.kind) << upper;
  }
  for (const char* file : {"scenora.desktop", "scenora.thumbnailer"})
    EXPECT_EQ(matches(resourceText(file), "([a-z]+/[a-z0-9.+-]+);"), mimeTypes) << file;
  EXPECT_EQ(
      matches(resourceText("org.scenora.Scenora.metainfo.xml"), "<mediatype>([^<]+)</mediatype>"),
      mimeTypes);
  const std::string mime = resourceText("scenora-mime.xml");
  EXPECT_EQ(matches(mime, "<mime-type type=\"([^\"]+)\""), ownTypes);
  EXPECT_EQ(matches(mime, "<glob pattern=\"([^\"]+)\""), ownGlobs);
  std::string alternatives;
  for (const std::string& e : extensions) alternatives += (alternatives.empty() ? "" : "|") + e;
  EXPECT_EQ(matches(resourceText("scenora.bash"), "\n  _scenora_files '@\\(([^)]*)\\)'\n"),
            std::vector<std::string>{alternatives});
  // --help's sentence on FILE names every extension.
  const std::string usage = UsageText();
  const std::string files = usage.substr(usage.find("FILE is a scene"));
  for (const std::string& e : extensions)
    EXPECT_TRUE(
        std::regex_search(files.substr(0, files.find("\n\n")), std::regex("\\." + e + "\\b")))
        << e;
  EXPECT_EQ(QtNameFilters(BuildFilterText(FileTypeListFor(1))), filters);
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
    ResetRememberedKinds();
    std::string path;
    EXPECT_EQ(choose(c.typed, c.filter, path), c.kind);
    EXPECT_EQ(path, c.path);
  }
}

TEST_F(ChooseFileTest, RemembersTheChosenKindForTheNextOpen) {
  std::string path;
  choose("x", 0, path);
  EXPECT_EQ(last_.selectedEntry, 0);
  EXPECT_EQ(last_.initialName, "*.kdf");
  EXPECT_EQ(last_.title, "Open");

  EXPECT_EQ(choose("house.3DS", 0, path), 16);
  choose("x", 0, path);
  EXPECT_EQ(last_.selectedEntry, 1);
  EXPECT_EQ(last_.initialName, "*.3ds");

  EXPECT_EQ(choose("scene.asc", 1, path), 7);
  choose("x.unknown", 0, path);  // refused: remembers nothing
  EXPECT_EQ(last_.selectedEntry, 2);
  choose("x", 0, path);
  EXPECT_EQ(last_.selectedEntry, 2);
  EXPECT_EQ(last_.initialName, "*.asc");
}

TEST_F(ChooseFileTest, ImportListStartsOnThreeDs) {
  std::string path;
  FileDialogRequest seen;
  (void)ChooseFile(path, 0, [&](const FileDialogRequest& r) {
    seen = r;
    return FileDialogAnswer{};
  });
  EXPECT_EQ(seen.title, "Import");
  EXPECT_EQ(seen.selectedEntry, 0);
  EXPECT_EQ(seen.initialName, "*.3ds");
}

}  // namespace
