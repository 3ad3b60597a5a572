// The window program's command line: its own options beside Qt's (-style, -platform, -display
// and the rest), which QApplication takes out of the arguments before the parser sees them.
#pragma once

#include <QStringList>

class QCommandLineParser;

namespace vantrel {

// Name, version and organisation of the program, for --version and for its settings.
void SetProgramIdentity();

// The program's options: --help, --help-all (with Qt's options), --version, and a session file
// to open. Single-dash words are long options, as Qt's own are written, so "-reverse" is not
// read as "-r -e -v ...". Further options and positional arguments are added here.
void ConfigureParser(QCommandLineParser& parser);

// Whether the arguments (program name first) ask for help or the version only: those are
// answered without a window system.
bool AsksForInfoOnly(const QStringList& arguments);

// Whether the user chose a style: Qt's -style option (also --style, -style=NAME) or the
// QT_STYLE_OVERRIDE variable.
bool UserChoseStyle(const QStringList& arguments);

// The program's style (Fusion), unless the user chose one: his choice wins.
void UseProgramStyleUnlessChosen(const QStringList& arguments);

// The raw arguments, before QApplication takes its own out.
QStringList ArgumentsOf(int argc, char** argv);

}  // namespace vantrel
