// The window tests run on one QApplication with the program's name and style, offscreen by
// default, with the user's folders in a temporary folder.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/CommandLine.h"
#include "app/DialogBuilder.h"
#include "tests/UserFolders.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests at build time needs no display either.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vantrel::test::UseTemporaryUserFolders();
  vantrel::SetProgramIdentity();
  QApplication app(argc, argv);
  vantrel::UseProgramStyle();
  return RUN_ALL_TESTS();
}
