// CGLFunctionTable: every OpenGL and GLU entry point the program may call, fetched at run time
// from the libraries loaded by name, behind the seven context roles of the binding. Nothing in
// the program links against OpenGL; all OpenGL calls go through a table.
//
// Construction never fails as such: it always yields a table, and the caller must test
// `failed`. The table is all or nothing: when a library cannot be loaded, or a role or any of
// the 306 OpenGL 1.0 names or the 2 GLU names is missing, `failed` is 1, the entries from the
// first missing one on are left null, and the table must not be used. The libraries, once
// loaded, stay loaded for the rest of the run; destroying a table releases only the table.
//
// The OpenGL headers are included for the entry types only (decltype), never for calls.
#pragma once
#include <GL/gl.h>
#include <GL/glu.h>

#include "gl/context_binding.h"

struct CGLFunctionTable {
  // The 315 entries, in table order: the seven context roles of the binding...
  GLContextHandle (*createContext)(GLDeviceContext* deviceContext);
  int (*deleteContext)(GLContextHandle context);
  GLContextHandle (*getCurrentContext)();
  void* (*getCurrentDrawable)();
  void* (*getProcAddress)(const char* name);
  int (*makeCurrent)(GLDeviceContext* deviceContext, GLContextHandle context);
  int (*shareLists)(GLContextHandle first, GLContextHandle second);
  // ...the 306 OpenGL 1.0 functions, from glAccum to glViewport...
// NOLINTNEXTLINE(bugprone-macro-parentheses): a name, declared as a member
#define SCENORA_GL_ENTRY(name) decltype(&::name) name;
#include "gl/gl_entry_names.inc"
#undef SCENORA_GL_ENTRY
  // ...and the 2 GLU functions.
  decltype(&::gluErrorString) gluErrorString;
  decltype(&::gluPerspective) gluPerspective;

  void* openGLLibrary;   // dlopen handle, never closed
  void* utilityLibrary;  // dlopen handle, never closed
  int failed;            // 1 when a library, a role or an entry point was missing

  // Loads `openGLLibraryName` and `utilityLibraryName` (both are always attempted), then fills
  // the entries in table order while nothing is missing. `roles` may be null (all missing).
  CGLFunctionTable(const ContextRoles* roles, const char* openGLLibraryName,
                   const char* utilityLibraryName);
};

using MipmapBuilder = decltype(&::gluBuild2DMipmaps);

// The optional entries beside the fixed table: OpenGL 1.1 vertex arrays and OpenGL 1.5 buffer
// objects, through which the renderer keeps a mesh's triangles in buffers drawn with one
// glDrawElements call instead of compiling them vertex by vertex into its display list (which
// costs the driver far more time than the upload), and OpenGL 1.1 texture objects, through
// which a texture is uploaded once and bound by every mesh that shows it. They are fetched from the
// OpenGL library the fixed table loaded (or, failing that, through the binding's getProcAddress
// role), all or nothing among themselves; when any is missing `available` is 0 and the renderer
// keeps to the OpenGL 1.0 entries. A missing optional entry never makes the fixed table fail.
struct CGLArrayTable {
  decltype(&::glEnableClientState) glEnableClientState;
  decltype(&::glDisableClientState) glDisableClientState;
  decltype(&::glVertexPointer) glVertexPointer;
  decltype(&::glNormalPointer) glNormalPointer;
  decltype(&::glDrawElements) glDrawElements;
  void (*glGenBuffers)(GLsizei n, GLuint* buffers);
  void (*glBindBuffer)(GLenum target, GLuint buffer);
  void (*glBufferData)(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
  void (*glDeleteBuffers)(GLsizei n, const GLuint* buffers);
  decltype(&::glTexCoordPointer) glTexCoordPointer;
  decltype(&::glGenTextures) glGenTextures;
  decltype(&::glBindTexture) glBindTexture;
  decltype(&::glDeleteTextures) glDeleteTextures;
  int available;  // 1 when every entry was found
  // GLU's mipmap builder, on its own (not part of `available`): fetched from the table's utility
  // library; null when that has none, and textures are then drawn without mipmaps.
  MipmapBuilder gluBuild2DMipmaps;

  // Fetches from `table`'s OpenGL library; a failed table (or null) gives nothing.
  explicit CGLArrayTable(const CGLFunctionTable* table);
};
constexpr int kGLArrayEntryCount = 13;
extern const char* const kGLArrayEntryNames[kGLArrayEntryCount];

// The optional framebuffer-object entries (OpenGL 3.0, or GL_ARB_framebuffer_object), through
// which the renderer draws with several samples per pixel into a framebuffer of its own and
// resolves it into the window's (gl/multisample_target.h). Fetched like CGLArrayTable's, all or
// nothing; `available` 0 draws without multisampling.
struct CGLFramebufferTable {
  void (*glGenFramebuffers)(GLsizei n, GLuint* names);
  void (*glDeleteFramebuffers)(GLsizei n, const GLuint* names);
  void (*glBindFramebuffer)(GLenum target, GLuint name);
  void (*glFramebufferRenderbuffer)(GLenum target, GLenum attachment, GLenum renderbufferTarget,
                                    GLuint renderbuffer);
  GLenum (*glCheckFramebufferStatus)(GLenum target);
  void (*glGenRenderbuffers)(GLsizei n, GLuint* names);
  void (*glDeleteRenderbuffers)(GLsizei n, const GLuint* names);
  void (*glBindRenderbuffer)(GLenum target, GLuint name);
  void (*glRenderbufferStorageMultisample)(GLenum target, GLsizei samples, GLenum format,
                                           GLsizei width, GLsizei height);
  void (*glBlitFramebuffer)(GLint x0, GLint y0, GLint x1, GLint y1, GLint toX0, GLint toY0,
                            GLint toX1, GLint toY1, GLbitfield mask, GLenum filter);
  int available;

  explicit CGLFramebufferTable(const CGLFunctionTable* table);
};
constexpr int kGLFramebufferEntryCount = 10;
extern const char* const kGLFramebufferEntryNames[kGLFramebufferEntryCount];

// Whether an OpenGL version string ("1.4 Mesa ..." , "4.5 (Compatibility Profile) ...") names
// version 1.5 or later, the first with buffer objects. Null or unreadable: false.
bool VersionHasBufferObjects(const char* version);
// Whether it names version 1.1 or later, the first with texture objects.
bool VersionHasTextureObjects(const char* version);
// Whether it names version 1.2 or later, the first that adds highlights after textures
// (GL_LIGHT_MODEL_COLOR_CONTROL).
bool VersionHasSeparateSpecular(const char* version);
// Whether it names version 3.0 or later, or `extensions` holds GL_ARB_framebuffer_object: the
// framebuffer objects of CGLFramebufferTable, multisampled.
bool HasFramebufferObjects(const char* version, const char* extensions);
// Whether textures of any width and height are drawn: version 2.0 or later, or the extension
// GL_ARB_texture_non_power_of_two among `extensions` (null: none).
bool DrawsAnyTextureSize(const char* version, const char* extensions);

// Number of entries and the names in table order (the roles by their role names).
constexpr int kGLTableEntryCount = 315;
extern const char* const kGLTableEntryNames[kGLTableEntryCount];
