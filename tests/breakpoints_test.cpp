// Breakpoints: each kind stops at the first step an independent reading of the protocol or of
// the model says it holds; the previous hit agrees with a scan back; a saved session stops
// where the original did; disabled ones never stop; Write log off blinds only a text one; and
// vantrel-run's until lines and its check of a bad condition.
#include "session/Breakpoints.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "TempDir.h"
#include "automata/ArcTables.h"
#include "protocol/Cp1251.h"
#include "protocol/Translate.h"
#include "session/Player.h"
#include "session/Session.h"

namespace vantrel::session {
namespace {

constexpr std::uint32_t kSteps = 30000;

std::string Cp(std::string_view utf8) {
  std::string out;
  EXPECT_TRUE(Utf8ToCp1251(utf8, out));
  return out;
}

// A busy session: passengers arriving at random.
void Busy(Session& s) {
  s.Start();
  s.Do(Command::Seed(11));
  s.Do(Command::Live(true));
}

// The test's own condition language: `floor=N` over the floor counter.
void UseFloorParser() {
  SetStateConditionParser([](std::string_view t, std::string* error) -> std::optional<StateTest> {
    if (t.substr(0, 6) != "floor=" || t.size() != 7) {
      *error = "the test knows floor=N only";
      return std::nullopt;
    }
    const int f = t[6] - '0';
    return StateTest([f](const Simulator& sim) { return sim.shaft().floorCounter == f; });
  });
}

// What holds after a step, read independently: from the step's block of protocol lines, or
// from the model.
using Reference = std::function<bool(std::string_view block, const Simulator& sim)>;
Reference Has(std::string utf8) {
  const std::string bytes = Cp(utf8);
  return [bytes](std::string_view block, const Simulator&) {
    return block.find(bytes) != std::string_view::npos;
  };
}

struct Kind {
  const char* condition;
  Reference holds;
};
const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      {"enter A2=reopening", Has("Автомат A2 перешёл из состояния 3 в состояние 4")},
      {"enter A0=travelling-down", Has("Автомат A0 перешёл из состояния 1 в состояние 4")},
      {"A0=travelling-up",
       [](std::string_view, const Simulator& sim) { return sim.A0().state() == 3; }},
      {"A2=4", [](std::string_view, const Simulator& sim) { return sim.A0().A2().state() == 4; }},
      {"arc A0 3->1", Has("Автомат A0 перешёл из состояния 3 в состояние 1")},
      {"arc A1 10", Has("Автомат A1 перешёл из состояния 2 в состояние 0")},
      {"A1.x2_1=1", Has("x2_1: Кабина поднялась на этаж вверх? - вернул 1")},
      // Unqualified: A0's x2_0 or A2's.
      {"x2_0=1",
       [](std::string_view block, const Simulator&) {
         return block.find(Cp("x2_0: Нужно ли открыть двери на текущем этаже? - вернул 1")) !=
                    std::string_view::npos ||
                block.find(Cp("x2_0: На таймере 0? - вернул 1")) != std::string_view::npos;
       }},
      {"A0.z1_2", Has("z1_2: Уменьшить значение счётчика этажей на 1")},
      {"A2.z1_1", Has("z1_1(): Открыть дверь на текущем этаже на единицу")},
      {"text \"вошёл в лифт на этаже 0\"", Has("вошёл в лифт на этаже 0")},
      {"text /приехал на этаж [34]/",
       [](std::string_view block, const Simulator&) {
         return block.find(Cp("приехал на этаж 3")) != std::string_view::npos ||
                block.find(Cp("приехал на этаж 4")) != std::string_view::npos;
       }},
      {"english \"arrived at floor 1\"",
       [](std::string_view block, const Simulator&) {
         std::string english;
         for (std::size_t at = 0; at < block.size();) {
           std::size_t end = block.find("\r\n", at);
           if (end == std::string_view::npos) end = block.size();
           AppendEnglishLine(block.substr(at, end - at), english);
           english += "\n";
           at = end + 2;
         }
         return english.find("arrived at floor 1") != std::string::npos;
       }},
      {"state floor=4",
       [](std::string_view, const Simulator& sim) { return sim.shaft().floorCounter == 4; }},
  };
  return kinds;
}

