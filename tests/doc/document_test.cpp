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
#include "drawfile/drawing_writer.h"
#include "drawfile/memory_stream.h"
#include "drawfile/record_formats.h"
#include "math/mesh_utils.h"
#include "model/mesh3.h"
#include "model/tree.h"
#include "runtime/memory.h"
#include "support/program.h"

namespace {

namespace fs = std::filesystem;

class DocumentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(initialiseCore(), 0); }
  void SetUp() override {
    dir = fs::temp_directory_path() / ("scenora_doc_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string write(const char* name, const ByteVector& bytes) {
    std::string path = (dir / name).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }
  fs::path dir;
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
  EXPECT_FALSE(doc.Open((dir / "missing.kdf").c_str()));
  EXPECT_EQ(doc.model(), before);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("missing.kdf was not found."), std::string::npos);
  // Nor does a folder, though the C library opens one for reading.
  fs::create_directory(dir / "folder.kdf");
  EXPECT_FALSE(doc.Open((dir / "folder.kdf").c_str()));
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

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

struct MeasuredRun {
  int status = -1;  // the exit status, or -1 when a signal ended the program
  long peakKilobytes = 0;
  std::string err;
};

// Runs the program with its standard output thrown away, optionally with an address-space
// limit, and measures its peak resident memory.
MeasuredRun runMeasured(const std::vector<std::string>& args, const fs::path& dir,
                        rlim_t limit = 0) {
  const std::string errFile = (dir / "measured_stderr.txt").string();
  MeasuredRun run;
  const pid_t child = fork();
  if (child == 0) {
    freopen("/dev/null", "w", stdout);
    freopen(errFile.c_str(), "w", stderr);
    if (limit != 0) {
      rlimit r{limit, limit};
      setrlimit(RLIMIT_AS, &r);
    }
    std::vector<char*> argv{const_cast<char*>(SCENORA_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(SCENORA_BINARY, argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peakKilobytes = usage.ru_maxrss;
  std::ifstream in(errFile);
  run.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return run;
}

// After a valid model head, every 5 zero bytes are an empty tag-0 record, which the container
// rules make a child: `megabytes` of them are hundreds of thousands of children.
ByteVector zeroRecordsDrawing(int megabytes) {
  const std::vector<uint8_t> zeros(static_cast<std::size_t>(megabytes) << 20, 0);
  ByteVector body = writeRecordBytes([&](IOstream* s) {
    putRecord(s, kTagModel, [&] {
      putClassNameRecord(s, "MODEL");
      putBytes(s, zeros.data(), static_cast<uint32_t>(zeros.size() / 5 * 5));
    });
  });
  return drawingFileBytes(body, false);
}

// The dump goes out as it is made: the JSON of 210,000 children (about 35 MB of text) costs
// no more memory than their outline.
TEST_F(DocumentTest, TheDumpIsWrittenAsItIsMadeNotWholeInMemory) {
  const std::string path = write("zeros.kdf", zeroRecordsDrawing(1));
  const MeasuredRun json = runMeasured({"--info", "--json", path}, dir);
  const MeasuredRun text = runMeasured({"--info", path}, dir);
  ASSERT_EQ(json.status, 0) << json.err;
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_LT(json.peakKilobytes - text.peakKilobytes, 16 * 1024)
      << json.peakKilobytes << " KB against " << text.peakKilobytes << " KB";
}

// Running out of memory anywhere, in the readers' records or in any container around them, is
// reported as out of memory (8), never an abort. (The address-space limit does not go with the
// sanitizers' shadow memory.)
TEST_F(DocumentTest, ExhaustedMemoryIsReportedNotAborted) {
  if (kSanitized) GTEST_SKIP() << "an address-space limit does not go with the sanitizers";
  const std::string path = write("zeros.kdf", zeroRecordsDrawing(2));
  for (rlim_t mb : {100, 130, 160, 200}) {
    SCOPED_TRACE(testing::Message() << mb << " MB of address space");
    const MeasuredRun r = runMeasured({"--info", "--json", path}, dir, mb << 20);
    EXPECT_TRUE(r.status == 0 || r.status == 1) << "ended by a signal: " << r.err;
    if (r.status == 1) {
      EXPECT_NE(r.err.find("out of memory (8)"), std::string::npos) << r.err;
    }
  }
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
  EXPECT_NE(out.find("--info [--json] [FILE]"), std::string::npos);
}

// Whatever goes wrong, standard error gets one line that names the file (or the mistake) and
// says why in words, and the exit status tells a bad file (1) from a bad command line (2).
// A drawing of a few tens of kilobytes whose grid of zero vertices unpacks into about 45 MB.
ByteVector gridBombDrawing() {
  constexpr uint32_t kSide = 512;
  MODEL* source = newObjectAs<MODEL>(&MODEL_class);
  MESH3* mesh = static_cast<MESH3*>(newNamedRecord("bomb", &MESH3_class));
  MeshPart* part = newMeshPart();
  part->rows = part->columns = kSide;
  part->vertexCount = kSide * kSide;
  part->vertices = static_cast<MeshVertex*>(rtAllocArray(kSide * kSide, sizeof(MeshVertex)));
  EXPECT_EQ(GenerateGrid(part, kSide, kSide), kGridOk);
  appendMeshPart(mesh, part);
  addChild(source, mesh);
  ByteVector bytes = writeDrawingBytes(source, true);
  deleteRecord(source);
  return bytes;
}

TEST_F(DocumentTest, FailuresAreOneLineWithTheReasonInWords) {
  fs::create_directory(dir / "folder.kdf");
  const std::string fifo = (dir / "pipe.kdf").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // opening it for reading would wait for a writer
  const std::string bomb = write("bomb.kdf", gridBombDrawing());
  const std::string folder = (dir / "folder.kdf").string();
  const std::string missing = (dir / "missing.kdf").string();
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
