// The session's owner: the one table of command words, which commands cut the history, what is
// usable when, a restart that equals a fresh run, and what the observer hears.
#include "session/Session.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TempDir.h"
#include "model/Snapshot.h"
#include "protocol/Store.h"
#include "session/Player.h"
#include "session/Scenario.h"

namespace vantrel::session {
namespace {

using Status = Outcome::Status;

// Every kind, as the writer puts it and the reader takes it back.
TEST(CommandTable, EveryCommandIsWrittenAndReadBackAsItWas) {
  // Between them the two passengers cover both forms of the human command: a given name with an
  // arrival time, and the name the program offers, marked by offeredName with the name itself left
  // empty.
  HumanValues ann;
  ann.name = "Ann \"Lee\" \\";  // needs quoting, and escapes in the quotes
  ann.from = 0;
  ann.to = 4;
  ann.patience = 90;
  ann.at = 12;
  HumanValues offered;
  offered.offeredName = true;
  offered.from = 3;
  offered.to = 1;
  offered.patience = 7;
  // The samples are read back as one scenario, so their order matters to the reader's check of
  // time. The first step starts at 1 and ends on 1 + 4294967294 = 4294967295, the last step there
  // is; the reset after it puts the time back to 1 for the commands that follow. Goto(1) asks for
  // a step that is in the history whatever ran before it.
  const std::vector<Command> all = {
      Command::Step(4294967294u),
      Command::Reset(),
      Command::Call(true, 0),
      Command::Call(false, 4),
      Command::Cabin(2),
      Command::Human(ann),
      Command::Human(offered),
      Command::HumanCancel(),
      Command::WriteLog(false),
      Command::Live(true),
      Command::Rand({0, 32767, 5}),
      Command::Seed(4000000000u),
      Command::Timeout(10, 9999),
      Command::Clear(),
      Command::Save("out dir/p.txt"),
      Command::State(),
      Command::Stats(),
      Command::Goto(1),
      Command::Full(123456789012u),
      Command::Break("enter A2=reopening every 3 off"),
      Command::Unbreak("arc A0 5"),
      Command::Unbreak(""),
      Command::RunUntil("text \"a # b\"", 70),
      Command::BackUntil("x2_1=1"),
      Command::Verify({"--world=humans", "--reach=A2=reopening & calls>0", "--traces", "a b"}),
  };
  // Marked by the kind of each sample, so a kind added to the enum without a sample in the list
  // above fails here instead of going untested.
  std::vector<bool> seen(kKindCount);
  std::string text;
  for (const Command& c : all) {
    // WriteCommand appends one line to the text, which is why sample i must come back from line i
    // + 1.
    EXPECT_TRUE(WriteCommand(c, text));
    seen[static_cast<std::size_t>(c.kind)] = true;
  }
  for (std::size_t k = 0; k < kKindCount; ++k) EXPECT_TRUE(seen[k]) << "kind " << k << " untested";
  const Parsed parsed = Parse(text);
  ASSERT_FALSE(parsed.error) << *parsed.error << "\n" << text;
  ASSERT_EQ(parsed.commands.size(), all.size()) << text;
  for (std::size_t i = 0; i < all.size(); ++i) {
    Command back = parsed.commands[i];
    EXPECT_EQ(back.line, i + 1);
    back.line = 0;
    EXPECT_EQ(back, all[i]) << "line " << i + 1 << " of\n" << text;
  }
  // The table names each kind once, in the order of the kinds.
  for (std::size_t k = 0; k < kKindCount; ++k) {
    // The table can be indexed by kind, so an entry put in out of order would give a command
    // another one's word.
    EXPECT_EQ(static_cast<std::size_t>(CommandWords()[k].kind), k);
    for (std::size_t j = k + 1; j < kKindCount; ++j)
      EXPECT_NE(CommandWords()[k].word, CommandWords()[j].word);
  }
}

TEST(ScenarioText, QuotedWordsTakeEscapesAndOldTextReadsAsBefore) {
  // The last case turns on what follows the backslash and quote: taken as an escape, that quote
  // would leave the word with no closing quote on the line, so it has to end the name. In the
  // first case a later quote still closes the word.
  const struct {
    const char* line;
    const char* name;  // as the passenger gets it
  } cases[] = {
      {R"(human "a \"b" 1 2 3)", "a \"b"},  {R"(human "a\\b c" 1 2 3)", "a\\b c"},
      {R"(human a\b 1 2 3)", "a\\b"},        // outside quotes a backslash is a plain byte
      {R"(human "a\x" 1 2 3)", "a\\x"},      // as before any other byte
      {R"(human "old \" 1 2 3)", "old \\"},  // written before escapes: the quote closes
  };
  for (const auto& c : cases) {
    const Parsed parsed = Parse(c.line);
    ASSERT_FALSE(parsed.error) << c.line << ": " << *parsed.error;
    EXPECT_EQ(parsed.commands.at(0).human.name, c.name) << c.line;
    // The rewritten line may be quoted differently from the original; what must survive is the
    // name. For a name ending in a backslash this shows that the writer's own form is not misread
    // by the rule for old text.
    std::string again;
    EXPECT_TRUE(WriteCommand(parsed.commands[0], again));
    const Parsed back = Parse(again);
    ASSERT_FALSE(back.error) << again;
    EXPECT_EQ(back.commands.at(0).human.name, c.name) << again;
  }
  const Parsed path = Parse(R"(save "x \"y\".txt")");
  ASSERT_FALSE(path.error);
  EXPECT_EQ(path.commands.at(0).path, "x \"y\".txt");
}

TEST(ScenarioText, TheCheckRefusesWhatTheRunCannotDo) {
  // A session stands at step 1 before its first command, so "step N" ends at 1 + N. In the second
  // case 4294967293 leads to 4294967294, one more step to 4294967295, and "step 2" no longer fits.
  // In the goto cases "step 10" makes 11 steps certain, and a run until adds none, since it may
  // stop at once. A back until may end as early as step 1, and the cabin command after it may cut
  // the history there, which leaves 1..1.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"writelog off\nstep 4294967295\nstep 10\n",
       "line 2: step 4294967295: the model's time ends at step 4294967295, and it stands at step "
       "1"},
      {"step 4294967293\nstep 1\nstep 2\n",
       "line 3: step 2: the model's time ends at step 4294967295, and it stands at step "
       "4294967295"},
      {"seed 1\rstep 2\rbogus\r",
       "line 1: the lines of this text end in CR alone; write them with LF or CR LF ends"},
      {"step 2\r\nstep x\r\n", "line 2: malformed number \"x\" for the step count"},
      // A run until may stop at any of its steps, a back until at any earlier one: a goto past
      // what is certain is refused.
      {"step 10\nrun until A2=3 max 50\ngoto 12\n",
       "line 3: goto 12: the history holds steps 1..11 for certain here (where a run until or "
       "back until ends is known only as it runs)"},
      {"step 10\nback until A2=3\ncabin 2\ngoto 10\n",
       "line 4: goto 10: the history holds steps 1..1 for certain here (where a run until or "
       "back until ends is known only as it runs)"},
  };
  for (const auto& c : cases) {
    const Parsed parsed = Parse(c.text);
    ASSERT_TRUE(parsed.error) << c.text;
    EXPECT_EQ(*parsed.error, c.error);
  }
  EXPECT_FALSE(Parse("step 4294967294\nreset\nstep 4294967294\n").error) << "a reset starts at 1";
  // A back until by itself only moves the moment shown, so step 11 can still be reached after it.
  // It takes a command that changes the model, like the cabin in the table above, to put the later
  // steps in doubt.
  EXPECT_FALSE(Parse("step 10\nrun until A2=3 max 50\ngoto 11\nback until A2=3\ngoto 11\n").error)
      << "what is certain";
}