// Steps a busy session one step at a time and says, for each kind, at which steps it held.
std::vector<std::vector<std::uint32_t>> ReferenceHits(Session& s) {
  std::vector<std::vector<std::uint32_t>> hits(Kinds().size());
  for (std::uint32_t i = 0; i < kSteps; ++i) {
    const std::size_t before = s.model().protocol().Size();
    s.Do(Command::Step(1));
    std::string_view block = s.model().protocol().Bytes().substr(before);
    block.remove_prefix(block.find("\r\n") + 2);  // the end of the step before
    for (std::size_t k = 0; k < Kinds().size(); ++k)
      if (Kinds()[k].holds(block, s.model())) hits[k].push_back(s.Current());
  }
  return hits;
}

TEST(Breakpoints, EachKindStopsAtTheFirstStepItHolds) {
  UseFloorParser();
  Session ref;
  Busy(ref);
  const auto hits = ReferenceHits(ref);
  for (std::size_t k = 0; k < Kinds().size(); ++k) {
    const char* cond = Kinds()[k].condition;
    ASSERT_GE(hits[k].size(), 3u) << cond << " should hold in a busy run";
    Session s;
    Busy(s);
    ASSERT_TRUE(s.Do(Command::Break(cond)).ok()) << cond;
    // The first three stops, each continuing over the last.
    for (int n = 0; n < 3; ++n) {
      const Session::HitStop stop = s.RunToHit(kSteps);
      ASSERT_EQ(stop.breakpoint, std::optional<std::size_t>(0)) << cond;
      EXPECT_EQ(s.Current(), hits[k][n]) << cond << ", stop " << n;
    }
    EXPECT_EQ(s.breakpoints().at(0).hits, 3u) << cond;
  }
  SetStateConditionParser({});
}

TEST(Breakpoints, EveryNthHitAndDisabledOnes) {
  Session ref;
  Busy(ref);
  const auto hits = ReferenceHits(ref);
  Session s;
  Busy(s);
  ASSERT_TRUE(s.Do(Command::Break("enter A2=reopening every 3")).ok());
  ASSERT_TRUE(s.Do(Command::Break("arc A0 3->1 off")).ok());
  EXPECT_EQ(s.RunToHit(kSteps).breakpoint, std::optional<std::size_t>(0));
  EXPECT_EQ(s.Current(), hits[0][2]);
  EXPECT_EQ(s.breakpoints().at(1).hits, 0u);  // disabled: not even counted
  // Disabled, neither stops, and the count stands where it was turned off.
  ASSERT_TRUE(s.Do(Command::Break("enter A2=reopening every 3 off")).ok());
  const std::uint32_t from = s.Current();
  const Session::HitStop stop = s.RunToHit(5000);
  EXPECT_FALSE(stop.breakpoint);
  EXPECT_EQ(stop.steps, 5000u);
  EXPECT_EQ(s.Current(), from + 5000);
  EXPECT_EQ(s.breakpoints().at(0).hits, 3u);
  // Turned on again, it counts anew from there; a scenario's step never stops, but counts.
  ASSERT_TRUE(s.Do(Command::Break("enter A2=reopening")).ok());
  EXPECT_EQ(s.breakpoints().at(0).hits, 0u);
  EXPECT_EQ(s.Do(Command::Step(kSteps + 1 - s.Current())).steps, kSteps + 1 - from - 5000);
  std::uint64_t expected = 0;
  for (std::uint32_t h : hits[0]) expected += h > from + 5000 ? 1 : 0;
  ASSERT_GT(expected, 3u);
  EXPECT_EQ(s.breakpoints().at(0).hits, expected);
  // Back in time, each moment shows its own count: while it was off, the 3; before that, the
  // hits up to the moment.
  s.Goto(from + 4000);
  EXPECT_EQ(s.breakpoints().at(0).hits, 3u);
  s.Goto(hits[0][1]);
  EXPECT_EQ(s.breakpoints().at(0).hits, 2u);
  s.Goto(hits[0][1] - 1);
  EXPECT_EQ(s.breakpoints().at(0).hits, 1u);
  // A reset begins every count anew.
  s.Goto(s.Latest());
  ASSERT_TRUE(s.Do(Command::Reset()).ok());
  EXPECT_EQ(s.breakpoints().at(0).hits, 0u);
  const auto afterReset = ReferenceHits(s);
  ASSERT_FALSE(afterReset[0].empty());
  EXPECT_EQ(s.breakpoints().at(0).hits, afterReset[0].size());
}

