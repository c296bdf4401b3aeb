#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "doc/model_dump.h"
#include "doc/scenora_doc.h"
#include "drawfile/drawing_loader.h"
#include "drawfile/drawing_writer.h"
#include "fixtures/chunk_writer_3ds.h"
#include "fixtures/hostile_drawings.h"
#include "fixtures/measured_run.h"
#include "model/mesh3.h"
#include "model/tree.h"
#include "runtime/memory.h"
#include "support/build_kind.h"
#include "support/json_check.h"
#include "support/program.h"

namespace {

namespace fs = std::filesystem;

class DocumentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(InitialiseCore(), 0); }
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("scenora_doc_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const char* name, const ByteVector& bytes) {
    std::string path = (dir_ / name).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }
  fs::path dir_;
};

TEST(FileKind, LastThreeLettersAfterTheLastDotWithoutCase) {
  struct Case {
    const char* path;
    int32_t kind;
  } cases[] = {{"scene.3DS", 16},  {"model.Asc", 7},
               {"a.b.nff", 8},     {"house.kdf", 13},
               {"notes.ascii", 7}, {"dir.old/scene", -1},
               {"scene", -1},      {"x.kd", -1},
               {"x.", -1},         {"C:\\models\\house.KDF", 13}};
  for (const Case& c : cases) EXPECT_EQ(FileKindFromPath(c.path), c.kind) << c.path;
}

TEST(FileKind, BaseNameDropsFolderThenLastExtension) {
  struct Case {
    const char* path;
    const char* base;
  } cases[] = {{"C:\\models\\house.kdf", "house"},
               {"house", "house"},
               {"C:\\a.b\\house", "house"},
               {"/tmp/a.b/scene.tar.kdf", "scene.tar"},
               {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(BaseNameOf(c.path), c.base) << c.path;
}

TEST_F(DocumentTest, OpenReportsFailuresAndKeepsWhatTheReaderLeft) {
  std::vector<std::string> messages;
  CScenoraDoc doc([&](const char* text, const char* caption) {
    messages.push_back(std::string(caption) + ": " + text);
  });
  MODEL* source = newObjectAs<MODEL>(&MODEL_class);
  addChild(source, newNamedRecord("box", &MESH3_class));
  std::string good = write("house.kdf", writeDrawingBytes(source, true));
  deleteRecord(source);

  EXPECT_TRUE(doc.Open(good.c_str()));
  ASSERT_NE(doc.model(), nullptr);
  EXPECT_EQ(doc.model()->ownerDocument, &doc);
  EXPECT_NE(findByName(doc.model(), "box", &MESH3_class), nullptr);
  EXPECT_EQ(doc.BaseName(), "house");
  EXPECT_TRUE(messages.empty());

  // A file that does not open leaves the document as it was.
  MODEL* before = doc.model();
  EXPECT_FALSE(doc.Open((dir_ / "missing.kdf").c_str()));
  EXPECT_EQ(doc.model(), before);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("missing.kdf was not found."), std::string::npos);
  // Nor does a folder, though the C library opens one for reading.
  fs::create_directory(dir_ / "folder.kdf");
  EXPECT_FALSE(doc.Open((dir_ / "folder.kdf").c_str()));
  EXPECT_EQ(doc.model(), before);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], "Scenora: Failed to open document.");

  // Readers that fail, or kinds without a reader: the message, the partly read model kept.
  for (const char* name : {"broken.kdf", "scene.3ds", "scene.asc", "scene.nff", "notes.txt"}) {
    SCOPED_TRACE(name);
    messages.clear();
    std::string path = write(name, ByteVector{1, 0, 0, 0, 200, 0, 0, 0});
    EXPECT_FALSE(doc.Open(path.c_str()));
    EXPECT_NE(doc.lastResult(), 0);
    EXPECT_NE(doc.model(), nullptr);
    EXPECT_EQ(messages, std::vector<std::string>{"Error: Can not read data"});
    EXPECT_EQ(doc.BaseName(), BaseNameOf(name));
  }
}

