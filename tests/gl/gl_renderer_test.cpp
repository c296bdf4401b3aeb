// CGLRenderer's creation, current-context and teardown rules, through a recording binding over
// the stand-in libraries (no driver needed).
#include "gl/gl_renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The log that the recording functions append to and the tests compare whole, so an extra, missing
// or reordered call fails. It is global because the context roles are plain function pointers with
// no object to carry it. The query functions recCurrent, recDrawable and recProc leave no trace in
// it, and neither does recShare.
std::vector<std::string> calls;
int contextToken = 0;  // the address of this is "the" context
// Written by recMakeCurrent and read back by recCurrent, so the renderer sees the effect of its
// own calls.
GLContextHandle current = nullptr;

// Leaves current alone, so a context becomes current only through recMakeCurrent.
GLContextHandle recCreate(GLDeviceContext*) {
  calls.push_back("createContext");
  return &contextToken;
}
int recDelete(GLContextHandle) {
  calls.push_back("deleteContext");
  return 1;
}
GLContextHandle recCurrent() { return current; }
void* recDrawable() { return nullptr; }
void* recProc(const char*) { return nullptr; }
int recMakeCurrent(GLDeviceContext*, GLContextHandle c) {
  // Making null current is how a context is let go, so it is logged under its own name.
  calls.push_back(c == nullptr ? "release" : "makeCurrent");
  current = c;
  return 1;
}
int recShare(GLContextHandle, GLContextHandle) { return 0; }
const ContextRoles kRoles = {recCreate, recDelete,      recCurrent, recDrawable,
                             recProc,   recMakeCurrent, recShare};

// The fields before lastRequest are set by a test before Create to choose the pixel format the
// renderer is told it has; the later ones hold what the renderer asked for and addresses that
// serve as handles.
struct RecordingBinding : GLBinding {
  bool needPalette = true;
  bool colourIndex = false;
  bool singleBufferedFormat = false;
  // Zero means that no format was found, which makes Create fail.
  int formatToChoose = 1;
  PixelFormatDescriptor lastRequest{};
  int palette = 0, previous = 0;

  const ContextRoles& roles() const override { return kRoles; }
  const char* openGLLibraryName() const override { return STUB_GL_FULL; }
  const char* utilityLibraryName() const override { return STUB_GLU; }
  GLDeviceContext* createDeviceContext(void*) override {
    calls.push_back("createDC");
    // Owned by the renderer until it hands it back to deleteDeviceContext.
    return new GLDeviceContext;
  }
  void deleteDeviceContext(GLDeviceContext* dc) override {
    calls.push_back("deleteDC");
    delete dc;
  }
  int choosePixelFormat(GLDeviceContext*, const PixelFormatDescriptor& r) override {
    lastRequest = r;
    calls.push_back("choose");
    return formatToChoose;
  }
  bool setPixelFormat(GLDeviceContext*, int, const PixelFormatDescriptor&) override {
    calls.push_back("setFormat");
    return true;
  }
  // Describes a 3-3-2 format: red in bits 0 to 2, green in 3 to 5, blue in 6 and 7. Palette index
  // 3 is then binary 00000011, red level 3 of 7 with no green or blue.
  PixelFormatDescriptor describePixelFormat(GLDeviceContext*) override {
    PixelFormatDescriptor d{};
    d.colourBits = 8;
    d.redBits = 3;
    d.greenBits = 3;
    d.greenShift = 3;
    d.blueBits = 2;
    d.blueShift = 6;
    d.flags = needPalette ? uint32_t{kPfdNeedPalette} : 0u;
    if (!singleBufferedFormat) d.flags |= kPfdDoubleBuffer;
    if (colourIndex) d.pixelType = kPixelTypeColourIndex;
    return d;
  }
  void swapBuffers(GLDeviceContext*) override { calls.push_back("swap"); }
  GLPaletteHandle createPalette(const LogicalPalette& p) override {
    // Entry 3's red value shows who filled the palette: 128 in the palette built for colour
    // formats, 7 when the derived class sets it. Plain scaling of level 3 would give 3 * 255 / 7 =
    // 109.
    calls.push_back("createPalette " + std::to_string(p.entries[3].red));
    return &palette;
  }
  void deletePalette(GLPaletteHandle) override { calls.push_back("deletePalette"); }
  GLPaletteHandle selectPalette(GLDeviceContext*, GLPaletteHandle p) override {
    calls.push_back(p == &palette ? "selectPalette" : "selectPrevious");
    // Stands for the palette selected before, which the renderer must select again on Destroy; the
    // log then shows selectPrevious.
    return &previous;
  }
  int realizePalette(GLDeviceContext*) override {
    calls.push_back("realize");
    return 0;
  }
};

