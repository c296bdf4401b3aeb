// The frame of the 1M-triangle benchmark terrain (tools/make_terrain, the scene of
// bench/peer_table.py) in each lighting mode and with smooth edges, headless at 1280x720 from
// the top view (Mesa's software rasteriser unless a GPU driver is chosen). Each case times
// Render() and glFinish, as the window draws a frame:
//   Frame/fixed/1        the fixed light without multisampling: the baseline
//   Frame/kit/1          the light kit (the terrain has no lights: what Scene lights show)
//   Frame/headlight/1    the headlight
//   Frame/scene3/1       Scene lights with three omni lights added to the terrain (as a scene
//                        of the corpus has them)
//   Frame/scene8/1       the same with eight, the most that light a scene
//   Frame/fixed/4, Frame/kit/4   the same with 4 samples per pixel (the window's default)
// The counter x_fixed is the case's mean frame over the baseline's; the lighting modes must
// stay within 1.3 (the terrain has no lights of its own: Scene lights draw it with the kit).
//
// The terrain's drawing is written once by make_terrain into the benchmark's data folder.
// Run by hand: build/release/bench/lighting_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "doc/scenora_doc.h"
#include "fixtures/scene_fixtures.h"
#include "gl/headless_render.h"
#include "model/light.h"
#include "model/tree.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

struct Case {
  const char* name;
  LightingMode mode;
  int lights;  // omni lights added to the terrain
};
const Case kCases[] = {{"fixed", LightingMode::kFixed, 0},
                       {"kit", LightingMode::kLightKit, 0},
                       {"headlight", LightingMode::kHeadlight, 0},
                       {"scene3", LightingMode::kScene, 3},
                       {"scene8", LightingMode::kScene, 8}};

struct Fixture {
  std::string error;
  std::unique_ptr<CScenoraDoc> file;
  std::unique_ptr<ModelDocument> document;
  std::unique_ptr<HeadlessRenderer> headless[2];  // 1 and 4 samples
  double baseline = 0;                            // ms of Frame/fixed/1
  std::vector<LIGHT*> lights;                     // added to the model, switched on as asked

  bool open() {
    if (file != nullptr) return error.empty();
    const std::string path = std::string(SCENORA_BENCH_DIR) + "/terrain_1000000.kdf";
    if (!std::filesystem::exists(path)) {
      const std::string command = std::string(SCENORA_MAKE_TERRAIN) + " 1000000 " +
                                  std::string(SCENORA_BENCH_DIR) + "/terrain_1000000";
      if (std::system(command.c_str()) != 0) error = "make_terrain failed";
    }
    file = std::make_unique<CScenoraDoc>();
    if (error.empty() && !file->Open(path.c_str())) error = "cannot read " + path;
    document = std::make_unique<ModelDocument>(file->model());
    return error.empty();
  }
  // Eight omni lights around and above the terrain (made once), `on` of them switched on.
  void light(int on) {
    MODEL* model = file->model();
    if (lights.empty()) addLights(model);
    for (int k = 0; k < 8; ++k) lights[size_t(k)]->off = k < on ? 0 : 1;
  }
  void addLights(MODEL* model) {
    const float x0 = model->minX, x1 = model->maxX, z0 = model->minZ, z1 = model->maxZ;
    for (int k = 0; k < 8; ++k) {
      LIGHT* l = newObjectAs<LIGHT>(&LIGHT_class);
      l->position = {x0 + (x1 - x0) * ((k % 4) + 0.5f) / 4, 60.0f + 10 * (k / 4),
                     z0 + (z1 - z0) * ((k / 4) + 0.5f) / 2};
      for (int c = 0; c < 3; ++c) l->rgba[c] = 0.3f;
      addChild(model, l);
      lights.push_back(l);
    }
  }
  CSceneRenderer* renderer(int samples) {
    std::unique_ptr<HeadlessRenderer>& h = headless[samples > 1];
    if (h == nullptr) h = std::make_unique<HeadlessRenderer>(kWidth, kHeight, &error, samples);
    return h->ok() ? &h->renderer() : nullptr;
  }
};

Fixture& fixture() {
  static Fixture* f = new Fixture;  // kept for the whole run, like the view's renderer
  return *f;
}

void bmFrame(benchmark::State& state) {
  Fixture& f = fixture();
  const Case& c = kCases[state.range(0)];
  const int samples = int(state.range(1));
  if (!f.open()) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  f.light(c.lights);
  CSceneRenderer* r = f.renderer(samples);
  if (r == nullptr) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  r->options.lighting = c.mode;
  r->Attach(f.document.get());
  SelectViewByName(*r, "top");
  r->Resize(kWidth, kHeight);
  r->SetModelView();
  r->Render();  // the first frame makes the multisampled buffers
  r->Table()->glFinish();
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    r->Render();
    r->Table()->glFinish();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
  }
  const double ms = 1e3 * total / double(state.iterations());
  if (state.range(0) == 0 && samples == 1) f.baseline = ms;
  state.counters["ms"] = ms;
  state.counters["samples"] = r->Samples();
  if (f.baseline > 0) state.counters["x_fixed"] = ms / f.baseline;
  state.SetLabel(std::string(c.name) + ", drawn " + LightingModeName(r->DrawnLighting()));
  r->ReleaseScene();
}
BENCHMARK(bmFrame)
    ->ArgNames({"mode", "samples"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({3, 1})
    ->Args({4, 1})
    ->Args({0, 4})
    ->Args({1, 4})
    ->UseManualTime()
    ->MinTime(3.0)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);  // override with LIBGL_ALWAYS_SOFTWARE=0 for a GPU
  if (InitialiseCore() != 0) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
