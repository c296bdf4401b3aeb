/*
 * Looks up OpenGL and GLU functions at run time and answers what a context's version and extension
 * strings allow. CGLFunctionTable comes first: it opens both libraries, copies the context roles
 * and stops filling at the first missing entry, with `failed` set. The array and framebuffer
 * tables are built from a table that did not fail, borrow its library handles and getProcAddress,
 * and set `available` only when their whole name list was found. The version and extension tests
 * at the end work on plain strings and need no table.
 */
#include "gl/gl_function_table.h"

#include <dlfcn.h>

#include <cstring>

// Roles first, then the OpenGL names, then the two GLU names. The OpenGL part comes from the same
// list that the constructor expands to fetch its entries, so a name added there reaches both.
const char* const kGLTableEntryNames[kGLTableEntryCount] = {
    "createContext",  "deleteContext",  "getCurrentContext", "getCurrentDrawable",
    "getProcAddress", "makeCurrent",    "shareLists",
#define SCENORA_GL_ENTRY(name) #name,
#include "gl/gl_entry_names.inc"
#undef SCENORA_GL_ENTRY
    "gluErrorString", "gluPerspective",
};

namespace {

// Stores one entry unless an earlier one was missing; a missing entry sets the flag.
template <class Fn>
void fetch(CGLFunctionTable* t, Fn* slot, void* address) {
  // The first failure sticks: later calls leave their slots null, so a failed table holds only the
  // entries before the missing one.
  if (t->failed != 0) return;
  if (address == nullptr) {
    t->failed = 1;
    return;
  }
  // POSIX lets a data pointer from dlsym be turned into a function pointer.
  std::memcpy(slot, &address, sizeof address);
}

// A role already has its function type, so plain assignment does here; the failure flag works as
// in fetch.
template <class Fn>
void fetchRole(CGLFunctionTable* t, Fn* slot, Fn role) {
  if (t->failed != 0) return;
  if (role == nullptr) {
    t->failed = 1;
    return;
  }
  *slot = role;
}

void* symbol(CGLFunctionTable* t, void* library, const char* name) {
  // Once the table has failed there is no lookup, and fetch tests the same flag before it looks at
  // this null.
  return t->failed != 0 ? nullptr : dlsym(library, name);
}

}  // namespace

