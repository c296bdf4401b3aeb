/*
 * Checks how a texture name from a scene is turned into a pattern record of the model. The tests
 * lay out real files in a temporary folder, call FindTexture with a scene path and a name, and
 * look at the record and at which file it came from. They cover the order of the folders, matching
 * without regard to case, Windows paths, names that point outside the folders, and failures, which
 * must leave the model as it was. LoadTexture, which takes a path directly, is tested for bad
 * files and failed allocations, and the list of missing textures for its nested scopes.
 */
#include "image/texture_lookup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fixtures/image_files.h"
#include "image/image_result.h"
#include "model/class_registration.h"
#include "model/patterns.h"
#include "model/tree.h"
#include "runtime/diagnostics.h"
#include "runtime/input_file.h"
#include "runtime/memory.h"
#include "support/allocation_failures.h"

namespace fs = std::filesystem;

namespace {
// A 2 x 1 bitmap. The lookup treats the two depths differently: an 8-bit one is kept as a MATRPMMF
// that names its file, while a 24-bit one is decoded at once into a plain MATRPATT.
Bytes smallBmp(int bits) {
  BmpLayout s;
  s.width = 2;
  s.height = 1;
  s.bits = bits;
  // The comma puts both assignments under the if, so a 24-bit bitmap gets neither a palette nor a
  // colour count.
  if (bits == 8) s.palette = {rgb(10, 20, 30), rgb(40, 50, 60)}, s.coloursUsed = 2;
  s.pixels = bits == 8 ? std::vector<uint32_t>{1, 0} : std::vector<uint32_t>{rgb(1, 2, 3), 0};
  return bmpFile(s);
}

Bytes smallTga() {
  TgaLayout s;
  s.width = 1;
  s.pixels = {rgb(7, 8, 9)};
  return tgaFile(s);
}

// Gives each test a folder of its own and an empty scene model. Records found through FindTexture
// belong to the model and go with it; a test that changes the current folder does so through
// enter, so that TearDown can change it back.
class TextureLookupTest : public ::testing::Test {
 protected:
  // The process id and the test's name make the folder unique, so test processes running side by
  // side do not disturb each other's files. A failed ASSERT here keeps the test body from running,
  // but TearDown still runs.
  void SetUp() override {
    registerRecordClasses();
    dir_ = fs::temp_directory_path() /
           ("scenora_textures_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    model_ = newObjectAs<MODEL>(&MODEL_class);
    ASSERT_NE(model_, nullptr);
  }
  // The current folder is put back before the tree is removed, because a test may be standing
  // inside it and the process would be left in a folder that no longer exists.
  void TearDown() override {
    deleteRecord(model_);
    if (!oldCwd_.empty()) fs::current_path(oldCwd_);
    fs::remove_all(dir_);
  }
  // Creates the folders on the way and returns the full path, which tests compare with the path a
  // record holds.
  std::string write(const std::string& relative, const Bytes& bytes) {
    fs::path p = dir_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }
  // Call this once in a test at most: a second call would save the first folder as the one to
  // return to.
  void enter(const fs::path& folder) {
    oldCwd_ = fs::current_path();
    fs::current_path(folder);
  }
  // Counts every pattern in the model's list, including those a new model starts with, so tests
  // compare counts or allow for them.
  int patternCount() {
    int n = 0;
    for (DLIST* p : ListRange(model_->patterns)) (void)p, ++n;
    return n;
  }

  fs::path dir_;
  // Empty as long as enter has not been called; TearDown relies on that.
  fs::path oldCwd_;
  MODEL* model_ = nullptr;
};

// The table shows the rule: after the last / or \, the three characters behind the first dot
// decide, in any case. So "a.bmpx" counts as bmp, "photo.jpeg" fails because "jpe" is not known,
// and "tex.v2.bmp" fails because the first dot leads to "v2.".
TEST(ExtensionKind, TakesTheFirstDotOfTheFileName) {
  const struct {
    const char* name;
    int kind;
  } cases[] = {
      {"wood.bmp", 0},
      {"WOOD.GIF", 1},
      {"a.jpg", 2},
      {"a.JiF", 2},
      {"sky.tga", 3},
      {"a.pic", 4},
      {"a.cel", 4},
      {"a.flc", 4},
      {"a.FLI", 4},
      {"a.bmpx", 0},
      {"tex.v2.bmp", -1},
      {"photo.jpeg", -1},
      {"noextension", -1},
      {"a.png", 5},
      {"A.PNG", 5},
      {"a.bm", -1},
      {"", -1},
      {"C:\\my.scenes\\WOOD.GIF", 1},
      {"/home/u/my.scenes/wood.gif", 1},
      {"my.scenes/wood", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExtensionKind(c.name), c.kind);
  }
  EXPECT_EQ(ExtensionKind(nullptr), -1);
}

TEST_F(TextureLookupTest, LoadsBesideTheSceneIgnoringCaseAndReusesTheRecord) {
  // Six bytes of signature are enough, since the lookup only stores a GIF's bytes and does not
  // decode them.
  std::string gif = write("scenes/wood.gif", {'G', 'I', 'F', '8', '9', 'a'});
  // The scene file is never created; its path only tells the lookup which folder to start from.
  std::string scene = (dir_ / "scenes" / "room.3ds").string();
  MATRPATT* first = nullptr;
  ASSERT_EQ(FindTexture(scene.c_str(), "WOOD.GIF", model_, &first), 0);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(isA(first, &MATRPMMF_class));
  MATRPMMF* m = static_cast<MATRPMMF*>(first);
  // The record keeps the name as the material spells it, while fileName holds the path as it is on
  // disk.
  EXPECT_STREQ(m->name, "WOOD.GIF");
  EXPECT_EQ(m->imageKind, kImageGif);
  EXPECT_EQ(m->byteCount, 6);
  EXPECT_EQ(std::string(m->fileName), gif);
  EXPECT_EQ(m->bytes[3], '8');
  EXPECT_TRUE(hasDefaultImage(m));  // decoded only when first needed
  EXPECT_EQ(first->owner, model_);
  // A second material naming the texture gets the same record without reading the file.
  fs::remove(gif);
  MATRPATT* second = nullptr;
  EXPECT_EQ(FindTexture(scene.c_str(), "WOOD.GIF", model_, &second), 0);
  EXPECT_EQ(second, first);
}

// Backslashes, a drive letter and differing case must all lead to the same files, both in the
// texture's name and in the scene's path. "C:\maps\wood.bmp" is found as Maps/Wood.bmp below the
// scene's folder.
TEST_F(TextureLookupTest, WindowsNamesAndScenePathsAreReadAsFolderAndFileParts) {
  write("scenes/Maps/Wood.bmp", smallBmp(8));
  write("my.scenes/sky.tga", smallTga());
  const struct {
    std::string scene;
    const char* name;
  } cases[] = {
      {(dir_ / "scenes" / "room.3ds").string(), "maps\\WOOD.BMP"},
      {(dir_ / "scenes" / "room.3ds").string(), "C:\\maps\\wood.bmp"},
      // A folder whose name holds a dot: the extension comes from the file name.
      {(dir_ / "my.scenes" / "room.3ds").string(), "SKY.TGA"},
      {"C:" + (dir_ / "my.scenes").string() + "\\room.3ds", "sky.tga"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene + " " + c.name);
    MATRPATT* t = nullptr;
    ASSERT_EQ(FindTexture(c.scene.c_str(), c.name, model_, &t), 0);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, c.name);
  }
  // Four records on top of the three a new model holds. Records are shared by name and not by
  // file: two spellings of Wood.bmp give two records.
  EXPECT_EQ(patternCount(), 3 + 4);
}

TEST_F(TextureLookupTest, FallsBackToTheLowerCasedNameInTheCurrentFolder) {
  write("cwd/wood.bmp", smallBmp(24));
  enter(dir_ / "cwd");
  // This folder does not exist, so nothing can be found beside the scene and the current folder
  // has to supply the file.
  std::string scene = (dir_ / "elsewhere" / "room.3ds").string();
  MATRPATT* t = nullptr;
  ASSERT_EQ(FindTexture(scene.c_str(), "WOOD.BMP", model_, &t), 0);
  // A 24-bit bitmap is decoded while the scene is imported.
  ASSERT_EQ(t->cls, &MATRPATT_class);
  // The pixels are in red, green, blue order, although a bitmap stores blue first: rgb(1, 2, 3)
  // gives 1 at index 0 and 3 at index 2.
  EXPECT_EQ(t->width, 2);
  EXPECT_EQ(t->pixels[0], 1);
  EXPECT_EQ(t->pixels[2], 3);
}

// Each case uses a name of its own, and a new one must too: the model returns the record it
// already has for a known name, and no folder would be searched.
TEST_F(TextureLookupTest, FoldersAreSearchedInOrderAndNamesStayBelowThem) {
  const Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
  // The calls in the table write their files while the table is being built, so all of them exist
  // before the first lookup.
  auto file = [&](const std::string& relative) { return write(relative, gif); };
  const std::string scene = (dir_ / "proj" / "scenes" / "room.3ds").string();
  const struct {
    const char* what;
    const char* name;
    std::string expected;  // the file read; empty: not found
  } cases[] = {
      {"beside the scene", "A.GIF", file("proj/scenes/a.gif")},
      {"textures beside it", "b.gif", file("proj/scenes/Textures/b.gif")},
      {"texture beside it", "c.gif", file("proj/scenes/TEXTURE/c.gif")},
      {"maps beside it", "d.gif", file("proj/scenes/maps/d.gif")},
      {"images beside it", "E.Gif", file("proj/scenes/Images/e.GIF")},
      {"textures one level up", "f.gif", file("proj/textures/f.gif")},
      {"maps one level up", "g.gif", file("proj/MAPS/g.gif")},
      {"SCENORA_TEXTURE_PATH", "h.gif", file("lib1/H.gif")},
      {"--texture-path", "i.gif", file("lib2/i.gif")},
      {"the window's texture folders", "t.gif", file("lib3/t.gif")},
      {"the current folder, any case", "J.GIF", file("cwd/j.gif")},
      {"a relative name below a folder", "sub\\K.GIF", file("proj/scenes/maps/Sub/k.gif")},
      {"the scene's folder before its textures folder", "n.gif", file("proj/scenes/n.gif")},
      {"an exact name before one that differs in case", "p.gif", file("proj/scenes/p.gif")},
      // A name that climbs out of the folders is looked up by its last part: the file beside
      // the scene, never the one the name points at.
      {"a name climbing out with ..", "../../secret/m.gif", file("proj/scenes/m.gif")},
      {"an absolute name", "/tmp/secret/r.gif", file("proj/scenes/maps/r.gif")},
      {"an absolute name found nowhere", "", ""},
      {"a folder, not a file", "maps", ""},
      {"not there at all", "nowhere.gif", ""},
  };
  // Decoys that a wrong order would pick: n.gif in a folder searched later, P.gif differing from
  // the wanted p.gif in case, and secret/m.gif, which is exactly where "../../secret/m.gif" leads
  // from proj/scenes.
  file("proj/scenes/textures/n.gif");
  file("proj/scenes/P.gif");
  file("secret/m.gif");
  // Exists at its absolute path but in none of the searched folders, so the lookup must report it
  // as not found.
  const std::string outside = file("secret/s.gif");
  file("lib0/unrelated.gif");
  enter(dir_ / "cwd");
  // The folders are separated by a colon. The first lacks h.gif, so finding it shows that the
  // search goes on to the second.
  setenv("SCENORA_TEXTURE_PATH",
         ((dir_ / "lib0").string() + ":" + (dir_ / "lib1").string()).c_str(), 1);
  setTextureSearchFolders({(dir_ / "lib2").string()});
  setKeptTextureFolders({(dir_ / "lib3").string()});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The path of the outside file is known only at run time, so an empty name in the table stands
    // for it.
    const std::string name = c.name[0] != '\0' ? c.name : outside.c_str();
    MATRPATT* t = nullptr;
    const int r = FindTexture(scene.c_str(), name.c_str(), model_, &t);
    if (c.expected.empty()) {
      EXPECT_EQ(r, kTextureNotFound);
      continue;
    }
    ASSERT_EQ(r, 0);
    // Compares the files themselves and not the text of the paths, so the spelling by which the
    // lookup reached a file does not matter.
    EXPECT_TRUE(fs::equivalent(static_cast<MATRPMMF*>(t)->fileName, c.expected))
        << static_cast<MATRPMMF*>(t)->fileName;
  }
  // The variable and both folder lists outlive this test within the process; left set, they would
  // change what later tests find.
  unsetenv("SCENORA_TEXTURE_PATH");
  setTextureSearchFolders({});
  setKeptTextureFolders({});
}

