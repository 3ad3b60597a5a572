// vantrel: the lift simulator's window.
#include "Version.h"
#include "app/Application.h"
#include "app/DialogBuilder.h"
#include "app/SimulatorApp.h"

int main(int argc, char** argv) {
  vantrel::Application app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vantrel"));
  QApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("vantrel"));
  vantrel::UseProgramStyle();
  QApplication::setWindowIcon(vantrel::AppIcon());

  vantrel::SimulatorApp theApp;
  return theApp.Run();
}