CGLFunctionTable::CGLFunctionTable(const ContextRoles* roles, const char* openGLLibraryName,
                                   const char* utilityLibraryName) {
  // Clears the flag and every slot before anything is loaded, so an early return leaves null
  // pointers and not stray values.
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  // RTLD_LOCAL keeps the library's names out of the global lookup, so entries are found through
  // this handle; RTLD_NOW makes unresolved symbols fail here and not at a later call.
  openGLLibrary = dlopen(openGLLibraryName, RTLD_NOW | RTLD_LOCAL);
  utilityLibrary = dlopen(utilityLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (openGLLibrary == nullptr || utilityLibrary == nullptr) failed = 1;
  if (roles == nullptr) failed = 1;
  if (failed != 0) return;

  fetchRole(this, &createContext, roles->createContext);
  fetchRole(this, &deleteContext, roles->deleteContext);
  fetchRole(this, &getCurrentContext, roles->getCurrentContext);
  fetchRole(this, &getCurrentDrawable, roles->getCurrentDrawable);
  fetchRole(this, &getProcAddress, roles->getProcAddress);
  fetchRole(this, &makeCurrent, roles->makeCurrent);
  fetchRole(this, &shareLists, roles->shareLists);
// The argument is a name, made a member and a string: it cannot stand in parentheses.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define SCENORA_GL_ENTRY(name) fetch(this, &name, symbol(this, openGLLibrary, #name));
#include "gl/gl_entry_names.inc"
#undef SCENORA_GL_ENTRY
  fetch(this, &gluErrorString, symbol(this, utilityLibrary, "gluErrorString"));
  fetch(this, &gluPerspective, symbol(this, utilityLibrary, "gluPerspective"));
}

const char* const kGLArrayEntryNames[kGLArrayEntryCount] = {
    "glEnableClientState", "glDisableClientState", "glVertexPointer", "glNormalPointer",
    "glDrawElements",      "glGenBuffers",         "glBindBuffer",    "glBufferData",
    "glDeleteBuffers",     "glTexCoordPointer",    "glGenTextures",   "glBindTexture",
    "glDeleteTextures"};

CGLArrayTable::CGLArrayTable(const CGLFunctionTable* table) {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  if (table == nullptr || table->failed != 0) return;
  // The mipmap builder does not count towards `available`: it may be null while `available` is 1,
  // so it needs its own test before a call.
  void* builder = dlsym(table->utilityLibrary, "gluBuild2DMipmaps");
  std::memcpy(&gluBuild2DMipmaps, &builder, sizeof builder);
  // Addresses are gathered here first, so one missing name returns with all these members still
  // null and not half of them set.
  void* addresses[kGLArrayEntryCount];
  for (int i = 0; i < kGLArrayEntryCount; ++i) {
    addresses[i] = dlsym(table->openGLLibrary, kGLArrayEntryNames[i]);
    // Entries the library does not export are asked of the binding, whose answer is for the
    // current context.
    if (addresses[i] == nullptr) addresses[i] = table->getProcAddress(kGLArrayEntryNames[i]);
    if (addresses[i] == nullptr) return;
  }
  // POSIX lets a data pointer from dlsym be turned into a function pointer.
  std::memcpy(&glEnableClientState, &addresses[0], sizeof addresses[0]);
  // Each index is the name's place in kGLArrayEntryNames, for example 9 for glTexCoordPointer;
  // reordering the names means changing these numbers too.
  std::memcpy(&glDisableClientState, &addresses[1], sizeof addresses[1]);
  std::memcpy(&glVertexPointer, &addresses[2], sizeof addresses[2]);
  std::memcpy(&glNormalPointer, &addresses[3], sizeof addresses[3]);
  std::memcpy(&glDrawElements, &addresses[4], sizeof addresses[4]);
  std::memcpy(&glGenBuffers, &addresses[5], sizeof addresses[5]);
  std::memcpy(&glBindBuffer, &addresses[6], sizeof addresses[6]);
  std::memcpy(&glBufferData, &addresses[7], sizeof addresses[7]);
  std::memcpy(&glDeleteBuffers, &addresses[8], sizeof addresses[8]);
  std::memcpy(&glTexCoordPointer, &addresses[9], sizeof addresses[9]);
  std::memcpy(&glGenTextures, &addresses[10], sizeof addresses[10]);
  std::memcpy(&glBindTexture, &addresses[11], sizeof addresses[11]);
  std::memcpy(&glDeleteTextures, &addresses[12], sizeof addresses[12]);
  available = 1;
}

const char* const kGLFramebufferEntryNames[kGLFramebufferEntryCount] = {
    "glGenFramebuffers",         "glDeleteFramebuffers",     "glBindFramebuffer",
    "glFramebufferRenderbuffer", "glCheckFramebufferStatus", "glGenRenderbuffers",
    "glDeleteRenderbuffers",     "glBindRenderbuffer",       "glRenderbufferStorageMultisample",
    "glBlitFramebuffer"};

CGLFramebufferTable::CGLFramebufferTable(const CGLFunctionTable* table) {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  if (table == nullptr || table->failed != 0) return;
  // As in the array table, nothing is stored until all the names have an address; here too the
  // indices below follow the name list.
  void* addresses[kGLFramebufferEntryCount];
  for (int i = 0; i < kGLFramebufferEntryCount; ++i) {
    addresses[i] = dlsym(table->openGLLibrary, kGLFramebufferEntryNames[i]);
    if (addresses[i] == nullptr) addresses[i] = table->getProcAddress(kGLFramebufferEntryNames[i]);
    if (addresses[i] == nullptr) return;
  }
  // POSIX lets a data pointer from dlsym be turned into a function pointer; the members are
  // function pointers in the order of the names.
  static_assert(sizeof(CGLFramebufferTable) >= kGLFramebufferEntryCount * sizeof(void*));
  std::memcpy(&glGenFramebuffers, &addresses[0], sizeof(void*));
  std::memcpy(&glDeleteFramebuffers, &addresses[1], sizeof(void*));
  std::memcpy(&glBindFramebuffer, &addresses[2], sizeof(void*));
  std::memcpy(&glFramebufferRenderbuffer, &addresses[3], sizeof(void*));
  std::memcpy(&glCheckFramebufferStatus, &addresses[4], sizeof(void*));
  std::memcpy(&glGenRenderbuffers, &addresses[5], sizeof(void*));
  std::memcpy(&glDeleteRenderbuffers, &addresses[6], sizeof(void*));
  std::memcpy(&glBindRenderbuffer, &addresses[7], sizeof(void*));
  std::memcpy(&glRenderbufferStorageMultisample, &addresses[8], sizeof(void*));
  std::memcpy(&glBlitFramebuffer, &addresses[9], sizeof(void*));
  available = 1;
}

namespace {
// The major and minor number at the start of a version string; false when it has none.
bool parseVersion(const char* version, int* major, int* minor) {
  if (version == nullptr) return false;
  *major = *minor = 0;
  const char* c = version;
  // The number must be the very first thing: "4.6 Mesa" gives 4 and 6, while "OpenGL ES 3.2" is
  // refused.
  if (*c < '0' || *c > '9') return false;
  // Digits past the fourth cannot change the answer; they are read but not added.
  for (; *c >= '0' && *c <= '9'; ++c) {
    // Stops adding at 1000 or more, so 12345 reads as 1234 and a long run of digits cannot
    // overflow the int.
    if (*major < 1000) *major = *major * 10 + (*c - '0');
  }
  // A minor number is required: "3" and "3." both fail. For "3" the first test already stops at
  // the terminator, so nothing past it is read.
  if (*c++ != '.' || *c < '0' || *c > '9') return false;
  for (; *c >= '0' && *c <= '9'; ++c) {
    if (*minor < 1000) *minor = *minor * 10 + (*c - '0');
  }
  return true;
}

bool versionAtLeast(const char* version, int wantMajor, int wantMinor) {
  int major = 0, minor = 0;
  if (!parseVersion(version, &major, &minor)) return false;
  // Compares numbers, not text: against 1.5, "1.10" passes because 10 >= 5, "2.0" passes on its
  // major alone, and "1.4" fails.
  return major > wantMajor || (major == wantMajor && minor >= wantMinor);
}
}  // namespace

bool VersionHasBufferObjects(const char* version) { return versionAtLeast(version, 1, 5); }

bool VersionHasTextureObjects(const char* version) { return versionAtLeast(version, 1, 1); }

bool VersionHasSeparateSpecular(const char* version) { return versionAtLeast(version, 1, 2); }

namespace {
// Whether `name` is a whole name of the space-separated list (null: none).
bool hasExtension(const char* extensions, const char* name) {
  if (extensions == nullptr) return false;
  const std::size_t length = std::strlen(name);
  // A match inside a longer name is passed over and the search goes on one character later:
  // "GL_EXT_texture" is not found in "GL_EXT_texture3D" alone.
  for (const char* at = std::strstr(extensions, name); at != nullptr;
       at = std::strstr(at + 1, name)) {
    // The first test keeps at[-1] from reading before the start of the list.
    const bool starts = at == extensions || at[-1] == ' ';
    const bool ends = at[length] == '\0' || at[length] == ' ';
    if (starts && ends) return true;
  }
  return false;
}
}  // namespace

bool DrawsAnyTextureSize(const char* version, const char* extensions) {
  // An unreadable version still leaves the extension list to decide, and with both strings null
  // the answer is false.
  return versionAtLeast(version, 2, 0) ||
         hasExtension(extensions, "GL_ARB_texture_non_power_of_two");
}

bool HasFramebufferObjects(const char* version, const char* extensions) {
  return versionAtLeast(version, 3, 0) || hasExtension(extensions, "GL_ARB_framebuffer_object");
}
