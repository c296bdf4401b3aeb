#include "image/texture_lookup.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "image/bmp_reader.h"
#include "image/image_reader.h"
#include "image/image_result.h"
#include "model/patterns.h"
#include "model/tree.h"
#include "runtime/diagnostics.h"
#include "runtime/memory.h"

namespace {
constexpr std::size_t kNameLimit = 256;  // names of this length or more are refused

// A Windows-written path in this system's form: a drive letter ("C:") dropped, backslashes
// turned into slashes.
std::string localPath(const char* path) {
  std::string p = path;
  if (p.size() >= 2 && p[1] == ':' &&
      ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
    p.erase(0, 2);
  }
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  return p;
}

bool sameIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a + 32) : *a;
    char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b + 32) : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

// folder + relative, each part of `relative` matched in its folder without regard to case
// when no entry has exactly its name (as the scene's own system would find it).
std::string resolveIgnoringCase(std::string folder, const std::string& relative) {
  std::size_t at = 0;
  while (at <= relative.size()) {
    std::size_t end = relative.find('/', at);
    if (end == std::string::npos) end = relative.size();
    std::string part = relative.substr(at, end - at);
    at = end + 1;
    if (part.empty()) continue;
    std::string exact = folder + part;
    struct stat st;
    if (stat(exact.c_str(), &st) != 0) {
      if (DIR* dir = opendir(folder.empty() ? "." : folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
          if (sameIgnoringCase(entry->d_name, part.c_str())) {
            exact = folder + entry->d_name;
            break;
          }
        }
        closedir(dir);
      }
    }
    folder = exact;
    if (end < relative.size()) folder += '/';
  }
  return folder;
}

std::string lowerCased(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return text;
}

// The whole file into a new MATRPMMF.
int keepFileBytes(const char* filePath, const char* name, int32_t kind, MATRPATT** texture) {
  std::FILE* file = nullptr;
  int r = openImageFile(filePath, &file);
  if (r != 0) return r;
  ImageSource source;
  r = fileSource(file, &source);
  if (r == 0 && source.size > static_cast<uint64_t>(INT32_MAX)) r = EFBIG;
  MATRPMMF* record = nullptr;
  if (r == 0) {
    record = static_cast<MATRPMMF*>(newNamedRecord(name, &MATRPMMF_class));
    if (record == nullptr) r = kTextureOutOfMemory;
  }
  if (r == 0) {
    record->imageKind = kind;
    record->byteCount = static_cast<int32_t>(source.size);
    record->fileName = rtStrdup(filePath);
    record->bytes = static_cast<uint8_t*>(rtAlloc(static_cast<std::size_t>(source.size)));
    if (record->fileName == nullptr || record->bytes == nullptr) {
      r = kTextureOutOfMemory;
    } else if (!sourceReadAll(&source, record->bytes, static_cast<std::size_t>(source.size))) {
      r = source.error != 0 ? source.error : EIO;
    }
  }
  std::fclose(file);
  if (r != 0) {
    deleteRecord(record);
    return r;
  }
  *texture = record;
  return 0;
}

// A new MATRPATT with the file decoded at once.
int decodeFile(const char* filePath, const char* name, const ImageFormat& format,
               MATRPATT** texture) {
  std::FILE* file = nullptr;
  int r = openImageFile(filePath, &file);
  if (r != 0) return r;
  ImageSource source;
  r = fileSource(file, &source);
  MATRPATT* record = nullptr;
  if (r == 0) {
    record = static_cast<MATRPATT*>(newNamedRecord(name, &MATRPATT_class));
    if (record == nullptr) r = kTextureOutOfMemory;
  }
  if (r == 0) {
    DecodedImage image;
    r = decodeImage(format, &source, 0, &image);
    if (r == 0) storeDecodedImage(record, &image);
  }
  std::fclose(file);
  if (r != 0) {
    deleteRecord(record);
    return r;
  }
  *texture = record;
  return 0;
}

// Bits per pixel of a BMP file from its header, or the header's error.
int bmpBits(const char* filePath, int32_t* bits) {
  std::FILE* file = nullptr;
  int r = openImageFile(filePath, &file);
  if (r != 0) return r;
  ImageSource source;
  r = fileSource(file, &source);
  ImageHeader header;
  if (r == 0) r = bmpReadHeader(&source, &header, bits);
  std::fclose(file);
  return r;
}

