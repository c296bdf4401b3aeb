// The threads of the program under ThreadSanitizer: the LZW decoding thread while drawings load
// (whole, cut short, and failing early while the ring of decoded blocks is full), and the
// attach pipeline that makes normals on a worker thread. A race or a lock-order problem ends
// the run with a report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "doc/scenora_doc.h"
#include "drawfile/drawing_loader.h"
#include "drawfile/drawing_writer.h"
#include "fixtures/scene_fixtures.h"
#include "gl/headless_render.h"
#include "model/mesh3.h"
#include "model/tree.h"

namespace {

// A model of a few grids, several MB of body: the decoder fills its ring many times.
ModelPtr gridModel() {
  ModelPtr model = newTestModel();
  Look look;
  for (int i = 0; i < 4; ++i) addGrid(model.get(), 120, 0.1f * i, look);
  addCamera(model.get(), "Cam", {0.5f, -1.5f, 1.5f}, {0.5f, 0.5f, 0}, {1, 0, 0}, 1.0, {});
  return model;
}

int loadFrom(const ByteVector& bytes) {
  ModelPtr model = newTestModel();
  return loadDrawingFromMemory(bytes.data(), bytes.size(), model.get());
}

TEST(ThreadsTest, CompressedDrawingsLoadWholeCutAndBroken) {
  ASSERT_EQ(InitialiseCore(), 0);
  ModelPtr source = gridModel();
  const ByteVector compressed = writeDrawingBytes(source.get(), true);
  ASSERT_GT(compressed.size(), 1000u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(loadFrom(compressed), 0);
  // Cut short: the decoder's data ends early, the reader fails.
  for (size_t cut : {size_t(40), compressed.size() / 3, compressed.size() - 5}) {
    ByteVector part(compressed.begin(), compressed.begin() + long(cut));
    EXPECT_NE(loadFrom(part), 0) << cut;
  }
  // A broken record near the start: the reader gives up while the decoder is still ahead.
  ByteVector plain = writeDrawingBytes(source.get(), false);
  ByteVector body(plain.begin() + 12, plain.end());
  body[6] = 0xFF;
  body[7] = 0xFF;
  body[8] = 0xFF;
  EXPECT_NE(loadFrom(drawingFileBytes(body, true)), 0);
}

TEST(ThreadsTest, AttachPipelinesNormalsWithAndWithoutBuffers) {
  // The software rasteriser draws on the calling thread: its own threads are not instrumented,
  // and the sanitizer, seeing only part of the order they keep, reported races inside the
  // driver (a fence's mutex and condition destroyed after a driver thread used them) on a loaded
  // machine.
  setenv("LP_NUM_THREADS", "0", 1);
  const std::string unavailable = headlessRenderingUnavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  ASSERT_EQ(InitialiseCore(), 0);
  std::string error;
  HeadlessRenderer headless(64, 48, &error);
  ASSERT_TRUE(headless.ok()) << error;
  ModelPtr model = gridModel();
  ModelDocument document(model.get());
  for (const bool buffers : {true, false}) {
    headless.renderer().useBufferObjects = buffers;
    headless.renderer().Attach(&document);
    EXPECT_EQ(headless.renderer().displayLists.size(), 4u);
    EXPECT_FALSE(headless.RenderFrame().pixels.empty());
  }
  headless.renderer().ReleaseScene();
}

}  // namespace