// A file that is there but cannot be read does not end the search: the five-byte q.bmp beside the
// scene gives way to the good one in Maps. If no good one follows, as with bad.bmp, the result
// tells of the bad file and not of a missing one.
TEST_F(TextureLookupTest, UnreadableFilesArePassedOverAndSymbolicLinkLoopsEndTheSearch) {
  const std::string scene = (dir_ / "s" / "room.3ds").string();
  write("s/q.bmp", {'B', 'M', 1, 2, 3});
  write("s/Maps/q.bmp", smallBmp(8));
  write("s/bad.bmp", {'B', 'M', 1});
  write("s/Maps/o.gif", {'G', 'I', 'F', '8', '9', 'a'});
  // textures names itself, images the folder above, maps/loop the maps folder.
  fs::create_symlink("textures", dir_ / "s" / "textures");
  fs::create_symlink("..", dir_ / "s" / "images");
  fs::create_symlink(".", dir_ / "s" / "Maps" / "loop");
  MATRPATT* t = nullptr;
  ASSERT_EQ(FindTexture(scene.c_str(), "q.bmp", model_, &t), 0);  // the readable one
  EXPECT_TRUE(fs::equivalent(static_cast<MATRPMMF*>(t)->fileName, dir_ / "s" / "Maps" / "q.bmp"));
  EXPECT_EQ(FindTexture(scene.c_str(), "bad.bmp", model_, &t), kImageBadFile);
  // Each loop leads back to Maps, so this is Maps/o.gif by a longer way and must be found. The
  // next name goes round the same link to a file that is not there, and the search still has to
  // end.
  ASSERT_EQ(FindTexture(scene.c_str(), "loop/loop/loop/o.gif", model_, &t), 0);
  EXPECT_EQ(FindTexture(scene.c_str(), "loop/loop/none.gif", model_, &t), kTextureNotFound);
}

