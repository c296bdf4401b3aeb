// Renderer figures, headless through the EGL binding (Mesa's software rasteriser unless a GPU
// driver is chosen): the time to attach a drawing of about 1,000,000 triangles (every display
// list compiled, vertex by vertex (/0) or with the triangles in buffer objects (/1)) and the
// frames per second of DrawScene for it at 1280x720.
//
// Run by hand: build/release/bench/render_bench
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "fixtures/scene_fixtures.h"
#include "gl/headless_render.h"
#include "model/class_registration.h"

namespace {

constexpr int kMeshes = 10;
constexpr int kGridSide = 224;  // 2 * 224 * 224 triangles per mesh, 1,003,520 in all

ModelPtr millionTriangles() {
  ModelPtr model = newTestModel();
  Look look;
  look.red = 0.7f, look.green = 0.6f, look.blue = 0.4f, look.specular = 0.3f;
  for (int i = 0; i < kMeshes; ++i) addGrid(model.get(), kGridSide, -0.1f * i, look);
  addCamera(model.get(), "Cam", {0.5f, -1.5f, 1.5f}, {0.5f, 0.5f, -0.5f}, {1, 0, 0}, 1.0,
            {0.1f, 0.1f, 0.1f});
  return model;
}

struct Fixture {
  ModelPtr model = millionTriangles();
  ModelDocument document{model.get()};
  std::string error;
  HeadlessRenderer headless{1280, 720, &error};
};

Fixture& fixture() {
  static Fixture* f = new Fixture;  // kept for the whole run, like the view's renderer
  return *f;
}

void bmAttachDocument(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.headless.ok()) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  CSceneRenderer& r = f.headless.renderer();
  r.useBufferObjects = state.range(0) != 0;
  for (auto _ : state) {
    r.Attach(&f.document);
    r.Table()->glFinish();
  }
  r.useBufferObjects = true;
  state.counters["triangles"] = 2.0 * kGridSide * kGridSide * kMeshes;
  state.counters["lists"] = static_cast<double>(r.displayLists.size());
}
BENCHMARK(bmAttachDocument)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

void bmDrawScene1280x720(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.headless.ok()) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  CSceneRenderer& r = f.headless.renderer();
  if (r.displayLists.empty()) r.Attach(&f.document);
  r.Resize(1280, 720);
  r.SetModelView();
  for (auto _ : state) {
    r.DrawScene();
    r.Table()->glFinish();
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(bmDrawScene1280x720)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);  // override with LIBGL_ALWAYS_SOFTWARE=0 for a GPU
  registerRecordClasses();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
