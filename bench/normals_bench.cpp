// GenerateNormals on large parts: each shading mode on 1,000,000 triangles, and the angle-
// threshold mode on 250k, 500k and 1M triangles so that its growth with the face count shows.
// Prints milliseconds per run and triangles per second.
#include <benchmark/benchmark.h>

#include <cmath>

#include "math/mesh_utils.h"
#include "runtime/memory.h"

namespace {

// A height field over 500 segments per ring and `columns` columns (2 x 500 x columns
// triangles) with a crease every fourth column, so the smooth modes have folds to split at.
// Faces carry smoothing masks by column band.
MeshPart* makeTerrain(uint32_t columns) {
  const uint32_t segments = 500;
  const uint32_t L = segments + 1, R = columns + 1;
  auto* part = static_cast<MeshPart*>(rtAlloc(sizeof(MeshPart)));
  part->vertexCount = L * R;
  part->vertices = static_cast<MeshVertex*>(rtAllocArray(part->vertexCount, sizeof(MeshVertex)));
  for (uint32_t r = 0; r < R; ++r) {
    for (uint32_t k = 0; k < L; ++k) {
      float crease = float(r % 8 < 4 ? r % 8 : 8 - r % 8);  // 45-degree ridges
      float bump = 0.2f * std::sin(0.05f * float(k)) * std::cos(0.03f * float(r));
      part->vertices[r * L + k].position = {float(k), float(r), crease + bump};
    }
  }
  part->rows = segments;
  part->columns = columns;
  if (GenerateGrid(part, L, R) != kGridOk) std::abort();
  for (uint32_t f = 0; f < part->faceCount; ++f) {
    uint32_t column = f / (2 * segments);
    part->faces[f].value = 1u << ((column / 4) % 3);
  }
  return part;
}

void freeTerrain(MeshPart* p) {
  rtFree(p->vertices);
  rtFree(p->edges);
  rtFree(p->faces);
  rtFree(p);
}

void runNormals(benchmark::State& state, uint32_t flags) {
  MeshPart* part = makeTerrain(uint32_t(state.range(0)));
  for (auto _ : state) {
    MeshNormals out{};
    if (GenerateNormals(part, flags, 0.5235988f, &out, nullptr, nullptr, nullptr, 0, 0) != 0) {
      state.SkipWithError("GenerateNormals failed");
      break;
    }
    benchmark::DoNotOptimize(out.normals);
    FreeNormals(&out);
  }
  state.counters["triangles"] = double(part->faceCount);
  state.counters["triangles/s"] =
      benchmark::Counter(double(part->faceCount), benchmark::Counter::kIsIterationInvariantRate);
  freeTerrain(part);
}

void bmNormalsFlat(benchmark::State& s) { runNormals(s, 0); }
void bmNormalsAveraged(benchmark::State& s) { runNormals(s, kShadeSmooth); }
void bmNormalsSmoothingGroups(benchmark::State& s) {
  runNormals(s, kShadeSmooth | kShadeBySmoothingGroups);
}
void bmNormalsAngleThreshold(benchmark::State& s) { runNormals(s, kShadeByAngle); }

// Columns of 1,000 triangles each: 1000 columns make 1,000,000 triangles.
BENCHMARK(bmNormalsFlat)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(bmNormalsAveraged)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(bmNormalsSmoothingGroups)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(bmNormalsAngleThreshold)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
