// vantrel: the lift simulator's window.
#include <QApplication>

#include "app/DialogBuilder.h"
#include "app/SimulatorApp.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vantrel"));
  QApplication::setApplicationVersion(QString::fromLatin1(vantrel::SimulatorApp::kVersion));
  QApplication::setDesktopFileName(QStringLiteral("vantrel"));
  vantrel::UseProgramStyle();
  QApplication::setWindowIcon(vantrel::AppIcon());

  vantrel::SimulatorApp theApp;
  return theApp.Run();
}
