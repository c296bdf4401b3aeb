#include "image/texture_lookup.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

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
  // Only a single ASCII letter before the colon counts as a drive: "C:\maps\Wood.GIF" becomes
  // "/maps/Wood.GIF", while "ab:c" is left alone.
  if (p.size() >= 2 && p[1] == ':' &&
      ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
    p.erase(0, 2);
  }
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  return p;
}

std::string lowerCased(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return text;
}

// The names of the folders beside a scene (and one level up) where textures are kept.
const char* const kTextureFolderNames[] = {"textures", "texture", "maps", "images"};

// A folder's entries by their lower-cased names, each list sorted (the exact name is preferred
// where several entries differ only in case).
struct FolderListing {
  bool exists = false;
  std::unordered_map<std::string, std::vector<std::string>> entries;
};

}  // namespace

// Folder listings, kept while a TextureLookupScope lives (one scene's import), so that many
// names looked up in a large folder read it once.
class TextureFolderCache {
 public:
  const FolderListing& folder(const std::string& path) {
    auto found = listings_.find(path);
    if (found != listings_.end()) return found->second;
    FolderListing& listing = listings_[path];
    if (DIR* dir = opendir(path.empty() ? "." : path.c_str())) {
      listing.exists = true;
      while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        listing.entries[lowerCased(name)].push_back(name);
      }
      closedir(dir);
      for (auto& [lower, names] : listing.entries) std::sort(names.begin(), names.end());
    }
    return listing;
  }
  void clear() { listings_.clear(); }

 private:
  std::unordered_map<std::string, FolderListing> listings_;
};

namespace {
TextureFolderCache* activeCache = nullptr;  // the innermost scope's, or null
std::vector<std::string>& optionFolders() {
  static std::vector<std::string> folders;
  return folders;
}
std::vector<std::string>& keptFolders() {
  static std::vector<std::string> folders;
  return folders;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entry of `folder` named `part` without regard to case: the exact name when there is one,
// else the first in sorted order; empty when there is none.
std::string entryIgnoringCase(TextureFolderCache& cache, const std::string& folder,
                              const std::string& part) {
  const FolderListing& listing = cache.folder(folder);
  auto found = listing.entries.find(lowerCased(part));
  if (found == listing.entries.end()) return {};
  for (const std::string& name : found->second) {
    if (name == part) return name;
  }
  return found->second.front();
}

// folder + the parts, each matched in its folder without regard to case; empty when a part is
// not there.
std::string resolveIgnoringCase(TextureFolderCache& cache, const std::string& folder,
                                const std::vector<std::string>& parts) {
  std::string path = folder;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string entry = entryIgnoringCase(cache, path, parts[i]);
    if (entry.empty()) return {};
    path += entry;
    if (i + 1 < parts.size()) path += '/';
  }
  return path;
}

// The parts of a texture name to look up below a folder. A name that is absolute or climbs out
// of its folder ("..") is looked up by its last part only, so that no scene can make the program
// read a file outside the folders it searches.
std::vector<std::string> safeParts(const std::string& name) {
  std::vector<std::string> parts;
  bool climbs = !name.empty() && name[0] == '/';
  for (std::size_t at = 0; at <= name.size();) {
    std::size_t end = name.find('/', at);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      climbs = true;
      continue;
    }
    parts.push_back(part);
  }
  if (climbs && parts.size() > 1) parts.erase(parts.begin(), parts.end() - 1);
  return parts;
}

