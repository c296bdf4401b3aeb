// Texture lookup in a large folder: a scene beside 100,000 files names 1,000 textures that are
// not there, and 10 that are (8-bit BMP files kept as bytes). Each iteration looks all of them
// up for a new model, as one scene's import does: within one TextureLookupScope (the folder
// listings read once) and, to show what the listings save, without one (every name reads the
// folders again; 100 names only, or it takes minutes). The last lines give the time of the
// 1,010 lookups and of one lookup in each way.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "image/texture_lookup.h"
#include "model/class_registration.h"
#include "model/patterns.h"
#include "model/tree.h"

namespace fs = std::filesystem;

namespace {
constexpr int kFiles = 100000;
constexpr int kMissing = 1000;
constexpr int kPresent = 10;

const fs::path& folder() {
  static const fs::path dir = [] {
    fs::path d = fs::path(SCENORA_BENCH_DIR) / "texture_folder";
    if (!fs::exists(d / "done")) {
      fs::remove_all(d);
      fs::create_directories(d);
      // A 1 x 1 8-bit bitmap: kept as bytes, not decoded while the scene is read.
      const unsigned char bmp[] = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 58, 0, 0, 0, 40, 0,
                                   0,   0,   1,  0, 0, 0, 1, 0, 0, 0, 1,  0, 8, 0, 0,  0,
                                   0,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 1,  0,
                                   0,   0,   0,  0, 0, 0, 9, 9, 9, 0, 0,  0, 0, 0};
      for (int i = 0; i < kFiles; ++i) {
        std::ofstream(d / ("file" + std::to_string(i) + ".bmp"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bmp), sizeof bmp);
      }
      std::ofstream(d / "done") << "";
    }
    return d;
  }();
  return dir;
}

std::vector<std::string> names(int missing) {
  std::vector<std::string> out;
  for (int i = 0; i < missing; ++i) out.push_back("MISSING" + std::to_string(i) + ".JPG");
  for (int i = 0; i < kPresent; ++i) out.push_back("FILE" + std::to_string(i * 997) + ".BMP");
  return out;
}

void lookUp(benchmark::State& state, bool scoped, int missing) {
  const std::string scene = (folder() / "scene.3ds").string();
  const std::vector<std::string> all = names(missing);
  for (auto _ : state) {
    MODEL* model = newObjectAs<MODEL>(&MODEL_class);
    int found = 0;
    {
      std::unique_ptr<TextureLookupScope> scope;
      if (scoped) scope = std::make_unique<TextureLookupScope>();
      for (const std::string& name : all) {
        MATRPATT* texture = nullptr;
        found += FindTexture(scene.c_str(), name.c_str(), model, &texture) == 0;
      }
    }
    deleteRecord(model);
    if (found != kPresent) state.SkipWithError("the present textures were not all found");
  }
  state.counters["lookups"] = static_cast<double>(all.size());
}

void scopedLookups(benchmark::State& state) { lookUp(state, true, kMissing); }
void unscopedLookups(benchmark::State& state) { lookUp(state, false, 100); }

BENCHMARK(scopedLookups)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(unscopedLookups)->Unit(benchmark::kMillisecond)->Iterations(1);

class TimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      seconds[r.run_name.function_name] = r.GetAdjustedRealTime() / 1e3;
      lookups[r.run_name.function_name] = r.counters.at("lookups").value;
    }
  }
  std::map<std::string, double> seconds, lookups;
};
}  // namespace

int main(int argc, char** argv) {
  registerRecordClasses();
  benchmark::Initialize(&argc, argv);
  folder();
  TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& s = reporter.seconds;
  auto& n = reporter.lookups;
  std::printf("%d files in the folder: %.0f lookups in one scene take %.1f ms (%.1f us each)\n",
              kFiles, n["scopedLookups"], s["scopedLookups"] * 1e3,
              s["scopedLookups"] * 1e6 / n["scopedLookups"]);
  std::printf("without the scene's listings: %.1f ms a lookup\n",
              s["unscopedLookups"] * 1e3 / n["unscopedLookups"]);
  return 0;
}
