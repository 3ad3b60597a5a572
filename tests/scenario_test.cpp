#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "TestSupport.h"
#include "model/SaveFile.h"
#include "protocol/Translate.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::ScenarioRun;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/vantrel-test-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
  }
};

struct Result {
  int status;
  std::string out, err;
};

// Runs the vantrel-run binary on a scenario file.
Result RunTool(const std::string& scenario, const TempDir& dir, const std::string& options = "") {
  fs::path file = dir.path / "s.scenario";
  WriteFile(file, scenario);
  std::string cmd = std::string(VANTREL_RUN) + " " + options + " " + file.string() + " >" +
                    (dir.path / "out").string() + " 2>" + (dir.path / "err").string();
  int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(dir.path / "out"),
          ReadFile(dir.path / "err")};
}

TEST(VantrelRun, BadScenariosRunNothing) {
  const char* bad[] = {
      "bogus",
      "Step",
      "step 0",
      "step 4294967296",
      "step -1",
      "step 1 2",
      "step 1e3",
      "call up 4",
      "call down 0",
      "call left 1",
      "cabin 5",
      "cabin",
      "human n 5 1 10",
      "human n 1 1",
      "human \"abcdefghijklmnopqrstu\" 1 2 3",
      "human n 1 2 4294967296",
      "human n 1 2 3 99999999999999999999",
      "human \"unterminated 1 2 3",
      "rand 32768",
      "rand",
      "seed 4294967296",
      "timeout TUp 2",
      "timeout TUp 10001",
      "timeout TFoo 5",
      "timeout TUp",
      "writelog maybe",
      "live",
      "save",
      "state now",
      "\xff\xfe",
  };
  TempDir dir;
  for (const char* line : bad) {
    Result r = RunTool(std::string("step # fine\n") + line + "\nstate\n", dir);
    EXPECT_EQ(r.status, 2) << line;
    EXPECT_EQ(r.out, "") << line;
    EXPECT_EQ(r.err.rfind("vantrel-run: line 2: ", 0), 0u) << line << " -> " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << line << " -> " << r.err;
  }
}

TEST(VantrelRun, ReadsStandardInputWhenNoFileIsNamed) {
  TempDir dir;
  const std::string scenario = "human a 2 4 600\nstep 30\nstate\n";
  Result fromFile = RunTool(scenario, dir);
  std::string cmd = "printf '" + std::string("human a 2 4 600\\nstep 30\\nstate\\n") + "' | " +
                    VANTREL_RUN + " >" + (dir.path / "out2").string() + " 2>" +
                    (dir.path / "err2").string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(ReadFile(dir.path / "out2"), fromFile.out);
  EXPECT_EQ(ReadFile(dir.path / "err2"), fromFile.err);
  EXPECT_FALSE(fromFile.out.empty());
}