// The folder that holds `folder` ("a/b/" gives "a/", "" gives "../"); `folder` itself for the
// root.
std::string parentFolder(const std::string& folder) {
  if (folder.empty() || folder.ends_with("../") || folder == "../") return folder + "../";
  if (folder == "/") return folder;
  const std::size_t slash = folder.rfind('/', folder.size() - 2);
  return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

// The folders searched, in order: the scene's own; its folders named textures, texture, maps
// or images (any case), then those beside the scene's folder; the folders of
// SCENORA_TEXTURE_PATH, then those of setTextureSearchFolders and setKeptTextureFolders; the
// current folder. Each ends with '/' (the current folder is "").
std::vector<std::string> searchFolders(TextureFolderCache& cache, const std::string& sceneFolder) {
  std::vector<std::string> folders = {sceneFolder};
  std::vector<std::string> bases = {sceneFolder};
  const std::string parent = parentFolder(sceneFolder);
  if (parent != sceneFolder) bases.push_back(parent);  // the root has nothing above
  for (const std::string& base : bases) {
    const FolderListing& listing = cache.folder(base);
    for (const char* kind : kTextureFolderNames) {
      auto found = listing.entries.find(kind);
      if (found == listing.entries.end()) continue;
      for (const std::string& name : found->second) {
        if (isDirectory(base + name)) folders.push_back(base + name + "/");
      }
    }
  }
  auto add = [&](std::string folder) {
    if (folder.empty()) return;
    if (folder.back() != '/') folder += '/';
    folders.push_back(folder);
  };
  if (const char* path = std::getenv("SCENORA_TEXTURE_PATH")) {
    const std::string list = path;
    for (std::size_t at = 0; at <= list.size();) {
      std::size_t end = list.find(':', at);
      if (end == std::string::npos) end = list.size();
      add(list.substr(at, end - at));
      at = end + 1;
    }
  }
  for (const std::string& folder : optionFolders()) add(folder);
  for (const std::string& folder : keptFolders()) add(folder);
  folders.push_back("");
  return folders;
}

// The whole file into a new MATRPMMF.
int keepFileBytes(const char* filePath, const char* name, int32_t kind, MATRPATT** texture) {
  // The record is handed out only when complete. The file is closed on both paths, and a failure
  // after that deletes the record together with the result.
  std::FILE* file = nullptr;
  int r = openImageFile(filePath, &file);
  if (r != 0) return r;
  ImageSource source;
  r = fileSource(file, &source);
  // byteCount is a signed 32-bit field, so a larger file is refused before its size is narrowed.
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
      // A file that merely became shorter sets no error in the source, so EIO reports it.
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
  // Opens and closes the file for the header alone; LoadTexture then opens it again from the start
  // to load it.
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

// Head of the chain of living scopes, linked through outer_; null when there is none.
MissingTextureScope* innermostScope = nullptr;

// The process-wide list of names already reported; it only grows.
std::vector<std::string>& reportedNames() {
  // Built on the first call, so reporting does not depend on the order in which globals are
  // initialised.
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

// Returns 0 with a new record, or a code with *texture left null. The record bears name, which may
// differ from filePath.
int LoadTexture(const char* filePath, const char* name, MATRPATT** texture) {
  // Cleared before the checks, so a caller finds null after every refusal.
  if (texture != nullptr) *texture = nullptr;
  if (filePath == nullptr || name == nullptr || texture == nullptr) return kTextureInvalid;
  if (std::strlen(name) >= kNameLimit || std::strlen(filePath) >= PATH_MAX) {
    return kTextureInvalid;
  }
  int kind = ExtensionKind(filePath);
  if (kind < 0) return kTextureInvalid;
  // A 24-bit BMP is decoded now; one of another depth falls through and is kept as file bytes. A
  // header that cannot be read ends the load here.
  if (kind == 0) {
    int32_t bits = 0;
    int r = bmpBits(filePath, &bits);
    if (r != 0) return r;
    if (bits == 24) return decodeFile(filePath, name, kBmpFormat, texture);
  }
  // Targa must be decoded here, since installImageDecoders installs no decoder for kind 3.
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
  const std::vector<std::string> parts = safeParts(localPath(name));
  if (parts.empty()) return kTextureNotFound;
  std::string scene = localPath(scenePath != nullptr ? scenePath : "");
  std::string folder = scene.substr(0, scene.rfind('/') + 1);  // empty without a folder
  TextureFolderCache ownCache;
  TextureFolderCache& cache = activeCache != nullptr ? *activeCache : ownCache;
  // The first file of the name that reads wins; a file that is there but cannot be read is
  // passed over, and its refusal is the result when no later one reads.
  int refusal = 0;
  for (const std::string& candidateFolder : searchFolders(cache, folder)) {
    const std::string path = resolveIgnoringCase(cache, candidateFolder, parts);
    if (path.empty() || isDirectory(path)) continue;
    MATRPATT* record = nullptr;
    const int r =
        path.size() >= PATH_MAX ? kTextureInvalid : LoadTexture(path.c_str(), name, &record);
    if (r == 0) {
      addPattern(model, record);
      *texture = record;
      return 0;
    }
    if (refusal == 0) refusal = r;
  }
  return refusal != 0 ? refusal : kTextureNotFound;
}

void setTextureSearchFolders(const std::vector<std::string>& folders) { optionFolders() = folders; }

void setKeptTextureFolders(const std::vector<std::string>& folders) { keptFolders() = folders; }

TextureLookupScope::TextureLookupScope()
    : cache_(std::make_unique<TextureFolderCache>()), outer_(activeCache) {
  activeCache = cache_.get();
}

// Scopes end in the reverse order of their start.
TextureLookupScope::~TextureLookupScope() { activeCache = outer_; }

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

void reportTextureFailure(const char* name, int code) {
  if (name == nullptr || name[0] == '\0') return;
  if (code == kTextureNotFound) {
    ReportMissingTexture(name);
    return;
  }
  const std::string reason = describeResult(kTextureResults, code);
  for (MissingTextureScope* s = innermostScope; s != nullptr; s = s->outer_) {
    s->addUnreadable(name, reason);
  }
  static std::vector<std::string> reported;  // names already printed as unreadable
  for (const std::string& n : reported) {
    if (n == name) return;
  }
  printDiagnostic("%s cannot be read: %s\n", name, reason.c_str());
  reported.emplace_back(name);
}

// Saves the previous head before taking its place, which lets the destructor restore it.
MissingTextureScope::MissingTextureScope() : outer_(innermostScope) { innermostScope = this; }

MissingTextureScope::~MissingTextureScope() {
  // Scopes end in the reverse order of their start.
  innermostScope = outer_;
}

// Keeps each name once per scope, in the order of first report.
void MissingTextureScope::add(const char* name) {
  for (const std::string& n : names_) {
    if (n == name) return;
  }
  names_.emplace_back(name);
}

void MissingTextureScope::addUnreadable(const char* name, const std::string& reason) {
  for (const UnreadableTexture& u : unreadable_) {
    if (u.name == name) return;
  }
  unreadable_.push_back({name, reason});
}
