// The window tests run on the program's own QApplication with the program's style, offscreen by
// default.
#include <gtest/gtest.h>

#include "app/Application.h"
#include "app/DialogBuilder.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests at build time needs no display either.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vantrel::Application app(argc, argv);
  vantrel::UseProgramStyle();
  return RUN_ALL_TESTS();
}
