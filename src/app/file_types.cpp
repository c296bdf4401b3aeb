/*
 * Turns a chosen file into a kind number by way of one table of names, patterns and kinds.
 * FileTypeListFor cuts the Open or Import slice out of that table; entry indexes count within the
 * slice, and entryOf maps them back to table rows. ChooseFile ties the steps together: it builds
 * the request, hands it to the runner, completes the returned path and looks up its extension. The
 * two remembered kinds carry the last successful choice into the next dialog.
 */
#include "app/file_types.h"

#include <strings.h>

#include "doc/scene_types.h"

namespace {
// These start values also stand in ResetRememberedKinds and as defaultKind in FileTypeListFor;
// change all three together.
int rememberedOpenKind = 13;
int rememberedImportKind = 16;

// Entries 0 to 3 are the scene types (doc/scene_types.h), in their order. Entries 4 to 8
// belong to modes this program does not offer; they stay so the table keeps its numbering.
std::vector<FileTypeEntry> makeTable() {
  std::vector<FileTypeEntry> entries;
  for (const SceneType& type : kSceneTypes)
    entries.push_back({type.filterName, type.pattern, type.kind});
  entries.insert(entries.end(), {{"Korvid block", "*.mcr", 19},
                                 {"Text file", "*.txt", 25},
                                 {"Korvid drawing", "*.kdf", 13},
                                 {"Korvid block", "*.mcr", 19},
                                 {"Targa Bitmap", "*.tga", 12}});
  return entries;
}
const std::vector<FileTypeEntry> kFileTypes = makeTable();

// No range check here: index must lie in 0 to count - 1. Index 1 of the Import list is table row 1
// + 1 = 2.
const FileTypeEntry& entryOf(const FileTypeList& list, int index) {
  return kFileTypes[static_cast<size_t>(list.first + index)];
}
}  // namespace

const std::vector<FileTypeEntry>& FileTypeTable() { return kFileTypes; }

FileTypeList FileTypeListFor(int openFlag) {
  // Both lists end at row 3 (0 + 4 - 1 and 1 + 3 - 1), short of the rows makeTable appends. The
  // pointer leads to the variable above, so a write through a copy of the list lasts.
  if (openFlag) return {0, 4, "Open", &rememberedOpenKind, 13};
  return {1, 3, "Import", &rememberedImportKind, 16};
}

void ResetRememberedKinds() {
  rememberedOpenKind = 13;
  rememberedImportKind = 16;
}

std::string BuildFilterText(const FileTypeList& list) {
  std::string text;
  for (int i = 0; i < list.count; ++i) {
    const FileTypeEntry& e = entryOf(list, i);
    text = text + e.name + " (" + e.pattern + ")|" + e.pattern + "|";
  }
  return text + "||";
}

std::vector<std::string> QtNameFilters(const std::string& filterText) {
  // Pairs of display text and pattern, up to the first empty display text.
  std::vector<std::string> fields;
  size_t start = 0;
  while (start <= filterText.size()) {
    size_t bar = filterText.find('|', start);
    if (bar == std::string::npos) bar = filterText.size();
    fields.push_back(filterText.substr(start, bar - start));
    start = bar + 1;
  }
  std::vector<std::string> filters;
  for (size_t i = 0; i + 1 < fields.size(); i += 2) {
    const std::string& display = fields[i];
    const std::string& pattern = fields[i + 1];
    if (display.empty()) break;
    // Qt takes the patterns from the parentheses of the display text.
    std::string wanted = "(" + pattern + ")";
    // The size test comes first because the unsigned subtraction would wrap for a short display
    // text. "Korvid drawing (*.kdf)" has 22 characters and "(*.kdf)" 7, so the comparison starts
    // at 15.
    bool hasPattern = display.size() >= wanted.size() &&
                      display.compare(display.size() - wanted.size(), wanted.size(), wanted) == 0;
    filters.push_back(hasPattern ? display : display + " " + wanted);
  }
  return filters;
}

int PreselectedEntry(const FileTypeList& list) {
  // A full pass for the remembered kind comes first, so an earlier entry of the default kind
  // cannot win over it.
  for (int i = 0; i < list.count; ++i)
    if (entryOf(list, i).kind == *list.rememberedKind) return i;
  for (int i = 0; i < list.count; ++i)
    if (entryOf(list, i).kind == list.defaultKind) return i;
  return 0;
}

std::string PathExtension(const std::string& path) {
  // Only the file name counts: a dot in a folder name is no extension.
  size_t nameStart = path.find_last_of("/\\");
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  size_t dot = path.rfind('.');
  // In "a.b/scene" the last dot is at 1 and the name starts at 4, so there is no extension.
  if (dot == std::string::npos || dot < nameStart) return "";
  return path.substr(dot);
}

std::string CompletePath(const std::string& path, const FileTypeList& list, int selectedEntry) {
  // The dot counts: "x.3ds" stays, while "x.ai" (3) gets a second extension. A longer foreign one
  // such as ".jpeg" also stays, and EntryForPath then finds no entry for it.
  if (PathExtension(path).size() >= 4) return path;
  // The answer for all types, -1, falls back to the list's first entry.
  if (selectedEntry < 0 || selectedEntry >= list.count) selectedEntry = 0;
  const char* pattern = entryOf(list, selectedEntry).pattern;
  return path + (pattern[0] == '*' ? pattern + 1 : pattern);
}

int EntryForPath(const std::string& path, const FileTypeList& list) {
  std::string extension = PathExtension(path);
  for (int i = 0; i < list.count; ++i) {
    const char* pattern = entryOf(list, i).pattern;
    if (pattern[0] == '*') ++pattern;
    if (strcasecmp(pattern, extension.c_str()) == 0) return i;
  }
  return -1;
}

bool IsNamePattern(const std::string& name) {
  return name.find_first_of("*?[") != std::string::npos;
}

std::string AllTypesFilter(const FileTypeList& list) {
  std::string patterns;
  for (int i = 0; i < list.count; ++i) {
    const std::string pattern = entryOf(list, i).pattern;
    // The blanks around both sides make only whole patterns match, so "*.3d" would not count as
    // present because of "*.3ds".
    if ((" " + patterns + " ").find(" " + pattern + " ") != std::string::npos) continue;
    patterns += (patterns.empty() ? "" : " ") + pattern;
  }
  return "All scene files (" + patterns + ")";
}

std::string TypesInWords(const FileTypeList& list) {
  std::string words;
  for (int i = 0; i < list.count; ++i) {
    const FileTypeEntry& e = entryOf(list, i);
    words += std::string(i ? ", " : "") + e.name + " (" + e.pattern + ")";
  }
  return words;
}

int ChooseFile(std::string& path, int openFlag, const FileDialogRunner& run,
               const std::string& folder) {
  FileTypeList list = FileTypeListFor(openFlag);
  FileDialogRequest request;
  request.filterText = BuildFilterText(list);
  request.title = list.title;
  request.selectedEntry = PreselectedEntry(list);
  request.initialName = entryOf(list, request.selectedEntry).pattern;
  request.openFlag = openFlag;
  request.folder = folder;
  // Cleared before the dialog runs, so a cancelled choice leaves path empty; after an unknown
  // extension it holds the completed path although -1 is returned.
  path.clear();
  FileDialogAnswer answer = run(request);
  if (!answer.confirmed) return -1;
  path = CompletePath(answer.path, list, answer.selectedEntry);
  int entry = EntryForPath(path, list);
  if (entry < 0) return -1;
  *list.rememberedKind = entryOf(list, entry).kind;
  return *list.rememberedKind;
}
