/*
 * Runs the vantrel-run binary end to end and judges it by exit status, standard output and
 * standard error. RunTool writes the scenario to a file and passes a command to RunShell, which
 * fills in the paths, runs it through the shell and reads both outputs back. Expected protocols
 * mostly come from ScenarioRun, which plays the same scenario inside the test process, so two
 * routes to the same bytes are compared. The status is 0 for success, 2 when the scenario or the
 * command line is refused, and 1 when something fails during the run, such as a save or the final
 * output.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "TempDir.h"
#include "TestSupport.h"
#include "Version.h"
#include "protocol/Store.h"
#include "protocol/Translate.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScenarioRun;
using testing::TempDir;
using testing::WriteFile;

// status is the shell's exit code, or -1 when the shell itself did not exit normally. out and err
// are the contents of the two files in the test's folder.
struct Result {
  int status;
  std::string out, err;
};

// Runs a shell command line in which RUN stands for the vantrel-run binary, OUT and ERR for files
// in dir that are read back; with no redirection of its own, RUN's output goes to them.
Result RunShell(std::string line, const TempDir& dir) {
  // Replaces every occurrence, searching from the start each time, so the new text must not
  // contain the word itself or the loop would not end. The match is plain text: RUN, OUT, ERR and
  // DIR must not occur in a command with another meaning.
  auto replace = [&line](const std::string& word, const std::string& by) {
    for (std::size_t at; (at = line.find(word)) != std::string::npos;)
      line.replace(at, word.size(), by);
  };
  // Any '>' in the command counts, even one that only closes a stream. Such a command must send to
  // OUT and ERR itself whatever the test wants to read. It is checked before the words are
  // replaced, so a path cannot influence it.
  const bool redirected = line.find('>') != std::string::npos;
  replace("RUN", VANTREL_RUN);
  replace("OUT", (dir.path / "out").string());
  replace("ERR", (dir.path / "err").string());
  replace("DIR", dir.path.string());
  if (!redirected) line += " >" + (dir.path / "out").string() + " 2>" + (dir.path / "err").string();
  // Old outputs are removed first, so a command that writes no file is not judged by the result of
  // the one before.
  fs::remove(dir.path / "out");
  fs::remove(dir.path / "err");
  int raw = std::system(line.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(dir.path / "out"),
          ReadFile(dir.path / "err")};
}

// Runs the vantrel-run binary on a scenario file, with options before it.
Result RunTool(const std::string& scenario, const TempDir& dir, const std::string& options = "") {
  WriteFile(dir.path / "s.scenario", scenario);
  return RunShell("RUN " + options + " DIR/s.scenario", dir);
}

std::string ProtocolOf(const std::string& scenario) {
  ScenarioRun run(scenario);
  // Copied into a string of its own, because run and the protocol it holds are gone when the
  // function returns.
  return std::string(run.sim().protocol().Bytes());
}

TEST(VantrelRun, BadScenariosRunNothing) {
  // Several limits are tried one step outside: 4294967296 is 2^32, one more than 32 bits hold, and
  // the name of 21 letters is one over the limit of 20. The last entry is not valid UTF-8.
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
    // A single line of text: the first error ends the check, and the state command after it prints
    // nothing.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << line << " -> " << r.err;
  }
}

TEST(VantrelRun, ReadsStandardInputWhenNoFileIsNamed) {
  TempDir dir;
  const std::string scenario = "human a 2 4 600\nstep 30\nstate\n";
  Result fromFile = RunTool(scenario, dir);
  // The doubled backslashes reach the shell's printf as \n, which turns them into line ends. The
  // outputs go to out2 and err2, apart from the files that RunShell uses.
  std::string cmd = "printf '" + std::string("human a 2 4 600\\nstep 30\\nstate\\n") + "' | " +
                    VANTREL_RUN + " >" + (dir.path / "out2").string() + " 2>" +
                    (dir.path / "err2").string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(ReadFile(dir.path / "out2"), fromFile.out);
  EXPECT_EQ(ReadFile(dir.path / "err2"), fromFile.err);
  // Without this, two runs that both wrote nothing would pass as equal.
  EXPECT_FALSE(fromFile.out.empty());
}

TEST(VantrelRun, AcceptsNamesCommentsAndBlanks) {
  TempDir dir;
  // A '#' inside quotes belongs to the name, while outside it starts a comment. The name
  // abcdefghijklmnopqrst has exactly 20 characters, the most allowed. Line ends of both kinds are
  // mixed, and the last line has none.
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
  // The emoji has no place in code page 1251, so the whole character, four bytes in UTF-8, becomes
  // one question mark.
  EXPECT_NE(r.err.find("[\"?\"]"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[\"abcdefghijklmnopqrst\"]"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\"tab?here\""), std::string::npos)
      << "a control character cannot reach the protocol";
  std::string expected;
  // The protocol on standard output is in code page 1251, so the expected line is converted before
  // the search.
  Utf8ToCp1251(" ** Пассажир Иван Петрович # 1 с этажа 1", expected);
  EXPECT_NE(r.out.find(expected), std::string::npos);
}

// --english changes only what the protocol is written as: the same run, the same messages and
// status, every line in English, UTF-8, ending in LF.
TEST(VantrelRun, EnglishWritesTheTranslatedLinesAndNothingElseChanges) {
  TempDir dir;
  // The second scenario saves to a folder that does not exist, so a failing run is compared too.
  // Its passenger's name holds words that the Russian sentence uses itself.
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
    // The return value must equal the input's size: every byte was taken, with no unfinished line
    // left over that would make the expected text too short.
    ASSERT_EQ(AppendEnglishLinesUtf8(russian.out, expected, "\n", true), russian.out.size());
    EXPECT_EQ(english.out, expected);
    EXPECT_TRUE(IsValidUtf8(english.out));
    EXPECT_EQ(english.out.find('\r'), std::string::npos);
    // Each Russian line gives exactly one English line, so the counts of LF agree although the CR
    // before it is gone.
    EXPECT_EQ(std::count(english.out.begin(), english.out.end(), '\n'),
              std::count(russian.out.begin(), russian.out.end(), '\n'));
    EXPECT_NE(english.out.find(">>>>> Step 2. Beginning >>>>>\n"), std::string::npos);
  }
  // The name has to come through whole and untranslated. Taking the first " с этажа " in the line
  // for the end of the name would cut it after "Иван".
  EXPECT_NE(RunTool(scenarios[1], dir, "--english")
                .out.find(" ** Passenger Иван с этажа 1 on floor 1 has decided to get to floor 3"),
            std::string::npos);
}

TEST(VantrelRun, TimeoutsAreRefusedAfterTheFirstStepAndTheRunGoesOn) {
  TempDir dir;
  Result r = RunTool(
      "timeout TDoors 3\nstep\ntimeout TDoors 5\nreset\ntimeout THuman 10000\nstate\n", dir);
  ASSERT_EQ(r.status, 0);
  // Only the first line is compared, since the state command writes to standard error as well.
  EXPECT_EQ(
      r.err.substr(0, r.err.find('\n')),
      "line 3: You can tune timeouts only on the first step! If you want - press \"Reset\" now.");
  // The same commands in this process show the values themselves: TDoors keeps 3 because the 5 was
  // refused, and after the reset THuman takes 10000.
  ScenarioRun run("timeout TDoors 3\nstep\ntimeout TDoors 5\nreset\ntimeout THuman 10000\n");
  EXPECT_EQ(run.sim().timeouts().TDoors, 3);
  EXPECT_EQ(run.sim().timeouts().THuman, 10000);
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
  // Saved before the clear, so the file holds all three steps, while standard output later shows
  // only the last one.
  EXPECT_EQ(ReadFile(saved), same.sim().protocol().Bytes());
  EXPECT_NE(
      r.err.find("vantrel-run: line 4: cannot save \"" + (dir.path / "folder").string() + "\""),
      std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("vantrel-run: line 5: cannot save"), std::string::npos) << r.err;
  // After "clear" only the last step's lines are left, and they still reach standard output.
  EXPECT_EQ(r.out.rfind("<<<<<", 0), 0u);
  EXPECT_EQ(ReadFile(existing), "old bytes");
}

TEST(VantrelRun, SavingOntoItsOwnOutputWritesThroughItInPlace) {
  TempDir dir;
  const std::string two = ProtocolOf("step 2\n"), five = ProtocolOf("step 2\nstep 3\n");
  struct Case {
    const char* target;
    const char* command;
    std::string out, err;
  };
  // The save in the middle writes the first two steps, and the end of the run writes the whole
  // protocol. On one stream this gives two + five. Had the save replaced or truncated the output
  // file, a part would be missing.
  const Case cases[] = {
      {"/dev/stdout", "RUN DIR/s.scenario >OUT 2>ERR", two + five, ""},
      {"/dev/stderr", "RUN DIR/s.scenario >OUT 2>ERR", five, two},
      {"DIR/out", "RUN DIR/s.scenario >OUT 2>ERR", two + five, ""},  // the same file by its name
      {"/dev/stdout", "{ RUN DIR/s.scenario 2>ERR; echo $? >DIR/rc; } | cat >OUT", two + five, ""},
  };
  for (const Case& c : cases) {
    std::string target = c.target;
    // RunShell fills in DIR in the command line only, not in the scenario file, so the target is
    // expanded here.
    if (target.rfind("DIR", 0) == 0) target = dir.path.string() + target.substr(3);
    WriteFile(dir.path / "s.scenario", "step 2\nsave " + target + "\nstep 3\n");
    Result r = RunShell(c.command, dir);
    // A pipeline's status is that of its last command, here cat, so the tool's own status is
    // passed through the file rc.
    if (std::string(c.command).find('|') != std::string::npos)
      r.status = std::stoi(ReadFile(dir.path / "rc"));
    EXPECT_EQ(r.status, 0) << c.command << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.target << " " << c.command;
    EXPECT_EQ(r.err, c.err) << c.target << " " << c.command;
  }
}

TEST(VantrelRun, ScenarioTextIsCheckedAndShownSafely) {
  TempDir dir;
  struct Case {
    std::string scenario;
    std::string err;  // exactly
  };
  // The path before the NUL is a usable file name. If the text were cut at the NUL, as a C string
  // is, the save would create this file, which is checked after the loop.
  const std::string nulPath = (dir.path / "fooXXXXXX").string();
  // Strings with a NUL are built with an explicit length, as the constructor would otherwise stop
  // there. Long words are cut to 40 characters, not bytes: "Ж" and 39 times "x" remain, which is
  // 41 bytes. Control characters are shown as escapes such as \x1b, so they do not reach a
  // terminal.
  const Case cases[] = {
      {"step\nsave \"" + nulPath + std::string("\0bar\"\n", 6),
       "line 2: the text holds a NUL byte"},
      {std::string("step\0\n", 6), "line 1: the text holds a NUL byte"},
      {"step\nbogus\x1b[31m\n", "line 2: unknown command \"bogus\\x1b[31m\""},
      {"writelog \x7f\n", "line 1: writelog takes on or off, not \"\\x7f\""},
      {"\r\n\r\n\ncabin \x01\n", "line 4: malformed number \"\\x01\" for the floor"},
      {"call " + std::string(50000, 'u') + " 1\n",
       "line 1: call takes up or down, not \"" + std::string(40, 'u') + "...\""},
      {"step " + std::string(1000, '9') + "\n",
       "line 1: the step count must be 1..4294967295, not " + std::string(40, '9') + "..."},
      {"timeout Ж" + std::string(60, 'x') + " 5\n",
       "line 1: unknown timeout \"Ж" + std::string(39, 'x') + "...\""},
      {"human " +
           [] {
             std::string n;
             // 100 characters but 200 bytes, so the message shows that the limit on names counts
             // characters.
             for (int i = 0; i < 100; ++i) n += "é";
             return n;
           }() +
           " 1 2 3\n",
       "line 1: a name has at most 20 characters, not 100"},
  };
  for (const Case& c : cases) {
    Result r = RunTool(c.scenario, dir);
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_EQ(r.out, "") << c.err;
    EXPECT_EQ(r.err, "vantrel-run: " + c.err + "\n");
  }
  EXPECT_FALSE(fs::exists(nulPath));
  // The endless text of NUL bytes ends at its first read.
  Result zero = RunShell("RUN /dev/zero", dir);
  EXPECT_EQ(zero.status, 2);
  EXPECT_EQ(zero.err, "vantrel-run: line 1: the text holds a NUL byte\n");
}

TEST(VantrelRun, AByteOrderMarkAtTheStartIsSkipped) {
  TempDir dir;
  // The mark can stand directly before "step" in the literal because 's' is no hex digit. A word
  // starting with a to f would be swallowed by the \xBF escape.
  Result r = RunTool("\xEF\xBB\xBFstep 2\nstate\n", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, ProtocolOf("step 2\n"));
  // Only at the start: elsewhere it is part of a word.
  Result later = RunTool("step\n\xEF\xBB\xBFstep\n", dir);
  EXPECT_EQ(later.status, 2);
  EXPECT_EQ(later.err, "vantrel-run: line 2: unknown command \"\xEF\xBB\xBFstep\"\n");
}

TEST(VantrelRun, LineNumbersAreSixtyFourBits) {
  static_assert(std::is_same_v<decltype(session::Command::line), std::uint64_t>);
  // Past 2^31 lines a scenario takes gigabytes, too much for a unit test: here the count is only
  // followed over blank lines.
  std::string text(100000, '\n');
  text += "bogus\n";
  auto error = session::Check(text);
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "line 100001: unknown command \"bogus\"");
}

TEST(VantrelRun, CommandLine) {
  TempDir dir;
  WriteFile(dir.path / "s.scenario", "step 2\n");
  const std::string two = ProtocolOf("step 2\n");
  const std::string usage = "Usage: vantrel-run [OPTION]... [SCENARIO]\n";
  struct Case {
    const char* command;
    int status;
    std::string out;  // exactly, or its start for --help
    std::string err;  // exactly, or a part when it ends with "..."
  };
  const std::string dirName = dir.path.string();
  // Commands without a '>' get both redirections from RunShell, the others name OUT and ERR
  // themselves. "<&-" closes standard input, and messages call that input "-".
  const Case cases[] = {
      {"RUN --help", 0, usage, ""},
      {"RUN -h", 0, usage, ""},
      {"RUN --version", 0, "vantrel-run " VANTREL_VERSION "\n", ""},
      {"RUN -V", 0, "vantrel-run " VANTREL_VERSION "\n", ""},
      {"RUN - <DIR/s.scenario >OUT 2>ERR", 0, two, ""},
      {"RUN <DIR/s.scenario >OUT 2>ERR", 0, two, ""},
      {"RUN DIR", 2, "", "vantrel-run: cannot read \"" + dirName + "\": Is a directory\n"},
      {"RUN DIR/missing", 2, "",
       "vantrel-run: cannot read \"" + dirName + "/missing\": No such file or directory\n"},
      {"RUN /proc/self/mem", 2, "",
       "vantrel-run: cannot read \"/proc/self/mem\": Input/output error\n"},
      {"RUN <DIR >OUT 2>ERR", 2, "", "vantrel-run: cannot read \"-\": Is a directory\n"},
      {"RUN <&- >OUT 2>ERR", 2, "", "vantrel-run: cannot read \"-\": Bad file descriptor\n"},
      {"RUN DIR/s.scenario DIR/s.scenario", 2, "", "vantrel-run: one scenario at most, not 2\n..."},
      {"RUN --bogus", 2, "", "unrecognized option '--bogus'..."},
  };
  for (const Case& c : cases) {
    Result r = RunShell(c.command, dir);
    EXPECT_EQ(r.status, c.status) << c.command << ": " << r.err;
    // The full help text is longer than the usage line, so only its start is compared.
    if (c.out == usage)
      EXPECT_EQ(r.out.rfind(usage, 0), 0u) << c.command << ": " << r.out;
    else
      EXPECT_EQ(r.out, c.out) << c.command;
    // The three dots are a convention of this table, not output: they are cut off and the rest may
    // stand anywhere in the message.
    if (c.err.size() > 3 && c.err.substr(c.err.size() - 3) == "...")
      EXPECT_NE(r.err.find(c.err.substr(0, c.err.size() - 3)), std::string::npos)
          << c.command << ": " << r.err;
    else
      EXPECT_EQ(r.err, c.err) << c.command;
  }
}

TEST(VantrelRun, ThreeThousandSavesInOneRun) {
  TempDir dir;
  std::string scenario;
  // Three files are overwritten in turn, a thousand times each. A descriptor left open by each
  // save would pass the common limit of 1024 long before the end.
  for (int i = 0; i < 3000; ++i)
    scenario += "step\nsave " + (dir.path / ("s" + std::to_string(i % 3) + ".txt")).string() + "\n";
  Result r = RunTool(scenario, dir);
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 300);
  EXPECT_EQ(r.err, "");
  // The last round is i = 2999, and 2999 % 3 is 2, so s2.txt holds the final protocol. No step
  // follows it, so standard output must be the same.
  EXPECT_EQ(ReadFile(dir.path / "s2.txt"), r.out);
  EXPECT_EQ(dir.Listing(), "err\nout\ns.scenario\ns0.txt\ns1.txt\ns2.txt\n");
}

TEST(VantrelRun, AClosedOrFullStandardOutputIsReported) {
  TempDir dir;
  WriteFile(dir.path / "s.scenario", "step 2\n");
  // The first command starts the tool with descriptor 1 closed. In the second the open succeeds
  // and only the writing fails.
  const std::pair<const char*, const char*> cases[] = {
      {"RUN DIR/s.scenario >&- 2>ERR", "Bad file descriptor"},
      {"RUN DIR/s.scenario >/dev/full 2>ERR", "No space left on device"},
  };
  for (auto [command, reason] : cases) {
    Result r = RunShell(command, dir);
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_EQ(r.err, std::string("vantrel-run: cannot write the protocol to standard output: ") +
                         reason + "\n");
  }
}

// The address space runs out before the disk: the protocol's store cannot grow (the memory
// store's block, or the file store's mapping), and the run ends as it does for a full disk.
TEST(VantrelRun, RunningOutOfMemoryIsAMessageAndTheProtocolHeldIsStillWritten) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer reserves a huge range of addresses for its shadow memory at the start, far
  // more than the limit set below.
  GTEST_SKIP() << "AddressSanitizer cannot run under an address space limit";
#endif
  TempDir dir;
  // The goto keeps the text for a move in time, so the protocol is held (not streamed out).
  WriteFile(dir.path / "s.scenario", "seed 3\nlive on\nstep 10000000\ngoto 10000001\nstate\n");
  // The same seed and commands with fewer steps, run without a limit, give the reference that the
  // cut-off protocols are compared with.
  WriteFile(dir.path / "short.scenario", "seed 3\nlive on\nstep 400000\n");
  // The store is chosen by the environment the runs inherit.
  const std::string testStore = std::getenv("VANTREL_STORE_DIR");
  ::setenv("VANTREL_STORE_DIR", "memory", 1);
  Result unlimited = RunShell("RUN DIR/short.scenario >OUT 2>ERR", dir);
  ASSERT_EQ(unlimited.status, 0) << unlimited.err;
  struct Case {
    std::string store;
    const char* reason;
  };
  for (const Case& c : {Case{"memory", "no memory is left for it"},
                        Case{testStore, "no address space is left to map it"}}) {
    ::setenv("VANTREL_STORE_DIR", c.store.c_str(), 1);
    // ulimit counts in units of 1024 bytes and acts on the shell that std::system starts and on
    // the tool under it, so the test process keeps its own address space.
    Result r = RunShell("ulimit -v 160000; RUN DIR/s.scenario >OUT 2>ERR", dir);
    EXPECT_EQ(r.status, 1) << c.store;
    // The size in the message is compared with the bytes that really arrived, so the tool must
    // both state and write everything it held when the store stopped growing.
    EXPECT_EQ(r.err, "vantrel-run: line 3: The protocol cannot grow: " + std::string(c.reason) +
                         ". It holds " + std::to_string(r.out.size()) + " bytes (" +
                         HumanSize(r.out.size()) +
                         "), every line up to the last complete one. The run stops here.\n");
    // Rules out a run that failed right at the start, for which the checks of the ending and the
    // prefix would say little.
    ASSERT_GT(r.out.size(), 1000000u) << c.store;
    EXPECT_LT(r.out.size(), unlimited.out.size()) << "the limit comes before 400,000 steps";
    // The output stops at a complete CRLF line, although the store may have run out in the middle
    // of one.
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "\r\n");
    EXPECT_EQ(unlimited.out.compare(0, r.out.size(), r.out), 0) << c.store << ": a prefix";
  }
  ::setenv("VANTREL_STORE_DIR", testStore.c_str(), 1);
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
    // The expected protocol lies beside the scenario under the same name. It is optional: an
    // example without one only has to end with status 0.
    expected.replace_extension(".protocol");
    if (fs::exists(expected)) {
      EXPECT_EQ(r.out, ReadFile(expected)) << entry.path();
    }
  }
  // A wrong or empty examples folder would otherwise pass without running anything.
  EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace vantrel
