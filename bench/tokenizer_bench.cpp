// Tokenizer throughput in MB/s on a 100 MB 3D Studio ASCII scene, next to `wc -w` on the same
// file (a scan of the same bytes that splits words at blanks). The scene is written here in the
// layout of the exporter: named Tri-mesh objects with vertex and face lists, material names and
// page lines, CR LF line ends.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "import/tokenizer.h"

namespace {

// At least 104,857,600 bytes: the size is tested between objects, so the last object is always
// written whole.
constexpr std::size_t kTargetBytes = 100u << 20;
const char* const kPath = SCENORA_BENCH_DIR "/tokenizer_bench.asc";

// Writes the scene on the first successful call and keeps the byte count, so both benchmarks read
// the same file. A result of 0 means failure, and the next call tries again.
std::size_t writeScene() {
  static std::size_t written = 0;
  if (written != 0) return written;
  std::FILE* f = std::fopen(kPath, "wb");
  if (f == nullptr) return 0;
  std::fputs("Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n\r\n", f);
  char line[160];
  unsigned seed = 1;
  // Repeatable pseudo-random values from -3906.25 to just under 3906.25. The first call makes seed
  // 1103527590; shifted right by 8 that is 4310654, the remainder is 310654, and (310654 -
  // 1000000) / 256 gives about -2692.76.
  auto coordinate = [&] {
    seed = seed * 1103515245u + 12345u;
    return double(int(seed >> 8) % 2000000 - 1000000) / 256.0;
  };
  for (int object = 0; written < kTargetBytes; ++object) {
    const int vertices = 1000, faces = 2000;
    written += std::fprintf(f,
                            "Named object: \"part%d\"\r\nTri-mesh, Vertices: %d     Faces: %d\r\n"
                            "Vertex list:\r\n",
                            object, vertices, faces);
    for (int v = 0; v < vertices; ++v) {
      written += std::snprintf(line, sizeof line, "Vertex %d:  X: %f     Y: %f     Z: %f\r\n", v,
                               coordinate(), coordinate(), coordinate());
      std::fputs(line, f);
    }
    written += std::fprintf(f, "Face list:\r\n");
    for (int i = 0; i < faces; ++i) {
      // The modulo keeps indices inside the vertex list: face 999 joins 999, 0 and 6, and faces
      // 1000 to 1999 repeat the first thousand.
      written +=
          std::snprintf(line, sizeof line,
                        "Face %d:    A:%d B:%d C:%d AB:1 BC:1 CA:0\r\nMaterial:\"GRAYCEMENT\"\r\n"
                        "Smoothing:  1, 10\r\n",
                        i, i % vertices, (i + 1) % vertices, (i + 7) % vertices);
      std::fputs(line, f);
      // A page line follows every 60th face, so it also falls inside the face list: 33 per object,
      // numbered 0 to 32.
      if (i % 60 == 59) written += std::fprintf(f, "\r\n%37sPage %d\r\n\r\n\r\n\r\n", "", i / 60);
    }
  }
  // Buffered bytes may fail to reach the disk only here, so a failed close discards the count.
  if (std::fclose(f) != 0) written = 0;
  return written;
}

void tokenizeScene(benchmark::State& state) {
  const std::size_t bytes = writeScene();
  if (bytes == 0) {
    state.SkipWithError("writing the scene failed");
    return;
  }
  long tokens = 0;
  for (auto _ : state) {
    std::FILE* f = std::fopen(kPath, "rb");
    Tokenizer* t = NewTokenizer(ReadTokenFile, f);
    tokens = 0;
    // The loop has no exit of its own: NextToken throws at the end of the data too, and kTokenEnd
    // marks that normal finish.
    try {
      for (;;) {
        NextToken(t);
        ++tokens;
      }
    } catch (const TokenFailure& failure) {
      if (failure.code != kTokenEnd) state.SkipWithError("the scene did not tokenize");
    }
    FreeTokenizer(t);
    std::fclose(f);
  }
  state.counters["tokens"] = double(tokens);
  // The byte count is per iteration; this counter kind multiplies it by the iterations before
  // dividing by the time.
  state.counters["MB/s"] =
      benchmark::Counter(double(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void wcWords(benchmark::State& state) {
  const std::size_t bytes = writeScene();
  // The measured time includes starting the shell and wc.
  const std::string command = std::string("wc -w ") + kPath + " > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("wc -w failed");
  }
  state.counters["MB/s"] =
      benchmark::Counter(double(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(tokenizeScene)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// wc works in a child process, so wall time is needed to count it.
BENCHMARK(wcWords)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Removed only after the run, as both benchmarks need it.
  std::remove(kPath);
  return 0;
}