MissingTextureScope* innermostScope = nullptr;

// The process-wide list of names already reported; it only grows.
std::vector<std::string>& reportedNames() {
  static std::vector<std::string> names;
  return names;
}
}  // namespace

int ExtensionKind(const char* name) {
  if (name == nullptr) return -1;
  const char* file = name;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') file = p + 1;
  }
  const char* dot = std::strchr(file, '.');
  if (dot == nullptr) return -1;
  char ext[5] = {};
  for (int i = 0; i < 4 && dot[i] != '\0'; ++i) {
    char c = dot[i];
    ext[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  }
  static const struct {
    const char* ext;
    int kind;
  } kinds[] = {{".BMP", 0}, {".GIF", 1}, {".JPG", 2}, {".JIF", 2}, {".TGA", 3},
               {".PIC", 4}, {".CEL", 4}, {".FLC", 4}, {".FLI", 4}, {".PNG", 5}};
  for (const auto& k : kinds) {
    if (std::strcmp(ext, k.ext) == 0) return k.kind;
  }
  return -1;
}

int LoadTexture(const char* filePath, const char* name, MATRPATT** texture) {
  if (texture != nullptr) *texture = nullptr;
  if (filePath == nullptr || name == nullptr || texture == nullptr) return kTextureInvalid;
  if (std::strlen(name) >= kNameLimit || std::strlen(filePath) >= PATH_MAX) {
    return kTextureInvalid;
  }
  int kind = ExtensionKind(filePath);
  if (kind < 0) return kTextureInvalid;
  if (kind == 0) {
    int32_t bits = 0;
    int r = bmpBits(filePath, &bits);
    if (r != 0) return r;
    if (bits == 24) return decodeFile(filePath, name, kBmpFormat, texture);
  }
  if (kind == 3) return decodeFile(filePath, name, kTargaFormat, texture);
  return keepFileBytes(filePath, name, kind, texture);
}

int FindTexture(const char* scenePath, const char* name, MODEL* model, MATRPATT** texture) {
  if (texture != nullptr) *texture = nullptr;
  if (name == nullptr || model == nullptr || texture == nullptr) return kTextureInvalid;
  if (std::strlen(name) >= kNameLimit) return kTextureInvalid;
  if (DBOBJ* found = findByName(model, name, &MATRPATT_class)) {
    *texture = static_cast<MATRPATT*>(found);
    return 0;
  }
  // First beside the scene, the name matched without regard to case; then the lower-cased
  // name relative to the current folder.
  std::string scene = localPath(scenePath != nullptr ? scenePath : "");
  std::string folder = scene.substr(0, scene.rfind('/') + 1);  // empty without a folder
  std::string local = localPath(name);
  std::size_t start = local.find_first_not_of('/');
  std::string beside =
      resolveIgnoringCase(folder, start == std::string::npos ? "" : local.substr(start));
  MATRPATT* record = nullptr;
  int r = beside.size() >= PATH_MAX ? kTextureInvalid : LoadTexture(beside.c_str(), name, &record);
  if (r != 0) r = LoadTexture(lowerCased(local).c_str(), name, &record);
  if (r != 0) return r;
  addPattern(model, record);
  *texture = record;
  return 0;
}

void ReportMissingTexture(const char* name) {
  if (name == nullptr || name[0] == '\0') return;
  for (MissingTextureScope* s = innermostScope; s != nullptr; s = s->outer_) s->add(name);
  std::vector<std::string>& reported = reportedNames();
  for (const std::string& n : reported) {
    if (n == name) return;
  }
  printDiagnostic("%s is not found\n", name);
  reported.insert(reported.begin(), name);
}

MissingTextureScope::MissingTextureScope() : outer_(innermostScope) { innermostScope = this; }

MissingTextureScope::~MissingTextureScope() {
  // Scopes end in the reverse order of their start.
  innermostScope = outer_;
}

void MissingTextureScope::add(const char* name) {
  for (const std::string& n : names_) {
    if (n == name) return;
  }
  names_.emplace_back(name);
}