TEST(Breakpoints, WriteLogOffBlindsOnlyATextBreakpoint) {
  Session on;
  Busy(on);
  on.Do(Command::Break("enter A2=reopening"));
  on.RunToHit(kSteps);
  Session off;
  Busy(off);
  off.Do(Command::WriteLog(false));
  off.Do(Command::Break("text \"x1_0\""));
  off.Do(Command::Break("enter A2=reopening"));
  EXPECT_EQ(off.RunToHit(kSteps).breakpoint, std::optional<std::size_t>(1));
  EXPECT_EQ(off.Current(), on.Current());
  EXPECT_EQ(off.breakpoints().at(0).hits, 0u);
  EXPECT_EQ(off.breakpoints().at(0).blindSteps, off.Current() - 1);
}

TEST(Breakpoints, PreviousHitAgreesWithAScanBack) {
  UseFloorParser();
  Session s(Session::kRunSeed, CheckpointSpacing{512, 64});
  Busy(s);
  const auto hits = ReferenceHits(s);
  for (std::size_t k = 0; k < Kinds().size(); ++k) {
    std::string error;
    const auto c = ParseCondition(Kinds()[k].condition, &error);
    ASSERT_TRUE(c) << error;
    for (std::uint32_t before : {s.Latest(), s.Latest() - 777, 9000u, 1500u, 3u}) {
      std::optional<std::uint32_t> expected;
      for (std::uint32_t h : hits[k])
        if (h < before) expected = h;
      EXPECT_EQ(s.PreviousHit(*c, before), expected)
          << Kinds()[k].condition << " before " << before;
      EXPECT_EQ(s.Current(), s.Latest()) << "the moment shown is put back";
    }
  }
  // Back to previous hit moves there, and says which.
  ASSERT_TRUE(s.Do(Command::Break("arc A0 3->1")).ok());
  ASSERT_TRUE(s.Do(Command::Break("A0.z1_2")).ok());
  for (int n = 0; n < 4; ++n) {
    const std::uint32_t before = s.Current();
    std::optional<std::uint32_t> expected;
    for (std::size_t k : {4u, 8u})
      for (std::uint32_t h : hits[k])
        if (h < before && (!expected || h > *expected)) expected = h;
    const auto which = s.BackToHit();
    ASSERT_TRUE(which);
    EXPECT_EQ(s.Current(), *expected);
  }
  SetStateConditionParser({});
}

// A run that never moves back keeps no index of where the automata went: its breakpoints,
// set at the latest step, count the same hits as with the index, and the index stays empty.
TEST(Breakpoints, ARunThatKeepsNoIndexCountsTheSameHits) {
  Session indexed, plain;
  plain.KeepNoHitIndex();
  const char* conditions[] = {"A2=4", "enter A2=reopening every 3", "arc A0 3->1",
                              "text \"вошёл в лифт на этаже 0\""};
  for (Session* s : {&indexed, &plain}) {
    Busy(*s);
    for (const char* c : conditions) ASSERT_TRUE(s->Do(Command::Break(c)).ok()) << c;
    ASSERT_TRUE(s->Do(Command::Step(kSteps)).ok());
  }
  ASSERT_EQ(plain.breakpoints().size(), std::size(conditions));
  for (std::size_t i = 0; i < std::size(conditions); ++i) {
    EXPECT_EQ(plain.breakpoints().at(i).hits, indexed.breakpoints().at(i).hits) << conditions[i];
    EXPECT_GT(plain.breakpoints().at(i).hits, 0u) << conditions[i];
  }
  EXPECT_TRUE(plain.model().protocol().Bytes() == indexed.model().protocol().Bytes());
  EXPECT_GT(indexed.hitIndex().HeapBytes(), plain.hitIndex().HeapBytes() + kSteps);
}