TEST(ScenarioText, ALongRandLineIsReadAWordAtATime) {
  std::string line = "rand";
  // The remainder keeps each value within 0..32767, the range the reader accepts; the value at
  // index 99999, for example, is 99999 - 3 * 32768 = 1695.
  for (int i = 0; i < 100000; ++i) line += " " + std::to_string(i % 32768);
  const Parsed parsed = Parse(line + "\n");
  ASSERT_FALSE(parsed.error);
  ASSERT_EQ(parsed.commands.at(0).values.size(), 100000u);
  for (int i : {0, 7, 8, 9, 99999}) EXPECT_EQ(parsed.commands[0].values[i], i % 32768) << i;
  // One value too large after 100000 good ones: the whole line is refused, and the message names
  // the value that broke the range.
  const Parsed bad = Parse(line + " 32768 1\n");
  ASSERT_TRUE(bad.error);
  EXPECT_EQ(*bad.error, "line 1: a random value must be 0..32767, not 32768");
  EXPECT_FALSE(Check(line + "\n"));
}

// A session already started, standing at step 1 with nothing recorded. Tests that need a setting
// made before the start, or another seed, build their own Session instead.
struct Started {
  Session session;
  explicit Started(CheckpointSpacing spacing = {}) : session(Session::kRunSeed, spacing) {
    session.Start();
  }
  Outcome Do(const Command& c) { return session.Do(c); }
};