TEST(VantrelRun, AcceptsNamesCommentsAndBlanks) {
  TempDir dir;
  Result r = RunTool(
      "\t# a comment line\r\n"
      "\r\n"
      "human \"Иван Петрович # 1\" 1 2 5   # twenty characters exactly\r\n"
      "human \"abcdefghijklmnopqrst\" 0 3 5\n"
      "human 😀 3 0 5\n"
      "human \"tab\there\" 4 1 5\n"
      "state",
      dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("[\"Иван Петрович # 1\"]"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[\"?\"]"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[\"abcdefghijklmnopqrst\"]"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\"tab?here\""), std::string::npos)
      << "a control character cannot reach the protocol";
  std::string expected;
  Utf8ToCp1251(" ** Пассажир Иван Петрович # 1 с этажа 1", expected);
  EXPECT_NE(r.out.find(expected), std::string::npos);
}

// --english changes only what the protocol is written as: the same run, the same messages and
// status, every line in English, UTF-8, ending in LF.
TEST(VantrelRun, EnglishWritesTheTranslatedLinesAndNothingElseChanges) {
  TempDir dir;
  const std::string scenarios[] = {
      ReadFile(fs::path(VANTREL_GOLDEN) / "001.scenario"),
      "human \"Иван с этажа 1\" 1 3 40\ncall down 4\ncabin 0\nstep 120\nsave "
      "\"/nonexistent/x\"\nstate\n",
      "seed 7\nlive on\nstep 30000\n",  // over 12 MB: written in several slices
  };
  for (const std::string& scenario : scenarios) {
    Result russian = RunTool(scenario, dir);
    Result english = RunTool(scenario, dir, "--english");
    EXPECT_EQ(english.status, russian.status);
    EXPECT_EQ(english.err, russian.err);
    std::string expected;
    ASSERT_EQ(AppendEnglishLinesUtf8(russian.out, expected, "\n", true), russian.out.size());
    EXPECT_EQ(english.out, expected);
    EXPECT_TRUE(IsValidUtf8(english.out));
    EXPECT_EQ(english.out.find('\r'), std::string::npos);
    EXPECT_EQ(std::count(english.out.begin(), english.out.end(), '\n'),
              std::count(russian.out.begin(), russian.out.end(), '\n'));
    EXPECT_NE(english.out.find(">>>>> Step 2. Beginning >>>>>\n"), std::string::npos);
  }
  EXPECT_NE(RunTool(scenarios[1], dir, "--english")
                .out.find(" ** Passenger Иван с этажа 1 on floor 1 has decided to get to floor 3"),
            std::string::npos);
}

TEST(VantrelRun, TimeoutsAreRefusedAfterTheFirstStepAndTheRunGoesOn) {
  TempDir dir;
  Result r = RunTool(
      "timeout TDoors 3\nstep\ntimeout TDoors 5\nreset\ntimeout THuman 10000\nstate\n", dir);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(
      r.err.substr(0, r.err.find('\n')),
      "line 3: You can tune timeouts only on the first step! If you want - press \"Reset\" now.");
  ScenarioRun run("timeout TDoors 3\nstep\ntimeout TDoors 5\nreset\ntimeout THuman 10000\n");
  EXPECT_EQ(run.sim().timeouts.TDoors, 3);
  EXPECT_EQ(run.sim().timeouts.THuman, 10000);
}

TEST(VantrelRun, SavesThroughTheSameAtomicSave) {
  TempDir dir;
  fs::path saved = dir.path / "kept.txt";
  fs::path existing = dir.path / "old.txt";
  WriteFile(existing, "old bytes");
  fs::create_directory(dir.path / "folder");
  Result r = RunTool("step 3\nsave \"" + saved.string() + "\"\nclear\nsave " +
                         (dir.path / "folder").string() + "\nsave " +
                         (dir.path / "no-such" / "x.txt").string() + "\nstep\n",
                     dir);
  EXPECT_EQ(r.status, 1);
  ScenarioRun same("step 3\n");
  EXPECT_EQ(ReadFile(saved), same.sim().protocol.Bytes());
  EXPECT_NE(
      r.err.find("vantrel-run: line 4: cannot save \"" + (dir.path / "folder").string() + "\""),
      std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("vantrel-run: line 5: cannot save"), std::string::npos) << r.err;
  // After "clear" only the last step's lines are left, and they still reach standard output.
  EXPECT_EQ(r.out.rfind("<<<<<", 0), 0u);
  EXPECT_EQ(ReadFile(existing), "old bytes");
}

TEST(SaveFile, FailuresLeaveTheOldFileAndNameIt) {
  TempDir dir;
  fs::path file = dir.path / "log.txt";
  WriteFile(file, "previous");
  ASSERT_FALSE(SaveFileAtomically(file.string(), "new bytes\r\n"));
  EXPECT_EQ(ReadFile(file), "new bytes\r\n");
  ASSERT_FALSE(SaveFileAtomically(file.string(), ""));  // an empty protocol gives an empty file
  EXPECT_EQ(ReadFile(file), "");

  WriteFile(file, "previous");
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
  auto readOnly = SaveFileAtomically(file.string(), "x");
  ASSERT_TRUE(readOnly);
  EXPECT_NE(readOnly->find(file.string()), std::string::npos);
  EXPECT_EQ(ReadFile(file), "previous");

  for (const std::string& target : {dir.path.string(), std::string("/dev/full"), std::string("")}) {
    auto why = SaveFileAtomically(target, "x");
    ASSERT_TRUE(why) << target;
    EXPECT_NE(why->find(target), std::string::npos) << *why;
  }
  // Nothing but the read-only file was left behind (no temporary files).
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(SaveFile, AFailingWriteKeepsTheOldBytes) {
  TempDir dir;
  fs::path file = dir.path / "log.txt";
  WriteFile(file, "previous");
  pid_t child = fork();
  if (child == 0) {
    // A file size limit makes the write fail part way, as a full disk would.
    struct rlimit lim {
      1024, 1024
    };
    setrlimit(RLIMIT_FSIZE, &lim);
    signal(SIGXFSZ, SIG_IGN);
    auto why = SaveFileAtomically(file.string(), std::string(100000, 'x'));
    _exit(why && why->find(file.string()) != std::string::npos ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(file), "previous");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(SaveFile, ALinkKeepsPointingAtTheSavedFile) {
  TempDir dir;
  fs::path file = dir.path / "real.txt";
  fs::path link = dir.path / "link.txt";
  WriteFile(file, "a");
  fs::create_symlink(file, link);
  ASSERT_FALSE(SaveFileAtomically(link.string(), "b"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(file), "b");
}

TEST(VantrelRun, ExamplesRun) {
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(VANTREL_EXAMPLES)) {
    if (entry.path().extension() != ".scenario") continue;
    ++seen;
    TempDir dir;
    Result r = RunTool(ReadFile(entry.path()), dir);
    EXPECT_EQ(r.status, 0) << entry.path() << r.err;
    fs::path expected = entry.path();
    expected.replace_extension(".protocol");
    if (fs::exists(expected)) {
      EXPECT_EQ(r.out, ReadFile(expected)) << entry.path();
    }
  }
  EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace vantrel
