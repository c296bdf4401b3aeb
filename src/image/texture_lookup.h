// Texture lookup: finds a texture named by a scene (a material's map, a camera background)
// among the model's texture records, or loads the file beside the scene or in the current
// folder, and keeps it as a texture record: MATRPATT (decoded at once: 24-bit BMP, Targa) or
// MATRPMMF (the file's bytes, decoded by loadImage when first needed).
//
// Names and files are untrusted. Results: 0; 13 unknown extension, a name of 256 characters or
// more, or a path over the system's limit; 8 out of memory; 22, 12, 1 or -1 the image reader's
// refusal (image_result.h); otherwise the C library's error number from opening or reading.
// On failure no record is returned and the model is unchanged.
#pragma once
#include <string>
#include <vector>

struct MODEL;
struct MATRPATT;

// The record named `name` in the model's pattern table, or a new one loaded from the scene's
// folder (scenePath is the scene file; the file name matches there without regard to case),
// else from the lower-cased name relative to the current folder; a new record is added to the
// model, which owns it. Backslashes and a drive letter in either path are read as a Windows
// path: the drive is dropped and backslashes separate folders.
int FindTexture(const char* scenePath, const char* name, MODEL* model, MATRPATT** texture);
// A new texture record (owned by the caller, in no model) named `name` from the file at
// filePath, whose extension chooses the reader.
int LoadTexture(const char* filePath, const char* name, MATRPATT** texture);
// The image kind of a file name by its extension: the text from the first "." of the name's
// last path part, at most four characters, compared without regard to case with ".BMP" (0),
// ".GIF" (1), ".JPG" and ".JIF" (2), ".TGA" (3), ".PIC", ".CEL", ".FLC" and ".FLI" (4), ".PNG"
// (5). -1 for any other.
int ExtensionKind(const char* name);
// Reports a texture that could not be found: the line "%s is not found\n" goes to the
// diagnostic output (runtime/diagnostics.h) the first time the process reports the name (an
// empty name is ignored); every active MissingTextureScope gathers the name.
void ReportMissingTexture(const char* name);

// Gathers the names reported missing while it lives, each once, in report order, whether or
// not the process had reported them before (so every opened scene can list what it lacks).
// Scopes nest; each one gathers. Single-threaded, like the loading it watches.
class MissingTextureScope {
 public:
  MissingTextureScope();
  ~MissingTextureScope();
  MissingTextureScope(const MissingTextureScope&) = delete;
  MissingTextureScope& operator=(const MissingTextureScope&) = delete;
  const std::vector<std::string>& names() const { return names_; }

 private:
  friend void ReportMissingTexture(const char* name);
  void add(const char* name);
  std::vector<std::string> names_;
  MissingTextureScope* outer_;
};