// The index counts the steps in which each arc was taken, up to any step, as the automata's
// own runs counted step by step say; a change in the past drops the later steps' counts.
TEST(Breakpoints, TakenCountsAgreeWithTheRunsSeen) {
  struct Counter : AutomatonObserver {
    std::vector<std::array<std::vector<std::uint32_t>, 3>> after;  // the counts after each step
    std::array<std::vector<bool>, 3> inStep;
    Counter() {
      for (int a = 0; a < 3; ++a) inStep[a].assign(TableOf(a).arcs.size(), false);
      after.emplace_back();
      for (int a = 0; a < 3; ++a) after[0][a].assign(TableOf(a).arcs.size(), 0);
    }
    void OnLine(int, const Fmt&, std::initializer_list<FmtArg>) override {}
    void OnRun(int automaton, std::int32_t, std::int32_t, std::int32_t, int arc) override {
      if (arc >= 0) inStep[automaton][static_cast<std::size_t>(arc)] = true;
      if (automaton != 0) return;  // the controller's run ends the step
      after.push_back(after.back());
      for (int a = 0; a < 3; ++a)
        for (std::size_t i = 0; i < inStep[a].size(); ++i) {
          after.back()[a][i] += inStep[a][i];
          inStep[a][i] = false;
        }
    }
  };
  Session s(Session::kRunSeed, CheckpointSpacing{512, 64});
  Busy(s);
  const std::uint32_t first = s.Current();
  Counter seen;
  s.SetAutomatonObserver(&seen);
  ASSERT_TRUE(s.Do(Command::Step(3000)).ok());
  s.SetAutomatonObserver(nullptr);
  ASSERT_EQ(seen.after.size(), 3001u);
  std::uint32_t taken = 0;
  for (std::uint32_t k : {first, first + 1, first + 1234, first + 3000, first + 5000}) {
    const auto& want = seen.after[std::min<std::uint32_t>(k - first, 3000)];
    for (int a = 0; a < 3; ++a)
      for (std::size_t i = 0; i < want[a].size(); ++i) {
        EXPECT_EQ(s.hitIndex().Taken(a, static_cast<int>(i), k), want[a][i])
            << "A" << a << " arc " << i << " through " << k;
        taken += want[a][i];
      }
  }
  EXPECT_GT(taken, 3000u);  // the controller alone takes an arc every step
  // Counted from a later step: the difference of the two counts.
  for (const auto& [after, through] : {std::pair{0u, 700u},
                                       {1u, 2u},
                                       {500u, 2999u},
                                       {1234u, 1235u},
                                       {2000u, 1000u},
                                       {2999u, 3000u}})
    for (int a = 0; a < 3; ++a)
      for (std::size_t i = 0; i < TableOf(a).arcs.size(); ++i)
        EXPECT_EQ(s.hitIndex().Taken(a, static_cast<int>(i), first + through, first + after),
                  through > after ? seen.after[through][a][i] - seen.after[after][a][i] : 0u)
            << "A" << a << " arc " << i << " after " << after << " through " << through;
  // Back to step first+1000 and on from there: the counts after it are those of the new steps.
  ASSERT_TRUE(s.Do(Command::Goto(first + 1000)).ok());
  ASSERT_TRUE(s.Do(Command::Live(false)).ok());
  Counter next;
  s.SetAutomatonObserver(&next);
  ASSERT_TRUE(s.Do(Command::Step(1)).ok());
  s.SetAutomatonObserver(nullptr);
  ASSERT_EQ(next.after.size(), 2u);
  for (int a = 0; a < 3; ++a)
    for (std::size_t i = 0; i < TableOf(a).arcs.size(); ++i)
      EXPECT_EQ(s.hitIndex().Taken(a, static_cast<int>(i), first + 3000),
                seen.after[1000][a][i] + next.after[1][a][i])
          << "A" << a << " arc " << i;
  EXPECT_EQ(s.hitIndex().Taken(0, 99, first + 3000), 0u);
  EXPECT_EQ(s.hitIndex().Taken(3, 0, first + 3000), 0u);
}

TEST(Breakpoints, ASessionSavedWithBreakpointsStopsWhereItDidWhenOpened) {
  Session a;
  Busy(a);
  a.Do(Command::Break("enter A2=reopening every 2"));
  a.Do(Command::Break("arc A0 3->1"));
  for (int n = 0; n < 3; ++n) a.RunToHit(kSteps);
  a.Do(Command::Step(1000));
  // A breakpoint set at an earlier moment is recorded there, and cuts nothing.
  const std::uint32_t latest = a.Latest();
  a.Goto(a.Current() - 500);
  a.Do(Command::Break("A1.x2_1=1"));
  EXPECT_EQ(a.Latest(), latest);
  a.Goto(latest);
  // Turned off at the latest moment, then on again at an earlier one: from there on it is on,
  // and the later line that turned it off goes.
  ASSERT_TRUE(a.Do(Command::Break("arc A0 3->1 off")).ok());
  a.Goto(latest - 300);
  ASSERT_TRUE(a.Do(Command::Break("arc A0 3->1")).ok());
  a.Goto(latest);
  EXPECT_TRUE(a.breakpoints().at(1).enabled);
  const std::string saved = a.ScenarioText();
  EXPECT_NE(saved.find("break A1.x2_1=1\n"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("break arc A0 3->1 off\n"), std::string::npos) << saved;

  Session b;
  b.Start();
  Player open(b, saved, Player::Mode::kReplay);
  while (!open.Advance(100000)) {
  }
  ASSERT_EQ(b.Current(), a.Current());
  ASSERT_EQ(b.breakpoints().size(), a.breakpoints().size());
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(b.breakpoints().at(i).enabled, a.breakpoints().at(i).enabled) << i;
    EXPECT_EQ(b.breakpoints().at(i).hits, a.breakpoints().at(i).hits) << i;
  }
  for (int n = 0; n < 6; ++n) {
    const auto sa = a.RunToHit(kSteps);
    const auto sb = b.RunToHit(kSteps);
    EXPECT_EQ(sb.breakpoint, sa.breakpoint) << "stop " << n;
    EXPECT_EQ(b.Current(), a.Current()) << "stop " << n;
  }
  // They count alike, the one set in the past too.
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(b.breakpoints().at(i).hits, a.breakpoints().at(i).hits) << i;
}

