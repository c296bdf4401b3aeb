// The hostile set: drawings that once hung the loader, overflowed the animation step, took
// gigabytes or aborted the dump, and files that are not files. Each is made here, then the
// program runs on it as a user would (`--info --json`, and `--render` where it draws), one
// process per run, and its wall time, peak memory and first line of standard error are printed:
//   hostile_inputs_bench [--scenora PATH] [--memory-limit MB]
// PATH defaults to this build's scenora (run it against build/asan/src/app/scenora for the
// sanitizers' figures); MB (default 1024) is the SCENORA_MEMORY_LIMIT of the runs, 0 for the
// program's own default. Aims: the 20,000-shadowed-layer drawing loads in under 0.2 s, and the
// 40,000 definitions of one line pattern in under 0.4 s (in time linear in their number: the
// 10,000 take about a quarter of it); every run ends within 10 s and 1.5 GB, with exit status 0
// or 1 (never a signal).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "doc/scenora_doc.h"
#include "fixtures/hostile_drawings.h"
#include "fixtures/measured_run.h"
#include "fixtures/record_builders.h"

namespace {

namespace fs = std::filesystem;

// A container nested `depth` deep (the loader refuses more than 512 levels).
ByteVector deepNesting(int depth) {
  ByteVector body = writeRecordBytes([&](IOstream* s) {
    std::function<void(int)> nest = [&](int level) {
      if (level == depth) return;
      hostile::namedChild(s, "CONTAINER", [&] { nest(level + 1); });
    };
    putRecord(s, kTagModel, [&] {
      putClassNameRecord(s, "MODEL");
      nest(0);
    });
  });
  return drawingFileBytes(body, false);
}

struct Input {
  std::string label;
  std::string file;
  std::vector<std::string> extra;  // further arguments of --render
};

std::string firstLine(const std::string& text) {
  const std::size_t end = text.find('\n');
  return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace

int main(int argc, char** argv) {
  std::string program = SCENORA_BINARY;
  long memoryLimit = 1024;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--scenora") == 0) program = argv[i + 1];
    if (std::strcmp(argv[i], "--memory-limit") == 0) memoryLimit = std::atol(argv[i + 1]);
  }
  if (InitialiseCore() != 0) return 1;
  const fs::path dir = fs::temp_directory_path() / ("scenora_hostile_" + std::to_string(getpid()));
  fs::create_directories(dir);
  auto save = [&](const char* name, const ByteVector& bytes) {
    const std::string path = (dir / name).string();
    must(writeFileBytes(path.c_str(), bytes));
    return path;
  };
  std::printf("making the hostile set in %s ...\n", dir.c_str());
  std::vector<Input> inputs = {
      {"20,000 shadowed layers after 20,000 objects",
       save("shadowed.kdf", hostile::shadowedLayersDrawing(20000, 20000)),
       {}},
      {"10,000 names, each on two deep layers and a top",
       save("doubly.kdf", hostile::doublyShadowedLayersDrawing(20000, 10000)),
       {}},
      {"10,000 line patterns of one name, each in use",
       save("patterns10k.kdf", hostile::sameNamePatternsDrawing(10000)),
       {}},
      {"40,000 line patterns of one name, each in use",
       save("patterns40k.kdf", hostile::sameNamePatternsDrawing(40000)),
       {}},
      {"camera path of INT32_MAX keys, frame 3",
       save("path.kdf", hostile::longestPathDrawing()),
       {"--frame", "3"}},
      {"149 KB LZW grid of 4095 x 4095 zero vertices",
       save("grid.kdf", hostile::gridBombDrawing(4095)),
       {}},
      {"4 MB of the smallest tag-0 records (419,430 children)",
       save("zeros.kdf", hostile::zeroRecordsDrawing(std::size_t{4} << 20)),
       {}},
      {"containers nested 10,000 deep", save("deep.kdf", deepNesting(10000)), {}},
  };
  const std::string fifo = (dir / "fifo.kdf").string();
  mkfifo(fifo.c_str(), 0600);
  inputs.push_back({"a FIFO named x.kdf", fifo, {}});
  const std::string sparse = (dir / "sparse.kdf").string();
  if (FILE* f = std::fopen(sparse.c_str(), "wb")) std::fclose(f);
  if (truncate(sparse.c_str(), off_t{4} << 30) != 0) std::perror("truncate");
  inputs.push_back({"a 4 GB sparse file", sparse, {}});
  const std::string zero = (dir / "zero.kdf").string();
  symlink("/dev/zero", zero.c_str());
  inputs.push_back({"/dev/zero named zero.kdf", zero, {}});
  inputs.push_back({"a folder named x.kdf", (dir / "folder.kdf").string(), {}});
  fs::create_directories(dir / "folder.kdf");

  std::vector<std::string> environment;
  if (memoryLimit > 0) environment.push_back("SCENORA_MEMORY_LIMIT=" + std::to_string(memoryLimit));
  environment.push_back("LIBGL_ALWAYS_SOFTWARE=1");
  std::printf("program %s, SCENORA_MEMORY_LIMIT %s\n\n", program.c_str(),
              memoryLimit > 0 ? std::to_string(memoryLimit).c_str() : "(default)");
  std::printf("%-48s %-7s %6s %8s %9s  %s\n", "input", "command", "status", "seconds", "peak MB",
              "standard error");
  bool withinAims = true;
  for (const Input& input : inputs) {
    for (bool render : {false, true}) {
      std::vector<std::string> args{program};
      if (render) {
        args.insert(args.end(), {"--render", (dir / "out.png").string(), "--size", "320x240"});
        args.insert(args.end(), input.extra.begin(), input.extra.end());
      } else {
        args.insert(args.end(), {"--info", "--json"});
      }
      args.push_back(input.file);
      const MeasuredRun r = runMeasured(args, environment);
      const double mb = r.peakKilobytes / 1024.0;
      const bool ok = (r.status == 0 || r.status == 1) && r.seconds < 10 && mb < 1536;
      withinAims = withinAims && ok;
      std::printf("%-48s %-7s %6d %8.3f %9.1f  %s%s\n", input.label.c_str(),
                  render ? "render" : "info", r.status, r.seconds, mb, firstLine(r.err).c_str(),
                  ok ? "" : "   <- past the aims");
    }
  }
  std::printf("\n%s\n", withinAims ? "every run within 10 s and 1.5 GB, none ended by a signal"
                                   : "SOME RUNS PAST THE AIMS");
  fs::remove_all(dir);
  return withinAims ? 0 : 1;
}
