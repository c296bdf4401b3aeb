// The two large ray-tracing benchmark scenes of the shared corpus, tree.nff and mount.nff, as a
// user meets them: wall time and peak memory of `scenora --info FILE` (load), of `scenora
// --render OUT --size 1280x1280 FILE` (load and draw from the file's own view, with the
// spheres and cones cut for that picture), and of the peer importer's `assimp info FILE` on
// the same file, each the best of five runs, with the ratios to the peer. The peer cannot read
// tree.nff (a sphere line right behind a cone's on one line stops it); it is shown as failing.
//   nff_scenes_bench [--scenora PATH] [--runs N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/measured_run.h"

namespace {

namespace fs = std::filesystem;

struct Best {
  bool ok = false;
  double seconds = 0;
  long peakKilobytes = 0;
};

Best best(const std::vector<std::string>& argv, int runs) {
  Best b;
  for (int i = 0; i < runs; ++i) {
    const MeasuredRun r = runMeasured(argv);
    if (r.status != 0) return Best{};
    if (!b.ok || r.seconds < b.seconds) b = Best{true, r.seconds, r.peakKilobytes};
  }
  return b;
}

std::string cell(const Best& b) {
  if (!b.ok) return "fails";
  char text[64];
  std::snprintf(text, sizeof text, "%.3f s %5.1f MiB", b.seconds, b.peakKilobytes / 1024.0);
  return text;
}

std::string ratio(const Best& a, const Best& b) {
  if (!a.ok || !b.ok || b.seconds <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", a.seconds / b.seconds);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::string scenora = SCENORA_BINARY;
  int runs = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--scenora") == 0) scenora = argv[i + 1];
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
  }
  const fs::path corpus = SCENORA_CORPUS_DIR;
  const std::string out = std::string(SCENORA_BENCH_DIR) + "/nff_scene.png";
  const bool peer = std::system("command -v assimp >/dev/null 2>&1") == 0;
  std::printf("%-10s %-22s %-22s %-22s %-8s %-8s\n", "scene", "scenora --info", "scenora --render",
              "assimp info", "info/p", "render/p");
  for (const char* name : {"nff/spd/tree.nff", "nff/spd/mount.nff"}) {
    const std::string file = (corpus / name).string();
    if (!fs::exists(file)) {
      std::printf("%-10s not in the corpus at %s\n", fs::path(name).stem().c_str(), corpus.c_str());
      continue;
    }
    const Best info = best({scenora, "--info", file}, runs);
    const Best render = best({scenora, "--render", out, "--size", "1280x1280", file}, runs);
    const Best assimp = peer ? best({"/usr/bin/assimp", "info", file}, runs) : Best{};
    std::printf("%-10s %-22s %-22s %-22s %-8s %-8s\n", fs::path(name).stem().c_str(),
                cell(info).c_str(), cell(render).c_str(),
                peer ? cell(assimp).c_str() : "not installed", ratio(info, assimp).c_str(),
                ratio(render, assimp).c_str());
  }
  return 0;
}
