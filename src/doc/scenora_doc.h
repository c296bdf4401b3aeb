// The document: owns the one drawing model that is shown at a time, opens files by kind and
// names the title. A plain class shared by the command line, the window and the tests.
//
// Ownership: the document owns its model (destroyed through the destroy chain); the model
// refers back to the document through its owner-document field. Failures are reported to the
// caller through the reporter given at construction (the window shows a message box; the
// command line prints the text on standard error); Open's result says whether it succeeded.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "image/texture_lookup.h"
#include "runtime/result_table.h"

struct MODEL;

// The integer code of a file type.
enum FileKind : int32_t {
  kKindUnknown = -1,
  kKindAscii3ds = 7,
  kKindNff = 8,
  kKindDrawing = 13,
  kKindBinary3ds = 16,
};

// The kind from the (at most) three characters after the last '.', without regard to case.
int32_t FileKindFromPath(const char* path);
// The path without its folder (after the last '/' or '\') and without its last extension.
std::string BaseNameOf(const char* path);

// The document's own result: a file of a kind that no reader reads.
enum DocumentResult : int32_t {
  kNoReader = -1,
};
inline constexpr ResultEntry kDocumentResultEntries[] = {
    SCENORA_RESULT_ENTRY(kNoReader, "no reader for this kind of file"),
};
inline constexpr ResultTable kDocumentResults{"document", kDocumentResultEntries};

// The import driver (mode 0 ASCII 3DS, 1 NFF, 2 binary 3DS; path; model; options) -> result:
// ImportScene (import/import_scene.h) unless a test puts another in; null fails kinds 7, 8
// and 16 with kNoImporter. importDriverResults is the table that gives the driver's results
// their texts (kImportResults for ImportScene).
using ImportDriverFn = int32_t (*)(int32_t mode, const char* path, MODEL* model, int32_t options);
extern ImportDriverFn importDriver;
extern const ResultTable* importDriverResults;
constexpr int32_t kNoImporter = kNoReader;

// The reader of a kind: 0 on success, nonzero otherwise (kNoReader for a kind without one).
[[nodiscard]] int32_t OpenByKind(const char* path, MODEL* model, int32_t option);
// The table that gives the results of the reader of a kind their texts.
const ResultTable& ReaderResults(int32_t kind);

class CScenoraDoc {
 public:
  // text and caption of a message for the user.
  using Reporter = std::function<void(const char* text, const char* caption)>;
  explicit CScenoraDoc(Reporter reporter = {});
  ~CScenoraDoc();
  CScenoraDoc(const CScenoraDoc&) = delete;
  CScenoraDoc& operator=(const CScenoraDoc&) = delete;

  // Opens a file: a path that cannot be opened for reading, or that is not a regular file (a
  // folder, a FIFO, a device), is reported ("%s was not found." or "Failed to open
  // document.") and leaves the document as it was; otherwise the previous model
  // is destroyed, a new MODEL is made (out of memory: false, no model, nothing reported), the
  // reader of the file's kind fills it, a nonzero result is reported as "Can not read data"
  // (caption "Error") and the partly read model is kept. BaseName names the file in every case
  // after the file opened. True exactly when the reader returned 0.
  bool Open(const char* path);
  // Destroys the model, if any.
  void DeleteContents();
  // Runs just before the model is destroyed (by Open, DeleteContents or the destructor), so that
  // whoever refers to the model lets go of it first.
  void SetBeforeDeleteContents(std::function<void()> hook) {
    beforeDeleteContents_ = std::move(hook);
  }
  // The title: BaseName, or "%s # %d" with the frame when frame is nonzero.
  void UpdateTitle(int32_t frame);

  MODEL* model() const { return model_; }
  const std::string& BaseName() const { return baseName_; }
  const std::string& title() const { return title_; }
  // The reader's result of the last Open (the error number when the file did not open).
  int32_t lastResult() const { return lastResult_; }
  int32_t lastKind() const { return lastKind_; }
  // Whether the last Open failed before any reader ran (the file did not open).
  bool lastOpenFailed() const { return lastOpenFailed_; }
  // The last result in words, from the table of the step that gave it ("is a directory",
  // "record runs past its end"); "the scene needs more than N MB of memory" when the reader
  // failed because the memory budget (runtime/memory.h) refused an allocation.
  std::string lastResultText() const;
  // The texture names reported missing while the last Open read its file, each once, in
  // report order (empty when nothing was missing or the file did not open).
  const std::vector<std::string>& missingTextures() const { return missingTextures_; }
  // The textures found but unreadable while the last Open read its file, with the reason.
  const std::vector<UnreadableTexture>& unreadableTextures() const { return unreadableTextures_; }

 private:
  void report(const char* text, const char* caption);
  Reporter reporter_;
  std::function<void()> beforeDeleteContents_;
  MODEL* model_ = nullptr;
  std::string baseName_;
  std::string title_;
  int32_t lastResult_ = 0;
  bool memoryLimitReached_ = false;
  int32_t lastKind_ = kKindUnknown;
  bool lastOpenFailed_ = false;
  std::vector<std::string> missingTextures_;
  std::vector<UnreadableTexture> unreadableTextures_;
};

// Start-up of the non-window core, in order: the memory budget (runtime/memory.h; a
// SCENORA_MEMORY_LIMIT that cannot be used is said on standard error), the default stroke font
// from the locale, the registration of every record class, the record formats, the image
// decoders of file-bytes textures, and the two shared LZW coders.
// Nonzero (8) when a coder cannot be made: the program must end.
[[nodiscard]] int InitialiseCore();
