// `scenora --export OUT [--frame N] [--no-animation] [--lines] FILE`: checks that OUT can take the
// scene (a .glb or .gltf name in a folder that takes new files) before FILE is read, opens FILE
// through the document and writes it as glTF 2.0 (export/gltf_export.h), replacing an existing
// OUT only once the new files are complete. Every failure (an unusable OUT, an unreadable file,
// a scene without meshes, a frame outside the animation, a failed write) is one line on standard
// error and exit status 1. With SCENORA_EXPORT_TIMES set in the environment, one more line on
// standard error gives the milliseconds of each phase (open, collect, write, commit), for
// benchmarks.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/app_entries.h"
#include "app/cli.h"
#include "doc/scenora_doc.h"
#include "export/gltf_export.h"

int RunExport(const CommandLine& command) {
  auto fail = [](const std::string& message) {
    std::fprintf(stderr, "scenora: %s\n", message.c_str());
    return 1;
  };
  std::string error;
  if (!CheckSceneOutput(command.out, &error)) return fail(error);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  CScenoraDoc document;
  if (!document.Open(command.file.c_str())) return fail(OpenFailureText(document, command.file));
  const double opened = std::chrono::duration<double>(Clock::now() - start).count();
  SceneExportOptions options;
  options.frame = command.frame > 0 ? command.frame : 0;
  options.animation = command.animation;
  options.lines = command.lines;
  SceneExportOptions::Phases phases;
  options.phases = &phases;
  if (!ExportScene(document.model(), command.out, options, &error)) return fail(error);
  if (std::getenv("SCENORA_EXPORT_TIMES") != nullptr) {
    std::fprintf(stderr,
                 "scenora: phases in ms: open %.1f, collect %.1f, write %.1f, commit %.1f\n",
                 opened * 1e3, phases.collect * 1e3, phases.write * 1e3, phases.commit * 1e3);
  }
  return 0;
}
