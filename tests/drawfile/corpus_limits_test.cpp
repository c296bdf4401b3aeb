// Every saved fuzz input goes through the drawing loader, plain and as a compressed body (as
// the drawing fuzzer feeds it), each file in a process of its own under a time limit and with
// its peak memory measured: an input that has become slow or greedy fails here, not only one
// that crashes. The limits are those of the fuzzers: a second in a release build (scaled for
// debug and sanitizer builds) and 1.5 GB, with the model budget at 512 MB.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "doc/scenora_doc.h"
#include "drawfile/drawing_loader.h"
#include "drawfile/drawing_writer.h"
#include "model/tree.h"
#include "runtime/memory.h"
#include "support/build_kind.h"

namespace {

namespace fs = std::filesystem;

constexpr long kPeakLimitKilobytes = 1536L * 1024;

void loadBothWays(const ByteVector& bytes) {
  for (bool packed : {false, true}) {
    MODEL* model = newObjectAs<MODEL>(&MODEL_class);
    if (model == nullptr) return;
    if (packed) {
      const ByteVector file = drawingFileBytes(bytes, true);
      (void)loadDrawingFromMemory(file.data(), file.size(), model);
    } else {
      (void)loadDrawingFromMemory(bytes.data(), bytes.size(), model);
    }
    deleteRecord(model);
  }
}

struct Outcome {
  bool finished = false;  // exited normally, within the time limit
  bool timedOut = false;
  double seconds = 0;
  long peakKilobytes = 0;
};

Outcome loadInChild(const ByteVector& bytes, int seconds) {
  Outcome outcome;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    alarm(static_cast<unsigned>(seconds));  // the default action of SIGALRM ends the child
    rtSetMemoryLimit(std::size_t{512} << 20);
    loadBothWays(bytes);
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return outcome;
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  outcome.peakKilobytes = usage.ru_maxrss;
  outcome.timedOut = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM;
  outcome.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return outcome;
}

TEST(FuzzCorpus, EveryInputLoadsWithinTheFuzzersTimeAndMemory) {
  ASSERT_EQ(InitialiseCore(), 0);
  ASSERT_TRUE(fs::is_directory(SCENORA_FUZZ_CORPUS_DIR));
  int files = 0;
  for (const auto& target : fs::directory_iterator(SCENORA_FUZZ_CORPUS_DIR)) {
    if (!target.is_directory()) continue;
    for (const auto& entry : fs::directory_iterator(target.path())) {
      if (!entry.is_regular_file()) continue;
      const std::string name =
          target.path().filename().string() + "/" + entry.path().filename().string();
      SCOPED_TRACE(name);
      std::ifstream in(entry.path(), std::ios::binary);
      const ByteVector bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      const Outcome o = loadInChild(bytes, kTimeScale);
      EXPECT_FALSE(o.timedOut) << "more than " << kTimeScale << " s";
      EXPECT_TRUE(o.finished || o.timedOut) << "the loader did not return";
      EXPECT_LT(o.peakKilobytes, kPeakLimitKilobytes) << o.peakKilobytes / 1024 << " MB";
      ++files;
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
