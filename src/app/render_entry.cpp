// `scenora --render OUT [--view NAME] [--frame N] [--size WxH] [--lighting MODE] [--samples N]
// [--lines] [--textures] [--thumbnail] FILE`:
// checks that OUT can take the image (a .png, .jpg or .jpeg name in a folder that takes new files),
// opens FILE through the document, renders one frame headless through the EGL binding (no window,
// no Qt) and writes it in OUT's format, replacing an existing OUT only once the new file is
// complete. Every failure (an unusable OUT, unreadable file, no GL driver, no such view, an
// animation frame out of range, a failed write) is one line on standard error and exit status 1.
// With SCENORA_RENDER_TIMES set in the environment, one more line on standard error gives the
// milliseconds of each phase (open, context, attach, first frame, encode), for benchmarks.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/app_entries.h"
#include "app/cli.h"
#include "doc/scenora_doc.h"
#include "gl/headless_render.h"
#include "image/image_writer.h"

namespace {

// The document as the renderer sees it: its model and its title.
class DocumentScene : public SceneDocument {
 public:
  explicit DocumentScene(CScenoraDoc& document) : document_(document) {}
  MODEL* SceneModel() override { return document_.model(); }
  void UpdateTitle(int frame) override { document_.UpdateTitle(frame); }

 private:
  CScenoraDoc& document_;
};

int fail(const std::string& message) {
  std::fprintf(stderr, "scenora: %s\n", message.c_str());
  return 1;
}

}  // namespace

int RunRender(const CommandLine& command) {
  SnapshotRequest request;
  if (command.width > 0) {
    request.width = command.width;
    request.height = command.height;
  }
  request.view = command.view;
  request.options.lighting = command.lighting;
  request.options.lines = command.lines;
  request.options.linesWithoutMeshes = command.thumbnail;
  request.fitFirstView = command.thumbnail;
  request.options.textures = command.textures;
  // The document is read for this picture alone.
  request.consumesGeometry = true;
  request.samples = command.samples > 0 ? command.samples : kDefaultSamples;
  if (command.frame == 0 || command.frame < -1) return fail("frames are counted from 1");
  if (command.frame > 0) request.frame = command.frame;

  // The output must be able to take the image before any time goes into rendering it.
  std::string error;
  if (!checkImageOutput(command.out, &error)) return fail(error);
  using Clock = std::chrono::steady_clock;
  auto milliseconds = [](Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
  };
  const Clock::time_point start = Clock::now();
  CScenoraDoc document;
  if (!document.Open(command.file.c_str())) return fail(OpenFailureText(document, command.file));
  const Clock::time_point opened = Clock::now();
  DocumentScene scene(document);
  RgbImage image;
  RenderPhases phases;
  if (!RenderSnapshot(&scene, request, &image, &error, &phases)) return fail(error);
  const Clock::time_point rendered = Clock::now();
  if (!writeImageFile(command.out, image, &error)) return fail(error);
  if (std::getenv("SCENORA_RENDER_TIMES") != nullptr) {
    std::fprintf(stderr,
                 "scenora: phases in ms: open %.1f, context %.1f, attach %.1f, first frame %.1f, "
                 "encode %.1f\n",
                 milliseconds(start, opened), phases.context * 1e3, phases.attach * 1e3,
                 phases.frame * 1e3, milliseconds(rendered, Clock::now()));
  }
  return 0;
}