class TestRenderer : public CGLRenderer {
 public:
  using CGLRenderer::CGLRenderer;
  // Destroy must run here, while this class is still whole: from the base destructor the virtual
  // ReleaseScene would no longer reach the override below.
  ~TestRenderer() override { Destroy(); }
  int ResizeScene(int w, int h) override {
    calls.push_back("resizeScene " + std::to_string(w) + "x" + std::to_string(h));
    return 0;
  }
  int AttachDocument(SceneDocument*) override {
    calls.push_back("attach");
    return 0;
  }
  int DrawScene() override {
    calls.push_back("draw");
    return 0;
  }
  void ReleaseScene() override { calls.push_back("releaseScene"); }
};

class GLRendererTest : public testing::Test {
 protected:
  // A renderer destroyed at the end of a test still writes to the log, and the context may be left
  // current, so both globals start afresh.
  void SetUp() override {
    calls.clear();
    current = nullptr;
  }
  // A member of the fixture, so it outlives the renderer that each test declares as a local and
  // that calls it while being destroyed.
  RecordingBinding binding_;
};

using Calls = std::vector<std::string>;

TEST_F(GLRendererTest, CreateRequestsTheViewFormatAndBuildsThePalette) {
  TestRenderer r(&binding_);
  ASSERT_TRUE(r.Create(nullptr, 0, 37));
  EXPECT_EQ(calls, (Calls{"createDC", "choose", "setFormat", "createPalette 128", "selectPalette",
                          "realize", "createContext"}));
  EXPECT_EQ(binding_.lastRequest.size, 40);
  EXPECT_EQ(binding_.lastRequest.version, 1);
  EXPECT_EQ(binding_.lastRequest.flags, 37u);
  EXPECT_EQ(binding_.lastRequest.pixelType, 0);
  EXPECT_EQ(binding_.lastRequest.colourBits, 24);
  EXPECT_EQ(binding_.lastRequest.depthBits, 32);
  EXPECT_EQ(binding_.lastRequest.stencilBits, 0);
  // The flags 37 and 36 differ in the lowest bit, the request for double buffering; with 36,
  // Render does not swap.
  EXPECT_EQ(r.DoubleBuffered(), 1);
  EXPECT_EQ(current, nullptr);  // Create does not make the context current
}

TEST_F(GLRendererTest, ColourIndexFormatsFillThePaletteThroughTheDerivedClass) {
  struct IndexRenderer : TestRenderer {
    using TestRenderer::TestRenderer;
    // Called before createPalette, so the 7 written here must turn up in the log of that later
    // call.
    int FillIndexPalette(LogicalPalette* p) override {
      calls.push_back("fillIndex " + std::to_string(p->entries[3].red));  // still black
      p->entries[3].red = 7;
      return 0;
    }
  };
  // Without the palette flag, it is the colour index type alone that makes the renderer build a
  // palette.
  binding_.needPalette = false;
  binding_.colourIndex = true;
  IndexRenderer r(&binding_);
  ASSERT_TRUE(r.Create(nullptr, 1, 37));
  EXPECT_EQ(calls, (Calls{"createDC", "choose", "setFormat", "fillIndex 0", "createPalette 7",
                          "selectPalette", "realize", "createContext"}));
  EXPECT_EQ(binding_.lastRequest.pixelType, 1);
}

