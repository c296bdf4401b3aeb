// NFF import on the synthetic Sense8 scene of tools/nff_grid_writer.h (357,604 file vertices of
// a grid that weld to 90,000, and 50 boxes): wall time and peak memory of `scenora --info FILE`
// next to the peer importer's `assimp info FILE` on the same file, in the same run, each the best
// of five runs, with the ratios. Aim: at most 0.3 x the peer's time.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/nff_grid_writer.h"

namespace {

struct Run {
  bool ok = false;
  double seconds = 0;
  long peakKiB = 0;
};

// Runs the command with its output thrown away; the wall time and the child's peak resident
// memory.
Run runOnce(const std::vector<std::string>& command) {
  Run run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakKiB = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

Run best(const std::vector<std::string>& command) {
  Run b;
  for (int i = 0; i < 5; ++i) {
    Run r = runOnce(command);
    if (!r.ok) return r;
    if (!b.ok || r.seconds < b.seconds) b = r;
  }
  return b;
}

}  // namespace

int main() {
  const std::string path = SCENORA_BENCH_DIR "/nff_import_bench.nff";
  if (!writeNffGrid(path.c_str())) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  const Run ours = best({SCENORA_BINARY, "--info", path});
  const Run peer = best({"assimp", "info", path});
  std::remove(path.c_str());
  if (!ours.ok) {
    std::fprintf(stderr, "scenora --info failed\n");
    return 1;
  }
  std::printf("NFF import of a 300 x 300 grid of independent quads and 50 boxes\n");
  std::printf("%-22s %10s %14s\n", "", "time (s)", "peak (MiB)");
  std::printf("%-22s %10.3f %14.1f\n", "scenora --info", ours.seconds, ours.peakKiB / 1024.0);
  if (!peer.ok) {
    std::printf("%-22s %10s\n", "assimp info", "not installed or failed");
    return 0;
  }
  std::printf("%-22s %10.3f %14.1f\n", "assimp info", peer.seconds, peer.peakKiB / 1024.0);
  std::printf("%-22s %10.2f %14.2f   (aim: time at most 0.30)\n", "ratio scenora/assimp",
              ours.seconds / peer.seconds, double(ours.peakKiB) / double(peer.peakKiB));
  return 0;
}
