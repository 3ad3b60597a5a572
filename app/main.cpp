// vantrel: the lift simulator's window.
#include <QApplication>
#include <QStringList>
#include <cstdio>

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
  // vantrel FILE: the session in FILE is opened in the window (Qt has taken its own options).
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() > 2) {
    std::fprintf(stderr, "usage: vantrel [SESSION]\n");
    return 2;
  }
  if (arguments.size() == 2) theApp.OpenAtStart(arguments.at(1));
  return theApp.Run();
}