// Ten steps with a lit up call at floor 1 and cabin box 3 set at step 5, then back to step 5.
void LitAndBack(Started& s) {
  // Four steps from step 1 lead to 5, where the call and the cabin box are recorded; six more lead
  // to 11. After the move back, steps 6 to 11 lie ahead, so a cut shows as Latest falling from 11
  // to 5. A failed ASSERT in here leaves only this helper, not the test that called it.
  s.Do(Command::Step(4));
  ASSERT_EQ(s.Do(Command::Call(true, 1)).status, Status::kDone);
  ASSERT_EQ(s.Do(Command::Cabin(3)).status, Status::kDone);
  s.Do(Command::Step(6));
  ASSERT_TRUE(s.session.Goto(5));
  ASSERT_EQ(s.session.Latest(), 11u);
}

TEST(Session, ACommandThatChangesNothingIsNotRecordedAndCutsNothing) {
  const struct {
    const char* what;
    Command command;
  } cases[] = {
      {"the lit up call of floor 1", Command::Call(true, 1)},
      {"the set cabin box 3", Command::Cabin(3)},
      {"Write log on while on", Command::WriteLog(true)},
      {"Live off while off", Command::Live(false)},
      {"human-cancel in the past", Command::HumanCancel()},
      {"a timeout after the first step", Command::Timeout(0, 5)},
      {"a seed the generator stands at", Command::Seed(1)},
  };
  for (const auto& c : cases) {
    Started s;
    if (c.command.kind == Kind::kSeed) {
      // Where the generator stands at step 5 of the history.
      s.Do(Command::Seed(1));
      s.Do(Command::Step(10));
      // The moment shown at step 1 includes the seed recorded there, so the generator already
      // stands where the case's own Seed(1) would put it, with ten steps still ahead that a cut
      // would drop.
      ASSERT_TRUE(s.session.Goto(1));
    } else {
      LitAndBack(s);
    }
    // Taken after the setup and just before the command, so whatever differs afterwards was caused
    // by the command under test.
    const std::uint32_t latest = s.session.Latest();
    const ModelSnapshot before = s.session.model().Snapshot();
    const std::string lines = s.session.history().ScenarioLines();
    const Outcome o = s.Do(c.command);
    EXPECT_NE(o.status, Status::kDone) << c.what;
    EXPECT_EQ(s.session.Latest(), latest) << c.what << ": the history was cut";
    EXPECT_TRUE(s.session.CanGoForward()) << c.what;
    EXPECT_EQ(s.session.model().Snapshot(), before) << c.what;
    EXPECT_EQ(s.session.history().ScenarioLines(), lines) << c.what;
  }
}

