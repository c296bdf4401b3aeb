#include "runtime/result_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <set>
#include <string>

#include "doc/scenora_doc.h"
#include "drawfile/stream_codes.h"
#include "image/image_result.h"
#include "import/import_result.h"
#include "import/tokenizer.h"
#include "math/mesh_utils.h"
#include "runtime/input_file.h"

namespace {

// Every table of the program (the document reaches every subsystem): add new tables here.
const ResultTable* const kAllTables[] = {
    &kModelResults,     &kMathResults,  &kStreamResults, &kLoadResults,  &kDocumentResults,
    &kInputFileResults, &kTokenResults, &kImportResults, &kImageResults, &kTextureResults};

TEST(ResultTable, EveryTableListsEachNumberAndNameOnceWithAText) {
  for (const ResultTable* table : kAllTables) {
    SCOPED_TRACE(table->subsystem);
    std::set<int32_t> numbers;
    std::set<std::string> names;
    for (const ResultEntry& e : table->entries) {
      EXPECT_TRUE(numbers.insert(e.code).second) << e.code;
      EXPECT_TRUE(names.insert(e.name).second) << e.name;
      ASSERT_NE(e.text, nullptr);
      EXPECT_NE(std::string(e.text), "");
      EXPECT_TRUE(std::islower(static_cast<unsigned char>(e.text[0]))) << e.text;
      EXPECT_NE(std::string(e.text).back(), '.') << e.text;
    }
  }
}

TEST(ResultTable, CodesAreLookedUpAlongTheFallbacks) {
  struct Case {
    const ResultTable* table;
    int32_t code;
    const char* text;
    const char* name;
  } cases[] = {
      // The loader's own meaning of 13 hides the runtime's.
      {&kLoadResults, kLoadBadData, "bad data", "kLoadBadData"},
      {&kModelResults, kInvalid, "invalid argument or data", "kInvalid"},
      // Passed on from the streams and the runtime.
      {&kLoadResults, kStreamRecordOverrun, "record runs past its end", "kStreamRecordOverrun"},
      {&kLoadResults, kWrongClass, "argument of the wrong class", "kWrongClass"},
      // An I/O library error number that the streams pass on.
      {&kLoadResults, EIO, "input/output error", "errno 5"},
      {&kSystemResults, EISDIR, "is a directory", "errno 21"},
      // Numbers nobody lists, and negative numbers, which are never system errors.
      {&kModelResults, EIO, "unknown result", "unknown result 5"},
      {&kLoadResults, -77, "unknown result", "unknown result -77"},
      {&kSystemResults, 0, "unknown result", "unknown result 0"},
      {&kDocumentResults, kNoReader, "no reader for this kind of file", "kNoReader"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table->subsystem) + " " + std::to_string(c.code));
    EXPECT_EQ(resultText(*c.table, c.code), c.text);
    EXPECT_EQ(resultName(*c.table, c.code), c.name);
  }
  EXPECT_EQ(describeResult(kLoadResults, kLoadBadData), "bad data (13)");
}

}  // namespace
