// The scene file types the program opens, one row each: the one table that the file dialog's
// filters, the kind found from a path, and the installed desktop files (the launcher's and the
// thumbnailer's MIME lines, the MIME globs, the AppStream media types, the bash completion) and
// the --help text follow. tests/app/file_types_test.cpp checks the files against it; a new type
// is a row here, its kind in FileKind and its reader in OpenByKind (doc/scenora_doc.cpp).
#pragma once
#include <cstdint>

#include "doc/scenora_doc.h"

struct SceneType {
  const char* extension;  // lower case, without the dot: "kdf" (paths match it in any case)
  FileKind kind;
  const char* mimeType;
  bool systemMimeType;     // the desktop's own type (shared-mime-info defines it; we do not again)
  const char* filterName;  // the file dialog's name of the type: "Korvid drawing (*.kdf)"
  const char* pattern;     // the file dialog's pattern
  const char* reader;      // what reads it, in words
};

inline constexpr SceneType kSceneTypes[] = {
    {"kdf", kKindDrawing, "application/x-korvid-drawing", false, "Korvid drawing", "*.kdf",
     "the drawing loader, plain or compressed, versions 102 to 112"},
    {"3ds", kKindBinary3ds, "image/x-3ds", true, "3D Studio", "*.3ds",
     "the import driver's 3D Studio binary reader"},
    {"asc", kKindAscii3ds, "model/x-3ds-ascii", false, "3D Studio", "*.asc",
     "the import driver's 3D Studio ASCII reader"},
    {"nff", kKindNff, "model/x-nff", false, "Sense8", "*.nff",
     "the import driver's neutral file readers, Sense8 or classic by content"},
};