// A breakpoint set before a later "unbreak all" stays set through it: the saved session lifts
// the others there and keeps that one, as the session stands.
TEST(Breakpoints, OneSetBeforeALaterUnbreakAllIsKeptInTheSavedSession) {
  Session a;
  Busy(a);
  ASSERT_TRUE(a.Do(Command::Break("arc A0 3->1")).ok());
  ASSERT_TRUE(a.Do(Command::Break("A2=4")).ok());
  a.Do(Command::Step(1000));
  ASSERT_TRUE(a.Do(Command::Unbreak("")).ok());
  a.Do(Command::Step(1000));
  const std::uint32_t latest = a.Latest();
  a.Goto(latest - 1500);
  ASSERT_TRUE(a.Do(Command::Break("enter A2=reopening")).ok());
  a.Goto(latest);
  ASSERT_EQ(a.breakpoints().size(), 1u);
  const std::string saved = a.ScenarioText();

  Session b;
  b.Start();
  Player open(b, saved, Player::Mode::kReplay);
  while (!open.Advance(100000)) {
  }
  ASSERT_EQ(b.Current(), a.Current());
  ASSERT_EQ(b.breakpoints().size(), 1u) << saved;
  EXPECT_EQ(b.breakpoints().at(0).condition.text, a.breakpoints().at(0).condition.text);
  EXPECT_EQ(b.breakpoints().at(0).hits, a.breakpoints().at(0).hits);
  // At the moment of the lifting the others were still set before it, and gone after it.
  for (const std::uint32_t k : {latest - 1001, latest - 999}) {
    a.Goto(k);
    b.Goto(k);
    EXPECT_EQ(b.breakpoints().at(0).hits, a.breakpoints().at(0).hits) << k;
  }
  for (int n = 0; n < 3; ++n) {
    a.Goto(latest - 1500);
    b.Goto(latest - 1500);
    const auto sa = a.RunToHit(kSteps);
    const auto sb = b.RunToHit(kSteps);
    EXPECT_EQ(sb.breakpoint, sa.breakpoint);
    EXPECT_EQ(b.Current(), a.Current());
  }
}

// A breakpoint set at an earlier moment takes its place in the list where its line stands in
// the history, so an opened session numbers the breakpoints alike.
TEST(Breakpoints, OneSetAtAnEarlierMomentIsNumberedAsTheOpenedSessionNumbersIt) {
  Session a;
  Busy(a);
  a.Do(Command::Step(2000));
  ASSERT_TRUE(a.Do(Command::Break("arc A0 3->1")).ok());
  a.Do(Command::Step(2000));
  ASSERT_TRUE(a.Do(Command::Break("A2=4")).ok());
  a.Goto(1000);
  ASSERT_TRUE(a.Do(Command::Break("enter A2=reopening")).ok());
  a.Goto(a.Latest());
  Session b;
  b.Start();
  Player open(b, a.ScenarioText(), Player::Mode::kReplay);
  while (!open.Advance(100000)) {
  }
  ASSERT_EQ(b.breakpoints().size(), 3u);
  ASSERT_EQ(a.breakpoints().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(a.breakpoints().at(i).condition.text, b.breakpoints().at(i).condition.text) << i;
    EXPECT_EQ(a.breakpoints().at(i).hits, b.breakpoints().at(i).hits) << i;
  }
}

