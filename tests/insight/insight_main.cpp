// The insight tests need an application object; without a display they run offscreen.
#include <gtest/gtest.h>

#include <QApplication>

#include "tests/UserFolders.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vantrel::test::UseTemporaryUserFolders();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
