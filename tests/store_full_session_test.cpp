// A session whose store filled, written down and run again where there is room: it records
// where its store refused a line, so the run again holds the same bytes, stops at the same
// byte, and goes on as the session did. Run by with_small_store.sh, like store_full_test.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "protocol/Store.h"
#include "session/Player.h"
#include "session/Scenario.h"
#include "session/Session.h"

namespace vantrel::session {
namespace {

void PlayAll(Player& player) {
  while (!player.Advance(4096)) {
  }
}

TEST(FullStoreSession, ASessionThatFilledItsStoreReplaysToTheSameByteAndGoesOn) {
  const char* dir = std::getenv("VANTREL_STORE_DIR");
  ASSERT_TRUE(dir && std::getenv("VANTREL_SMALL_STORE")) << "run this through with_small_store.sh";
  Session small;
  StoreSettings settings;
  settings.folder = dir;
  std::string why;
  ASSERT_TRUE(small.UseProtocolStore(settings, &why)) << why;
  small.Start();
  small.Do(Command::Seed(7));
  small.Do(Command::Live(true));
  // A pass, as the window runs it, until the store fills; then what the window does next.
  Player pass(small, {Command::Step(1000000)});
  PlayAll(pass);
  ASSERT_TRUE(pass.StoppedAtFull()) << "a 4 MiB disk fills";
  const std::uint32_t filledAt = small.Current();
  const std::string atFull(small.model().protocol().Bytes());
  small.Do(Command::WriteLog(false));
  small.Do(Command::Step(50));
  small.Do(Command::WriteLog(true));
  small.Do(Command::Step(2));  // one step, as the Step button makes it: its lines are refused
  ASSERT_TRUE(small.model().protocol().Bytes() == atFull);
  small.Do(Command::Clear());
  small.Do(Command::Step(3));
  const std::string text = small.ScenarioText();
  ASSERT_NE(text.find("\nfull " + std::to_string(atFull.size()) + "\n"), std::string::npos)
      << "the cut is recorded";

  // Where there is room: the same bytes, in process and by vantrel-run.
  Session roomy;
  StoreSettings memory;
  memory.inMemory = true;
  roomy.UseProtocolStore(memory, nullptr);
  roomy.Start();
  const Parsed parsed = Parse(text);
  ASSERT_FALSE(parsed.error) << *parsed.error;
  Player replay(roomy, parsed.commands, Player::Mode::kReplay);
  PlayAll(replay);
  EXPECT_FALSE(replay.StoppedAtFull());
  EXPECT_EQ(roomy.Current(), small.Current());
  EXPECT_TRUE(roomy.model().protocol().Bytes() == small.model().protocol().Bytes());
  EXPECT_EQ(roomy.model().Snapshot(), small.model().Snapshot());
  // Back to the moment the store filled, and to later ones from their checkpoints.
  for (std::uint32_t k : {filledAt, filledAt + 30, filledAt - 1, filledAt + 52, roomy.Latest()}) {
    ASSERT_TRUE(roomy.Goto(k));
    ASSERT_TRUE(small.Goto(k));
    EXPECT_TRUE(roomy.model().protocol().Bytes() == small.model().protocol().Bytes()) << k;
    EXPECT_EQ(roomy.model().protocol().Full(), small.model().protocol().Full()) << k;
  }

  const auto work = std::filesystem::temp_directory_path() /
                    ("vantrel-full-session-" + std::to_string(::getpid()));
  std::filesystem::create_directories(work);
  std::ofstream(work / "s.scenario") << text;
  const std::string cmd = std::string("VANTREL_STORE_DIR=memory ") + VANTREL_RUN + " " +
                          (work / "s.scenario").string() + " >" + (work / "out").string();
  const int raw = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0) << "the recorded cut is the session's, not the run's";
  std::ifstream in(work / "out", std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  EXPECT_TRUE(out.str() == std::string(small.model().protocol().Bytes()));
  std::filesystem::remove_all(work);
}

}  // namespace
}  // namespace vantrel::session
