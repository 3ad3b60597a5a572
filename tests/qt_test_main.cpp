// The main of every Qt test program: one QApplication with the program's name and style,
// offscreen unless a platform is given (listing the tests at build time needs no display either),
// and the user's folders in a temporary folder, so no test writes the user's own files. The
// question about unsaved work is answered "Discard" unless a test answers it otherwise, so that
// no test waits on it.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/CommandLine.h"
#include "app/DialogBuilder.h"
#include "app/SessionModel.h"
#include "tests/UserFolders.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vantrel::test::UseTemporaryUserFolders();
  vantrel::SetProgramIdentity();
  QApplication app(argc, argv);
  vantrel::UseProgramStyle();
  vantrel::SessionModel::setUnsavedQuestion(
      [](QWidget*) { return vantrel::SessionModel::Answer::kDiscard; });
  return RUN_ALL_TESTS();
}
