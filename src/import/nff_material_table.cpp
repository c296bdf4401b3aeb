/*
 * Finds a material table in the scene file's folder and appends its entries to the caller's list.
 * The name must be a plain file name, matched exactly first and then without regard to case.
 * Parsing has no normal return: it ends by a thrown token failure, and a flag shared with the
 * caller tells an end between fields from one inside a field. Entries gather in a local list and
 * reach the caller only after a complete read.
 */
#include "import/nff_material_table.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <new>

#include "import/tokenizer.h"
#include "runtime/input_file.h"

namespace {

bool sameIgnoringCase(const char* a, const char* b) {
  for (; *a != 0 && *b != 0; ++a, ++b) {
    const char x = (*a >= 'A' && *a <= 'Z') ? char(*a + 32) : *a;
    const char y = (*b >= 'A' && *b <= 'Z') ? char(*b + 32) : *b;
    if (x != y) return false;
  }
  // True only when both names ended together: "wood" against "wood2" compares 0 with '2' and
  // fails.
  return *a == *b;
}

// A plain file name: no folder part of either system, nothing that names a folder itself.
bool plainName(const char* name) {
  if (name == nullptr || *name == 0 || std::strcmp(name, ".") == 0 ||
      std::strcmp(name, "..") == 0) {
    return false;
  }
  return std::strpbrk(name, "/\\:") == nullptr && std::strlen(name) < 256;
}

// The path of `name` in `folder` ("" for the current one): the entry of exactly that name,
// else the first whose name matches without regard to case, else none ("").
std::string findInFolder(const std::string& folder, const char* name) {
  std::string exact = folder + name;
  struct stat st;
  if (stat(exact.c_str(), &st) == 0) return exact;
  std::string found;
  if (DIR* dir = opendir(folder.empty() ? "." : folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (sameIgnoringCase(entry->d_name, name)) {
        found = folder + entry->d_name;
        break;
      }
    }
    closedir(dir);
  }
  return found;
}

// Three numbers into v, the last without moving on.
void three(Tokenizer* t, float* v) {
  v[0] = ReadNumber(t);
  v[1] = ReadNumber(t);
  // The third number stays the current token, because moving on could meet the end of the file and
  // throw before parseTable has set its flag again.
  if (t->type == kTokenFloat) {
    v[2] = t->floatValue;
  } else if (t->type == kTokenInteger) {
    v[2] = float(t->intValue);
  } else {
    FailToken(t, kTokenNumberExpected);
  }
}

float one(Tokenizer* t) {
  if (t->type == kTokenFloat) return t->floatValue;
  if (t->type == kTokenInteger) return float(t->intValue);
  FailToken(t, kTokenNumberExpected);
}

// Parses the table into `out`; always leaves by a TokenFailure (kTokenEnd where an entry or
// the header may end: `whole` says whether it did).
void parseTable(Tokenizer* t, std::vector<NffTableMaterial>* out, bool* whole) {
  *whole = false;
  NextToken(t);
  if (!IsKeyword(t, "mat")) FailToken(t, kTokenBadHeader);
  *whole = true;
  NextToken(t);
  if (IsKeyword(t, "version")) {
    *whole = false;
    NextToken(t);
    if (one(t) > 3.0f) FailToken(t, kTokenBadHeader);
    *whole = true;
    NextToken(t);
  }
  if (IsKeyword(t, "valid")) {
    // Skips the names listed on the same line; the first token of a new line ends the list.
    NextToken(t);
    while (t->type == kTokenIdentifier && t->lineStart == 0) NextToken(t);
  }
  for (;;) {
    if (!IsKeyword(t, "matdef")) FailToken(t, kTokenIdentifierExpected);
    // The entry exists before its first field is read, so a "matdef" at the very end of the file
    // still yields one, with default values.
    out->emplace_back();
    NextToken(t);
    while (t->type == kTokenIdentifier && !IsKeyword(t, "matdef")) {
      NffTableMaterial& m = out->back();
      // Copied because the next token replaces the tokenizer's text, while the word is still
      // compared below.
      const std::string word = t->text;
      *whole = false;
      NextToken(t);
      if (word == "ambient" || word == "ambientdiffuse") three(t, m.ambient);
      if (word == "diffuse") three(t, m.diffuse);
      if (word == "ambientdiffuse") std::memcpy(m.diffuse, m.ambient, sizeof m.diffuse);
      if (word == "specular") three(t, m.specular);
      if (word == "emissive") three(t, m.emissive);
      if (word == "shininess") m.shininess = one(t);
      if (word == "opacity") m.opacity = one(t);
      if (word != "ambient" && word != "ambientdiffuse" && word != "diffuse" &&
          word != "specular" && word != "emissive" && word != "shininess" && word != "opacity") {
        FailToken(t, kTokenIdentifierExpected);
      }
      *whole = true;
      NextToken(t);
    }
  }
}

}  // namespace

bool ReadNffMaterialTable(const char* scenePath, const char* name,
                          std::vector<NffTableMaterial>* entries, std::string* reason) {
  if (!plainName(name)) {
    *reason = "the material table name is not a plain file name";
    return false;
  }
  const std::string scene = scenePath != nullptr ? scenePath : "";
  // Keeps the final slash: "a/b.nff" gives "a/". Without a slash rfind returns npos, npos + 1
  // wraps to 0 and the folder is empty.
  const std::string path = findInFolder(scene.substr(0, scene.rfind('/') + 1), name);
  std::FILE* file = path.empty() ? nullptr : openInputFile(path.c_str(), nullptr);
  if (file == nullptr) {
    *reason = std::string(name) + " is not found";
    return false;
  }
  Tokenizer* t = NewTokenizer(ReadTokenFile, file);
  if (t == nullptr) {
    std::fclose(file);
    throw std::bad_alloc();
  }
  t->lineComments = 1;
  std::vector<NffTableMaterial> read;
  bool whole = false;
  int32_t code = 0;
  try {
    parseTable(t, &read, &whole);
  } catch (const TokenFailure& failure) {
    code = failure.code;
  } catch (...) {
    FreeTokenizer(t);
    std::fclose(file);
    throw;
  }
  FreeTokenizer(t);
  std::fclose(file);
  // Reaching the end is the only success, and only between fields: a file that stops after
  // "diffuse 0.5" also runs into its end, but leaves `whole` false.
  if (code != kTokenEnd || !whole) {
    *reason = std::string(name) + " is not a material table of this format, or damaged";
    return false;
  }
  entries->insert(entries->end(), read.begin(), read.end());
  return true;
}