TEST(Session, ACommandThatChangesTheModelCutsAtTheMomentShown) {
  Started s;
  LitAndBack(s);
  // The down call of floor 1 is not lit yet, so unlike the up call it changes the model. Steps 6
  // to 11 go, and the call joins the commands of step 5 after the cabin box.
  EXPECT_EQ(s.Do(Command::Call(false, 1)).status, Status::kDone);
  EXPECT_EQ(s.session.Latest(), 5u);
  EXPECT_FALSE(s.session.CanGoForward());
  EXPECT_EQ(s.session.history().ScenarioLines(), "step 4\ncall up 1\ncabin 3\ncall down 1\n");
}

TEST(Session, ARefusedPassengerInThePastIsShownAndCutsNothing) {
  // Declared before the session, which is handed a pointer to it, so it is still there when the
  // session is destroyed.
  struct Messages : Display {
    std::vector<std::string> shown;
    void ShowMessage(MessageIcon, std::string_view text) override { shown.emplace_back(text); }
  } display;
  Started s;
  s.session.SetDisplay(&display);
  LitAndBack(s);
  HumanValues hurried;
  hurried.from = 1;
  hurried.to = 2;
  // No patience at all is what gets the passenger refused as being in a hurry.
  hurried.patience = 0;
  const std::uint32_t number = s.session.model().record().nextHumanNumber;
  const Outcome o = s.Do(Command::Human(hurried));
  EXPECT_EQ(o.status, Status::kRefused);
  EXPECT_EQ(o.added, AddOutcome::kInHurry);
  ASSERT_EQ(display.shown.size(), 1u);
  EXPECT_EQ(display.shown[0], usermsg::kInHurry.text);
  EXPECT_EQ(s.session.Latest(), 11u);
  // Using up the number would change the model, and a change in the past cuts the history; so here
  // the refusal must leave the number alone.
  EXPECT_EQ(s.session.model().record().nextHumanNumber, number);
  // At the latest moment the offered number is used up, as the dialog always did.
  ASSERT_TRUE(s.session.Goto(11));
  EXPECT_EQ(s.Do(Command::Human(hurried)).status, Status::kRefused);
  EXPECT_EQ(s.session.model().record().nextHumanNumber, number + 1);
  // At the latest moment a cancel is a real change, since it uses up a number, and is reported as
  // done; in the past the same command does nothing.
  EXPECT_EQ(s.Do(Command::HumanCancel()).status, Status::kDone);
  EXPECT_EQ(s.session.model().record().nextHumanNumber, number + 2);
}

TEST(Session, WhatIsUsableFollowsTheHistory) {
  Started s;
  EXPECT_FALSE(s.session.CanGoBack());
  EXPECT_FALSE(s.session.CanGoForward());
  EXPECT_FALSE(s.session.CanDo(Kind::kGoto));
  EXPECT_TRUE(s.session.CanDo(Kind::kTimeout));
  s.Do(Command::Step(3));
  EXPECT_TRUE(s.session.CanGoBack());
  EXPECT_FALSE(s.session.CanGoForward());
  EXPECT_TRUE(s.session.CanDo(Kind::kGoto));
  // The timeout depends on the moment shown, not on how long the history is: it is refused at step
  // 4 and usable again after the move to step 1, although the later steps are still held.
  EXPECT_FALSE(s.session.CanDo(Kind::kTimeout));
  ASSERT_TRUE(s.session.Goto(1));
  EXPECT_FALSE(s.session.CanGoBack());
  EXPECT_TRUE(s.session.CanGoForward());
  EXPECT_TRUE(s.session.CanDo(Kind::kTimeout)) << "the first step, in the past";
  ASSERT_TRUE(s.session.Goto(2));
  EXPECT_TRUE(s.session.CanGoBack());
  EXPECT_TRUE(s.session.CanGoForward());
}

