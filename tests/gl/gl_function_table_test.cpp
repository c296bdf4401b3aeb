// The entry table against stand-in libraries: every name fetched in order, or nothing usable.
#include "gl/gl_function_table.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// These functions stand in for the window system's context calls. Most tests only compare their
// addresses with the table's members. Since fakeProc returns null for every name, no entry that a
// test finds filled can have come from it.
GLContextHandle fakeCreate(GLDeviceContext*) { return nullptr; }
int fakeDelete(GLContextHandle) { return 1; }
GLContextHandle fakeCurrent() { return nullptr; }
void* fakeDrawable() { return nullptr; }
void* fakeProc(const char*) { return nullptr; }
int fakeMakeCurrent(GLDeviceContext*, GLContextHandle) { return 1; }
int fakeShare(GLContextHandle, GLContextHandle) { return 0; }

// Filled by position, so the order here must follow the order in which ContextRoles declares its
// members.
const ContextRoles kRoles = {fakeCreate, fakeDelete,      fakeCurrent, fakeDrawable,
                             fakeProc,   fakeMakeCurrent, fakeShare};

// Reads a function pointer member as a plain address, so that entries of different signatures can
// be compared with dlsym's result. Pass the address of the member, not its value; t itself is not
// read.
void* entry(const CGLFunctionTable& t, const void* member) {
  void* p = nullptr;
  // The bytes are copied because C++ does not guarantee a cast between function and object
  // pointers.
  std::memcpy(&p, member, sizeof p);
  (void)t;
  return p;
}

TEST(GLFunctionTable, NamesAreTheOpenGL10SetInCharacterCodeOrder) {
  // Seven context roles come first, then 306 gl names at indices 7 to 312, then the two glu names
  // at 313 and 314, which makes 315.
  const char* const* gl = kGLTableEntryNames + 7;
  EXPECT_STREQ(gl[0], "glAccum");
  EXPECT_STREQ(gl[305], "glViewport");
  // The order matters to OneMissingNameFailsAndStopsFetching, which relies on glPassThrough coming
  // before glPixelMapfv ('a' before 'i').
  EXPECT_TRUE(std::is_sorted(gl, gl + 306,
                             [](const char* a, const char* b) { return std::strcmp(a, b) < 0; }));
  EXPECT_STREQ(kGLTableEntryNames[313], "gluErrorString");
  EXPECT_STREQ(kGLTableEntryNames[314], "gluPerspective");
  // The table holds exactly the 315 entries and the three bookkeeping members.
  EXPECT_EQ(sizeof(CGLFunctionTable), 315 * sizeof(void*) + 2 * sizeof(void*) + sizeof(void*));
}

TEST(GLFunctionTable, CompleteLibrariesFillEveryEntry) {
  CGLFunctionTable t(&kRoles, STUB_GL_FULL, STUB_GLU);
  // Stops here on failure, because the entry checks below would then only repeat it.
  ASSERT_EQ(t.failed, 0);
  EXPECT_EQ(t.makeCurrent, &fakeMakeCurrent);
  EXPECT_EQ(t.shareLists, &fakeShare);
  // The expected address is looked up through the handle the table itself opened. These
  // comparisons catch entries stored in the wrong member, which the null check below cannot.
  EXPECT_EQ(entry(t, &t.glPassThrough), dlsym(t.openGLLibrary, "glPassThrough"));
  EXPECT_EQ(entry(t, &t.glViewport), dlsym(t.openGLLibrary, "glViewport"));
  EXPECT_EQ(entry(t, &t.gluPerspective), dlsym(t.utilityLibrary, "gluPerspective"));
  // Treats the table as an array of pointers. This holds while the entries stand at its start,
  // without gaps and in the order of the names.
  void* const* slots = reinterpret_cast<void* const*>(&t);
  for (int i = 0; i < kGLTableEntryCount; ++i) {
    SCOPED_TRACE(kGLTableEntryNames[i]);
    EXPECT_NE(slots[i], nullptr);
  }
}

TEST(GLFunctionTable, OneMissingNameFailsAndStopsFetching) {
  // glPassThrough is never called, yet without it the table is unusable.
  CGLFunctionTable t(&kRoles, STUB_GL_LACKING, STUB_GLU);
  EXPECT_EQ(t.failed, 1);
  // In the sorted order glOrtho is fetched before glPassThrough, so it keeps its address although
  // the table failed.
  EXPECT_NE(entry(t, &t.glOrtho), nullptr);  // the name before it
  EXPECT_EQ(entry(t, &t.glPassThrough), nullptr);
  EXPECT_EQ(entry(t, &t.glPixelMapfv), nullptr);  // names after the missing one are not fetched
  EXPECT_EQ(entry(t, &t.glViewport), nullptr);
  // The GLU library is complete here, so a null shows that the stop also covers the second
  // library.
  EXPECT_EQ(entry(t, &t.gluPerspective), nullptr);
}

TEST(GLFunctionTable, MissingUtilityLibraryFailsBeforeAnyEntry) {
  CGLFunctionTable t(&kRoles, STUB_GL_FULL, "libscenora-no-such-glu.so.1");
  EXPECT_EQ(t.failed, 1);
  EXPECT_NE(t.openGLLibrary, nullptr);  // both loads are attempted
  EXPECT_EQ(t.utilityLibrary, nullptr);
  // With a library missing, not even the caller's context roles are copied into the table.
  EXPECT_EQ(t.createContext, nullptr);
  EXPECT_EQ(entry(t, &t.glAccum), nullptr);
}

