// GoogleTest entry for tests that need a QApplication (run with QT_QPA_PLATFORM=offscreen or
// under a display).
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Dialog tests need no window system; CTest's test discovery runs them without one too.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
