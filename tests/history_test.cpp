// The model's snapshot and the session's history built on it: going back to any step and
// forward again, the cut at the first command that changes the model, and the session written
// down as scenario lines.
#include "session/History.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include "ScenarioOutcome.h"
#include "TempDir.h"
#include "TestSupport.h"
#include "model/Snapshot.h"
#include "protocol/StepMarkers.h"
#include "protocol/Store.h"
#include "session/Player.h"
#include "session/Scenario.h"
#include "session/ScenarioJson.h"
#include "session/Session.h"

namespace vantrel {
namespace {

using session::Command;
using session::HumanValues;
using session::Session;
using Status = session::Outcome::Status;
using testing::Model;
using testing::Outcome;
using testing::OutcomeOf;
using testing::RunScenario;
using testing::ScenarioRun;

// An empty `at` means the passenger enters at the moment the command is done. The session then
// writes that moment down: Ed, added at time 13 without one, becomes "human Ed 1 2 600 13".
HumanValues Passenger(std::string name, std::uint8_t from, std::uint8_t to, std::uint32_t patience,
                      std::optional<std::uint32_t> at = {}) {
  HumanValues v;
  v.name = std::move(name);
  v.from = from;
  v.to = to;
  v.patience = patience;
  v.at = at;
  return v;
}

// The result of IndexOf is dereferenced unchecked, so the name must be one that Timeouts knows.
Command Timeout(std::string_view name, std::int32_t value) {
  return Command::Timeout(*Timeouts::IndexOf(name), value);
}

// A model that has been busy for a while: passengers waiting, riding and scheduled.
void MakeBusy(Model& m, int steps) {
  // Seeding comes before the live arrivals so that two models made busy with the same step count
  // go the same way. The passenger due at 100000 lies far beyond the steps the tests run, so he
  // stays in the pending list throughout.
  m.random.Seed(77);
  m.sim.OnLive(true);
  m.sim.OnAddHuman([](Human& h) {
    h.name = "Later";
    h.currentFloor = 0;
    h.targetFloor = 3;
    h.enterModelAt = 100000;
    return true;
  });
  m.Steps(steps);
}

TEST(Snapshot, RestoringPutsBackEverythingAndTheRunGoesOnAlike) {
  Model m;
  MakeBusy(m, 1500);
  // The state must be worth restoring: at least one passenger is on floor 0 or in the cabin, and
  // the scheduled one is still pending.
  ASSERT_FALSE(m.sim.floorQueue(0).Empty() && m.sim.cabinList().Empty());
  ASSERT_EQ(m.sim.pendingList().Count(), 1u);
  const ModelSnapshot before = m.sim.Snapshot();
  // The length of the protocol is kept beside the snapshot, because going back takes two calls:
  // Restore for the state, then SetProtocolLength for the text.
  const std::size_t length = m.sim.protocol().Size();
  m.random.Queue(0);  // the random position is part of the state too

  m.Steps(1500);
  const ModelSnapshot after = m.sim.Snapshot();
  // A copy, because the cut and the second run below rewrite this stretch of the text.
  const std::string tail(m.sim.protocol().Bytes().substr(length));
  EXPECT_NE(before, after);
  EXPECT_NE(after.random, before.random);

  // Same order as the first time: state back, text cut, the same value queued, the same number of
  // steps. Leave out the second Queue(0) and the two runs would not draw from the same values.
  m.sim.Restore(before);
  EXPECT_EQ(m.sim.Snapshot(), before);
  ASSERT_TRUE(m.sim.SetProtocolLength(length));
  m.random.Queue(0);
  m.Steps(1500);
  EXPECT_EQ(m.sim.Snapshot(), after);
  // Compared inside EXPECT_TRUE, so a failure does not print two long protocols.
  EXPECT_TRUE(m.sim.protocol().Bytes().substr(length) == tail);
}

TEST(Snapshot, EachPartOfTheStateIsCompared) {
  Model m;
  MakeBusy(m, 700);
  // One of the changes writes to pending[0], so the base needs a scheduled passenger; MakeBusy
  // leaves the one due at 100000.
  const ModelSnapshot base = m.sim.Snapshot();
  // One change in each part; each must make the snapshots differ.
  const std::vector<std::function<void(ModelSnapshot&)>> changes = {
      [](ModelSnapshot& s) { s.a1.state += 1; },
      [](ModelSnapshot& s) { s.shaft.callStore[13] += 1; },
      [](ModelSnapshot& s) { s.shaft.doorOpening[2] += 0.25; },
      [](ModelSnapshot& s) { s.pending[0].waitFor += 1; },
      [](ModelSnapshot& s) { s.floorQueues[1].push_back(Human{}); },
      [](ModelSnapshot& s) { s.record.cabinCallBoxes[4] = !s.record.cabinCallBoxes[4]; },
      [](ModelSnapshot& s) { s.record.live = !s.record.live; },
      [](ModelSnapshot& s) { s.stats.waitTime.Add(3); },
      [](ModelSnapshot& s) { s.random.generator += 1; },
      [](ModelSnapshot& s) { s.timeouts.THuman += 1; },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    // A new copy of the base for each change, so that a difference can come from one part alone.
    ModelSnapshot changed = base;
    changes[i](changed);
    EXPECT_NE(changed, base) << "change " << i;
    // The model still holds the previous change here. A part that is compared but not restored
    // would show up as a mismatch on the next line.
    m.sim.Restore(changed);
    EXPECT_EQ(m.sim.Snapshot(), changed) << "change " << i;
  }
}

TEST(History, GotoShowsTheLastMomentOfThatStep) {
  // The model starts at time 1, so 40 steps lead to 41, where the call is made, and 9 more lead to
  // 50.
  const std::string start = "seed 3\nlive on\nstep 40\ncall up 1\nstep 9\n";
  // Time 50 holds the call and a passenger made at 50; the step from 50 on is not run.
  const std::string at50 = start + "human Ann 0 4 90\ncabin 3\n";
  const Outcome expected = RunScenario(at50);
  // The spacings cover a checkpoint at each step, one that falls between the steps of interest,
  // and one wider than the whole run, which leaves replay from the start.
  for (std::uint32_t interval : {1u, 7u, 4096u}) {
    const session::CheckpointSpacing spacing{interval};
    // The way back crosses a clear made at 80, so the text has to return along with the state.
    EXPECT_EQ(RunScenario(at50 + "step 30\nclear\nstep 5\ngoto 50\n", spacing), expected)
        << interval;
    // Here 50 is reached going forward from 12, so the replay must also do the actions made at 50
    // itself, the passenger and the cabin call, and not stop as the step count is reached.
    EXPECT_EQ(RunScenario(at50 + "step 30\ngoto 12\ngoto 50\n", spacing), expected) << interval;
  }
  // Going to the start of a step that follows actions made at that same time.
  EXPECT_EQ(RunScenario(start + "goto 41\n"), RunScenario("seed 3\nlive on\nstep 40\ncall up 1\n"));
}

TEST(History, ClearedTextComesBackAndTheLaterHistoryStays) {
  // Timeline: 30 steps lead to 31, the clear happens there, and 20 steps lead to 51, the latest
  // moment.
  Session s(Session::kRunSeed, {10});
  s.Start();
  // The reference is used across all the moves below, so the test relies on Goto changing this
  // same model in place.
  const Simulator& sim = s.model();
  s.Do(Command::Step(30));
  s.Do(Command::Clear());
  s.Do(Command::Step(20));
  const std::string after(sim.protocol().Bytes());
  EXPECT_EQ(s.Latest(), 51u);

  ASSERT_TRUE(s.Goto(31));
  EXPECT_EQ(sim.protocol().Size(), 0u) << "the clear was made at 31";
  // The order matters: first back across the clear, then further back within the old text, and at
  // last forward from 1 to 30 inside it.
  for (int k : {30, 20, 1, 30}) {
    ASSERT_TRUE(s.Goto(static_cast<std::uint32_t>(k)));
    Model fresh;
    // Moment k lies k - 1 steps after the start, since time begins at 1; for k = 1 no step is run.
    fresh.Steps(k - 1);
    EXPECT_TRUE(sim.protocol().Bytes() == fresh.sim.protocol().Bytes())
        << "the cleared text at " << k;
    EXPECT_EQ(sim.Snapshot(), fresh.sim.Snapshot()) << k;
  }
  // Forward across the clear again: the old text must go and the later one come back as it was.
  ASSERT_TRUE(s.Goto(51));
  EXPECT_TRUE(sim.protocol().Bytes() == after);
  EXPECT_TRUE(s.history().AtLatest());
  // Both ends are checked, as moments run from 1 to 51. Goto itself reports this by returning
  // false, while the same request through Do fails with a text.
  EXPECT_FALSE(s.Goto(52));
  EXPECT_FALSE(s.Goto(0));
  const session::Outcome beyond = s.Do(Command::Goto(52));
  EXPECT_EQ(beyond.status, Status::kFailed);
  EXPECT_EQ(beyond.text, "goto 52: the history holds steps 1..51");
  EXPECT_EQ(s.Current(), 51u) << "a goto out of range changes nothing";

  // One step back and forward again, as Back and Forward move.
  EXPECT_FALSE(s.CanGoForward());
  ASSERT_TRUE(s.CanGoBack());
  ASSERT_TRUE(s.Goto(s.Current() - 1));
  EXPECT_EQ(s.Current(), 50u);
  ASSERT_TRUE(s.CanGoForward());
  ASSERT_TRUE(s.Goto(s.Current() + 1));
  EXPECT_EQ(s.Current(), 51u);
  EXPECT_TRUE(sim.protocol().Bytes() == after);
}

// Sees the controller's runs, as the States window does.
struct RunWatcher : AutomatonObserver {
  int runs = 0;
  // Stays -1 until a run of automaton 0 is seen, so it cannot be taken for a reached state.
  std::int32_t lastState = -1;
  void OnLine(int, const Fmt&, std::initializer_list<FmtArg>) override {}
  void OnRun(int automaton, std::int32_t, std::int32_t, std::int32_t to, int) override {
    // The other automata report through the same call; counting them would break the expectation
    // of exactly one run for one step.
    if (automaton != 0) return;
    ++runs;
    lastState = to;
  }
};

TEST(History, AMoveRunsTheStepIntoItsMomentAgain) {
  // A spacing of 16 puts checkpoints at 1, 17, 33 and so on up to 193; the 200 steps end at 201.
  Session s(Session::kRunSeed, {16});
  s.Start();
  s.Do(Command::Seed(5));
  s.Do(Command::Live(true));
  RunWatcher watcher;
  s.SetAutomatonObserver(&watcher);
  s.Do(Command::Step(200));
  // Onto a checkpoint, one step back or forward, and far.
  for (std::uint32_t k : {17u, 33u, 32u, 33u, 150u, 2u, 201u}) {
    // Zeroed before each move, so that the steps run so far do not count for it.
    watcher.runs = 0;
    ASSERT_TRUE(s.Goto(k));
    // Restoring a checkpoint alone runs no automaton. Even for 17 or 33 the move must therefore
    // begin earlier and run the last step, or a watching window would have nothing to show for
    // that moment.
    EXPECT_GE(watcher.runs, 1) << k;
    EXPECT_EQ(watcher.lastState, s.model().A0().state()) << k;
  }
  ASSERT_TRUE(s.Goto(s.Current() - 1));
  // The step back replays steps too, so the count starts again before the step forward.
  watcher.runs = 0;
  ASSERT_TRUE(s.Goto(s.Current() + 1));
  // Going on from 200, where the model stands, takes one step; starting from the checkpoint at 193
  // would take eight.
  EXPECT_EQ(watcher.runs, 1) << "forward by one replays one step";

  // A watcher of the last steps into the moment sees each of them once, in order.
  const struct {
    // The number seen is the smaller of lead and k - 1, as no more steps than that lead to k: 100
    // asked for at moment 30 gives 29, and moment 1 gives none.
    std::uint32_t k, lead, seen;
  } leads[] = {{150, 40, 40}, {150, 1, 1}, {30, 100, 29}, {1, 5, 0}, {201, 200, 200}};
  for (const auto& c : leads) {
    std::vector<std::uint32_t> times;
    // The callback runs after a step, when the model already shows the new time.
    ASSERT_TRUE(s.Goto(c.k, c.lead, [&] { times.push_back(s.model().record().modelTime); }));
    ASSERT_EQ(times.size(), c.seen) << c.k << " " << c.lead;
    // The times run without a gap up to k itself: for k = 150 and 40 seen they are 111 to 150.
    for (std::size_t i = 0; i < times.size(); ++i) EXPECT_EQ(times[i], c.k - c.seen + 1 + i) << c.k;
    EXPECT_EQ(s.Current(), c.k);
  }
}

// A session with commands between its steps and a Clear, so that a replay crosses them.
void MakeMixed(Session& s) {
  // Timeline: calls at 91, the clear at 131, live off at 166, and the end at 226. The tests using
  // this session count on 226 and pick moments around the clear.
  s.Start();
  s.Do(Command::Seed(11));
  s.Do(Command::Live(true));
  s.Do(Command::Step(90));
  s.Do(Command::Call(true, 1));
  s.Do(Command::Cabin(4));
  s.Do(Command::Step(40));
  s.Do(Command::Clear());
  s.Do(Command::Step(35));
  s.Do(Command::Live(false));
  s.Do(Command::Step(60));
}

TEST(History, AMoveInSlicesReachesWhatGotoReachesAndStopsAtAMomentOfTheHistory) {
  struct Told : session::Observer {
    int moved = 0;
    // One notice may carry several flags, so the moved bit is masked out and other kinds of change
    // add nothing.
    void SessionChanged(unsigned changes) override { moved += (changes & session::kMoved) != 0; }
  };
  const struct {
    // The moves go back over the clear, onto the clear's own moment, forward over all the
    // commands, back by a few steps, and from the start with a lead longer than the 225 steps
    // there are.
    std::uint32_t from, k, lead;
  } moves[] = {{226, 100, 1}, {226, 131, 50}, {20, 200, 120}, {140, 135, 1}, {1, 226, 226}};
  // The budgets give one step a slice, slices that do not line up with the moves, and more steps
  // than the history holds.
  for (std::uint64_t budget : {1u, 7u, 100000u}) {
    for (const auto& m : moves) {
      Session whole(Session::kRunSeed, {64}), sliced(Session::kRunSeed, {64});
      MakeMixed(whole);
      MakeMixed(sliced);
      // Both sessions begin the move from the same moment, because where the model stands can
      // decide where the replay starts.
      ASSERT_TRUE(whole.Goto(m.from));
      ASSERT_TRUE(sliced.Goto(m.from));
      std::vector<std::uint32_t> seenWhole, seenSliced;
      ASSERT_TRUE(whole.Goto(m.k, m.lead, [&] { seenWhole.push_back(whole.Current()); }));
      Told told;
      // Set after the move to the starting moment, so that this earlier move is not counted.
      sliced.SetObserver(&told);
      ASSERT_TRUE(sliced.BeginGoto(m.k, m.lead, [&] { seenSliced.push_back(sliced.Current()); }));
      std::uint64_t slices = 1;
      // AdvanceGoto returns true once the move has ended; until then the session counts as moving
      // and the observer is not told.
      while (!sliced.AdvanceGoto(budget)) {
        ++slices;
        ASSERT_TRUE(sliced.Moving());
        EXPECT_EQ(told.moved, 0) << "the observer hears of the move as it ends";
      }
      EXPECT_FALSE(sliced.Moving());
      EXPECT_EQ(told.moved, 1);
      EXPECT_EQ(sliced.Current(), m.k);
      EXPECT_EQ(seenSliced, seenWhole) << m.k << " in slices of " << budget;
      EXPECT_EQ(sliced.model().Snapshot(), whole.model().Snapshot()) << m.k << " " << budget;
      EXPECT_TRUE(sliced.model().protocol().Bytes() == whole.model().protocol().Bytes()) << m.k;
      if (budget == 1) {
        // At least as many, not exactly: the replay may start before the watched steps, and those
        // earlier steps take slices too.
        EXPECT_GE(slices, seenWhole.size()) << "one step a slice";
      }
      // `told` is declared after `sliced` and so is destroyed first; the session must not keep a
      // pointer to it.
      sliced.SetObserver(nullptr);
    }
  }
  // Stopped after a few slices, the session shows the moment the replay reached, as a Goto to
  // that step shows it, and its later steps are still there.
  for (std::uint32_t slices : {1u, 3u, 12u, 30u}) {
    Session whole(Session::kRunSeed, {64}), sliced(Session::kRunSeed, {64});
    MakeMixed(whole);
    MakeMixed(sliced);
    // With a lead of 100 the watched steps are 81 to 180, so the replay starts at 80 or earlier.
    // Even 30 slices of 3 steps then end at 170 at most, and no slice below can finish the move.
    ASSERT_TRUE(sliced.BeginGoto(180, 100));
    // Read after BeginGoto, which has already put the model at the moment the replay starts from.
    const std::uint32_t start = sliced.Current();
    for (std::uint32_t i = 0; i < slices; ++i) ASSERT_FALSE(sliced.AdvanceGoto(3));
    sliced.StopGoto();
    EXPECT_FALSE(sliced.Moving());
    EXPECT_EQ(sliced.Current(), start + 3 * slices);
    ASSERT_TRUE(whole.Goto(sliced.Current()));
    EXPECT_EQ(sliced.model().Snapshot(), whole.model().Snapshot()) << slices;
    EXPECT_TRUE(sliced.model().protocol().Bytes() == whole.model().protocol().Bytes()) << slices;
    EXPECT_EQ(sliced.Latest(), 226u);
    // The stopped move must leave a moment from which the history can still be followed to its
    // end.
    ASSERT_TRUE(sliced.Goto(226));
    ASSERT_TRUE(whole.Goto(226));
    EXPECT_EQ(sliced.model().Snapshot(), whole.model().Snapshot()) << slices;
    EXPECT_EQ(sliced.ScenarioText(), whole.ScenarioText());
  }
}

TEST(History, ALongHistoryWidensItsGridOfCheckpointsAndStillReachesEveryStep) {
  // The first number is the starting gap between checkpoints, the second the most that may stand.
  Session s(Session::kRunSeed, {1, 64});
  s.Start();
  s.Do(Command::Seed(8));
  s.Do(Command::Live(true));
  s.Do(Command::Step(5000));
  // 5000 steps on a grid that doubles from 1 while more than 64 would stand: a gap of 128.
  EXPECT_EQ(s.history().CheckpointGap(), 128u);
  // That is 1 for the start plus 39, so 40. A gap of 64 would give 1 + 78 = 79, over the limit of
  // 64.
  EXPECT_EQ(s.history().CheckpointCount(), 1u + 5000 / 128) << "one at every 128th step";
  EXPECT_LE(s.history().CheckpointCount(), 64u);
  for (std::uint32_t k : {4999u, 4900u, 3000u, 1200u, 2u, 1u, 5001u, 4950u}) {
    ASSERT_TRUE(s.Goto(k));
    Model fresh;
    // The seed and live commands were made at moment 1, so they belong to each moment compared
    // here, the first one included.
    fresh.random.Seed(8);
    fresh.sim.OnLive(true);
    fresh.Steps(static_cast<int>(k) - 1);
    EXPECT_EQ(s.model().Snapshot(), fresh.sim.Snapshot()) << k;
    EXPECT_TRUE(s.model().protocol().Bytes() == fresh.sim.protocol().Bytes()) << k;
  }
}

TEST(History, TextsInTheFileStoreGoBackAndForthAsInMemory) {
  // Declared before the sessions and so destroyed after them: the folder outlives the store that
  // writes into it.
  testing::TempDir dir;
  StoreSettings settings;
  settings.folder = dir.path.string();
  Session f(Session::kRunSeed, {64}), m(Session::kRunSeed, {64});
  std::string why;
  // The store is chosen before Start, so that the start-up lines go into it as well.
  ASSERT_TRUE(f.UseProtocolStore(settings, &why)) << why;
  f.Start();
  m.Start();
  const Simulator &inFile = f.model(), &inMemory = m.model();
  ASSERT_TRUE(inFile.protocol().InFile());
  for (Session* s : {&f, &m}) {
    s->Do(Command::Seed(2));
    s->Do(Command::Live(true));
    s->Do(Command::Step(700));
    s->Do(Command::Clear());
    s->Do(Command::Step(300));
    s->Do(Command::Clear());
    // The clears fall at 701 and 1001 and the end at 1101, which makes three texts.
    s->Do(Command::Step(100));
  }
  EXPECT_TRUE(inFile.protocol().InFile()) << "the texts after a clear stay in the store";
  // The moves visit all three texts and the moment of the second clear. The last one, 999, leaves
  // both sessions inside the second text, where the cut below is made.
  for (std::uint32_t k : {650u, 1001u, 1050u, 3u, 1101u, 999u}) {
    ASSERT_TRUE(f.Goto(k));
    ASSERT_TRUE(m.Goto(k));
    EXPECT_TRUE(inFile.protocol().Bytes() == inMemory.protocol().Bytes()) << k;
    EXPECT_EQ(inFile.Snapshot(), inMemory.Snapshot()) << k;
  }
  // A new way from an earlier text: a cabin box not set at that moment cuts the history there,
  // the later texts are dropped, and the store goes on.
  int box = kBottomFloor;
  while (box <= kTopFloor && inMemory.record().cabinCallBoxes[box]) ++box;
  // If each box were set, the search would end one past the top floor. A free box is needed
  // because the command must change the model to cut the history; both sessions are in the same
  // state, so one search serves both.
  ASSERT_LE(box, kTopFloor);
  for (Session* s : {&f, &m}) {
    EXPECT_EQ(s->Do(Command::Cabin(box)).status, Status::kDone);
    EXPECT_EQ(s->Latest(), 999u);
    s->Do(Command::Step(50));
  }
  EXPECT_TRUE(inFile.protocol().Bytes() == inMemory.protocol().Bytes());
  EXPECT_TRUE(inFile.protocol().InFile());
}

TEST(History, TheFirstCommandThatChangesTheModelCutsTheHistory) {
  Session s(Session::kRunSeed, {8});
  s.Start();
  s.Do(Command::Step(40));
  ASSERT_TRUE(s.Goto(25));
  EXPECT_EQ(s.Latest(), 41u) << "only moving keeps the later steps";
  // Commands that would change nothing at that moment keep them too.
  EXPECT_EQ(s.Do(Command::WriteLog(true)).status, Status::kUnchanged);
  EXPECT_EQ(s.Do(Command::Live(false)).status, Status::kUnchanged);
  EXPECT_EQ(s.Do(Command::HumanCancel()).status, Status::kUnchanged);
  // State reports kDone and still keeps the later steps: what cuts is a change to the model, not
  // the status.
  EXPECT_EQ(s.Do(Command::State()).status, Status::kDone);
  EXPECT_EQ(s.Latest(), 41u);
  EXPECT_FALSE(s.history().AtLatest());
  EXPECT_EQ(s.Do(Command::Cabin(4)).status, Status::kDone);
  EXPECT_EQ(s.Latest(), 25u);
  EXPECT_TRUE(s.history().AtLatest());
  EXPECT_FALSE(s.Goto(26));
  s.Do(Command::Step(3));
  // The 40 steps are written as 24, the part that leads to moment 25 where the cut was made.
  EXPECT_EQ(s.ScenarioText(), "step 24\ncabin 4\nstep 3\n");
  s.Do(Command::Reset());
  // After a reset time begins again at 1 and the steps before it can no longer be reached, yet
  // their lines stay in the scenario text below.
  EXPECT_EQ(s.First(), 1u);
  EXPECT_EQ(s.Latest(), 1u);
  EXPECT_FALSE(s.Goto(2));
  s.Do(Command::Step(2));
  EXPECT_EQ(s.ScenarioText(), "step 24\ncabin 4\nstep 3\nreset\nstep 2\n");
}

TEST(History, TheSessionAsLinesRunsToTheSameProtocolAndState) {
  Session s(Session::kRunSeed, {16});
  s.Start();
  s.Do(Command::Seed(9));
  s.Do(Timeout("TDoors", 12));
  s.Do(Timeout("THuman", 7));
  s.Do(Command::Live(true));
  s.Do(Command::Step(5));
  s.Do(Command::Step(7));  // consecutive steps are one line
  // Scheduled for 20 while the time is 13, so he waits in the pending list, where the cancel finds
  // him. Both commands are written down, though together they leave no passenger.
  EXPECT_EQ(s.Do(Command::Human(Passenger(NameFromUtf8("Вера #1"), 4, 0, 300, 20))).added,
            AddOutcome::kScheduled);
  EXPECT_EQ(s.Do(Command::HumanCancel()).added, AddOutcome::kCancelled);
  EXPECT_EQ(s.Do(Command::Human(Passenger("Ed", 1, 2, 600))).added, AddOutcome::kEntered);
  s.Do(Command::Call(false, 3));
  s.Do(Command::WriteLog(false));
  s.Do(Command::Step(100));
  s.Do(Command::WriteLog(true));
  s.Do(Command::Clear());
  s.Do(Command::Rand({1, 2}));
  s.Do(Command::Step(50));
  // The session runs to 163, and the move back to 150 is what turns the last 50 steps into "step
  // 37": the lines describe the way to the current moment, not to the latest one.
  ASSERT_TRUE(s.Goto(150));
  std::size_t altered = 0;
  const std::string lines = s.ScenarioText(&altered);
  EXPECT_EQ(s.history().ScenarioLines(), lines) << "begun with the run seed: no seed line first";
  EXPECT_EQ(lines,
            "seed 9\ntimeout TDoors 12\ntimeout THuman 7\nlive on\nstep 12\n"
            "human \"Вера #1\" 4 0 300 20\nhuman-cancel\nhuman Ed 1 2 600 13\n"
            "call down 3\nwritelog off\nstep 100\nwritelog on\nclear\nrand 1 2\nstep 37\n");
  EXPECT_EQ(altered, 0u);

  // Running the lines must give the same text and state, so they hold all that shaped the session.
  ScenarioRun run(lines);
  ASSERT_EQ(run.status, 0) << run.messages;
  EXPECT_TRUE(run.sim().protocol().Bytes() == s.model().protocol().Bytes());
  EXPECT_EQ(run.sim().Snapshot(), s.model().Snapshot());

  // A name that needs quoting and holds a quote and a backslash is written exactly too.
  ASSERT_EQ(s.Do(Command::Human(Passenger("say \"hi\" \\", 2, 4, 600))).status, Status::kDone);
  const std::string more = s.ScenarioText(&altered);
  EXPECT_EQ(altered, 0u);
  EXPECT_EQ(more, lines + "human \"say \\\"hi\\\" \\\\\" 2 4 600 150\n");
  ScenarioRun again(more);
  ASSERT_EQ(again.status, 0) << again.messages;
  EXPECT_EQ(again.sim().Snapshot(), s.model().Snapshot());
}

// Values queued by rand stay queued whatever a move restores and replays: a move to a moment
// before any of them, or one that replays an earlier rand, then a move onto a checkpoint taken
// after a later one, shows the model as the history cut there does.
TEST(History, QueuedValuesStayQueuedAcrossMoves) {
  // Each cut is the same session without its detours. In the first, 230 steps lead to 231, where
  // the value is queued, and 163 more to 394, where live goes on.
  const struct {
    const char* withMoves;
    const char* cut;
  } cases[] = {
      {"step 255\ngoto 231\nrand 10996\nstep 246\ngoto 75\ngoto 394\nlive on\nstep 300\n",
       "step 230\nrand 10996\nstep 163\nlive on\nstep 300\n"},
      {"rand 6710\nstep 170\ngoto 26\nrand 16663\nstep 221\ngoto 2\ngoto 154\nlive on\nstep 300\n",
       "rand 6710\nstep 25\nrand 16663\nstep 128\nlive on\nstep 300\n"},
  };
  for (const auto& c : cases) {
    std::string unqueued;
    // The loop needs a newline at the end of each cut: without it find returns npos, end + 1 wraps
    // to 0 and the walk starts over.
    for (std::size_t at = 0, end; at < std::strlen(c.cut); at = end + 1) {
      end = std::string_view(c.cut).find('\n', at);
      const std::string_view line = std::string_view(c.cut).substr(at, end - at);
      if (line.rfind("rand", 0) != 0) (unqueued += line) += '\n';
    }
    const Outcome expected = RunScenario(c.cut);
    // Without this check the test could pass with the queued values lost, if they happened not to
    // affect the run.
    ASSERT_NE(RunScenario(unqueued), expected) << "the values make a difference";
    for (std::uint32_t interval : {1u, 13u, 4096u})
      EXPECT_EQ(RunScenario(c.withMoves, {interval}), expected) << c.withMoves << interval;
  }
}

TEST(History, SeedsTheSourceAndQueuesValuesBeforeItsGenerator) {
  Session s;
  s.Start();
  EXPECT_EQ(s.Do(Command::Seed(Session::kRunSeed)).status, Status::kUnchanged)
      << "the generator stands there already";
  EXPECT_EQ(s.Do(Command::Seed(42)).status, Status::kDone);
  // The fields are the generator's state, the values used and the values queued.
  EXPECT_EQ(s.model().Snapshot().random, (RandomState{42, 0, 0}));
  EXPECT_EQ(s.Do(Command::Rand({5, 6})).status, Status::kDone);
  EXPECT_EQ(s.model().Snapshot().random, (RandomState{42, 0, 2})) << "queued, none drawn";
  // The first Seed changed nothing, so it leaves no line.
  EXPECT_EQ(s.ScenarioText(), "seed 42\nrand 5 6\n");
  // The queued values are drawn first: 5 brings an arrival in the first step, and 6 puts him
  // on floor 0.
  s.Do(Command::Live(true));
  s.Do(Command::Step(1));
  const RandomState drawn = s.model().Snapshot().random;
  EXPECT_EQ(drawn.used, 2u);
  // `queued` counts the values ever queued and does not fall as they are drawn; none is left when
  // `used` has caught up with it.
  EXPECT_EQ(drawn.queued, 2u);
  EXPECT_EQ(testing::Count(testing::Lines(s.model().protocol().Bytes()), "Human#1 с этажа 0 решил"),
            1);
}

// A restart puts the model back as a fresh run starts it, the random source with it, and the
// session begins there with nothing before it.
TEST(History, RestartPutsTheModelBackAsAFreshRunWithNothingBefore) {
  // A seed other than the run seed, so the session's lines must begin with it to run alike
  // elsewhere.
  Session s(7);
  s.Start();
  s.Do(Timeout("TUp", 9));
  s.Do(Timeout("THuman", 4));
  s.Do(Command::Live(true));
  s.Do(Command::WriteLog(false));
  s.Do(Command::Step(30));
  s.Do(Command::Reset());
  s.Do(Command::Step(3));
  EXPECT_EQ(s.ScenarioText(),
            "seed 7\ntimeout TUp 9\ntimeout THuman 4\nlive on\nwritelog off\nstep 30\nreset\n"
            "step 3\n");
  ASSERT_TRUE(s.Modified());
  s.Restart();
  // The fresh model is not seeded with 7, and the snapshots include the random state, so Restart
  // must also drop the session's own seed.
  Model fresh;
  EXPECT_EQ(s.model().Snapshot(), fresh.sim.Snapshot());
  EXPECT_TRUE(s.model().protocol().Bytes() == fresh.sim.protocol().Bytes())
      << "the start-up lines only";
  EXPECT_EQ(s.ScenarioText(), "");
  EXPECT_FALSE(s.Modified());
  EXPECT_EQ(s.First(), 1u);
  EXPECT_EQ(s.Latest(), 1u);
  s.Do(Command::Step(2));
  EXPECT_EQ(s.ScenarioText(), "step 2\n");
}

// Every name can be written exactly: bare when it can be, else quoted with its quotes and
// backslashes escaped.
TEST(History, NamesBecomeWordsThatReadBackTheSame) {
  // Quotes are needed for an empty name, a space, a "#", a lone "*" or a leading quote. A quote or
  // backslash further inside a bare word stands as it is; escapes are used within quoted words
  // only.
  const struct {
    const char* utf8;
    const char* word;
  } cases[] = {
      {"Ann", "Ann"},     {"Human#3", "\"Human#3\""},
      {"a b", "\"a b\""}, {"*", "\"*\""},
      {"", "\"\""},       {"\"x", "\"\\\"x\""},
      {"a\"b", "a\"b"},   {"Пётр", "Пётр"},
      {"a\\b", "a\\b"},   {"\"a b\\\"", "\"\\\"a b\\\\\\\"\""},
  };
  for (const auto& c : cases) {
    std::string word;
    EXPECT_TRUE(session::NameWord(NameFromUtf8(c.utf8), word)) << c.utf8;
    EXPECT_EQ(word, c.word) << c.utf8;
    ScenarioRun run("human " + word + " 1 2 600\nstate\n");
    ASSERT_EQ(run.status, 0) << run.messages;
    // With no entry time given he enters at once, so he is found on floor 1 without a step being
    // run.
    ASSERT_EQ(run.sim().floorQueue(1).Count(), 1u) << c.utf8;
    EXPECT_EQ(run.sim().floorQueue(1).begin()->get()->name, NameFromUtf8(c.utf8));
  }
}

TEST(Player, PlaysInSlicesAsTheRunnerRunsWhole) {
  const std::string text =
      "seed 4\nlive on\nstep 700\nsave /nonexistent/a\ncall up 0\nstate\nstep 5\nclear\n"
      "step 1200\ngoto 300\nstats\nhuman Bo 3 1 50\nsave /nonexistent/b\nstep 40\n";
  const Outcome whole = RunScenario(text);
  session::Parsed parsed = session::Parse(text);
  ASSERT_FALSE(parsed.error);
  for (std::uint64_t slice : {1u, 64u, 100000u}) {
    Session s;
    s.Start();
    session::Player player(s, parsed.commands);
    // The steps asked for are 700 + 5 + 1200 + 40; the goto adds nothing, although it replays
    // steps.
    EXPECT_EQ(player.StepsTotal(), 1945u);
    int calls = 0;
    while (!player.Advance(slice)) {
      ++calls;
      // After each unfinished slice the player may have run at most its budget, also where a slice
      // crosses other commands.
      EXPECT_LE(player.StepsDone(), std::min<std::uint64_t>(calls * slice, 1945u));
    }
    EXPECT_EQ(player.StepsDone(), 1945u);
    // These are the line numbers of the two save commands in the text, counted from 1.
    EXPECT_EQ(player.SkippedSaves(), (std::vector<std::uint64_t>{4, 13}));
    EXPECT_FALSE(player.StoppedAtFull());
    // The human added at 300 cuts the history there, so the first 700 steps shrink to 299 and the
    // call, the clear and the later steps vanish from the lines checked below.
    EXPECT_EQ(OutcomeOf(s.model()), whole) << slice;
    // Recording goes on: the history holds the session without its moves and saves.
    EXPECT_EQ(s.ScenarioText(), "seed 4\nlive on\nstep 299\nhuman Bo 3 1 50 300\nstep 40\n");
  }
}

// The markers are matched in the protocol's own encoding, while the literals here are UTF-8.
std::string Cp1251(std::string_view utf8) {
  std::string out;
  EXPECT_TRUE(Utf8ToCp1251(utf8, out));
  return out;
}

TEST(StepMarkers, ALineBelongsToTheStepWhoseBlockHoldsIt) {
  Model m;
  m.Steps(2);  // steps 1..3 in the text
  const std::string text(m.sim.protocol().Bytes());
  // Lines above the first begin marker, if there are any, count as step 1.
  std::uint32_t step = 1;
  int markers = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    if (auto k = StepOfBeginMarker(std::string_view(text).substr(at, end - at))) {
      step = *k;
      ++markers;
    }
    // Both the first byte of a line and its line end are tried; a begin marker's own line already
    // belongs to the step it opens.
    EXPECT_EQ(StepOfOffset(text, at), step) << at;
    EXPECT_EQ(StepOfOffset(text, end), step) << end;
    at = end + 2;
  }
  EXPECT_EQ(markers, 3);
  // Text cleared within a step: the end marker below names it.
  const std::string lastBlock = text.substr(text.find("\r\n", text.rfind(">>>>>")) + 2);
  m.Steps(1);
  const std::string cleared = lastBlock + std::string(m.sim.protocol().Bytes().substr(text.size()));
  // No begin marker stands above offset 0, so the first end marker below must decide, and not the
  // later begin marker of step 4.
  EXPECT_EQ(StepOfOffset(cleared, 0), 3u);
  EXPECT_EQ(StepOfOffset("no markers\r\n", 3), std::nullopt);
  EXPECT_EQ(StepOfBeginMarker(Cp1251(">>>>> Шаг 12x. Начало >>>>>")), std::nullopt);
  EXPECT_EQ(StepOfBeginMarker(Cp1251(">>>>> Шаг . Начало >>>>>")), std::nullopt);
  // The largest 32-bit step number must still be read whole.
  EXPECT_EQ(StepOfEndMarker(Cp1251("<<<<< Шаг 4294967295. Конец <<<<<")), 4294967295u);
}

TEST(VantrelRun, GotoOutOfTheHistoryIsACheckedError) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"step 5\ngoto 7\n", "line 2: goto 7: the history holds steps 1..6"},
      {"goto 0\n", "line 1: the step to go to must be 1..4294967295, not 0"},
      {"step 9\nreset\nstep 2\ngoto 4\n", "line 4: goto 4: the history holds steps 1..3"},
      // A move keeps the later steps; the next other command cuts them.
      {"step 9\ngoto 3\ngoto 10\ngoto 2\ncall up 1\ngoto 3\n",
       "line 6: goto 3: the history holds steps 1..2"},
      {"step 9\ngoto 3\nstate\nsave x\ngoto 10\ngoto 4\nlive on\ngoto 5\n",
       "line 8: goto 5: the history holds steps 1..4"},
      {"goto\n", "line 1: goto takes 1 word, not 0"},
  };
  for (const auto& c : cases) {
    ScenarioRun run(c.text);
    EXPECT_EQ(run.status, 2) << c.text;
    // The range in a message follows from the steps run: 5 steps give 1..6, and after a reset 2
    // steps give 1..3.
    EXPECT_EQ(run.messages, c.error) << c.text;
  }
  ScenarioRun ok("step 9\ngoto 3\ngoto 10\ngoto 1\n");
  EXPECT_EQ(ok.status, 0) << ok.messages;
  EXPECT_EQ(ok.sim().record().modelTime, 1u);
}

}  // namespace
}  // namespace vantrel
