// Keyframer playback against a still frame, headless at 1280x720 (Mesa's software rasteriser
// unless a GPU driver is chosen), on two 3D Studio scenes of the shared corpus: the Second
// Reality city flight (40 instances, a flying camera, 1401 frames) and the GLScene boat (161
// nodes, 146 drawn instances). For each scene:
//   Still/...     DrawScene of each frame in turn, the frame's evaluation left out of the
//                 timing (what the same pictures cost when nothing has to move);
//   Evaluate/...  one animation step without drawing: the camera and every moving mesh
//                 evaluated at the next frame (ShowAnimationFrame);
//   Playback/...  one animation step and its frame, as the view's timer does them.
// Playback must cost no more than Still + Evaluate.
//
// Run by hand: build/release/bench/keyframer_bench (SCENORA_CORPUS_DIR names the corpus).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "doc/scenora_doc.h"
#include "fixtures/scene_fixtures.h"
#include "gl/headless_render.h"
#include "model/tree.h"

namespace {

const char* const kScenes[] = {"second-reality/CITYBBK.3DS", "glscene/boat.3ds"};

std::string corpus() {
  const char* dir = std::getenv("SCENORA_CORPUS_DIR");
  return std::string(dir != nullptr ? dir : SCENORA_CORPUS_DIR) + "/3ds/";
}

struct Scene {
  std::unique_ptr<CScenoraDoc> file;
  std::unique_ptr<ModelDocument> document;
  bool read = false;
};

struct Fixture {
  std::string error;
  HeadlessRenderer headless{1280, 720, &error};
  std::map<int, Scene> scenes;
  int attached = -1;

  // The scene attached, at its first frame; null (with `why`) when it cannot be.
  CSceneRenderer* attach(int index, std::string* why) {
    if (!headless.ok()) {
      *why = error;
      return nullptr;
    }
    Scene& s = scenes[index];
    if (s.file == nullptr) {
      s.file = std::make_unique<CScenoraDoc>();
      s.read = s.file->Open((corpus() + kScenes[index]).c_str());
      s.document = std::make_unique<ModelDocument>(s.file->model());
    }
    if (!s.read) {
      *why = std::string("cannot read ") + kScenes[index] + " (no shared corpus?)";
      return nullptr;
    }
    CSceneRenderer& r = headless.renderer();
    if (attached != index) {
      r.Attach(s.document.get());
      r.Resize(1280, 720);
      r.SetModelView();
      attached = index;
    }
    r.ShowAnimationFrame(0);
    return r.animated != 0 ? &r : nullptr;
  }
};

Fixture& fixture() {
  static Fixture* f = new Fixture;  // kept for the whole run, like the view's renderer
  return *f;
}

void counters(benchmark::State& state, const CSceneRenderer& r) {
  state.counters["lists"] = static_cast<double>(r.displayLists.size());
  state.counters["frames"] = r.AnimationKeyCount() - 1;
  state.SetLabel(kScenes[state.range(0)]);
}

void bmStill(benchmark::State& state) {
  std::string why = "not animated";
  CSceneRenderer* r = fixture().attach(int(state.range(0)), &why);
  if (r == nullptr) return state.SkipWithError(why.c_str());
  int64_t frame = 0;
  for (auto _ : state) {
    state.PauseTiming();
    r->ShowAnimationFrame(++frame);
    r->Table()->glFinish();
    state.ResumeTiming();
    r->DrawScene();
    r->Table()->glFinish();
  }
  counters(state, *r);
}

void bmEvaluate(benchmark::State& state) {
  std::string why = "not animated";
  CSceneRenderer* r = fixture().attach(int(state.range(0)), &why);
  if (r == nullptr) return state.SkipWithError(why.c_str());
  int64_t frame = 0;
  for (auto _ : state) r->ShowAnimationFrame(++frame);
  counters(state, *r);
}

void bmPlayback(benchmark::State& state) {
  std::string why = "not animated";
  CSceneRenderer* r = fixture().attach(int(state.range(0)), &why);
  if (r == nullptr) return state.SkipWithError(why.c_str());
  int64_t frame = 0;
  for (auto _ : state) {
    r->ShowAnimationFrame(++frame);
    r->DrawScene();
    r->Table()->glFinish();
  }
  counters(state, *r);
}

}  // namespace

BENCHMARK(bmStill)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bmEvaluate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(bmPlayback)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  if (InitialiseCore() != 0) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
