/*
 * Turns the program's arguments into a CommandLine and carries out the --info action, which prints
 * a model as an outline or as JSON. ParseCommandLine scans the options with getopt_long, takes the
 * file name from what is left and then checks which options fit together; a mistake comes back as
 * a CommandLine with the action kError and the words to show. RunInfo works from a parsed
 * CommandLine: it loads the file into a CScenoraDoc, dumps the model and words a failed load
 * through OpenFailureText. The scan uses getopt's global variables, so two threads must not parse
 * at the same time.
 */
#include "app/cli.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "app/key_help.h"
#include "doc/model_dump.h"
#include "doc/scenora_doc.h"
#include "model/tree.h"
#include "runtime/diagnostics.h"

// The options, ranges and defaults are written out by hand here, so a change to kOptions or to the
// checks in ParseCommandLine needs the same change in this text. The key list at the end is
// appended at run time by KeyHelpText.
std::string UsageText() {
  return "Usage: scenora [FILE]\n"
         "  or:  scenora --info [--json [--decode] [--frame=N]] [FILE]\n"
         "  or:  scenora --render=OUT [OPTION]... FILE\n"
         "  or:  scenora --export=OUT [--frame=N] [--no-animation] [--lines] FILE\n"
         "Show the 3D scene in FILE in a window, print the model it holds, render\n"
         "one view of it into a PNG or JPEG image, or export it as a glTF 2.0 scene.\n"
         "\n"
         "FILE is a scene: a Korvid drawing (.kdf, plain or compressed), a 3D Studio\n"
         "scene (.3ds binary, .asc text) or a neutral file (.nff) of either dialect: a\n"
         "Sense8 file or a classic ray-tracing scene (its spheres and cones cut finely\n"
         "enough for a picture SCENORA_TESSELLATION pixels high, 1280 by default).\n"
         "Textures that an imported scene names are looked up beside it, in its folders\n"
         "named textures, texture, maps or images (any case), in those beside its\n"
         "folder, in the folders of --texture-path and SCENORA_TEXTURE_PATH, and in the\n"
         "current folder. A file that cannot be read reports 'Can not read data' and why.\n"
         "\n"
         "Options:\n"
         "      --info            print the model loaded from FILE as an outline;\n"
         "                        without FILE, the new, empty drawing that the\n"
         "                        window starts with\n"
         "      --json            with --info: print the model as JSON, with the\n"
         "                        reader's result, also when loading fails\n"
         "      --decode          with --info --json: decode every texture and add\n"
         "                        its size and the CRC-32 of its RGB pixels\n"
         "      --frame=N         with --info --json: add the cameras and the objects\n"
         "                        as the view shows them at the model's frame N, 0 or\n"
         "                        more (past the end, the last frame)\n"
         "      --render=OUT      render FILE without a window into the image OUT,\n"
         "                        PNG for a name ending in .png, JPEG for .jpg or\n"
         "                        .jpeg; OUT is replaced only by a complete image\n"
         "      --view=NAME       with --render: the camera to show, by name, or a\n"
         "                        standard view: front, back, left, right, top, bottom\n"
         "                        (also written \"<Front view>\" ...); default: the\n"
         "                        scene's first camera, or the front view\n"
         "      --frame=N         with --render: the animation frame as the window's\n"
         "                        status line counts it, 1 or more (frame 1 is the model's\n"
         "                        frame 0); default: none, the scene as it opens;\n"
         "                        with --export the same, the pose of that frame\n"
         "      --size=WxH        with --render: the image size in pixels, 1x1 to\n"
         "                        8192x8192 (one number N: NxN); default: 800x600\n"
         "      --lighting=MODE   with --render: how the meshes are lit, as the window's\n"
         "                        View > Lighting: scene (the scene's own lights, or\n"
         "                        the light kit when it has none), kit (a key, a fill\n"
         "                        and two back lights around the view), headlight (a\n"
         "                        light at the eye) or fixed (one fixed light, the\n"
         "                        first look of this program); default: fixed\n"
         "      --headlight       the same as --lighting=headlight\n"
         "      --samples=N       with --render: samples per pixel for smooth edges,\n"
         "                        1 (none) to 16, where the driver offers them;\n"
         "                        default: 4\n"
         "      --lines           with --render or --export: draw the curves, hatches\n"
         "                        and texts of a drawing as lines in their colours\n"
         "      --textures        with --render: draw meshes with the textures the\n"
         "                        scene carries, as the window does\n"
         "      --thumbnail       with --render: draw as the window first shows a\n"
         "                        scene, for a file manager's thumbnail: textures,\n"
         "                        scene lighting, lines for a drawing without\n"
         "                        meshes, and a scene without cameras framed whole\n"
         "      --export=OUT      write FILE as a glTF 2.0 scene: one binary file for\n"
         "                        a name ending in .glb; for .gltf, the JSON with a\n"
         "                        .bin buffer and PNG images beside it; meshes with\n"
         "                        the normals the view shades, materials, textures,\n"
         "                        cameras, lights and the animation; OUT (and what\n"
         "                        lies beside it) is replaced only by a complete scene\n"
         "      --no-animation    with --export: leave the animation out\n"
         "      --texture-path=DIR  look for textures in DIR too (after the folders\n"
         "                        of SCENORA_TEXTURE_PATH); may be given again\n"
         "  -h, --help            display this help and exit\n"
         "      --version         output version information and exit\n"
         "\n"
         "Exit status: 0 on success, 1 when FILE cannot be read, rendered or exported,\n"
         "2 for a wrong command line. A file named like an option goes after --:\n"
         "  scenora -- -scene.kdf\n"
         "\n"
         "Environment: SCENORA_MEMORY_LIMIT, a whole number of MB, is the most memory\n"
         "a scene may take (default: half of the machine's physical memory); a file\n"
         "that needs more is refused with 'the scene needs more than N MB of memory'.\n"
         "SCENORA_TEXTURE_PATH, folders separated by colons, are looked in for\n"
         "textures before those of --texture-path.\n"
         "SCENORA_TESSELLATION, a whole number of pixels from 16 to 16384, is the height\n"
         "of the picture the spheres and cones of ray-tracing scenes are cut for: their\n"
         "outlines stray at most half a pixel from a circle there (default: 1280).\n"
         "\n"
         "Keys and mouse in the window:\n" +
         KeyHelpText(34);
}