TEST_F(TextureLookupTest, FailuresLeaveTheModelUnchanged) {
  std::string bad = write("scenes/bad.bmp", {'B', 'M', 1, 2, 3});
  write("scenes/odd.bmp", smallBmp(8));
  write("scenes/odd.tiff", smallBmp(8));
  write("scenes/tex.v2.bmp", smallBmp(8));
  std::string scene = (dir_ / "scenes" / "room.3ds").string();
  // Taken before the failing lookups; the same count afterwards shows that none of them left a
  // record in the model.
  const int before = patternCount();
  const struct {
    std::string name;
    int result;
  } cases[] = {
      {"missing.gif", ENOENT},
      {"bad.bmp", kImageBadFile},     // there, but refused
      {"wood.tiff", ENOENT},          // no such file: not found, whatever its kind
      {"odd.tiff", kTextureInvalid},  // there, but of no kind that is read
      {"tex.v2.bmp", kTextureInvalid},
      {std::string(251, 'n') + ".gif", ENOENT},           // 255 characters are looked for
      {std::string(252, 'n') + ".bmp", kTextureInvalid},  // 256 are refused, never cut
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20));
    // Starts as a pointer that is not null, so the check below proves that a failed lookup clears
    // it.
    MATRPATT* t = reinterpret_cast<MATRPATT*>(1);
    EXPECT_EQ(FindTexture(scene.c_str(), c.name.c_str(), model_, &t), c.result);
    EXPECT_EQ(t, nullptr);
  }
  EXPECT_EQ(patternCount(), before);
  MATRPATT* t = nullptr;
  EXPECT_EQ(LoadTexture(bad.c_str(), "bad.bmp", &t), kImageBadFile);
  // A candidate path over the system's limit is refused as a whole, not cut into another name.
  std::string deep = dir_.string() + "/" + std::string(PATH_MAX, 'd') + "/room.3ds";
  // FindTexture passes over a candidate path that is too long and ends with "not found", while
  // LoadTexture, given such a path directly, calls it invalid.
  EXPECT_EQ(FindTexture(deep.c_str(), "odd.bmp", model_, &t), ENOENT);
  std::string longFile = std::string(PATH_MAX, 'f') + ".gif";
  EXPECT_EQ(LoadTexture(longFile.c_str(), "x.gif", &t), kTextureInvalid);
  // A FIFO named like a texture is refused at once; opening it would wait for a writer.
  std::string fifo = (dir_ / "scenes" / "pipe.gif").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(LoadTexture(fifo.c_str(), "pipe.gif", &t), kNotRegularFile);
  EXPECT_EQ(t, nullptr);
}