// The stops of breakpoints (condition, every) from the moment `from`, as the hits an
// independent scan found make them: each counts its hits after `since`, and a stop is the first
// step at which one of them reaches a multiple of its N.
struct Counted {
  std::size_t kind;
  std::uint32_t every;
};
std::vector<std::pair<std::uint32_t, std::size_t>> ExpectedStops(
    const std::vector<std::vector<std::uint32_t>>& hits, const std::vector<Counted>& bps,
    std::uint32_t since, std::uint32_t upTo) {
  std::vector<std::pair<std::uint32_t, std::size_t>> stops;
  std::vector<std::uint64_t> count(bps.size());
  std::vector<std::size_t> next(bps.size());
  for (std::size_t i = 0; i < bps.size(); ++i)
    while (next[i] < hits[bps[i].kind].size() && hits[bps[i].kind][next[i]] <= since) ++next[i];
  for (std::uint32_t k = since + 1; k <= upTo; ++k) {
    std::optional<std::size_t> stop;
    for (std::size_t i = 0; i < bps.size(); ++i) {
      const auto& h = hits[bps[i].kind];
      if (next[i] >= h.size() || h[next[i]] != k) continue;
      ++next[i];
      if (++count[i] % bps[i].every == 0 && !stop) stop = i;
    }
    if (stop) stops.emplace_back(k, *stop);
  }
  return stops;
}

TEST(Breakpoints, HitCountsAreThoseOfTheMomentShown) {
  UseFloorParser();
  Session ref;
  Busy(ref);
  const auto hits = ReferenceHits(ref);
  // Of three kinds: from the index, by a replay, and from the protocol's text.
  const std::vector<Counted> bps = {{0, 3}, {6, 4}, {11, 2}};
  Session a(Session::kRunSeed, CheckpointSpacing{512, 64});
  Busy(a);
  a.Do(Command::Step(kSteps - 1));
  // Set at an earlier moment, each counts what the later steps held.
  const std::uint32_t since = 9000;
  a.Goto(since);
  for (const Counted& c : bps)
    ASSERT_TRUE(a.Do(Command::Break(std::string(Kinds()[c.kind].condition) + " every " +
                                    std::to_string(c.every)))
                    .ok());
  auto countAt = [&](std::size_t i, std::uint32_t k) {
    std::uint64_t n = 0;
    for (std::uint32_t h : hits[bps[i].kind]) n += h > since && h <= k ? 1 : 0;
    return n;
  };
  for (std::uint32_t k : {since, since + 1, 15000u, a.Latest()}) {
    a.Goto(k);
    for (std::size_t i = 0; i < bps.size(); ++i)
      EXPECT_EQ(a.breakpoints().at(i).hits, countAt(i, k)) << i << " at " << k;
  }
  // Run from where they were set: the stops the independent scan makes.
  const auto expected = ExpectedStops(hits, bps, since, kSteps);
  ASSERT_GE(expected.size(), 8u);
  a.Goto(since);
  std::vector<std::pair<std::uint32_t, std::size_t>> stops;
  for (std::size_t n = 0; n < 8; ++n) {
    const auto stop = a.RunToHit(kSteps);
    ASSERT_TRUE(stop.breakpoint) << n;
    stops.emplace_back(a.Current(), *stop.breakpoint);
    EXPECT_EQ(stops.back(), expected[n]) << "stop " << n;
  }
  // Saved and opened: the same counts, and the same stops on.
  Session b;
  b.Start();
  Player open(b, a.ScenarioText(), Player::Mode::kReplay);
  while (!open.Advance(100000)) {
  }
  ASSERT_EQ(b.Current(), a.Current());
  for (std::size_t i = 0; i < bps.size(); ++i)
    EXPECT_EQ(b.breakpoints().at(i).hits, a.breakpoints().at(i).hits) << i;
  for (std::size_t n = 8; n < 12 && n < expected.size(); ++n) {
    const auto sb = b.RunToHit(kSteps);
    EXPECT_EQ(std::make_pair(b.Current(), sb.breakpoint.value_or(99)), expected[n]) << n;
  }
  // Back to an earlier stop, then on: the next stop is the one the first run made.
  for (std::size_t n : {5u, 2u, 0u}) {
    a.Goto(n == 0 ? since : stops[n - 1].first);
    const auto stop = a.RunToHit(kSteps);
    EXPECT_EQ(std::make_pair(a.Current(), stop.breakpoint.value_or(99)), stops[n]) << n;
    for (std::size_t i = 0; i < bps.size(); ++i)
      EXPECT_EQ(a.breakpoints().at(i).hits, countAt(i, a.Current())) << i;
  }
  SetStateConditionParser({});
}

