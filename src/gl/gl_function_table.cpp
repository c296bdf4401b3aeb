#include "gl/gl_function_table.h"

#include <dlfcn.h>

#include <cstring>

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
  if (t->failed != 0) return;
  if (address == nullptr) {
    t->failed = 1;
    return;
  }
  // POSIX lets a data pointer from dlsym be turned into a function pointer.
  std::memcpy(slot, &address, sizeof address);
}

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
  return t->failed != 0 ? nullptr : dlsym(library, name);
}

}  // namespace

CGLFunctionTable::CGLFunctionTable(const ContextRoles* roles, const char* openGLLibraryName,
                                   const char* utilityLibraryName) {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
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
#define SCENORA_GL_ENTRY(name) fetch(this, &name, symbol(this, openGLLibrary, #name));
#include "gl/gl_entry_names.inc"
#undef SCENORA_GL_ENTRY
  fetch(this, &gluErrorString, symbol(this, utilityLibrary, "gluErrorString"));
  fetch(this, &gluPerspective, symbol(this, utilityLibrary, "gluPerspective"));
}