TEST_F(TextureLookupTest, RunningOutOfMemoryLeavesNothingBehind) {
  // One file for each way of loading: a bitmap kept as file bytes, a bitmap decoded at once, and a
  // Targa picture.
  std::string files[] = {write("a.bmp", smallBmp(8)), write("b.bmp", smallBmp(24)),
                         write("c.tga", smallTga())};
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    forEachAllocationFailure(
        [&] {
          MATRPATT* t = nullptr;
          int r = LoadTexture(file.c_str(), "tex", &t);
          // A record is handed over exactly when the result is 0; a failed load must not leave a
          // half-made one in t.
          EXPECT_EQ(r == 0, t != nullptr);
          deleteRecord(t);
          return r;
        },
        {kTextureOutOfMemory, kImageOutOfMemory}, kTextureResults);
  }
}

// Two memories are at work: the process remembers which names it has printed, and each open scope
// gathers its own list. The names used here must not be reported by an earlier test in the same
// process, or their lines would be absent from the output.
TEST(MissingTextures, EachNameIsPrintedOnceAndEveryScopeGathersIt) {
  std::FILE* out = std::tmpfile();
  setDiagnosticOutput(out);
  std::vector<std::string> outer, inner;
  {
    MissingTextureScope scene;
    ReportMissingTexture("brick.gif");
    {
      MissingTextureScope nested;
      for (int i = 0; i < 3; ++i) ReportMissingTexture("marble.jpg");
      // An empty name is neither printed nor gathered.
      ReportMissingTexture("");
      inner = nested.names();
    }
    ReportMissingTexture("brick.gif");
    // The outer scope has also gathered the name reported while the nested one was open, and
    // brick.gif appears once although it was reported twice.
    outer = scene.names();
  }
  {
    // A later scene lists the names it lacks, though the process printed them before.
    MissingTextureScope later;
    ReportMissingTexture("marble.jpg");
    EXPECT_EQ(later.names(), std::vector<std::string>{"marble.jpg"});
  }
  // The output is set back before the temporary file is closed, so that no later message goes to a
  // closed stream.
  setDiagnosticOutput(nullptr);
  EXPECT_EQ(outer, (std::vector<std::string>{"brick.gif", "marble.jpg"}));
  EXPECT_EQ(inner, std::vector<std::string>{"marble.jpg"});
  std::rewind(out);
  char text[256] = {};
  std::size_t n = std::fread(text, 1, sizeof text - 1, out);
  std::fclose(out);
  // Four reports of marble.jpg and two of brick.gif leave one line each, in the order of the first
  // report.
  EXPECT_EQ(std::string(text, n), "brick.gif is not found\nmarble.jpg is not found\n");
}
}  // namespace
