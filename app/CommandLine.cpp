/*
 * Sets the program's identity and examines its raw arguments. AsksForInfoOnly and UserChoseStyle
 * look at them before the application object takes out Qt's options, so both have to cope with
 * words that belong to Qt. The list comes from ArgumentsOf and has the program name first.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>

#include "Version.h"
#include "app/DialogBuilder.h"

namespace vantrel {

void SetProgramIdentity() {
  // QSettings builds its storage place from these two names; changing either leaves existing
  // settings behind.
  QCoreApplication::setOrganizationName(QStringLiteral("Vantrel"));
  QCoreApplication::setApplicationName(QStringLiteral("Vantrel"));
  QCoreApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("vantrel"));
}

void ConfigureParser(QCommandLineParser& parser) {
  parser.setApplicationDescription(
      QStringLiteral("Step-by-step simulator of one passenger lift in a five-floor building."));
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(
      QStringLiteral("session"),
      QStringLiteral("A session to open: a scenario as vantrel-run reads it, for instance one "
                     "saved by Model, Save session."),
      QStringLiteral("[session]"));
}

bool AsksForInfoOnly(const QStringList& arguments) {
  QCommandLineParser parser;
  ConfigureParser(parser);
  // Qt's options are unknown to this parser and only make it report an error, which is left to
  // the full parse; the options it knows are set all the same.
  parser.parse(arguments);
  for (const char* name : {"help", "help-all", "version"})
    if (parser.isSet(QString::fromLatin1(name))) return true;
  return false;
}

// Stops at `--`, after which words are no longer options. `-style` needs a value after it:
// `vantrel -style Fusion` gives 1 + 1 < 3, true, while a final `-style` gives 2 < 2, false.
bool UserChoseStyle(const QStringList& arguments) {
  if (!qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE")) return true;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if (a == QLatin1String("--")) break;
    if (a == QLatin1String("-style") || a == QLatin1String("--style"))
      return i + 1 < arguments.size();
    if (a.startsWith(QLatin1String("-style=")) || a.startsWith(QLatin1String("--style=")))
      return true;
  }
  return false;
}

void UseProgramStyleUnlessChosen(const QStringList& arguments) {
  if (!UserChoseStyle(arguments)) UseProgramStyle();
}

QStringList ArgumentsOf(int argc, char** argv) {
  QStringList list;
  // argv is in the locale's encoding, so file names outside ASCII need this conversion.
  for (int i = 0; i < argc; ++i) list << QString::fromLocal8Bit(argv[i]);
  return list;
}

}  // namespace vantrel
