// Out of memory while a scene is attached, at every C++ allocation of the attach in turn: the
// meshes prepared on worker threads, and on the calling thread, must never end the program.
// A failure on a worker leaves its mesh out; one on the calling thread may come back to the
// caller as std::bad_alloc. Its own program, because it replaces the global operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>

#include "fixtures/scene_fixtures.h"
#include "gl/headless_render.h"

namespace {

std::atomic<bool> failureArmed{false};
std::atomic<long> allocationCount{0};
std::atomic<long> failingAllocation{-1};
std::atomic<long> failuresOnWorkers{0};
std::thread::id mainThread;

void* allocate(std::size_t size) {
  if (failureArmed.load() && allocationCount.fetch_add(1) == failingAllocation.load()) {
    if (std::this_thread::get_id() != mainThread) failuresOnWorkers.fetch_add(1);
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The driver's own (nothrow) allocations are not failed, but must pair with the frees above.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

TEST(AttachMemoryTest, AFailedAllocationLeavesMeshesOutAndNeverEndsTheProgram) {
  const std::string unavailable = headlessRenderingUnavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  mainThread = std::this_thread::get_id();
  std::string error;
  HeadlessRenderer headless(48, 48, &error);
  ASSERT_TRUE(headless.ok()) << error;
  ModelPtr model = newTestModel();
  Look red;
  red.green = red.blue = 0.1f;
  // Enough meshes for the workers to take some of them.
  for (int i = 0; i < 12; ++i) {
    const float x = float(i % 4) - 2.0f, y = float(i / 4) - 1.5f;
    addBox(model.get(), {x, y, 0}, {x + 0.8f, y + 0.8f, 0.8f}, red);
  }
  addGrid(model.get(), 40, -0.5f, red);
  addCamera(model.get(), "Top", {0, 0, 8}, {0, 0, 0}, {1, 0, 0}, 1.0, {});

  auto attach = [&](long failAt) {
    headless.renderer().ReleaseScene();
    ModelDocument document(model.get());
    allocationCount = 0;
    failingAllocation = failAt;
    failureArmed = true;
    bool threw = false;
    try {
      headless.renderer().Attach(&document);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    failureArmed = false;
    const long reached = allocationCount.load();
    if (!threw) (void)headless.RenderFrame();
    headless.renderer().ReleaseScene();
    return reached > failAt;  // whether the allocation to fail was reached
  };

  // Each mesh with a list of its own (the pipeline's workers prepare them), then the boxes in a
  // batch (prepared on the calling thread).
  for (const bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "batched" : "a list for every mesh");
    headless.renderer().batchSmallMeshes = batch;
    failuresOnWorkers = 0;
    long runs = 0;
    while (attach(runs)) {
      ++runs;
      ASSERT_LT(runs, 100000) << "the attach keeps allocating";
    }
    EXPECT_GT(runs, 12);
    // With more than two processors the pipeline starts workers, and some allocations are
    // theirs.
    if (!batch && std::thread::hardware_concurrency() > 2) {
      EXPECT_GT(failuresOnWorkers.load(), 0);
    }
  }
}

}  // namespace
