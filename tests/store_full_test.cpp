// A protocol store on a disk that fills: run by with_small_store.sh, which puts the store on a
// small tmpfs. The runner ends with a message and exit 1 and writes complete lines that begin
// the unlimited run's protocol; the protocol itself keeps every complete line, refuses more,
// and takes lines again after a clear, which gives the space back; a session's player ends at
// the step that filled it, and going back in time makes it take lines again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "model/Random.h"
#include "model/Simulator.h"
#include "platform/OutputFile.h"
#include "protocol/Protocol.h"
#include "protocol/Store.h"
#include "session/Player.h"
#include "session/Scenario.h"
#include "session/Session.h"

namespace vantrel {
namespace {

class FullStore : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* dir = std::getenv("VANTREL_STORE_DIR");
    ASSERT_TRUE(dir && std::getenv("VANTREL_SMALL_STORE"))
        << "run this through tests/with_small_store.sh";
    folder = dir;
    work = std::filesystem::temp_directory_path() /
           ("vantrel-full-store-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
  }
  void TearDown() override { std::filesystem::remove_all(work); }

  std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs vantrel-run on the scenario with the environment given, its output to `output` (in
  // the work folder by default) through the redirection `to`; returns its exit status.
  int Run(const std::string& env, const std::string& scenario, std::string& out, std::string& err,
          const char* to = ">", std::filesystem::path output = {}) {
    if (output.empty()) output = work / "out";
    std::ofstream(work / "s.scenario") << scenario;
    std::filesystem::remove(output);
    const std::string cmd = env + " " + VANTREL_RUN + " " + (work / "s.scenario").string() + " " +
                            to + output.string() + " 2>" + (work / "err").string();
    const int raw = std::system(cmd.c_str());
    out = Read(output);
    err = Read(work / "err");
    std::filesystem::remove(output);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  std::string folder;
  std::filesystem::path work;
};

// The goto to the latest step changes nothing shown, but the run must keep its text for it, so
// the protocol lives in the store (the output itself, where that is a fresh file); without it
// the protocol streams to the output and the store holds none of it.
constexpr const char* kBusy = "seed 7\nlive on\nstep 200000\ngoto 200001\nstate\n";
constexpr const char* kBusyStreamed = "seed 7\nlive on\nstep 200000\nstate\n";

TEST_F(FullStore, TheRunnerStopsWithAMessageAndWritesCompleteLinesOfTheUnlimitedRun) {
  std::string full, fullErr;
  ASSERT_EQ(Run("VANTREL_STORE_DIR=memory", kBusy, full, fullErr), 0) << fullErr;
  struct Case {
    std::string env;
    const char* to;  // an output appended to cannot hold the protocol: the store's folder does
    std::string output;
    const char* reason;
  };
  const Case cases[] = {
      // The free space the store must leave.
      {"VANTREL_STORE_DIR=" + folder, ">>", "", "would have less than"},
      // The disk itself.
      {"VANTREL_STORE_KEEP=0 VANTREL_STORE_DIR=" + folder, ">>", "", "No space left"},
      // The output on the small disk holds the protocol itself: the disk, however much the
      // store's folder has.
      {"VANTREL_STORE_DIR=" + work.string(), ">", folder + "/out", "No space left"},
  };
  for (const Case& c : cases) {
    std::string out, err;
    EXPECT_EQ(Run(c.env, kBusy, out, err, c.to, c.output), 1) << c.env;
    EXPECT_NE(err.find("vantrel-run: line 3: The protocol cannot grow: "), std::string::npos)
        << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    EXPECT_NE(err.find("It holds " + std::to_string(out.size()) + " bytes"), std::string::npos)
        << err;
    EXPECT_EQ(err.find("{\"time\""), std::string::npos) << "the run stopped at the step";
    ASSERT_GT(out.size(), 100000u) << c.env;
    EXPECT_LT(out.size(), full.size());
    EXPECT_EQ(out.substr(out.size() - 2), "\r\n") << "only complete lines";
    EXPECT_EQ(full.compare(0, out.size(), out), 0) << "a prefix of the unlimited run";
    if (!c.output.empty()) continue;
    // Streamed, the protocol needs no store: the whole of it, however small the store's disk.
    std::string streamed, streamedErr;
    EXPECT_EQ(Run(c.env, kBusyStreamed, streamed, streamedErr, c.to), 0) << streamedErr;
    EXPECT_TRUE(streamed == full) << c.env;
  }
}

// An output on the disk that fills, through the page cache and around it: the writes fail
// with the system's message, and the file holds complete lines that begin what was written,
// with its position at its end.
TEST_F(FullStore, AnOutputFileThatFillsEndsAtItsLastCompleteLine) {
  std::string whole;
  for (int line = 0; whole.size() < (std::size_t{9} << 20); ++line)
    whole += "line " + std::to_string(line) + std::string(line % 61, 'x') + "\r\n";
  for (std::uint64_t directAfter : {std::uint64_t{0}, std::uint64_t{1} << 20, UINT64_MAX}) {
    const std::string path = folder + "/out";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::optional<std::string> failure;
    {
      platform::OutputFile out(fd, "\r\n", directAfter);
      // Slices of whole lines of about 300 KB.
      for (std::size_t at = 0; at < whole.size() && !failure;) {
        const std::size_t end = whole.rfind("\r\n", at + 300000) + 2;
        failure = out.Write(std::string_view(whole).substr(at, end - at));
        at = end;
      }
      if (!failure) failure = out.Finish();
    }
    ASSERT_TRUE(failure) << directAfter << ": a 4 MiB disk fills";
    EXPECT_NE(failure->find("No space left"), std::string::npos) << *failure;
    const std::string got = Read(path);
    EXPECT_GT(got.size(), 1u << 20) << directAfter;
    EXPECT_EQ(got.substr(got.size() - 2), "\r\n") << directAfter;
    EXPECT_EQ(whole.compare(0, got.size(), got), 0) << directAfter;
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), static_cast<off_t>(got.size())) << directAfter;
    ::close(fd);
    ::unlink(path.c_str());
  }
}

TEST_F(FullStore, TheProtocolKeepsCompleteLinesRefusesMoreAndClearGivesTheSpaceBack) {
  LcgRandom random{7}, sameRandom{7};
  Simulator sim{random}, unlimited{sameRandom};
  std::string why;
  StoreSettings settings;
  settings.folder = folder;
  ASSERT_TRUE(sim.UseProtocolStore(settings, &why)) << why;
  for (Simulator* s : {&sim, &unlimited}) {
    s->Start();
    s->OnLive(true);
  }
  int steps = 0;
  while (!sim.protocol().Full() && steps < 1000000) {
    sim.OnStep();
    unlimited.OnStep();
    ++steps;
  }
  ASSERT_TRUE(sim.protocol().Full()) << "a 4 MiB disk fills";
  const std::string kept(sim.protocol().Bytes());
  EXPECT_EQ(kept.substr(kept.size() - 2), "\r\n");
  EXPECT_EQ(unlimited.protocol().Bytes().substr(0, kept.size()), kept);
  EXPECT_GT(unlimited.protocol().Size(), kept.size()) << "the step's later lines were refused";

  sim.ProtocolForTest().AppendRawLine("x");
  sim.OnStep();
  EXPECT_EQ(sim.protocol().Bytes(), kept) << "nothing more, however small";

  struct stat st {};
  ASSERT_EQ(::fstat(sim.protocol().StoreFile(), &st), 0);
  const blkcnt_t full = st.st_blocks;
  sim.ClearProtocol();
  ASSERT_EQ(::fstat(sim.protocol().StoreFile(), &st), 0);
  EXPECT_LT(st.st_blocks, full / 100);
  EXPECT_FALSE(sim.protocol().Full());
  sim.ProtocolForTest().AppendRawLine("x");
  EXPECT_EQ(sim.protocol().Bytes(), "x\r\n");
}

// In the window a full store stops the run; the user may still go back in time. Before the store
// filled it took lines: going back makes it take them again, and going forward again fills it
// at the same line.
TEST_F(FullStore, GoingBackBeforeTheStoreFilledTakesLinesAgain) {
  session::Session s;
  std::string why;
  StoreSettings settings;
  settings.folder = folder;
  ASSERT_TRUE(s.UseProtocolStore(settings, &why)) << why;
  s.Start();
  const Simulator& sim = s.model();
  s.Do(session::Command::Seed(7));
  s.Do(session::Command::Live(true));
  const session::Outcome run = s.Do(session::Command::Step(1000000));
  ASSERT_TRUE(sim.protocol().Full()) << "a 4 MiB disk fills";
  EXPECT_LT(run.steps, 1000000u) << "the steps end at the one that filled it";
  EXPECT_EQ(sim.record().modelTime, 1 + run.steps);
  const std::string atFull(sim.protocol().Bytes());
  const std::uint32_t latest = s.Latest();

  ASSERT_TRUE(s.Goto(latest / 2));
  EXPECT_FALSE(sim.protocol().Full()) << "at that moment the store took lines";
  EXPECT_EQ(atFull.compare(0, sim.protocol().Size(), sim.protocol().Bytes()), 0);
  ASSERT_TRUE(s.Goto(latest));
  EXPECT_TRUE(sim.protocol().Full());
  EXPECT_TRUE(sim.protocol().Bytes() == atFull) << "full at the same line";
}

// A pass whose steps fill the store: the player ends after the step that filled it, and the
// history holds nothing after that step but the store's filling.
TEST_F(FullStore, ThePlayerEndsAtTheStepThatFilledTheStore) {
  session::Parsed parsed =
      session::Parse("seed 7\nlive on\ncabin 2\nstep 1000000\ncall up 0\nstep 100\n");
  ASSERT_FALSE(parsed.error);
  session::Session s;
  std::string why;
  StoreSettings settings;
  settings.folder = folder;
  ASSERT_TRUE(s.UseProtocolStore(settings, &why)) << why;
  s.Start();
  session::Player player(s, parsed.commands, session::Player::Mode::kPass);
  EXPECT_EQ(player.StepsTotal(), 1000100u);
  while (!player.Advance(500)) {
  }
  EXPECT_TRUE(player.StoppedAtFull());
  EXPECT_TRUE(player.Done());
  EXPECT_TRUE(s.model().protocol().Full());
  const std::uint32_t now = s.model().record().modelTime;
  EXPECT_EQ(player.StepsDone(), now - 1u);
  EXPECT_LT(now, 1000001u);
  EXPECT_EQ(s.ScenarioText(), "seed 7\nlive on\ncabin 2\nstep " + std::to_string(now - 1) +
                                  "\nfull " + std::to_string(s.model().protocol().Size()) + "\n")
      << "nothing after that step but where the store filled";
  EXPECT_TRUE(player.Advance(500));
  EXPECT_EQ(s.model().record().modelTime, now) << "it stays ended";
}

}  // namespace
}  // namespace vantrel