// A move made a slice at a time ends with the counts of the moment it reached, as a goto does,
// and a command made during it is made where it got to.
TEST(Breakpoints, AMoveInSlicesEndsWithTheCountsOfTheMomentReached) {
  Session a(Session::kRunSeed, CheckpointSpacing{512, 64});
  Busy(a);
  ASSERT_TRUE(a.Do(Command::Break("enter A2=reopening")).ok());
  ASSERT_TRUE(a.Do(Command::Break("A1.x2_1=1")).ok());
  a.Do(Command::Step(kSteps));
  auto counts = [&] {
    std::vector<std::uint64_t> n;
    for (std::size_t i = 0; i < a.breakpoints().size(); ++i)
      n.push_back(a.breakpoints().at(i).hits);
    return n;
  };
  const std::uint32_t target = 12345;
  ASSERT_TRUE(a.Goto(target));
  const auto atTarget = counts();
  ASSERT_GT(atTarget[0], 0u);
  a.Goto(a.Latest());
  ASSERT_NE(counts(), atTarget);
  ASSERT_TRUE(a.BeginGoto(target));
  while (!a.AdvanceGoto(100)) {
  }
  EXPECT_EQ(a.Current(), target);
  EXPECT_EQ(counts(), atTarget);
  // Stopped part way: the counts of where it stopped.
  a.Goto(a.Latest());
  ASSERT_TRUE(a.BeginGoto(target));
  ASSERT_FALSE(a.AdvanceGoto(10));
  a.StopGoto();
  const std::uint32_t reached = a.Current();
  const auto atReached = counts();
  a.Goto(a.Latest());
  a.Goto(reached);
  EXPECT_EQ(atReached, counts()) << reached;
  // A command during a move ends it, and is made at the moment reached.
  const std::uint32_t latest = a.Latest();
  a.Goto(latest);
  ASSERT_TRUE(a.BeginGoto(target));
  a.AdvanceGoto(10);
  ASSERT_TRUE(a.Moving());
  ASSERT_TRUE(a.Do(Command::Unbreak("A1.x2_1=1")).ok());
  EXPECT_FALSE(a.Moving());
  EXPECT_EQ(a.Current(), reached);
  EXPECT_EQ(a.breakpoints().size(), 1u);
  EXPECT_EQ(a.Latest(), latest);  // an unbreak cuts nothing
  a.Do(Command::Step(1));
  EXPECT_EQ(a.Current(), reached + 1);
  EXPECT_EQ(a.Latest(), reached + 1);
}

