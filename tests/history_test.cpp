// The model's snapshot and the history built on it: going back to any step and forward again,
// the cut at the first other action, and the session written down as scenario lines.
#include "model/History.h"

#include <gtest/gtest.h>

#include "ScenarioOutcome.h"
#include "TempDir.h"
#include "TestSupport.h"
#include "model/Snapshot.h"
#include "protocol/StepMarkers.h"
#include "protocol/Store.h"
#include "tools/vantrel-run/SessionPlayer.h"

namespace vantrel {
namespace {

using testing::Model;
using testing::Outcome;
using testing::RunScenario;
using testing::ScenarioRun;

// A model that has been busy for a while: passengers waiting, riding and scheduled.
void MakeBusy(Model& m, int steps) {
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
  ASSERT_FALSE(m.sim.floorQueue(0).Empty() && m.sim.cabinList().Empty());
  ASSERT_EQ(m.sim.pendingList().Count(), 1u);
  const ModelSnapshot before = m.sim.Snapshot();
  const std::size_t length = m.sim.protocol().Size();
  m.random.Queue(0);  // the random position is part of the state too

  m.Steps(1500);
  const ModelSnapshot after = m.sim.Snapshot();
  const std::string tail(m.sim.protocol().Bytes().substr(length));
  EXPECT_NE(before, after);
  EXPECT_NE(after.random, before.random);

  m.sim.Restore(before);
  EXPECT_EQ(m.sim.Snapshot(), before);
  ASSERT_TRUE(m.sim.SetProtocolLength(length));
  m.random.Queue(0);
  m.Steps(1500);
  EXPECT_EQ(m.sim.Snapshot(), after);
  EXPECT_TRUE(m.sim.protocol().Bytes().substr(length) == tail);
}

TEST(Snapshot, EachPartOfTheStateIsCompared) {
  Model m;
  MakeBusy(m, 700);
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
    ModelSnapshot changed = base;
    changes[i](changed);
    EXPECT_NE(changed, base) << "change " << i;
    m.sim.Restore(changed);
    EXPECT_EQ(m.sim.Snapshot(), changed) << "change " << i;
  }
}

TEST(History, GotoShowsTheLastMomentOfThatStep) {
  const std::string start = "seed 3\nlive on\nstep 40\ncall up 1\nstep 9\n";
  // Time 50 holds the call and a passenger made at 50; the step from 50 on is not run.
  const std::string at50 = start + "human Ann 0 4 90\ncabin 3\n";
  const Outcome expected = RunScenario(at50);
  for (std::uint32_t interval : {1u, 7u, 4096u}) {
    const History::Spacing spacing{interval};
    EXPECT_EQ(RunScenario(at50 + "step 30\nclear\nstep 5\ngoto 50\n", spacing), expected)
        << interval;
    EXPECT_EQ(RunScenario(at50 + "step 30\ngoto 12\ngoto 50\n", spacing), expected) << interval;
  }
  // Going to the start of a step that follows actions made at that same time.
  EXPECT_EQ(RunScenario(start + "goto 41\n"), RunScenario("seed 3\nlive on\nstep 40\ncall up 1\n"));
}

TEST(History, ClearedTextComesBackAndTheLaterHistoryStays) {
  Model m;
  History h(m.sim, true, {10});
  h.Step(30);
  h.Clear();
  h.Step(20);
  const std::string after(m.sim.protocol().Bytes());
  EXPECT_EQ(h.Latest(), 51u);

  ASSERT_TRUE(h.Goto(31));
  EXPECT_EQ(m.sim.protocol().Size(), 0u) << "the clear was made at 31";
  for (int k : {30, 20, 1, 30}) {
    ASSERT_TRUE(h.Goto(static_cast<std::uint32_t>(k)));
    Model fresh;
    fresh.Steps(k - 1);
    EXPECT_TRUE(m.sim.protocol().Bytes() == fresh.sim.protocol().Bytes())
        << "the cleared text at " << k;
    EXPECT_EQ(m.sim.Snapshot(), fresh.sim.Snapshot()) << k;
  }
  ASSERT_TRUE(h.Goto(51));
  EXPECT_TRUE(m.sim.protocol().Bytes() == after);
  EXPECT_TRUE(h.AtLatest());
  EXPECT_FALSE(h.Goto(52));
  EXPECT_FALSE(h.Goto(0));
  EXPECT_EQ(h.Current(), 51u) << "a goto out of range changes nothing";

  ASSERT_TRUE(h.Back());
  EXPECT_EQ(h.Current(), 50u);
  ASSERT_TRUE(h.Forward());
  EXPECT_EQ(h.Current(), 51u);
  EXPECT_TRUE(m.sim.protocol().Bytes() == after);
}

// Sees the controller's runs, as the States window does.
struct RunWatcher : AutomatonObserver {
  int runs = 0;
  std::int32_t lastState = -1;
  void OnLine(int, const Fmt&, std::initializer_list<FmtArg>) override {}
  void OnRun(int automaton, std::int32_t, std::int32_t, std::int32_t to, int) override {
    if (automaton != 0) return;
    ++runs;
    lastState = to;
  }
};

TEST(History, AMoveRunsTheStepIntoItsMomentAgain) {
  Model m;
  m.random.Seed(5);
  m.sim.OnLive(true);
  History h(m.sim, true, {16});
  RunWatcher watcher;
  m.sim.SetObserver(&watcher);
  h.Step(200);
  // Onto a checkpoint, one step back or forward, and far.
  for (std::uint32_t k : {17u, 33u, 32u, 33u, 150u, 2u, 201u}) {
    watcher.runs = 0;
    ASSERT_TRUE(h.Goto(k));
    EXPECT_GE(watcher.runs, 1) << k;
    EXPECT_EQ(watcher.lastState, m.sim.A0().state()) << k;
  }
  h.Back();
  watcher.runs = 0;
  h.Forward();
  EXPECT_EQ(watcher.runs, 1) << "forward by one replays one step";

  // A watcher of the last steps into the moment sees each of them once, in order.
  const struct {
    std::uint32_t k, lead, seen;
  } leads[] = {{150, 40, 40}, {150, 1, 1}, {30, 100, 29}, {1, 5, 0}, {201, 200, 200}};
  for (const auto& c : leads) {
    std::vector<std::uint32_t> times;
    ASSERT_TRUE(h.Goto(c.k, c.lead, [&] { times.push_back(m.sim.record().modelTime); }));
    ASSERT_EQ(times.size(), c.seen) << c.k << " " << c.lead;
    for (std::size_t i = 0; i < times.size(); ++i) EXPECT_EQ(times[i], c.k - c.seen + 1 + i) << c.k;
    EXPECT_EQ(h.Current(), c.k);
  }
}

TEST(History, ALongHistoryThinsItsOldCheckpointsAndStillReachesEveryStep) {
  Model m;
  m.random.Seed(8);
  m.sim.OnLive(true);
  History h(m.sim, true, {1, 64, 100});
  h.Step(5000);
  EXPECT_LE(h.CheckpointCount(), 1u + 64 + 100) << "bounded: the recent ones and 64 older";
  EXPECT_GT(h.CheckpointCount(), 100u);
  Model ref;
  ref.random.Seed(8);
  ref.sim.OnLive(true);
  for (std::uint32_t k : {4999u, 4900u, 3000u, 1200u, 2u, 1u, 5001u, 4950u}) {
    ASSERT_TRUE(h.Goto(k));
    Model fresh;
    fresh.random.Seed(8);
    fresh.sim.OnLive(true);
    fresh.Steps(static_cast<int>(k) - 1);
    EXPECT_EQ(m.sim.Snapshot(), fresh.sim.Snapshot()) << k;
    EXPECT_TRUE(m.sim.protocol().Bytes() == fresh.sim.protocol().Bytes()) << k;
  }
}

TEST(History, TextsInTheFileStoreGoBackAndForthAsInMemory) {
  testing::TempDir dir;
  StoreSettings settings;
  settings.folder = dir.path.string();
  Model inFile, inMemory;
  std::string why;
  ASSERT_TRUE(inFile.sim.UseProtocolStore(settings, &why)) << why;
  ASSERT_TRUE(inFile.sim.protocol().InFile());
  History f(inFile.sim, true, {64}), m(inMemory.sim, true, {64});
  for (History* h : {&f, &m}) {
    h->Seed(2);
    h->Live(true);
    h->Step(700);
    h->Clear();
    h->Step(300);
    h->Clear();
    h->Step(100);
  }
  EXPECT_TRUE(inFile.sim.protocol().InFile()) << "the texts after a clear stay in the store";
  for (std::uint32_t k : {650u, 1001u, 1050u, 3u, 1101u, 999u}) {
    ASSERT_TRUE(f.Goto(k));
    ASSERT_TRUE(m.Goto(k));
    EXPECT_TRUE(inFile.sim.protocol().Bytes() == inMemory.sim.protocol().Bytes()) << k;
    EXPECT_EQ(inFile.sim.Snapshot(), inMemory.sim.Snapshot()) << k;
  }
  // A new way from an earlier text: the later texts are dropped, and the store goes on.
  f.CabinCall(1);
  m.CabinCall(1);
  f.Step(50);
  m.Step(50);
  EXPECT_TRUE(inFile.sim.protocol().Bytes() == inMemory.sim.protocol().Bytes());
  EXPECT_TRUE(inFile.sim.protocol().InFile());
}

TEST(History, TheFirstOtherActionCutsTheHistory) {
  Model m;
  History h(m.sim, true, {8});
  h.Step(40);
  ASSERT_TRUE(h.Goto(25));
  EXPECT_EQ(h.Latest(), 41u) << "only moving keeps the later steps";
  h.CabinCall(4);
  EXPECT_EQ(h.Latest(), 25u);
  EXPECT_TRUE(h.AtLatest());
  EXPECT_FALSE(h.Goto(26));
  h.Step(3);
  EXPECT_EQ(h.ScenarioLines(), "step 24\ncabin 4\nstep 3\n");
  h.Reset();
  EXPECT_EQ(h.First(), 1u);
  EXPECT_EQ(h.Latest(), 1u);
  EXPECT_FALSE(h.Goto(2));
  h.Step(2);
  EXPECT_EQ(h.ScenarioLines(), "step 24\ncabin 4\nstep 3\nreset\nstep 2\n");
}

TEST(History, TheSessionAsLinesRunsToTheSameProtocolAndState) {
  Model m;
  History h(m.sim, true, {16});
  h.Seed(9);
  h.TuneTimeouts([](Timeouts& t) {
    t.TDoors = 12;
    t.THuman = 7;
    return true;
  });
  h.Live(true);
  h.Step(5);
  h.Step(7);  // consecutive steps are one line
  h.AddHuman([](Human& man) {
    man.name = NameFromUtf8("Вера #1");
    man.currentFloor = 4;
    man.targetFloor = 0;
    man.waitFor = 300;
    man.enterModelAt = 20;
    return true;
  });
  h.AddHuman([](Human&) { return false; });
  h.AddHuman([](Human& man) {
    man.name = "Ed";
    man.currentFloor = 1;
    man.targetFloor = 2;
    return true;
  });
  h.FloorCall(false, 3);
  h.WriteLog(false);
  h.Step(100);
  h.WriteLog(true);
  h.Clear();
  h.QueueRandom({1, 2});
  h.Step(50);
  ASSERT_TRUE(h.Goto(150));
  std::size_t altered = 0;
  const std::string lines = h.ScenarioLines(&altered);
  EXPECT_EQ(lines,
            "seed 9\ntimeout TDoors 12\ntimeout THuman 7\nlive on\nstep 12\n"
            "human \"Вера #1\" 4 0 300 20\nhuman-cancel\nhuman Ed 1 2 600 13\n"
            "call down 3\nwritelog off\nstep 100\nwritelog on\nclear\nrand 1 2\nstep 37\n");
  EXPECT_EQ(altered, 0u);

  ScenarioRun run(lines);
  ASSERT_EQ(run.status, 0) << run.messages;
  EXPECT_TRUE(run.sim().protocol().Bytes() == m.sim.protocol().Bytes());
  EXPECT_EQ(run.sim().Snapshot(), m.sim.Snapshot());

  h.AddHuman([](Human& man) {
    man.name = "say \"hi\"";
    return true;
  });
  h.ScenarioLines(&altered);
  EXPECT_EQ(altered, 1u) << "a quote in a name that needs quoting cannot be written";
}

TEST(History, SeedsAnySourceAndQueuesOnlyWhereTheSourceKeepsAQueue) {
  LcgRandom plain(1);
  Simulator sim(plain);
  sim.Start();
  History h(sim);
  h.Seed(42);
  EXPECT_EQ(plain.Save().generator, 42u);
  EXPECT_FALSE(h.CanQueueRandom());
  EXPECT_FALSE(h.QueueRandom({5, 6})) << "a plain generator keeps no queue";
  EXPECT_EQ(h.ScenarioLines(), "seed 42\n") << "and nothing is recorded";
  Model m;
  History scripted(m.sim);
  EXPECT_TRUE(scripted.CanQueueRandom());
  EXPECT_EQ(m.random.Pending(), 0u) << "asking queues nothing";
  EXPECT_TRUE(scripted.QueueRandom({5, 6}));
  EXPECT_EQ(m.random.Next(), 5);
}

TEST(History, ResetToStartUpPutsBackTheSwitchesAndTimeoutsAsActions) {
  Model m;
  History h(m.sim);
  h.TuneTimeouts([](Timeouts& t) {
    t.TUp = 9;
    t.THuman = 4;
    return true;
  });
  h.Live(true);
  h.WriteLog(false);
  h.Step(30);
  h.ResetToStartUp();
  Model fresh;
  ModelSnapshot expected = fresh.sim.Snapshot();
  // A reset keeps the random source where it stands, and the doors' timer (the model's reset
  // leaves it to count down).
  expected.random = m.sim.Snapshot().random;
  expected.shaft.doorsTimer = m.sim.shaft().doorsTimer;
  EXPECT_EQ(m.sim.Snapshot(), expected);
  EXPECT_EQ(h.ScenarioLines(),
            "timeout TUp 9\ntimeout THuman 4\nlive on\nwritelog off\nstep 30\nwritelog on\n"
            "live off\nreset\ntimeout TUp 51\ntimeout THuman 25\n");
  EXPECT_TRUE(m.sim.protocol().Bytes() == fresh.sim.protocol().Bytes()) << "the reset's lines too";
}

TEST(History, NamesBecomeWordsThatReadBackTheSame) {
  const struct {
    const char* utf8;
    const char* word;
    bool exact;
  } cases[] = {
      {"Ann", "Ann", true},     {"Human#3", "\"Human#3\"", true},
      {"a b", "\"a b\"", true}, {"*", "\"*\"", true},
      {"", "\"\"", true},       {"\"x", "\"'x\"", false},
      {"a\"b", "a\"b", true},   {"Пётр", "Пётр", true},
  };
  for (const auto& c : cases) {
    std::string word;
    EXPECT_EQ(NameWord(NameFromUtf8(c.utf8), word), c.exact) << c.utf8;
    EXPECT_EQ(word, c.word) << c.utf8;
    if (!c.exact) continue;
    ScenarioRun run("human " + word + " 1 2 600\nstate\n");
    ASSERT_EQ(run.status, 0) << run.messages;
    ASSERT_EQ(run.sim().floorQueue(1).Count(), 1u) << c.utf8;
    EXPECT_EQ(run.sim().floorQueue(1).begin()->get()->name, NameFromUtf8(c.utf8));
  }
}

TEST(SessionPlayer, PlaysInSlicesAsTheRunnerRunsWhole) {
  const std::string text =
      "seed 4\nlive on\nstep 700\nsave /nonexistent/a\ncall up 0\nstate\nstep 5\nclear\n"
      "step 1200\ngoto 300\nstats\nhuman Bo 3 1 50\nsave /nonexistent/b\nstep 40\n";
  const Outcome whole = RunScenario(text);
  scenario::Parsed parsed = scenario::Parse(text);
  ASSERT_FALSE(parsed.error);
  for (std::uint64_t slice : {1u, 64u, 100000u}) {
    Model m;
    History h(m.sim);
    scenario::SessionPlayer player(h, parsed.commands);
    EXPECT_EQ(player.StepsTotal(), 1945u);
    int calls = 0;
    while (!player.Advance(slice)) {
      ++calls;
      EXPECT_LE(player.StepsDone(), std::min<std::uint64_t>(calls * slice, 1945u));
    }
    EXPECT_EQ(player.StepsDone(), 1945u);
    EXPECT_EQ(player.SkippedSaves(), (std::vector<std::uint64_t>{4, 13}));
    EXPECT_EQ((Outcome{std::string(m.sim.protocol().Bytes()), scenario::StateJson(m.sim),
                       scenario::StatsJson(m.sim)}),
              whole)
        << slice;
    // Recording goes on: the history holds the session without its moves and saves.
    EXPECT_EQ(h.ScenarioLines(), "seed 4\nlive on\nstep 299\nhuman Bo 3 1 50 300\nstep 40\n");
  }
}

std::string Cp1251(std::string_view utf8) {
  std::string out;
  EXPECT_TRUE(Utf8ToCp1251(utf8, out));
  return out;
}

TEST(SessionPlayer, EndsAtTheStepAfterWhichItIsToldToStop) {
  scenario::Parsed parsed = scenario::Parse("step 100\ncabin 2\nstep 100\ncall up 0\n");
  ASSERT_FALSE(parsed.error);
  Model m;
  History h(m.sim);
  scenario::SessionPlayer player(h, parsed.commands);
  player.SetStopAfterStep([&] { return m.sim.record().modelTime == 150; });
  while (!player.Advance(7)) {
  }
  EXPECT_TRUE(player.Stopped());
  EXPECT_EQ(m.sim.record().modelTime, 150u);
  EXPECT_EQ(h.ScenarioLines(), "step 100\ncabin 2\nstep 49\n") << "nothing after that step";
}

TEST(StepMarkers, ALineBelongsToTheStepWhoseBlockHoldsIt) {
  Model m;
  m.Steps(2);  // steps 1..3 in the text
  const std::string text(m.sim.protocol().Bytes());
  std::uint32_t step = 1;
  int markers = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    if (auto k = StepOfBeginMarker(std::string_view(text).substr(at, end - at))) {
      step = *k;
      ++markers;
    }
    EXPECT_EQ(StepOfOffset(text, at), step) << at;
    EXPECT_EQ(StepOfOffset(text, end), step) << end;
    at = end + 2;
  }
  EXPECT_EQ(markers, 3);
  // Text cleared within a step: the end marker below names it.
  const std::string lastBlock = text.substr(text.find("\r\n", text.rfind(">>>>>")) + 2);
  m.Steps(1);
  const std::string cleared = lastBlock + std::string(m.sim.protocol().Bytes().substr(text.size()));
  EXPECT_EQ(StepOfOffset(cleared, 0), 3u);
  EXPECT_EQ(StepOfOffset("no markers\r\n", 3), std::nullopt);
  EXPECT_EQ(StepOfBeginMarker(Cp1251(">>>>> Шаг 12x. Начало >>>>>")), std::nullopt);
  EXPECT_EQ(StepOfBeginMarker(Cp1251(">>>>> Шаг . Начало >>>>>")), std::nullopt);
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
    EXPECT_EQ(run.messages, c.error) << c.text;
  }
  ScenarioRun ok("step 9\ngoto 3\ngoto 10\ngoto 1\n");
  EXPECT_EQ(ok.status, 0) << ok.messages;
  EXPECT_EQ(ok.sim().record().modelTime, 1u);
}

}  // namespace
}  // namespace vantrel
