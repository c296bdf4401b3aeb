// The entry points of the command line that other parts of the application provide: the window
// (window_entry.cpp), headless rendering (render_entry.cpp) and the scene export
// (export_entry.cpp). Each returns the exit status.
#pragma once

struct CommandLine;

// `scenora [FILE]`: the main window, opening `file` when it is not empty. argc and argv are the
// program's own (the toolkit may want them).
[[nodiscard]] int RunWindow(int argc, char** argv, const CommandLine& command);
// `scenora --render OUT ... FILE` (OUT a .png or .jpg image).
[[nodiscard]] int RunRender(const CommandLine& command);
// `scenora --export OUT ... FILE` (OUT a .glb or .gltf scene).
[[nodiscard]] int RunExport(const CommandLine& command);
