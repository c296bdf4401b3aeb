// The command line's file read beside the window's start: the document it gives and the
// messages it held until then, which reach the application's sink in their order, as do later
// ones.
#include "app/document_preload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/scenora_doc.h"

namespace {

TEST(DocumentPreloadTest, GivesTheDocumentAndTheMessagesItHeld) {
  ASSERT_EQ(InitialiseCore(), 0);
  struct Case {
    std::string path;
    bool opens;
    std::string message;  // the first message, or empty for none
  };
  const Case cases[] = {
      {SCENORA_SOURCE_DIR "/samples/house.kdf", true, ""},
      {SCENORA_SOURCE_DIR "/samples/no such scene.kdf", false, "was not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    DocumentPreload preload(c.path);
    std::vector<std::string> messages;
    bool opened = !c.opens;
    double seconds = -1;
    std::unique_ptr<CScenoraDoc> document = preload.Take(
        [&](const char* text, const char*) { messages.emplace_back(text); }, &opened, &seconds);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(opened, c.opens);
    EXPECT_GE(seconds, 0);
    EXPECT_EQ(document->model() != nullptr, c.opens);
    if (c.message.empty()) {
      EXPECT_TRUE(messages.empty());
    } else {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_NE(messages[0].find(c.message), std::string::npos) << messages[0];
    }
  }
}

}  // namespace