TEST_F(DocumentTest, TitleCarriesTheFrameNumber) {
  CScenoraDoc doc;
  std::string path = write("house.kdf", ByteVector{});
  doc.Open(path.c_str());
  doc.UpdateTitle(0);
  EXPECT_EQ(doc.title(), "house");
  doc.UpdateTitle(12);
  EXPECT_EQ(doc.title(), "house # 12");
}

// Runs the program; returns its exit status and fills out and err.
int run(const std::string& args, std::string* out, std::string* err) {
  ProgramOutcome r = runProgram(SCENORA_BINARY, args);
  *out = r.out;
  *err = r.err;
  return r.status;
}

// The program on `args`, measured; `addressSpace` in bytes (0 none).
MeasuredRun measure(const std::vector<std::string>& args, rlim_t addressSpace = 0) {
  std::vector<std::string> argv{SCENORA_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return runMeasured(argv, {}, addressSpace);
}

// The dump goes out as it is made: the JSON of 105,000 children (tens of megabytes of text) costs
// no more memory than their outline.
TEST_F(DocumentTest, TheDumpIsWrittenAsItIsMadeNotWholeInMemory) {
  const std::string path = write("zeros.kdf", hostile::zeroRecordsDrawing(std::size_t{1} << 20));
  const MeasuredRun json = measure({"--info", "--json", path});
  const MeasuredRun text = measure({"--info", path});
  ASSERT_EQ(json.status, 0) << json.err;
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_LT(json.peakKilobytes - text.peakKilobytes, 16 * 1024)
      << json.peakKilobytes << " KB against " << text.peakKilobytes << " KB";
}

// Running out of memory anywhere, in the readers' records or in any container around them, is
// reported as out of memory (8), never an abort, and --info --json still prints the dump of
// what was read with its result: the load leaves the heap full of small records, and the
// document gives back the address space it kept aside for that. Each limit runs out at another
// place of a drawing of 105,000 small children. (The address-space limit does not go with the
// sanitizers' shadow memory.)
TEST_F(DocumentTest, ExhaustedMemoryIsReportedNotAborted) {
  if (kSanitized) GTEST_SKIP() << "an address-space limit does not go with the sanitizers";
  const std::string path = write("zeros.kdf", hostile::zeroRecordsDrawing(std::size_t{1} << 20));
  int exhausted = 0;
  for (rlim_t mb : {16, 20, 24, 28}) {
    SCOPED_TRACE(testing::Message() << mb << " MB of address space");
    std::vector<std::string> argv{SCENORA_BINARY, "--info", "--json", path};
    const MeasuredRun r = runMeasured(argv, {}, mb << 20, true);
    ASSERT_TRUE(r.status == 0 || r.status == 1) << "ended by a signal: " << r.err;
    EXPECT_EQ(jsonError(r.out), "") << r.out.substr(0, 200);
    if (r.status == 1) {
      ++exhausted;
      EXPECT_EQ(r.err, "scenora: " + path + ": Can not read data: out of memory (8)\n");
      EXPECT_NE(r.out.find("\"result\": " + std::to_string(kLoadOutOfMemory) + ","),
                std::string::npos)
          << r.out.substr(0, 200);
    }
  }
  EXPECT_GT(exhausted, 0) << "no limit ran out of memory: the test shows nothing";
}

TEST_F(DocumentTest, InfoJsonPrintsTheSchemaFields) {
  MODEL* source = newObjectAs<MODEL>(&MODEL_class);
  object* box = static_cast<object*>(newNamedRecord("box", &MESH3_class));
  box->identifier = 41;
  box->colour = 5;
  addChild(static_cast<CONTAINER*>(static_cast<DBOBJ*>(source->children)), box);
  std::string path = write("scene.kdf", writeDrawingBytes(source, false));
  deleteRecord(source);

  std::string out, err;
  EXPECT_EQ(run("--info --json " + path, &out, &err), 0);
  EXPECT_EQ(err, "");
  for (const char* field :
       {"\"result\": 0",        "\"kind\": 13",         "\"animation_length\": 0",
        "\"patterns\": [",      "\"saved_views\": 0",   "\"tree\": {",
        "\"class\": \"MODEL\"", "\"class\": \"LAYER\"", "\"name\": \"default\"",
        "\"class\": \"MESH3\"", "\"name\": \"box\"",    "\"id\": 41",
        "\"colour\": 5",        "\"line_width\": 0",    "\"bbox\": [",
        "\"tracks\": [",        "\"second\": \"\"",     "\"third\": \"\"",
        "\"children\": [",      "\"has_font\": true"}) {
    EXPECT_NE(out.find(field), std::string::npos) << field;
  }

  // A damaged file: the dump still comes, with the result; the message goes to stderr.
  std::string broken = write("broken.kdf", ByteVector{1, 0, 0, 0, 112, 0, 0, 0, 7, 0, 0, 0});
  EXPECT_NE(run("--info --json " + broken, &out, &err), 0);
  EXPECT_NE(out.find("\"result\": 13"), std::string::npos);
  EXPECT_NE(err.find("Can not read data"), std::string::npos);

  EXPECT_EQ(run("--info", &out, &err), 0);
  EXPECT_NE(out.find("LAYER \"default\""), std::string::npos);
  EXPECT_EQ(run("--help", &out, &err), 0);
  EXPECT_NE(out.find("--info [--json [--decode] [--frame=N]] [FILE]"), std::string::npos);
}

// --frame adds the "evaluated" section: each camera and each drawn instance as the view shows
// them at that frame. Here the object T is placed twice by a keyframer (instance B hidden from
// frame 10 on), the object Plain by none, and the camera flies from 10 to 20 units away, its
// field of view and roll changing on the way. Frames past the end hold the last one.
TEST_F(DocumentTest, InfoJsonFrameAddsTheSceneAtThatFrame) {
  Chunks3ds w;
  const std::vector<float> tetra = {0, 0, 0, 1, 0, 0, 0, 0.5f, 0, 0, 0, 0.25f};
  const std::vector<Chunks3ds::Face> faces = {{0, 2, 1, 7}, {0, 1, 3, 7}, {0, 3, 2, 7}};
  auto still = [&](float x) {
    w.track(0xB020, {{0, {x, 0, 0}}});
    w.track(0xB021, {{0, {0, 0, 0, 0}}});
    w.track(0xB022, {{0, {1, 1, 1}}});
  };
  w.chunk(0x4D4D, [&] {
    w.chunk(0x3D3D, [&] {
      w.meshObject("T", tetra, faces).meshObject("Plain", tetra, faces);
      w.camera("Cam", {0, -10, 0}, {0, 0, 0}, 0, 50);
    });
    w.keyframer(0, 20, [&] {
      w.node(0xB002, 0, "T", 0xFFFF, [&] {
        w.chunk(0xB011, [&] { w.str("A"); });
        still(0);
      });
      w.node(0xB002, 1, "T", 0xFFFF, [&] {
        w.chunk(0xB011, [&] { w.str("B"); });
        still(3);
        w.track(0xB029, {{10, {}}});
      });
      w.node(0xB003, 2, "Cam", 0xFFFF, [&] {
        w.track(0xB020, {{0, {0, -10, 0}}, {20, {0, -20, 0}}});
        w.track(0xB023, {{0, {40}}, {20, {60}}});
        w.track(0xB024, {{0, {0}}, {20, {10}}});
      });
      w.node(0xB004, 3, "Cam", 0xFFFF, [&] { w.track(0xB020, {{0, {0, 0, 0}}}); });
    });
  });
  const std::string path = write("flight.3ds", w.bytes);
  std::string out, err;
  ASSERT_EQ(run("--info --json --frame 5 " + path, &out, &err), 0) << err;
  EXPECT_NE(out.find("\"animation_length\": 21"), std::string::npos);
  for (const char* field :
       {"\"evaluated\": {", "\"frame\": 5", "\"name\": \"Cam\"",
        "\"eye\": [0, 0, 12.03125]",  // a quarter of the way along the spline
                                      // "\"target\": [0, 0, 0]", "\"fov\": 45",
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one field in two pieces
        "\"name\": \"T\",\n        \"instance\": \"A\",\n        \"bbox\": [0, "
        "0, -0.5, 1, 0.25, 0]",
        "\"instance\": \"B\",\n        \"bbox\": [3, 0, -0.5, 4, 0.25, 0]",
        "\"name\": \"Plain\",\n        \"instance\": \"\""}) {
    EXPECT_NE(out.find(field), std::string::npos) << field << "\n" << out.substr(0, 1200);
  }
  EXPECT_NE(out.find("\"roll\": 2.4999"), std::string::npos);
  ASSERT_EQ(run("--info --json --frame 1000 " + path, &out, &err), 0) << err;
  EXPECT_NE(out.find("\"frame\": 1000"), std::string::npos);
  EXPECT_NE(out.find("\"eye\": [0, 0, 20]"), std::string::npos);
  EXPECT_NE(out.find("\"fov\": 59.99999"), std::string::npos);
  EXPECT_EQ(out.find("\"instance\": \"B\""), std::string::npos) << "hidden from frame 10 on";
  // Without --frame there is no such section; --frame needs --json with --info.
  ASSERT_EQ(run("--info --json " + path, &out, &err), 0) << err;
  EXPECT_EQ(out.find("\"evaluated\""), std::string::npos);
  EXPECT_EQ(run("--info --frame 3 " + path, &out, &err), 2);
  EXPECT_NE(err.find("--frame goes with --render, --export or --info --json"), std::string::npos)
      << err;
  EXPECT_EQ(run("--info --json --frame -1 " + path, &out, &err), 2);
  EXPECT_NE(err.find("--frame: the frame must be 0 or more"), std::string::npos) << err;
}

// Whatever goes wrong, standard error gets one line that names the file (or the mistake) and
// says why in words, and the exit status tells a bad file (1) from a bad command line (2).
TEST_F(DocumentTest, FailuresAreOneLineWithTheReasonInWords) {
  fs::create_directory(dir_ / "folder.kdf");
  const std::string fifo = (dir_ / "pipe.kdf").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // opening it for reading would wait for a writer
  // A grid of a few tens of kilobytes that takes about 45 MB once read.
  const std::string bomb = write("bomb.kdf", hostile::gridBombDrawing(512));
  const std::string folder = (dir_ / "folder.kdf").string();
  const std::string missing = (dir_ / "missing.kdf").string();
  const std::string broken = write("broken.kdf", ByteVector{1, 0, 0, 0, 112, 0, 0, 0, 7, 0, 0, 0});
  const std::string imported = write("scene.3ds", ByteVector{0x4d, 0x4d});
  const std::string text = write("notes.txt", ByteVector{'a'});
  struct Case {
    std::string arguments;
    int status;
    std::string line;
    const char* memoryLimit = nullptr;  // SCENORA_MEMORY_LIMIT
  } cases[] = {
      {"--info " + folder, 1, folder + ": is a directory (21)"},
      {"--info " + fifo, 1, fifo + ": not a regular file (-20)"},
      {"--render=x.png " + fifo, 1, fifo + ": not a regular file (-20)"},
      {"--info --json " + bomb, 1,
       bomb + ": Can not read data: the scene needs more than 16 MB of memory (8)", "16"},
      {"--info " + folder, 1,
       "SCENORA_MEMORY_LIMIT=\"lots\" is not a whole number of MB above 0; the limit stays at " +
           std::to_string(rtDefaultMemoryLimit(nullptr) >> 20) + " MB\nscenora: " + folder +
           ": is a directory (21)",
       "lots"},
      {"--info " + missing, 1, missing + ": no such file or directory (2)"},
      {"--info --json " + broken, 1, broken + ": Can not read data: bad data (13)"},
      {"--info " + imported, 1,
       imported + ": Can not read data: not a file of this format, or damaged (22)"},
      {"--info " + text, 1, text + ": Can not read data: no reader for this kind of file (-1)"},
      {"--info --bogus", 2, "unknown option --bogus (see scenora --help)"},
      {"--render=x.png --frame -5 " + broken, 2,
       "--frame: the frame must be 1 or more (see scenora --help)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    if (c.memoryLimit != nullptr) setenv("SCENORA_MEMORY_LIMIT", c.memoryLimit, 1);
    std::string out, err;
    EXPECT_EQ(run(c.arguments, &out, &err), c.status);
    unsetenv("SCENORA_MEMORY_LIMIT");
    EXPECT_EQ(err, "scenora: " + c.line + "\n");
  }
}

}  // namespace
