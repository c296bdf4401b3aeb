/* A stand-in for the OpenGL library: exports every OpenGL 1.0 name as a function that does
   nothing. Built twice, once with a version script that hides one name, to test the entry
   table's all-or-nothing rule without a real driver. */
#define SCENORA_GL_ENTRY(name) \
  void name(void) {}
#include "gl/gl_entry_names.inc"
