// The notice of missing textures: one non-modal box per opened scene. Offscreen.
#include "app/missing_textures_notice.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace {
// Drives the notice through one parent widget, since a later call for the same frame has to retire
// the earlier box. The boxes are held in QPointer, which turns null once its object is destroyed,
// so the checks can see a box go without touching freed memory.
TEST(MissingTexturesNotice, OneNonModalNoticePerSceneListsEveryName) {
  QWidget frame;
  QPointer<QMessageBox> first = ShowMissingTexturesNotice(&frame, {"WOOD.GIF", "sky.jpg"});
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_FALSE(first->isModal());
  EXPECT_EQ(first->text(), "2 textures of this scene are not found:\nWOOD.GIF\nsky.jpg");
  // The next scene's notice replaces it; a scene with nothing missing shows none.
  QPointer<QMessageBox> second = ShowMissingTexturesNotice(&frame, {"brick.tga"});
  // No event loop runs in this test, so a deletion queued with deleteLater would stay pending;
  // this delivers it before the pointer is checked.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(first);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->text(), "A texture of this scene is not found:\nbrick.tga");
  EXPECT_EQ(ShowMissingTexturesNotice(&frame, {}), nullptr);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(second);
}

TEST(MissingTexturesNotice, LongListsEndWithACount) {
  std::vector<std::string> names;
  // Names run from t0 to t32: the first 30 are listed, up to t29, and the other 3 are only
  // counted.
  for (int i = 0; i < 33; ++i) names.push_back("t" + std::to_string(i) + ".bmp");
  QString text = MissingTexturesText(names);
  EXPECT_TRUE(text.startsWith("33 textures of this scene are not found:\nt0.bmp\n"));
  EXPECT_TRUE(text.endsWith("\nt29.bmp\nand 3 more"));
}

TEST(MissingTexturesNotice, TexturesFoundButUnreadableAreListedWithTheirReasons) {
  const std::vector<UnreadableTexture> unreadable = {
      {"bad.bmp", "not an image of its kind, or damaged (22)"}};
  // Each group gets its own heading, singular here for one name apiece, with the missing ones
  // first.
  EXPECT_EQ(MissingTexturesText({"sky.jpg"}, unreadable),
            "A texture of this scene is not found:\nsky.jpg\n"
            "A texture of this scene cannot be read:\nbad.bmp: not an image of its kind, or "
            "damaged (22)");
  QWidget frame;
  // Nothing is missing, yet one unreadable texture is enough for a box, and its text starts
  // directly with that group's heading.
  QPointer<QMessageBox> box = ShowMissingTexturesNotice(&frame, {}, unreadable);
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->text().startsWith("A texture of this scene cannot be read:\nbad.bmp: "));
  box->close();
}
}  // namespace