// SCENORA_VERSION has to be a string literal, because it is joined to its neighbours at compile
// time.
const char* const kVersionText =
    "scenora " SCENORA_VERSION
    "\n"
    "Copyright (C) The Scenora developers.\n"
    "License MIT: the terms are in the LICENSE file that comes with the program.\n";

namespace {
// A whole decimal number from 0 to 1000000.
bool parseInt(const char* text, int* value) {
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old error would
  // otherwise make a good number fail.
  errno = 0;
  long v = std::strtol(text, &end, 10);
  // Refuses text without digits, trailing characters ("12x") and overflow, and leaves *value as it
  // was. Negative numbers down to -1000000 pass, so that ParseCommandLine can answer --frame=-1
  // with the lowest frame allowed instead of calling it malformed.
  if (end == text || *end != '\0' || errno != 0 || v < -1000000 || v > 1000000) return false;
  *value = static_cast<int>(v);
  return true;
}

// "WxH", or one number N for N x N (the form thumbnailers pass).
bool parseSize(const char* text, int* w, int* h) {
  std::string s = text;
  std::size_t x = s.find('x');
  // The && chain runs from left to right: "640" sets *w to 640, and only a positive *w is copied
  // to *h.
  if (x == std::string::npos) return parseInt(text, w) && *w > 0 && (*h = *w) > 0;
  // "800x600" is cut at the first x. "800x" fails on its empty second half and "1x2x3" on "2x3". A
  // refused size may already have changed *w; the caller then discards the whole CommandLine.
  return parseInt(s.substr(0, x).c_str(), w) && parseInt(s.substr(x + 1).c_str(), h) && *w > 0 &&
         *h > 0;
}

// Starts from a new CommandLine, so nothing parsed before the mistake reaches the caller along
// with the error.
CommandLine failure(std::string error) {
  CommandLine c;
  c.action = CommandLine::kError;
  c.error = std::move(error);
  return c;
}

// The numbers start at 256, above every character code, so a long option cannot be confused with
// 'h' or with the ':' and '?' that getopt_long returns. The default branch of ParseCommandLine
// relies on this too when it compares optopt with 256.
enum OptionId : int {
  kOptInfo = 256,
  kOptJson,
  kOptDecode,
  kOptRender,
  kOptView,
  kOptFrame,
  kOptSize,
  kOptVersion,
  kOptHeadlight,
  kOptLines,
  kOptTextures,
  kOptLighting,
  kOptSamples,
  kOptThumbnail,
  kOptExport,
  kOptNoAnimation,
  kOptTexturePath,
};

// With a null flag field getopt_long returns the last field of the row, which the switch in
// ParseCommandLine handles. The row of zeros ends the table for getopt_long; the loops here that
// go over kOptions also reach it and have to skip its null name.
const option kOptions[] = {
    {"info", no_argument, nullptr, kOptInfo},
    {"json", no_argument, nullptr, kOptJson},
    {"decode", no_argument, nullptr, kOptDecode},
    {"render", required_argument, nullptr, kOptRender},
    {"view", required_argument, nullptr, kOptView},
    {"frame", required_argument, nullptr, kOptFrame},
    {"size", required_argument, nullptr, kOptSize},
    {"headlight", no_argument, nullptr, kOptHeadlight},
    {"lines", no_argument, nullptr, kOptLines},
    {"textures", no_argument, nullptr, kOptTextures},
    {"lighting", required_argument, nullptr, kOptLighting},
    {"samples", required_argument, nullptr, kOptSamples},
    {"thumbnail", no_argument, nullptr, kOptThumbnail},
    {"export", required_argument, nullptr, kOptExport},
    {"no-animation", no_argument, nullptr, kOptNoAnimation},
    {"texture-path", required_argument, nullptr, kOptTexturePath},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kOptVersion},
    {nullptr, 0, nullptr, 0},
};