TEST_F(GLRendererTest, DestroyTearsDownInOrder) {
  TestRenderer r(&binding_);
  ASSERT_TRUE(r.Create(nullptr, 0, 37));
  calls.clear();
  r.Render();  // the palette is selected and realised again before the context is made current
  EXPECT_EQ(calls, (Calls{"selectPalette", "realize", "makeCurrent", "draw", "swap"}));
  calls.clear();
  r.Destroy();
  // The scene goes first, while the context its lists belong to still exists. The old palette is
  // selected before ours is deleted, since a palette still in use by a device context must not be
  // deleted. The context is released before it is deleted, and the device context it was made on
  // goes last.
  EXPECT_EQ(calls, (Calls{"releaseScene", "selectPrevious", "deletePalette", "release",
                          "deleteContext", "deleteDC"}));
  EXPECT_EQ(r.Table(), nullptr);
  EXPECT_EQ(r.Context(), nullptr);
  EXPECT_EQ(r.DeviceContext(), nullptr);
  EXPECT_EQ(r.Palette(), nullptr);
  calls.clear();
  r.Destroy();  // safe when nothing exists
  EXPECT_TRUE(calls.empty());
}

TEST_F(GLRendererTest, AContextThatIsNotCurrentIsDeletedWithoutRelease) {
  binding_.needPalette = false;
  TestRenderer r(&binding_);
  ASSERT_TRUE(r.Create(nullptr, 0, 37));
  calls.clear();
  r.Destroy();
  // Nothing was rendered, so the context never became current and no release is logged. The scene
  // is released even though no document was attached.
  EXPECT_EQ(calls, (Calls{"releaseScene", "deleteContext", "deleteDC"}));
}

TEST_F(GLRendererTest, MakeCurrentOnlyWhenNotCurrentAndRenderSwapsByRequest) {
  binding_.needPalette = false;
  binding_.singleBufferedFormat = true;  // the flag follows the request, not the format
  TestRenderer r(&binding_);
  ASSERT_TRUE(r.Create(nullptr, 0, 37));
  calls.clear();
  EXPECT_EQ(r.Render(), 1);
  EXPECT_EQ(r.Render(), 1);
  // The second Render finds the context current through recCurrent and does not make it current
  // again.
  EXPECT_EQ(calls, (Calls{"makeCurrent", "draw", "swap", "draw", "swap"}));
}

TEST_F(GLRendererTest, ResizeIgnoresAnEmptyWindow) {
  binding_.needPalette = false;
  TestRenderer r(&binding_);
  ASSERT_TRUE(r.Create(nullptr, 0, 36));  // single buffered: no swap
  calls.clear();
  // An empty size returns before the context is touched, so the log stays empty.
  EXPECT_EQ(r.Resize(0, 300), 0);
  EXPECT_EQ(r.Resize(300, 0), 0);
  EXPECT_TRUE(calls.empty());
  r.Resize(640, 480);
  r.Render();
  // Resize has already made the context current, so Render goes straight to drawing.
  EXPECT_EQ(calls, (Calls{"makeCurrent", "resizeScene 640x480", "draw"}));
}

TEST_F(GLRendererTest, FailedCreateKeepsWhatWasBuiltUntilDestroy) {
  binding_.formatToChoose = 0;
  TestRenderer r(&binding_);
  EXPECT_FALSE(r.Create(nullptr, 0, 37));
  EXPECT_EQ(r.LastCreateFailure(), CreateFailure::kPixelFormat);
  // The table and the device context are made before a format is chosen, so they exist after this
  // failure.
  EXPECT_NE(r.Table(), nullptr);
  EXPECT_NE(r.DeviceContext(), nullptr);
  calls.clear();
  EXPECT_EQ(r.Render(), 1);  // nothing to draw with: no context
  EXPECT_TRUE(calls.empty());
  r.Destroy();
  // Only what was built is taken down: there is no palette or context to delete.
  EXPECT_EQ(calls, (Calls{"releaseScene", "deleteDC"}));
}

TEST_F(GLRendererTest, MissingLibraryFailsWithoutTable) {
  // Declared before the renderer, so that it outlives it.
  struct NoGlu : RecordingBinding {
    const char* utilityLibraryName() const override { return "libscenora-no-such-glu.so.1"; }
  } noGlu;
  TestRenderer r(&noGlu);
  EXPECT_FALSE(r.Create(nullptr, 0, 37));
  EXPECT_EQ(r.LastCreateFailure(), CreateFailure::kEntryTable);
  EXPECT_EQ(r.Table(), nullptr);
  // The empty log shows that the table is loaded before any device context is created.
  EXPECT_TRUE(calls.empty());
}

}  // namespace