TEST(Breakpoints, ABreakpointSetLaterCountsFromWhereTheHistoryIsCut) {
  Session ref;
  Busy(ref);
  const auto hits = ReferenceHits(ref);
  Session a;
  Busy(a);
  a.Do(Command::Step(20000));
  ASSERT_TRUE(a.Do(Command::Break("enter A2=reopening every 2")).ok());
  ASSERT_TRUE(a.Do(Command::Break("arc A0 3->1 off")).ok());
  // Back in time, then a run: the lines that set them were after here and go with the cut, so
  // they are noted here again, and count from here.
  const std::uint32_t here = 7000;
  a.Goto(here);
  EXPECT_EQ(a.breakpoints().at(0).hits, 0u);
  const auto stop = a.RunToHit(kSteps);
  std::vector<std::uint32_t> after;
  for (std::uint32_t h : hits[0])
    if (h > here) after.push_back(h);
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(stop.breakpoint, std::optional<std::size_t>(0));
  EXPECT_EQ(a.Current(), after[1]);
  const std::string saved = a.ScenarioText();
  EXPECT_NE(saved.find("break enter A2=reopening every 2\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("break arc A0 3->1 off\n"), std::string::npos) << saved;
  Session b;
  b.Start();
  Player open(b, saved, Player::Mode::kReplay);
  while (!open.Advance(100000)) {
  }
  ASSERT_EQ(b.breakpoints().size(), 2u);
  EXPECT_FALSE(b.breakpoints().at(1).enabled);
  EXPECT_EQ(b.breakpoints().at(0).hits, 2u);
  EXPECT_EQ(b.RunToHit(kSteps).breakpoint, a.RunToHit(kSteps).breakpoint);
  EXPECT_EQ(b.Current(), a.Current());
  EXPECT_EQ(a.Current(), after[3]);
}

TEST(Breakpoints, BackToAPreviousTextHitLooksIntoTheClearedTexts) {
  Session s(Session::kRunSeed, CheckpointSpacing{512, 64});
  Busy(s);
  // A text condition's hits, read from each step's block before the Clears that follow.
  const Kind& kind = Kinds()[10];
  std::vector<std::uint32_t> hits;
  for (std::uint32_t i = 0; i < kSteps; ++i) {
    const std::size_t before = s.model().protocol().Size();
    s.Do(Command::Step(1));
    std::string_view block = s.model().protocol().Bytes().substr(before);
    block.remove_prefix(block.find("\r\n") + 2);
    if (kind.holds(block, s.model())) hits.push_back(s.Current());
    // More Clears than the texts kept open, so that the archive holds the earliest.
    if (i % 1500 == 1499) s.Do(Command::Clear());
  }
  ASSERT_GE(hits.size(), 5u);
  std::string error;
  const auto c = ParseCondition(kind.condition, &error);
  ASSERT_TRUE(c) << error;
  for (std::uint32_t before :
       {s.Latest(), hits[hits.size() / 2] + 1, hits[2], hits[1] + 1, hits[0], hits[0] + 1}) {
    std::optional<std::uint32_t> expected;
    for (std::uint32_t h : hits)
      if (h < before) expected = h;
    EXPECT_EQ(s.PreviousHit(*c, before), expected) << "before " << before;
    EXPECT_TRUE(s.unreadText().empty()) << s.unreadText();
  }
  // Back to previous hit, from the latest step down through every earlier text.
  ASSERT_TRUE(s.Do(Command::Break(kind.condition)).ok());
  for (std::size_t n = hits.size(); n-- > 0;) {
    ASSERT_EQ(s.BackToHit(), std::optional<std::size_t>(0)) << n;
    ASSERT_EQ(s.Current(), hits[n]) << n;
  }
  EXPECT_FALSE(s.BackToHit());
  EXPECT_EQ(s.Current(), hits[0]);
}

TEST(Breakpoints, BadConditionsAreNamed) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"A2=ajar", "A2 has no state \"ajar\""},
      {"A3=1", "the automata are A0, A1 and A2"},  // read as a condition over the state
      {"arc A0 0->4", "A0 has no arc 0->4"},
      {"arc A1 99", "A1's arcs are 0..14, not \"99\""},
      {"x2_1", "a predicate is given with its value, 0 or 1"},
      {"A2.x2_1=1", "no automaton asks \"x2_1\" (in A2)"},
      {"z9_9", "no automaton performs \"z9_9\""},
      {"text /a(/", "bad regular expression /a(/"},
      {"floor=4 & A2=", "A2"},  // the condition language names what is wrong
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseCondition(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
  }
  // A condition over the state is read by the condition language.
  std::string error;
  EXPECT_TRUE(ParseCondition("floor=4 & A2=open", &error)) << error;
}

int RunTool(const std::string& scenario, const std::string& errFile) {
  const std::string line = std::string(VANTREL_RUN) + " " + scenario + " >/dev/null 2>" + errFile;
  const int raw = std::system(line.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(Breakpoints, VantrelRunSaysWhetherTheConditionHeld) {
  Session ref;
  Busy(ref);
  const auto hits = ReferenceHits(ref);
  testing::TempDir dir;
  const auto scenario = dir.path / "s.scenario";
  const std::string err = (dir.path / "err").string();
  testing::WriteFile(scenario,
                     "seed 11\nlive on\nbreak arc A0 3->1\nrun until enter A2=reopening max "
                     "30000\nrun until z9_0 max 5\n");
  EXPECT_EQ(RunTool(scenario.string(), err), 2);
  EXPECT_EQ(testing::ReadFile(err), "vantrel-run: line 5: no automaton performs \"z9_0\"\n");
  testing::WriteFile(scenario,
                     "seed 11\nlive on\nbreak arc A0 3->1\nrun until enter A2=reopening max "
                     "30000\nrun until A0=3 max 1\nstep 3000\nback until enter A2=reopening\n"
                     "goto 2\nback until arc A0 3->1\n");
  EXPECT_EQ(RunTool(scenario.string(), err), 0);
  const std::uint32_t first = hits[0][0];
  std::uint32_t last = 0;
  for (std::uint32_t h : hits[0])
    if (h < first + 3001) last = h;
  EXPECT_EQ(testing::ReadFile(err), "until: held at step " + std::to_string(first) +
                                        "\nuntil: not held in 1 steps\nuntil: held at step " +
                                        std::to_string(last) + "\nuntil: not held before step 2\n");
}

}  // namespace
}  // namespace vantrel::session
