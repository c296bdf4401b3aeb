#include "runtime/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("scenora_output_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  // Every name in the folder, so that a temporary left behind shows.
  std::string listing() const {
    std::set<std::string> sorted;
    for (const auto& e : fs::directory_iterator(dir_)) sorted.insert(e.path().filename().string());
    std::string names;
    for (const std::string& n : sorted) names += n + " ";
    return names;
  }
  fs::path dir_;
};

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int32_t replace(const std::string& path, const std::string& text) {
  return replaceFileContents(path.c_str(), text.data(), text.size());
}

TEST_F(OutputFileTest, ReplacesNewOldAndLinkedFilesWholeAndKeepsTheirMode) {
  const std::string fresh = path("new.png"), old = path("old.png"), link = path("link.png");
  ASSERT_EQ(replace(fresh, "fresh"), 0);
  EXPECT_EQ(contents(fresh), "fresh");

  ASSERT_EQ(replace(old, "the old image, longer than the new one"), 0);
  ASSERT_EQ(chmod(old.c_str(), 0640), 0);
  ASSERT_EQ(symlink(old.c_str(), link.c_str()), 0);
  ASSERT_EQ(replace(link, "new"), 0);  // through the link: the link stays a link
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(contents(old), "new");
  struct stat info;
  ASSERT_EQ(stat(old.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(listing(), "link.png new.png old.png ");  // no temporary left
}

TEST_F(OutputFileTest, PathsThatCannotTakeAFileAreRefusedBeforeAnythingIsWritten) {
  fs::create_directory(dir_ / "folder.png");
  const struct {
    std::string path;
    int32_t code;
  } cases[] = {
      {"", ENOENT},
      {path("missing/out.png"), ENOENT},
      {path("folder.png"), EISDIR},
      {path("new.png"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(checkOutputPath(c.path.c_str()), c.code);
    if (c.code != 0) {
      EXPECT_EQ(replace(c.path, "x"), c.code);
    }
  }
  EXPECT_EQ(listing(), "folder.png ");  // the probe leaves nothing, nor does a refusal
  if (geteuid() != 0) {                 // a folder without write permission (root passes)
    ASSERT_EQ(chmod(dir_.c_str(), 0500), 0);
    EXPECT_EQ(checkOutputPath(path("out.png").c_str()), EACCES);
    chmod(dir_.c_str(), 0700);
  }
}

// A file written in pieces, small ones buffered and a large one straight through, replaces the
// old one only when committed; abandoned (or dropped uncommitted), it leaves the old file and
// no temporary.
TEST_F(OutputFileTest, AFileWrittenInPiecesReplacesTheOldOneOnlyWhenCommitted) {
  const std::string old = path("scene.glb");
  ASSERT_EQ(replace(old, "the old scene"), 0);
  const std::string large(3 << 20, 'b');
  {
    OutputFile file;
    ASSERT_EQ(file.open(old.c_str()), 0);
    ASSERT_EQ(file.write("new ", 4), 0);
    file.abandon();
  }
  {
    OutputFile file;
    ASSERT_EQ(file.open(old.c_str()), 0);
    ASSERT_EQ(file.write(large.data(), large.size()), 0);
  }
  EXPECT_EQ(contents(old), "the old scene");
  EXPECT_EQ(listing(), "scene.glb ");
  OutputFile file;
  ASSERT_EQ(file.open(old.c_str()), 0);
  ASSERT_EQ(file.write("a", 1), 0);
  ASSERT_EQ(file.write(large.data(), large.size()), 0);
  ASSERT_EQ(file.write("c", 1), 0);
  EXPECT_EQ(file.size(), large.size() + 2);
  EXPECT_EQ(contents(old), "the old scene");
  ASSERT_EQ(file.commit(), 0);
  EXPECT_EQ(contents(old), "a" + large + "c");
  EXPECT_EQ(listing(), "scene.glb ");
}

// A write that fails half way (here the file-size limit, as a full disk would) leaves the old
// file as it was and no temporary file behind, and says why.
TEST_F(OutputFileTest, AFailedWriteKeepsTheOldFile) {
  const std::string old = path("out.png");
  ASSERT_EQ(replace(old, "the old image"), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(replace(old, std::string(100000, 'n')) == EFBIG ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(contents(old), "the old image");
  EXPECT_EQ(listing(), "out.png ");
}

// A writer killed before it commits (as a killed --render is) leaves the old file and, where
// the file system has unnamed files, nothing else: the temporary has no name until the rename.
TEST_F(OutputFileTest, AWriterKilledOnTheWayLeavesNoTemporary) {
  const int probe = open(dir_.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (probe < 0) GTEST_SKIP() << "this file system has no unnamed files: " << std::strerror(errno);
  close(probe);
  const std::string old = path("out.png");
  ASSERT_EQ(replace(old, "the old image"), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    OutputFile file;
    if (file.open(old.c_str()) != 0 || file.write("half an image", 13) != 0) _exit(1);
    if (file.finish() != 0) _exit(1);  // complete on the disk, not yet named
    kill(getpid(), SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(contents(old), "the old image");
  EXPECT_EQ(listing(), "out.png ");
}

// Temporaries of a target that a killed writer left under a name (on file systems without
// unnamed files) go when the target is next written, once they are more than a day old; a
// younger one may belong to a writer at work, and other names are not ours.
TEST_F(OutputFileTest, StaleTemporariesOfTheTargetGoAtTheNextWrite) {
  const struct {
    const char* name;
    bool old;
    bool stays;
  } files[] = {
      {".out.png.Ab3xYz", true, false},   // ours, two days old
      {".out.png.Qw9Er7", false, true},   // ours, fresh
      {".out.png.tmp", true, true},       // not the six letters of the pattern
      {".other.png.Ab3xYz", true, true},  // another target's
      {"out.png.Ab3xYz", true, true},     // not hidden
  };
  for (const auto& f : files) {
    std::ofstream(path(f.name)) << "left";
    if (f.old) {
      const timespec twoDaysAgo[2] = {{time(nullptr) - 2 * 86400, 0},
                                      {time(nullptr) - 2 * 86400, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, path(f.name).c_str(), twoDaysAgo, 0), 0);
    }
  }
  ASSERT_EQ(replace(path("out.png"), "new"), 0);
  for (const auto& f : files) EXPECT_EQ(fs::exists(path(f.name)), f.stays) << f.name;
  EXPECT_EQ(contents(path("out.png")), "new");
}

}  // namespace
