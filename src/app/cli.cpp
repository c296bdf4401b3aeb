#include "app/cli.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app_entries.h"
#include "doc/model_dump.h"
#include "doc/scenora_doc.h"
#include "model/tree.h"

const char* const kUsageText =
    "usage: scenora [FILE]\n"
    "       scenora --info [--json] [FILE]\n"
    "       scenora --render OUT.png [--view NAME] [--frame N] [--size WxH] FILE\n"
    "       scenora --help | --version\n"
    "\n"
    "  FILE             a scene: .kdf drawing (.3ds, .asc and .nff files are recognised,\n"
    "                   but their readers are not built yet)\n"
    "  --info           print the model loaded from FILE as an outline; without FILE, the\n"
    "                   new, empty drawing that the window starts with\n"
    "  --json           with --info: print the model dump as JSON (printed with the reader's\n"
    "                   result code even when loading fails)\n"
    "  --render OUT.png render FILE headless into a PNG image\n"
    "  --view NAME      the camera or standard view to render\n"
    "  --frame N        the animation frame to render\n"
    "  --size WxH       the image size in pixels\n"
    "  --help           print this text\n"
    "  --version        print the program's version\n";

namespace {
bool parseInt(const char* text, int* value) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < 0 || v > 1000000) return false;
  *value = static_cast<int>(v);
  return true;
}

bool parseSize(const char* text, int* w, int* h) {
  std::string s = text;
  std::size_t x = s.find('x');
  if (x == std::string::npos) return false;
  return parseInt(s.substr(0, x).c_str(), w) && parseInt(s.substr(x + 1).c_str(), h) && *w > 0 &&
         *h > 0;
}

CommandLine failure(std::string error) {
  CommandLine c;
  c.action = CommandLine::kError;
  c.error = std::move(error);
  return c;
}
}  // namespace

CommandLine parseCommandLine(int argc, char** argv) {
  CommandLine c;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--help" || a == "-h") {
      c.action = CommandLine::kHelp;
      return c;
    } else if (a == "--version") {
      c.action = CommandLine::kVersion;
      return c;
    } else if (a == "--info") {
      c.action = CommandLine::kInfo;
    } else if (a == "--json") {
      c.json = true;
    } else if (a == "--render") {
      const char* out = next();
      if (out == nullptr) return failure("--render needs an output file");
      c.action = CommandLine::kRender;
      c.out = out;
    } else if (a == "--view") {
      const char* v = next();
      if (v == nullptr) return failure("--view needs a name");
      c.view = v;
    } else if (a == "--frame") {
      const char* v = next();
      if (v == nullptr || !parseInt(v, &c.frame)) return failure("--frame needs a frame number");
    } else if (a == "--size") {
      const char* v = next();
      if (v == nullptr || !parseSize(v, &c.width, &c.height)) return failure("--size needs WxH");
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      return failure("unknown option " + a);
    } else if (c.file.empty()) {
      c.file = a;
    } else {
      return failure("more than one file given");
    }
  }
  if (c.json && c.action != CommandLine::kInfo) return failure("--json goes with --info");
  if (c.action != CommandLine::kRender && (!c.view.empty() || c.frame >= 0 || c.width > 0)) {
    return failure("--view, --frame and --size go with --render");
  }
  if (c.action == CommandLine::kRender && c.file.empty()) return failure("--render needs a FILE");
  return c;
}

int runInfo(const CommandLine& command, std::FILE* out, std::FILE* err) {
  std::string messages;
  CScenoraDoc doc([&](const char* text, const char*) {
    messages += text;
    messages += '\n';
  });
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
    ok = doc.Open(command.file.c_str());
    model = doc.model();
    result = doc.lastResult();
    kind = doc.lastKind();
  }
  std::string dump =
      command.json ? modelDumpJson(model, result, kind) : modelDumpText(model, result, kind);
  std::fputs(dump.c_str(), out);
  std::fflush(out);
  if (!ok) {
    std::size_t at = 0;
    while (at < messages.size()) {
      std::size_t end = messages.find('\n', at);
      std::fprintf(err, "scenora: %s\n", messages.substr(at, end - at).c_str());
      at = end + 1;
    }
    std::fprintf(err, "scenora: %s: result %d\n", command.file.c_str(), result);
  }
  deleteRecord(empty);
  return ok ? 0 : 1;
}

int runCommandLine(int argc, char** argv) {
  CommandLine command = parseCommandLine(argc, argv);
  switch (command.action) {
    case CommandLine::kError:
      std::fprintf(stderr, "scenora: %s\n%s", command.error.c_str(), kUsageText);
      return 2;
    case CommandLine::kHelp:
      std::fputs(kUsageText, stdout);
      return 0;
    case CommandLine::kVersion:
      std::printf("Scenora %s\n", SCENORA_VERSION);
      return 0;
    default:
      break;
  }
  if (initialiseCore() != 0) {
    std::fprintf(stderr, "scenora: the record stream coders cannot be made (out of memory)\n");
    return 1;
  }
  switch (command.action) {
    case CommandLine::kInfo:
      return runInfo(command, stdout, stderr);
    case CommandLine::kRender:
      return runRender(command);
    default:
      return runWindow(argc, argv, command);
  }
}
