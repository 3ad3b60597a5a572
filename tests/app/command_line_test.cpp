// Reading the window program's command line before QApplication takes Qt's options out: which
// arguments ask for help or the version only, and when the user chose a style.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include "app/CommandLine.h"

namespace vantrel {
namespace {

QStringList Args(std::initializer_list<const char*> words) {
  QStringList list{QStringLiteral("vantrel")};
  for (const char* w : words) list << QString::fromUtf8(w);
  return list;
}

TEST(CommandLine, KnowsWhichArgumentsAskOnlyForHelpOrTheVersion) {
  const struct {
    std::initializer_list<const char*> args;
    bool infoOnly;
  } cases[] = {
      {{}, false},
      {{"--help"}, true},
      {{"-h"}, true},
      {{"--help-all"}, true},
      {{"--version"}, true},
      {{"-v"}, true},
      {{"-platform", "offscreen", "--version"}, true},
      {{"-style", "Fusion", "--help"}, true},
      // Qt's single-dash words are not read as bundles of letters ("-r -e -v ...").
      {{"-reverse"}, false},
      {{"-stylesheet", "look.qss"}, false},
      {{"-style", "Windows"}, false},
      {{"--no-such-option"}, false},
  };
  for (const auto& c : cases) {
    const QStringList args = Args(c.args);
    EXPECT_EQ(AsksForInfoOnly(args), c.infoOnly) << args.join(' ').toStdString();
  }
}

TEST(CommandLine, KnowsWhenTheUserChoseAStyle) {
  qunsetenv("QT_STYLE_OVERRIDE");
  const struct {
    std::initializer_list<const char*> args;
    bool chosen;
  } cases[] = {
      {{}, false},
      {{"-style", "Windows"}, true},
      {{"--style", "Windows"}, true},
      {{"-style=Windows"}, true},
      {{"--style=Windows"}, true},
      {{"-stylesheet", "look.qss"}, false},
      {{"-style"}, false},  // no name given: Qt ignores it
      {{"--", "-style", "Windows"}, false},
      {{"-reverse"}, false},
  };
  for (const auto& c : cases) {
    const QStringList args = Args(c.args);
    EXPECT_EQ(UserChoseStyle(args), c.chosen) << args.join(' ').toStdString();
  }
  qputenv("QT_STYLE_OVERRIDE", "Windows");
  EXPECT_TRUE(UserChoseStyle(Args({})));
  qunsetenv("QT_STYLE_OVERRIDE");
}

// The user's style stays; without one the program's own style is set.
TEST(CommandLine, TheUsersStyleWinsOverTheProgramsStyle) {
  qunsetenv("QT_STYLE_OVERRIDE");
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
  UseProgramStyleUnlessChosen(Args({"-style", "Windows"}));
  EXPECT_EQ(QApplication::style()->name().toLower(), "windows");
  UseProgramStyleUnlessChosen(Args({}));
  EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
}

}  // namespace
}  // namespace vantrel
