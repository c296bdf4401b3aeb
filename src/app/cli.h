// The command line of scenora, parsed with getopt_long (--size=WxH or --size WxH, "--" ends
// the options, unique abbreviations are accepted):
//   scenora [FILE]                       the window (on FILE)
//   scenora --info [--json [--decode]] [FILE]
//                                        prints the model loaded from FILE (without FILE: the
//                                        new, empty drawing the window starts with); --decode
//                                        decodes every texture into the JSON dump
//   scenora --render OUT.png|OUT.jpg [--view NAME] [--frame N] [--size WxH] [--lighting MODE]
//                                        [--samples N] [--lines] [--textures] [--thumbnail] FILE
//   scenora --export OUT.glb|OUT.gltf [--frame N] [--no-animation] [--lines] FILE
//                                        writes FILE as a glTF 2.0 scene (export/gltf_export.h)
//   scenora --help | --version           in the form help2man reads
// --texture-path DIR (any number, with every action) adds folders where textures are looked for.
// A wrong command line is one line on standard error pointing at --help, exit status 2; a file
// that cannot be read is one line naming the file and the reason, exit status 1. --info --json
// prints the dump with the reader's result even when loading fails; there the "%s is not
// found" lines of missing textures go to standard error, and the dump lists the names.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "gl/scene_lights.h"

class CScenoraDoc;

struct CommandLine {
  enum Action { kWindow, kInfo, kRender, kExport, kHelp, kVersion, kError };
  Action action = kWindow;
  bool json = false;
  bool decode = false;  // --decode
  std::string file;     // empty: none given
  std::string out;      // --render, --export
  std::string view;     // --view
  int frame = -1;       // --frame: 1 or more with --render, 0 or more with --info --json; -1 none
  int width = 0;        // --size
  int height = 0;
  LightingMode lighting = LightingMode::kFixed;  // --lighting (--headlight: kHeadlight)
  int samples = 0;                               // --samples, 1 to 16; 0: the default, 4
  bool lines = false;                            // --lines
  bool textures = false;                         // --textures
  bool thumbnail = false;                        // --thumbnail
  bool animation = true;                         // cleared by --no-animation
  std::vector<std::string> texturePaths;         // --texture-path, in the order given
  std::string error;                             // kError: what was wrong
};

CommandLine ParseCommandLine(int argc, char** argv);
// Runs the whole program (main.cpp) for its command line; returns the exit status.
[[nodiscard]] int RunCommandLine(int argc, char** argv);
// --info: loads through the document and prints the dump to `out`, messages to `err`.
[[nodiscard]] int RunInfo(const CommandLine& command, std::FILE* out, std::FILE* err);
// "FILE: is a directory (21)" or "FILE: Can not read data: bad data (13)": why the document's
// last Open of `file` failed, for one line after "scenora: ".
std::string OpenFailureText(const CScenoraDoc& document, const std::string& file);
// The text of --help, in the form help2man reads (the window's keys from key_help.h).
std::string UsageText();
extern const char* const kVersionText;
