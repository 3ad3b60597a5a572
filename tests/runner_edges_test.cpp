// vantrel-run where its streams and options misbehave: an object that cannot be written fails
// the run, and every message begins with the program's name.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "TempDir.h"

namespace vantrel {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Runs `vantrel-run ARGS` in a shell with the given redirections; returns its exit status.
int RunTool(const std::string& args, const std::string& redirections) {
  const std::string line = std::string(VANTREL_RUN) + " " + args + " " + redirections;
  const int raw = std::system(line.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(VantrelRunStreams, AStateOrStatsObjectThatCannotBeWrittenFailsTheRun) {
  TempDir dir;
  const std::string scenario = (dir.path / "s.scenario").string();
  for (const char* command : {"state", "stats"}) {
    WriteFile(dir.path / "s.scenario", std::string("step 3\n") + command + "\n");
    EXPECT_EQ(RunTool(scenario, ">/dev/null 2>/dev/full"), 1) << command << " to a full stream";
    EXPECT_EQ(RunTool(scenario, ">/dev/null 2>&-"), 1) << command << " to a closed stream";
    EXPECT_EQ(RunTool(scenario, ">/dev/null 2>/dev/null"), 0) << command;
  }
}

TEST(VantrelRunStreams, OptionMessagesBeginWithTheProgramsName) {
  TempDir dir;
  const std::string err = (dir.path / "err").string();
  for (const char* option : {"--bogus", "-x", "--help=1"}) {
    EXPECT_EQ(RunTool(option, ">/dev/null 2>" + err), 2) << option;
    const std::string text = ReadFile(err);
    EXPECT_EQ(text.rfind("vantrel-run: ", 0), 0u) << option << ": " << text;
  }
}

}  // namespace
}  // namespace vantrel