TEST(GLFunctionTable, MissingContextRoleFails) {
  // A copy, because kRoles is constant and shared by the other tests.
  ContextRoles roles = kRoles;
  roles.shareLists = nullptr;
  CGLFunctionTable t(&roles, STUB_GL_FULL, STUB_GLU);
  EXPECT_EQ(t.failed, 1);
  // Unlike after a failed load, the roles that were given are already in the table when the null
  // one is noticed, but no gl name has been fetched.
  EXPECT_EQ(t.makeCurrent, &fakeMakeCurrent);
  EXPECT_EQ(entry(t, &t.glAccum), nullptr);
}

// The optional vertex-array, buffer and texture entries come all thirteen or not at all, and never
// decide whether the fixed table works.
TEST(GLArrayTable, AllOrNoneBesideAWorkingFixedTable) {
  struct Case {
    const char* library;
    int available;
  } cases[] = {{STUB_GL_FULL, 0}, {STUB_GL_ARRAYS, 1}, {STUB_GL_ARRAYS_LACKING, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    CGLFunctionTable t(&kRoles, c.library, STUB_GLU);
    // Checked for every library, so a lack of array entries must not count as a failure of the
    // fixed table.
    EXPECT_EQ(t.failed, 0);
    CGLArrayTable arrays(&t);
    EXPECT_EQ(arrays.available, c.available);
    if (c.available != 0) {
      void* draw = nullptr;
      std::memcpy(&draw, &arrays.glDrawElements, sizeof draw);
      EXPECT_EQ(draw, dlsym(t.openGLLibrary, "glDrawElements"));
    }
    // The stand-in GLU has no mipmap builder: textures are drawn without mipmaps.
    EXPECT_EQ(arrays.gluBuild2DMipmaps, nullptr);
    // Nor the framebuffer objects that multisampling needs.
    EXPECT_EQ(CGLFramebufferTable(&t).available, 0);
  }
  // A null table is accepted and simply offers nothing.
  EXPECT_EQ(CGLArrayTable(nullptr).available, 0);
  EXPECT_EQ(CGLFramebufferTable(nullptr).available, 0);
  // The system's libraries, where present, have both.
  CGLFunctionTable system(&kRoles, "libGL.so.1", "libGLU.so.1");
  // On a machine without these libraries the load fails and the checks are passed over.
  if (system.failed == 0) {
    EXPECT_NE(CGLArrayTable(&system).gluBuild2DMipmaps, nullptr);
    EXPECT_EQ(CGLFramebufferTable(&system).available, 1);
  }
}

TEST(GLArrayTable, BufferObjectsFromVersionOneFive) {
  // The numbers are compared as integers, not as a decimal fraction: 1.10 has minor version 10,
  // which is at least 5. Text without a leading number, or without a minor number after the point,
  // is refused, and digits too many for an integer must still count as large.
  const std::pair<const char*, bool> cases[] = {
      {"1.1", false},
      {"1.4 Mesa 22.3.6", false},
      {"1.5", true},
      {"4.5 (Compatibility)", true},
      {"10.0", true},
      {"1.10", true},
      {"", false},
      {"Mesa 2.1", false},
      {"2.", false},
      {"2", false},
      {"99999999999999.0", true},
      {"1.99999999999999", true},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(VersionHasBufferObjects(text), expected) << text;
  }
  // glGetString returns null when no context is current.
  EXPECT_FALSE(VersionHasBufferObjects(nullptr));
}

TEST(GLArrayTable, TextureObjectsFromOneOneAndAnySizeFromTwoOrTheExtension) {
  EXPECT_FALSE(VersionHasTextureObjects("1.0"));
  EXPECT_TRUE(VersionHasTextureObjects("1.1 Mesa"));
  EXPECT_FALSE(VersionHasTextureObjects(nullptr));
  // The extension must match as a whole word of the list: a longer name that begins or ends with
  // it does not count. A null list is allowed, and version 2.0 needs none.
  const struct {
    const char* version;
    const char* extensions;
    bool anySize;
  } cases[] = {
      {"1.4", nullptr, false},
      {"2.0", nullptr, true},
      {"1.5", "GL_ARB_multitexture GL_ARB_texture_non_power_of_two", true},
      {"1.5", "GL_ARB_texture_non_power_of_two_not GL_EXT_abc", false},
      {"1.5", "XGL_ARB_texture_non_power_of_two", false},
      {"1.5", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DrawsAnyTextureSize(c.version, c.extensions), c.anySize)
        << c.version << " " << (c.extensions ? c.extensions : "(none)");
  }
  EXPECT_TRUE(VersionHasSeparateSpecular("1.2"));
  EXPECT_FALSE(VersionHasSeparateSpecular("1.1"));
  EXPECT_TRUE(HasFramebufferObjects("3.0", nullptr));
  EXPECT_TRUE(HasFramebufferObjects("2.1", "GL_EXT_x GL_ARB_framebuffer_object"));
  // The EXT extension alone is not enough; the ARB one or version 3.0 is needed.
  EXPECT_FALSE(HasFramebufferObjects("2.1", "GL_EXT_framebuffer_object"));
}

}  // namespace