// The option as the user wrote it, without any "=value".
std::string writtenOption(const char* argument) {
  // "--size=4x" becomes "--size"; a null argument becomes an empty string.
  std::string a = argument != nullptr ? argument : "";
  std::size_t equals = a.find('=');
  return equals == std::string::npos ? a : a.substr(0, equals);
}

// Also words the refusal of a value that is present but malformed, such as --size=0x5 or
// --samples=17. Each option in kOptions that requires a value has its case here; a new one without
// a case would get the vague default text.
std::string missingValue(int id) {
  switch (id) {
    case kOptRender:
      return "--render needs an output file";
    case kOptExport:
      return "--export needs an output file";
    case kOptView:
      return "--view needs a name";
    case kOptFrame:
      return "--frame needs a frame number";
    case kOptSize:
      return "--size needs WxH";
    case kOptLighting:
      return "--lighting needs a mode: scene, kit, headlight or fixed";
    case kOptSamples:
      return "--samples needs a number from 1 to 16";
    case kOptTexturePath:
      return "--texture-path needs a folder";
    default:
      return "an option needs a value";
  }
}
}  // namespace

// Works in three steps: scan the options, collect the file name, then check the combinations. The
// checks wait until the end because options may come in any order, so the action may be known only
// after the options that depend on it. The GNU scanner may reorder argv while it moves file names
// behind the options.
CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine c;
  // A fresh scan each call (0 also resets the GNU scanner's state); errors are ours to word.
  optind = 0;
  opterr = 0;
  // The last two record that an option was given, which its value alone may not show: --lighting
  // may name the mode that applies anyway.
  bool help = false, version = false, lookGiven = false, frameGiven = false;
  for (;;) {
    int index = -1;
    // The leading colon in ":h" makes a missing value come back as ':' instead of '?', so the two
    // mistakes can be worded differently.
    int id = getopt_long(argc, argv, ":h", kOptions, &index);
    if (id == -1) break;
    switch (id) {
      case 'h':
        help = true;
        break;
      case kOptVersion:
        version = true;
        break;
      case kOptInfo:  // the last of --info, --render and --export counts
        c.action = CommandLine::kInfo;
        break;
      case kOptJson:
        c.json = true;
        break;
      case kOptDecode:
        c.decode = true;
        break;
      case kOptRender:
        c.action = CommandLine::kRender;
        c.out = optarg;
        if (c.out.empty()) return failure(missingValue(id));
        break;
      case kOptExport:
        c.action = CommandLine::kExport;
        c.out = optarg;
        if (c.out.empty()) return failure(missingValue(id));
        break;
      case kOptNoAnimation:
        c.animation = false;
        break;
      case kOptView:
        c.view = optarg;
        if (c.view.empty()) return failure(missingValue(id));
        break;
      case kOptFrame:
        // Only the number's form is checked here. The lowest frame allowed is 1 for --render and
        // --export but 0 for --info --json, and the action may still follow.
        if (!parseInt(optarg, &c.frame)) return failure(missingValue(id));
        frameGiven = true;
        break;
      case kOptHeadlight:
        c.lighting = LightingMode::kHeadlight;
        lookGiven = true;
        break;
      case kOptLighting:
        if (!LightingModeOfName(optarg, &c.lighting)) return failure(missingValue(id));
        lookGiven = true;
        break;
      case kOptSamples:
        // Since 0 is refused here, samples != 0 can stand for "--samples was given" in the checks
        // below.
        if (!parseInt(optarg, &c.samples) || c.samples < 1 || c.samples > 16)
          return failure(missingValue(id));
        break;
      case kOptLines:
        c.lines = true;
        break;
      case kOptTextures:
        c.textures = true;
        break;
      case kOptThumbnail:
        c.thumbnail = true;
        break;
      case kOptTexturePath:
        if (*optarg == '\0') return failure(missingValue(id));
        c.texturePaths.emplace_back(optarg);
        break;
      case kOptSize:
        if (!parseSize(optarg, &c.width, &c.height)) return failure(missingValue(id));
        break;
      case ':': {
        // A value is missing: the option is the last argument scanned.
        const std::string written = writtenOption(argv[optind - 1]);
        // The comparison needs the option's full name. A final "--render" gets "--render needs an
        // output file", while the accepted abbreviation "--rend" matches no row and gets the
        // general text below.
        for (const option& o : kOptions) {
          if (o.name != nullptr && written == std::string("--") + o.name) {
            return failure(missingValue(o.val));
          }
        }
        return failure("option " + written + " needs a value");
      }
      default: {
        // '?': not an option of ours, an ambiguous abbreviation, or a value given to an option
        // that takes none.
        if (optopt != 0 && optopt < 256 && optopt != '?') {
          return failure(std::string("unknown option -") + static_cast<char>(optopt));
        }
        const std::string written = writtenOption(argv[optind - 1]);
        for (const option& o : kOptions) {
          // For --info=3 optopt holds kOptInfo, so the row is found and named. An unknown long
          // option leaves optopt at 0, which equals the val of the closing row; the name test
          // keeps that row from matching and its null name out of std::string.
          if (o.name != nullptr && o.val == optopt && o.has_arg == no_argument) {
            return failure("option --" + std::string(o.name) + " takes no value");
          }
        }
        return failure("unknown option " + written);
      }
    }
  }
  // Help comes before version, and both skip the file and combination checks, so "--help --json"
  // still shows the help. A mistake found during the scan has already returned by now, as with
  // "--help --size=0".
  if (help) {
    c = CommandLine{};
    c.action = CommandLine::kHelp;
    return c;
  }
  if (version) {
    c = CommandLine{};
    c.action = CommandLine::kVersion;
    return c;
  }
  // optind now points at the first argument that is not an option. Names after "--" arrive here as
  // well, even when they begin with a dash.
  for (int i = optind; i < argc; ++i) {
    if (!c.file.empty()) return failure("more than one file given");
    c.file = argv[i];
  }
  if (c.json && c.action != CommandLine::kInfo) return failure("--json goes with --info");
  if (c.decode && !c.json) return failure("--decode goes with --info --json");
  const bool exporting = c.action == CommandLine::kExport;
  // The file is not loaded yet, so only the lower bound can be checked here, not whether the scene
  // has that many frames.
  if (frameGiven && (c.action == CommandLine::kRender || exporting) && c.frame < 1) {
    return failure("--frame: the frame must be 1 or more");
  }
  if (frameGiven && c.action == CommandLine::kInfo && c.json && c.frame < 0) {
    return failure("--frame: the frame must be 0 or more");
  }
  if (frameGiven && c.action == CommandLine::kInfo && !c.json) {
    return failure("--frame goes with --render, --export or --info --json");
  }
  // This applies to every action but --render. A frame is let through for --info, whose rules were
  // checked above, and for --export; a width above 0 means that --size was given, because
  // parseSize accepts positive sizes only.
  if (c.action != CommandLine::kRender &&
      (!c.view.empty() || (frameGiven && c.action != CommandLine::kInfo && !exporting) ||
       c.width > 0)) {
    return failure("--view, --frame and --size go with --render");
  }
  // --lines is the one option of this group that --export shares.
  if (c.action != CommandLine::kRender &&
      (lookGiven || c.samples != 0 || (c.lines && !exporting) || c.textures || c.thumbnail)) {
    return failure("--lighting, --samples, --lines, --textures and --thumbnail go with --render");
  }
  if (!exporting && !c.animation) return failure("--no-animation goes with --export");
  // Only --render and --export insist on a file; --info without one prints a new, empty model.
  if (c.action == CommandLine::kRender && c.file.empty()) return failure("--render needs a FILE");
  if (exporting && c.file.empty()) return failure("--export needs a FILE");
  // A thumbnail is drawn as the window first shows the scene; --lighting still chooses.
  if (c.thumbnail) {
    c.textures = true;
    if (!lookGiven) c.lighting = LightingMode::kScene;
  }
  return c;
}

