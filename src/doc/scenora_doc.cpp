#include "doc/scenora_doc.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "doc/scene_types.h"
#include "drawfile/drawing_loader.h"
#include "drawfile/lzw_coder.h"
#include "drawfile/record_formats.h"
#include "drawfile/stream_codes.h"
#include "image/image_reader.h"
#include "image/texture_lookup.h"
#include "import/import_result.h"
#include "import/import_scene.h"
#include "model/class_registration.h"
#include "model/stroke_font.h"
#include "model/tree.h"
#include "runtime/input_file.h"
#include "runtime/memory.h"

namespace {
// Room kept for reporting a load that ran out of memory: the dump's buffer and its text, the
// message, the standard I/O buffers, the window's message box.
constexpr std::size_t kReportSpace = std::size_t{8} << 20;

int32_t importFile(int32_t mode, const char* path, MODEL* model, int32_t options) {
  return ImportScene(mode, path, model, nullptr, options, 0);
}
}  // namespace

// These two belong together: a replacement driver needs the table that explains its own result
// numbers. A null driver makes the import kinds return kNoImporter.
ImportDriverFn importDriver = importFile;
const ResultTable* importDriverResults = &kImportResults;

int32_t FileKindFromPath(const char* path) {
  if (path == nullptr) return kKindUnknown;
  const char* dot = std::strrchr(path, '.');
  if (dot == nullptr) return kKindUnknown;
  char ext[4] = {};
  for (int i = 0; i < 3 && dot[1 + i] != '\0'; ++i) {
    ext[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(dot[1 + i])));
  }
  for (const SceneType& type : kSceneTypes) {
    if (std::strcmp(ext, type.extension) == 0) return type.kind;
  }
  return kKindUnknown;
}

std::string BaseNameOf(const char* path) {
  if (path == nullptr) return {};
  const char* start = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') start = p + 1;
  }
  // The folder is cut off before the dot is sought, so a dot in a folder name does no harm. Only
  // the last suffix goes: "maps/hall.v2.3ds" becomes "hall.v2".
  std::string name = start;
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

// The driver's first argument names the format: 0 for asc, 1 for nff, 2 for 3ds. The nff branch
// passes a fixed value in place of `option`, and drawings do not use it.
int32_t OpenByKind(const char* path, MODEL* model, int32_t option) {
  switch (FileKindFromPath(path)) {
    case kKindAscii3ds:
      return importDriver != nullptr ? importDriver(0, path, model, option) : kNoImporter;
    case kKindNff:
      return importDriver != nullptr ? importDriver(1, path, model, 32768) : kNoImporter;
    case kKindDrawing:
      return loadDrawing(path, model);
    case kKindBinary3ds:
      return importDriver != nullptr ? importDriver(2, path, model, option) : kNoImporter;
    default:
      return -1;
  }
}

const ResultTable& ReaderResults(int32_t kind) {
  switch (kind) {
    case kKindDrawing:
      return kLoadResults;
    case kKindAscii3ds:
    case kKindNff:
    case kKindBinary3ds:
      return importDriver != nullptr && importDriverResults != nullptr ? *importDriverResults
                                                                       : kDocumentResults;
    default:
      return kDocumentResults;
  }
}

CScenoraDoc::CScenoraDoc(Reporter reporter) : reporter_(std::move(reporter)) {}

CScenoraDoc::~CScenoraDoc() { DeleteContents(); }

void CScenoraDoc::report(const char* text, const char* caption) {
  if (reporter_) reporter_(text, caption);
}

void CScenoraDoc::DeleteContents() {
  if (model_ == nullptr) return;
  // The callback runs while the model still exists, so its owner can let go of pointers into it.
  // Clearing model_ afterwards makes a second call harmless, including the one from the
  // destructor.
  if (beforeDeleteContents_) beforeDeleteContents_();
  deleteRecord(model_);
  model_ = nullptr;
}

bool CScenoraDoc::Open(const char* path) {
  // 1. The file must open for reading; then the previous contents go. Only a regular file is a
  // document: a folder, a FIFO or a device is refused as the framework refuses any file it
  // cannot read, and the previous document stays.
  missingTextures_.clear();
  unreadableTextures_.clear();
  int32_t openError = 0;
  std::FILE* f = openInputFile(path, &openError);
  lastOpenFailed_ = f == nullptr;
  if (f == nullptr) {
    lastResult_ = openError != 0 ? openError : -1;
    lastKind_ = FileKindFromPath(path);
    memoryLimitReached_ = false;
    std::string text = openError == ENOENT
                           ? std::string(path != nullptr ? path : "") + " was not found."
                           : std::string("Failed to open document.");
    report(text.c_str(), "Scenora");
    return false;
  }
  std::fclose(f);
  DeleteContents();
  // 2, 3. A new, empty model that knows its document.
  MODEL* model = newObjectAs<MODEL>(&MODEL_class);
  if (model == nullptr) return false;
  model->ownerDocument = this;
  model_ = model;
  // 4, 5. The reader of the kind.
  lastKind_ = FileKindFromPath(path);
  rtClearMemoryLimitReached();
  {
    MissingTextureScope missing;
    // A reader that exhausts the memory leaves the model full of what it read; the spare
    // address space given back when it returns leaves room to report that (the message, the
    // command line's dump of what was read).
    SpareAddressSpace spare(kReportSpace);
    // A reader's own containers may run out of memory where its records do not; the model
    // keeps what was linked, as after any failure.
    try {
      lastResult_ = OpenByKind(path, model, 0);
    } catch (const std::bad_alloc&) {
      lastResult_ = kOutOfMemory;
    }
    spare.release();
    missingTextures_ = missing.names();
    unreadableTextures_ = missing.unreadable();
  }
  memoryLimitReached_ = lastResult_ != 0 && rtMemoryLimitReached();
  if (lastResult_ != 0) report("Can not read data", "Error");
  // 6. The base name, whatever the result.
  baseName_ = BaseNameOf(path);
  title_ = baseName_;
  return lastResult_ == 0;
}

std::string CScenoraDoc::lastResultText() const {
  // The shift turns bytes into megabytes: 2,147,483,648 gives 2048.
  if (memoryLimitReached_) {
    return "the scene needs more than " + std::to_string(rtMemoryLimit() >> 20) + " MB of memory";
  }
  return resultText(lastOpenFailed_ ? kInputFileResults : ReaderResults(lastKind_), lastResult_);
}

void CScenoraDoc::UpdateTitle(int32_t frame) {
  if (frame == 0) {
    title_ = baseName_;
    return;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, " # %d", frame);
  // Built from the base name, not the current title, so suffixes do not pile up: "hall" at frame
  // 12 is "hall # 12".
  title_ = baseName_ + buf;
}

int InitialiseCore() {
  std::string warning;
  rtSetMemoryLimit(rtDefaultMemoryLimit(&warning));
  if (!warning.empty()) std::fprintf(stderr, "scenora: %s\n", warning.c_str());
  chooseDefaultFont();
  registerRecordClasses();
  installRecordFormats();
  installImageDecoders();
  return lzwCreateSharedCoders();
}