TEST(Session, ARestartStandsAsAFreshRunAndTheSessionBeginsThere) {
  Started used(CheckpointSpacing{64});
  used.Do(Command::Timeout(2, 7));
  used.Do(Command::Seed(99));
  used.Do(Command::Live(true));
  HumanValues later;
  later.name = "Later";
  later.to = 3;
  later.patience = 50;
  later.at = 100000;
  used.Do(Command::Human(later));
  used.Do(Command::Step(3000));
  // These two commands are given at step 3001, so after the move to 1500 they lie ahead of the
  // moment shown. The restart has to drop that future as well as the state on display.
  used.Do(Command::WriteLog(false));
  used.Do(Command::Rand({1, 2, 3}));
  ASSERT_TRUE(used.session.Goto(1500));
  used.session.Restart();

  Started fresh;
  EXPECT_EQ(used.session.model().Snapshot(), fresh.session.model().Snapshot());
  // Compared inside EXPECT_TRUE so that a failure does not print two whole protocols.
  EXPECT_TRUE(used.session.model().protocol().Bytes() == fresh.session.model().protocol().Bytes());
  EXPECT_EQ(used.session.First(), 1u);
  EXPECT_EQ(used.session.Latest(), 1u);
  EXPECT_FALSE(used.session.Modified());
  EXPECT_EQ(used.session.ScenarioText(), "");

  // A scenario played after the restart is the whole session, and replays alike.
  const Parsed parsed = Parse("seed 7\nlive on\nstep 150\n");
  ASSERT_FALSE(parsed.error);
  Player player(used.session, std::string("seed 7\nlive on\nstep 150\n"));
  EXPECT_EQ(player.StepsTotal(), 150u);
  // Advance returns false while work is left, so the loop needs no body. The 150 steps in slices
  // of at most 64 take several calls, yet the text below must read as a single "step 150".
  while (!player.Advance(64)) {
  }
  EXPECT_EQ(used.session.ScenarioText(), "seed 7\nlive on\nstep 150\n");
  for (const Command& c : parsed.commands) fresh.Do(c);
  EXPECT_EQ(used.session.model().Snapshot(), fresh.session.model().Snapshot());
  EXPECT_TRUE(used.session.model().protocol().Bytes() == fresh.session.model().protocol().Bytes());
}

TEST(Session, ASessionWithAStartSeedWritesItFirst) {
  // A start seed other than kRunSeed has to appear in the text, or a replay would begin from a
  // different generator; with kRunSeed an untouched session writes no text at all.
  Session s(4242);
  s.Start();
  s.Do(Command::Step(2));
  EXPECT_EQ(s.ScenarioText(), "seed 4242\nstep 2\n");
  EXPECT_TRUE(s.Modified());
  s.MarkSaved();
  EXPECT_FALSE(s.Modified());
  // After the move the text is shorter than the one marked as saved, and Modified still has to be
  // false, so it cannot be judged by comparing the text of the moment shown.
  ASSERT_TRUE(s.Goto(1));
  EXPECT_FALSE(s.Modified()) << "a move in time changes no work";
  EXPECT_EQ(s.ScenarioText(), "seed 4242\n") << "written up to the moment shown";
}

TEST(Session, TheObserverHearsEveryStepACutAndAMove) {
  struct Heard : Observer {
    std::vector<unsigned> changes;
    void SessionChanged(unsigned c) override { changes.push_back(c); }
  } heard;
  Started s;
  // Set only after the start, so the list begins with the first command.
  s.session.SetObserver(&heard);
  s.Do(Command::Step(3));
  EXPECT_EQ(heard.changes, (std::vector<unsigned>{kStepped, kStepped, kStepped}));
  heard.changes.clear();
  ASSERT_TRUE(s.session.Goto(2));
  EXPECT_EQ(heard.changes, std::vector<unsigned>{kMoved});
  heard.changes.clear();
  s.Do(Command::Cabin(1));
  // The cut and the change of the model arrive as one call with both bits set, so an observer
  // never hears of one without the other here.
  ASSERT_EQ(heard.changes.size(), 1u);
  EXPECT_EQ(heard.changes[0], unsigned{kHistory | kModel});
  heard.changes.clear();
  s.Do(Command::Cabin(1));
  EXPECT_TRUE(heard.changes.empty()) << "nothing changed";
  s.Do(Command::Clear());
  EXPECT_EQ(heard.changes, std::vector<unsigned>{kText});
}

