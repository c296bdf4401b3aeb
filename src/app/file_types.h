// The file dialog's table of file types and the rules of ChooseFile that do not need a window:
// the filter text in its '|'-separated form, its translation into Qt name filters, the
// extension appended from the selected filter, and the kind found by extension.
//
// Nothing here touches the file system or the user's input beyond the strings it is given; a
// path typed by the user is just text. The one piece of state is the kind last chosen in each
// list, which lives for the whole run and is never stored.
#pragma once
#include <functional>
#include <string>
#include <vector>

// One row of the file-type table: the type's name, its file pattern ("*.kdf") and its FileKind.
struct FileTypeEntry {
  const char* name;
  const char* pattern;
  int kind;
};

// The whole table; the Open list is entries 0 to 3, the Import list entries 1 to 3.
const std::vector<FileTypeEntry>& FileTypeTable();

// One list of the dialog: a slice of the table with its title, remembered and default kind.
struct FileTypeList {
  int first;  // index of the first entry in the table
  int count;
  const char* title;
  int* rememberedKind;  // the kind last chosen in this list; changed by ChooseFile
  int defaultKind;
};
FileTypeList FileTypeListFor(int openFlag);
// Puts both remembered kinds back to their start values (13 for Open, 16 for Import).
void ResetRememberedKinds();

// "%s%s (%s)|%s|" for every entry, then "%s||".
std::string BuildFilterText(const FileTypeList& list);
// The name filters of a '|'-separated filter text, in order: "Korvid drawing (*.kdf)", ...
std::vector<std::string> QtNameFilters(const std::string& filterText);
// Index within the list of the entry to pre-select: the remembered kind, else the default kind,
// else 0.
int PreselectedEntry(const FileTypeList& list);
// The extension of the path's file name, dot included ("" when the name has no dot).
std::string PathExtension(const std::string& path);
// Appends the selected entry's pattern without its '*' when the extension, dot included, is
// shorter than 4 characters.
std::string CompletePath(const std::string& path, const FileTypeList& list, int selectedEntry);
// Index within the list of the first entry whose pattern without '*' equals the extension
// without regard to case; -1 when none does.
int EntryForPath(const std::string& path, const FileTypeList& list);

// True when the typed name is a wildcard pattern ('*', '?' or '['): the dialog then filters
// its list by it instead of choosing a file.
bool IsNamePattern(const std::string& name);
// The filter of every type of the list, offered first: "All scene files (*.kdf *.3ds ...)".
std::string AllTypesFilter(const FileTypeList& list);
// The list's types in words for a message: "Korvid drawing (*.kdf), 3D Studio (*.3ds), ...".
std::string TypesInWords(const FileTypeList& list);

// What the dialog is asked to show and what it answers; the Qt side fills the answer.
struct FileDialogRequest {
  std::string filterText;  // the '|'-separated form
  std::string title;
  int selectedEntry;        // within the list
  std::string initialName;  // the pre-selected entry's pattern
  int openFlag = 1;         // which list (FileTypeListFor) the dialog checks names against
  std::string folder;       // where the dialog starts; empty: the current folder
};
struct FileDialogAnswer {
  bool confirmed = false;
  std::string path;
  int selectedEntry = 0;  // the filter selected when the dialog closed; -1 for all types
};
using FileDialogRunner = std::function<FileDialogAnswer(const FileDialogRequest&)>;

// Shows the dialog through run and returns the chosen FileKind, or -1 when nothing is to be
// opened (cancelled, or an extension that no entry has). path receives the chosen path. The
// dialog starts in `folder` (empty: the current folder).
[[nodiscard]] int ChooseFile(std::string& path, int openFlag, const FileDialogRunner& run,
                             const std::string& folder = std::string());
