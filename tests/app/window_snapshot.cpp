// Renders the main window and the Log window (in Russian and in English) after a short scripted
// run to PNG files, for the README: vantrel-window-snapshot OUTPUT_FOLDER (run with
// QT_QPA_PLATFORM=offscreen). It neither reads nor writes the user's settings.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>

#include "app/CommandLine.h"
#include "app/DialogBuilder.h"
#include "app/LogDialog.h"
#include "app/MainDialog.h"
#include "app/SessionModel.h"
#include "session/Command.h"

int main(int argc, char** argv) {
  QTemporaryDir settings;
  if (!settings.isValid()) return 1;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  QApplication app(argc, argv);
  // The program's names, so that the settings it writes (the Log's language) land in the
  // temporary folder instead of failing with a warning box that would wait for a click.
  vantrel::SetProgramIdentity();
  vantrel::UseProgramStyle();
  if (argc != 2) {
    std::fprintf(stderr, "usage: vantrel-window-snapshot OUTPUT_FOLDER\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  vantrel::SessionModel model(7);
  vantrel::MainDialog window(model);
  window.show();
  auto add = [&](const char* name, int from, int to) {
    vantrel::session::HumanValues v;
    v.name = name;
    v.from = static_cast<std::uint8_t>(from);
    v.to = static_cast<std::uint8_t>(to);
    v.patience = 600;
    model.Do(vantrel::session::Command::Human(v));
  };
  add("Anna", 0, 3);
  add("Boris", 4, 1);
  add("Vera", 4, 0);
  add("Gleb", 1, 4);
  add("Dana", 3, 2);
  for (int i = 0; i < 95; ++i) window.OnStep();
  model.Do(vantrel::session::Command::Cabin(4));
  window.OnLogWindow();
  QApplication::processEvents();
  bool ok = window.grab().save(out.filePath("main-window.png"));
  ok = window.logWindow()->grab().save(out.filePath("log-window.png")) && ok;
  window.logWindow()->setEnglish(true);
  QApplication::processEvents();
  ok = window.logWindow()->grab().save(out.filePath("log-window-english.png")) && ok;
  return ok ? 0 : 1;
}
