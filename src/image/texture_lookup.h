// Texture lookup: finds a texture named by a scene (a material's map, a camera background)
// among the model's texture records, or loads the file from the folders where such files are
// kept, and keeps it as a texture record: MATRPATT (decoded at once: 24-bit BMP, Targa) or
// MATRPMMF (the file's bytes, decoded by loadImage when first needed).
//
// Names and files are untrusted. Results: 0; 2 (kTextureNotFound) no file of the name in any
// folder searched; 13 unknown extension, a name of 256 characters or more, or a path over the
// system's limit; 8 out of memory; 22, 12, 1 or -1 the image reader's refusal
// (image_result.h); otherwise the C library's error number from opening or reading. On failure
// no record is returned and the model is unchanged.
#pragma once
#include <memory>
#include <string>
#include <vector>

struct MODEL;
struct MATRPATT;

// The record named `name` in the model's pattern table, or a new one loaded from the first
// folder that holds a readable file of the name (scenePath is the scene file): the scene's
// folder; its folders named textures, texture, maps or images (any case); the folders of those
// names beside the scene's folder; the folders of SCENORA_TEXTURE_PATH (colon-separated); those
// of setTextureSearchFolders; the current folder. Every part of the name matches without regard
// to case. A name that is absolute or holds ".." is looked up by its last part only, so a scene
// cannot make the program read elsewhere. Backslashes and a drive letter in either path are
// read as a Windows path: the drive is dropped and backslashes separate folders. A new record
// is added to the model, which owns it. A file that is there but cannot be read is passed over;
// when no later one reads, its refusal is the result (kTextureNotFound only when no file of the
// name exists).
[[nodiscard]] int FindTexture(const char* scenePath, const char* name, MODEL* model,
                              MATRPATT** texture);
// The folders given with --texture-path, searched after those of SCENORA_TEXTURE_PATH, and the
// folders the window keeps (View > Texture Folders), searched after those. Each replaces its
// previous list.
void setTextureSearchFolders(const std::vector<std::string>& folders);
void setKeptTextureFolders(const std::vector<std::string>& folders);

class TextureFolderCache;
// While a scope lives, the folder listings that lookups read are kept, so that a scene naming
// many textures reads each folder once; a new scope (the next scene) reads them afresh. Without
// a scope every lookup reads the folders it needs. Scopes nest; single-threaded.
class TextureLookupScope {
 public:
  TextureLookupScope();
  ~TextureLookupScope();
  TextureLookupScope(const TextureLookupScope&) = delete;
  TextureLookupScope& operator=(const TextureLookupScope&) = delete;

 private:
  std::unique_ptr<TextureFolderCache> cache_;
  TextureFolderCache* outer_;
};
// A new texture record (owned by the caller, in no model) named `name` from the file at
// filePath, whose extension chooses the reader.
[[nodiscard]] int LoadTexture(const char* filePath, const char* name, MATRPATT** texture);
// The image kind of a file name by its extension: the text from the first "." of the name's
// last path part, at most four characters, compared without regard to case with ".BMP" (0),
// ".GIF" (1), ".JPG" and ".JIF" (2), ".TGA" (3), ".PIC", ".CEL", ".FLC" and ".FLI" (4), ".PNG"
// (5). -1 for any other.
int ExtensionKind(const char* name);
// Reports a texture that could not be found: the line "%s is not found\n" goes to the
// diagnostic output (runtime/diagnostics.h) the first time the process reports the name (an
// empty name is ignored); every active MissingTextureScope gathers the name.
void ReportMissingTexture(const char* name);
// Reports a texture that FindTexture did not give: kTextureNotFound as ReportMissingTexture
// does, any other code as a file found but unreadable, the line "NAME cannot be read: REASON"
// (the code in words and its number) the first time the process reports the name; every
// active MissingTextureScope gathers it with its reason.
void reportTextureFailure(const char* name, int code);

struct UnreadableTexture {
  std::string name;
  std::string reason;  // "not an image of its kind, or damaged (22)"
};

// Gathers the names reported missing, and those found but unreadable, while it lives, each
// once, in report order, whether or not the process had reported them before (so every opened
// scene can list what it lacks). Scopes nest; each one gathers. Single-threaded, like the
// loading it watches.
class MissingTextureScope {
 public:
  MissingTextureScope();
  ~MissingTextureScope();
  MissingTextureScope(const MissingTextureScope&) = delete;
  MissingTextureScope& operator=(const MissingTextureScope&) = delete;
  const std::vector<std::string>& names() const { return names_; }
  const std::vector<UnreadableTexture>& unreadable() const { return unreadable_; }

 private:
  friend void ReportMissingTexture(const char* name);
  friend void reportTextureFailure(const char* name, int code);
  void add(const char* name);
  void addUnreadable(const char* name, const std::string& reason);
  std::vector<std::string> names_;
  std::vector<UnreadableTexture> unreadable_;
  MissingTextureScope* outer_;
};
