// The main of every Qt test program: one QApplication with the program's style, offscreen
// unless a platform is given (listing the tests at build time needs no display either).
#include <gtest/gtest.h>

#include <QApplication>

#include "app/DialogBuilder.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  vantrel::UseProgramStyle();
  return RUN_ALL_TESTS();
}
