// vantrel: the lift simulator's window.
#include <QApplication>
#include <QIcon>
#include <QStyleFactory>

#include "app/DialogBuilder.h"
#include "app/SimulatorApp.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vantrel"));
  QApplication::setApplicationVersion(QString::fromLatin1(vantrel::SimulatorApp::kVersion));
  QApplication::setDesktopFileName(QStringLiteral("vantrel"));
  // One style everywhere, so the dialogs' layout in dialog units looks the same on every desktop.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
    QApplication::setStyle(fusion);
  QIcon icon;
  icon.addFile(vantrel::ToQString(vantrel::res::kIcon16), QSize(16, 16));
  icon.addFile(vantrel::ToQString(vantrel::res::kIcon32), QSize(32, 32));
  QApplication::setWindowIcon(icon);

  vantrel::SimulatorApp theApp;
  return theApp.Run();
}