// Gives "FILE: Can not read data: REASON (NUMBER)", without the middle phrase when
// lastOpenFailed() is true. Building the string allocates and can throw std::bad_alloc, which
// RunInfo catches.
std::string OpenFailureText(const CScenoraDoc& document, const std::string& file) {
  std::string line = file + ": ";
  if (!document.lastOpenFailed()) line += "Can not read data: ";
  return line + document.lastResultText() + " (" + std::to_string(document.lastResult()) + ")";
}

// Returns 0 only when both the load and the dump succeeded. A failed load does not stop the dump:
// the model the document holds is still written with the result number, then the reason goes to
// err and the status is 1.
int RunInfo(const CommandLine& command, std::FILE* out, std::FILE* err) {
  // The document's messages are the window's; the command line says the same in one line.
  // Standard output carries the JSON dump and nothing else: the diagnostic lines of the load
  // (and of decoding its textures) go with the messages.
  struct DiagnosticsTo {
    explicit DiagnosticsTo(std::FILE* stream) { setDiagnosticOutput(stream); }
    // The destructor undoes the redirection on every way out, including the early return when no
    // empty model can be made.
    ~DiagnosticsTo() { setDiagnosticOutput(nullptr); }
  } diagnostics(command.json ? err : nullptr);
  // Declared after diagnostics and so destroyed before it: lines written while the document is
  // torn down still go where the load's lines went.
  CScenoraDoc doc;
  // Set only when no file was named, and then owned by this function. With a file, model points at
  // what doc holds and is not released here.
  MODEL* empty = nullptr;
  const MODEL* model = nullptr;
  int32_t result = 0;
  int32_t kind = kKindUnknown;
  bool ok = true;
  if (command.file.empty()) {
    empty = newObjectAs<MODEL>(&MODEL_class);
    if (empty == nullptr) {
      std::fprintf(err, "scenora: out of memory\n");
      return 1;
    }
    model = empty;
  } else {
    // A load that ran out of memory returns 8 with the model of what it read; one that leaves
    // too little to finish its own bookkeeping is reported the same way.
    try {
      ok = doc.Open(command.file.c_str());
      result = doc.lastResult();
    } catch (const std::bad_alloc&) {
      // The exception may have left Open before a result was stored, so the result for the dump is
      // set by hand.
      ok = false;
      result = kOutOfMemory;
    }
    model = doc.model();
    kind = doc.lastKind();
  }
  // Streamed: a model of a million records must not need its whole dump in memory too.
  DumpOptions options;
  options.decode = command.decode;
  options.frame = command.frame;
  // These are pointers to lists inside doc, which therefore has to outlive the dump.
  options.missingTextures = &doc.missingTextures();
  options.unreadableTextures = &doc.unreadableTextures();
  bool written = false;
  try {
    written = WriteModelDump(out, command.json, model, result, kind, options);
  } catch (const std::bad_alloc&) {
    // Pushes out what the dump wrote so far before the messages on err follow; written stays
    // false, so the failure is reported below.
    std::fflush(out);
  }
  if (!ok) {
    // The words need memory too: without it they are put together here.
    try {
      // An ordinary failure reads like "scenora: a.kdf: Can not read data: REASON (NUMBER)".
      std::fprintf(err, "scenora: %s\n", OpenFailureText(doc, command.file).c_str());
    } catch (const std::bad_alloc&) {
      std::fprintf(err, "scenora: %s: Can not read data: out of memory (%d)\n",
                   command.file.c_str(), kOutOfMemory);
    }
  }
  if (!written) std::fprintf(err, "scenora: standard output: the dump could not be written\n");
  deleteRecord(empty);
  // A JSON dump written in full after a failed load still ends with 1, so a script can rely on the
  // status without reading the JSON.
  return ok && written ? 0 : 1;
}
