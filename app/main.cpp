// vantrel: the lift simulator's window.
#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <vector>

#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/DialogBuilder.h"
#include "app/SimulatorApp.h"

int main(int argc, char** argv) {
  vantrel::SetProgramIdentity();
  const QStringList arguments = vantrel::ArgumentsOf(argc, argv);

  if (vantrel::AsksForInfoOnly(arguments)) {
    // Help and version need no display: the application runs on Qt's "minimal" platform, named
    // last so that it wins over any -platform given, and still knows Qt's options for
    // --help-all. The parser prints the text and ends the process.
    std::vector<char*> args(argv, argv + argc);
    char platformOption[] = "-platform";
    char minimal[] = "minimal";
    args.push_back(platformOption);
    args.push_back(minimal);
    args.push_back(nullptr);
    int count = argc + 2;
    QApplication app(count, args.data());
    QCommandLineParser parser;
    vantrel::ConfigureParser(parser);
    parser.process(app);
    return 0;
  }

  vantrel::Application app(argc, argv);
  QCommandLineParser parser;
  vantrel::ConfigureParser(parser);
  parser.process(app);
  vantrel::UseProgramStyleUnlessChosen(arguments);
  QApplication::setWindowIcon(vantrel::AppIcon());

  // vantrel SESSION: the session is opened in the window once it shows.
  const QStringList sessions = parser.positionalArguments();
  if (sessions.size() > 1) {
    std::fprintf(stderr, "vantrel: one session file at most, not %lld\n",
                 static_cast<long long>(sessions.size()));
    return 2;
  }
  vantrel::SimulatorApp theApp;
  if (!sessions.isEmpty()) theApp.OpenAtStart(sessions.first());
  return theApp.Run();
}
