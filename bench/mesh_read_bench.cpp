// Loading a drawing that holds one free mesh (rec 51) of 1,000,000 triangles, plain and
// compressed: seconds per load and megabytes of file per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "doc/scenora_doc.h"
#include "drawfile/drawing_loader.h"
#include "drawfile/drawing_writer.h"
#include "model/mesh3.h"
#include "model/tree.h"
#include "runtime/memory.h"

namespace {

// A height-field grid of 2 x 500 x 1000 triangles, stored as a free mesh (no rows or columns).
MODEL* meshDrawing() {
  MODEL* model = newObjectAs<MODEL>(&MODEL_class);
  MESH3* mesh = static_cast<MESH3*>(newNamedRecord("terrain", &MESH3_class));
  const uint32_t L = 501, R = 1001;
  MeshPart* part = newMeshPart();
  part->vertexCount = L * R;
  part->vertices = static_cast<MeshVertex*>(rtAllocArray(part->vertexCount, sizeof(MeshVertex)));
  for (uint32_t r = 0; r < R; ++r) {
    for (uint32_t k = 0; k < L; ++k)
      part->vertices[r * L + k].position = {float(k), float(r), float((k * r) % 17)};
  }
  part->rows = L - 1;
  part->columns = R - 1;
  if (GenerateGrid(part, L, R) != kGridOk) std::abort();
  part->rows = part->columns = 0;  // written as faces by vertex
  appendMeshPart(mesh, part);
  addChild(static_cast<CONTAINER*>(model->children), mesh);
  return model;
}

void loadMesh(benchmark::State& state) {
  const bool compressed = state.range(0) != 0;
  if (InitialiseCore() != 0) {
    state.SkipWithError("start-up failed");
    return;
  }
  MODEL* source = meshDrawing();
  std::string path =
      std::string(SCENORA_BENCH_DIR "/mesh_bench") + (compressed ? "_lzw" : "") + ".kdf";
  if (writeDrawingFile(path.c_str(), source, compressed) != 0) {
    state.SkipWithError("writing the drawing failed");
    deleteRecord(source);
    return;
  }
  deleteRecord(source);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::fseek(f, 0, SEEK_END);
  const double bytes = double(std::ftell(f));
  std::fclose(f);
  for (auto _ : state) {
    MODEL* model = newObjectAs<MODEL>(&MODEL_class);
    if (loadDrawing(path.c_str(), model) != 0) state.SkipWithError("loading failed");
    state.PauseTiming();
    deleteRecord(model);
    state.ResumeTiming();
  }
  state.counters["file_MB"] = bytes / 1e6;
  state.counters["MB/s"] =
      benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  std::remove(path.c_str());
}

BENCHMARK(loadMesh)->ArgName("compressed")->Arg(0)->Arg(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