TEST(Session, APlayerSlicesAPassAndTheSlicesMergeIntoOneStep) {
  Started s;
  // The history takes in steps as they are run: after one slice of 10 it reads "step 10", not the
  // 1000 the pass was given.
  Player pass(s.session, {Command::Step(1000)});
  EXPECT_FALSE(pass.Advance(10));
  EXPECT_EQ(pass.StepsDone(), 10u);
  EXPECT_FALSE(pass.StoppedAtFull());
  EXPECT_EQ(s.session.history().ScenarioLines(), "step 10\n") << "slices merge into one step";
}

// A session whose protocol lives in files of a fresh folder.
struct Stored {
  // Members are destroyed in reverse order, so the session with its files goes before the folder
  // that holds them.
  testing::TempDir folder;
  Session session;
  Stored() {
    StoreSettings settings;
    settings.folder = folder.path.string();
    std::string why;
    // A constructor cannot use the fatal ASSERT macros, so a store that fails to open is recorded
    // as a failure and the session starts regardless. The store is chosen before Start, so the
    // protocol is in it from the first line.
    if (!session.UseProtocolStore(settings, &why)) ADD_FAILURE() << why;
    session.Start();
  }
};

// The session's own text, run afresh: the model and the protocol it gives.
void ExpectReplaysAlike(Session& s, const std::string& what) {
  // The fresh session is given no store folder, so this also compares a protocol read back from
  // files with one made without them. ScenarioText stops at the moment shown, which makes the
  // replay end at the same step.
  Session fresh;
  fresh.Start();
  const Parsed parsed = Parse(s.ScenarioText());
  ASSERT_FALSE(parsed.error) << *parsed.error;
  for (const Command& c : parsed.commands) fresh.Do(c);
  EXPECT_EQ(fresh.model().Snapshot(), s.model().Snapshot()) << what;
  EXPECT_TRUE(fresh.model().protocol().Bytes() == s.model().protocol().Bytes()) << what;
}

TEST(Session, ManyClearsHoldAFixedNumberOfFilesAndEveryTextComesBack) {
  Stored s;
  // Counted once the store is open, so its own files are not held against the limit. The allowance
  // of 16 is far below the 1100 clears, so one open file per kept text would exceed it.
  const std::size_t before = testing::OpenDescriptors();
  for (int i = 0; i < 1100; ++i) {
    s.session.Do(Command::Step(1));
    s.session.Do(Command::Clear());
  }
  EXPECT_LE(testing::OpenDescriptors(), before + 16) << "kept texts share files";
  // The 1100 rounds end at step 1101. The order jumps both ways, and goes to 1101 twice with step
  // 7 between, so texts must come back after being left, not just once in sequence.
  for (std::uint32_t k : {2u, 3u, 500u, 1099u, 1101u, 7u, 1101u}) {
    ASSERT_TRUE(s.session.Goto(k));
    ExpectReplaysAlike(s.session, "at step " + std::to_string(k));
  }
  // A change far back drops the later texts; what is left still comes and goes alike.
  ASSERT_TRUE(s.session.Goto(40));
  // The change at step 40 cuts off everything up to 1101. Thirty rounds of two steps then lead to
  // 40 + 60 = 100, with clears at the even steps 42 to 100.
  s.session.Do(Command::Cabin(1));
  for (int i = 0; i < 30; ++i) {
    s.session.Do(Command::Step(2));
    s.session.Do(Command::Clear());
  }
  EXPECT_LE(testing::OpenDescriptors(), before + 16);
  // Steps 3 and 39 lie before the cut, 40 is the cut itself, and 45 falls between the clears at 44
  // and 46, in the middle of a recorded "step 2"; 100 is the new end, and 60 is reached by going
  // back from it.
  for (std::uint32_t k : {3u, 39u, 40u, 45u, 100u, 60u}) {
    ASSERT_TRUE(s.session.Goto(k));
    ExpectReplaysAlike(s.session, "after the cut, at step " + std::to_string(k));
  }
}

}  // namespace
}  // namespace vantrel::session
