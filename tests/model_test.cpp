/*
 * Drives the lift model with short text scripts and compares the protocol it writes, its record
 * and its statistics with expected values. Most tests build a ScenarioRun from a script, sometimes
 * push it on with Do, and read the outcome through lines() and sim(). StepOf ties a protocol line
 * to the step it was written in, so timing is checked by step numbers. The model starts at step 1,
 * so a script with "step 5" ends at step 6. One test instead feeds random actions straight to a
 * Model, and the last ones exercise DurationStats and Timeouts without a simulator.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "ModelInvariants.h"
#include "TestSupport.h"
#include "session/ScenarioJson.h"

namespace vantrel {
namespace {

using session::Command;
using testing::Count;
using testing::Lines;
using testing::Model;
using testing::ScenarioRun;

// The number of the step in which the first line containing needle was written, or 0.
unsigned StepOf(const std::vector<std::string>& lines, const std::string& needle) {
  unsigned step = 0;
  for (const auto& l : lines) {
    // The latest step header applies to all lines below it, so it is read before the needle is
    // looked for. The number is cut off by the prefix's size in bytes, since the Cyrillic letters
    // take more than one byte each.
    if (l.rfind(">>>>> Шаг ", 0) == 0)
      step = static_cast<unsigned>(std::stoul(l.substr(std::string(">>>>> Шаг ").size())));
    if (l.find(needle) != std::string::npos) return step;
  }
  // A needle found above the first step header gives 0 as well, so callers that need the line to
  // exist check for a step above 0.
  return 0;
}

// All three enter at step 1, so patience 3 runs out at step 1 + 3 = 4 and patience 5 at step 6. A
// and C leave in the same step, and their lines must follow the order in which they queued, with
// B's longer wait between them in the queue making no difference.
TEST(Passengers, PatienceRunsOutInQueueOrder) {
  ScenarioRun run(
      "human A 0 4 3\n"
      "human B 0 4 5\n"
      "human C 0 4 3\n"
      "step 5\n");
  auto lines = run.lines();
  EXPECT_EQ(StepOf(lines, "Пассажир A решил пойти пешком"), 4u);
  EXPECT_EQ(StepOf(lines, "Пассажир C решил пойти пешком"), 4u);
  EXPECT_EQ(StepOf(lines, "Пассажир B решил пойти пешком"), 6u);
  auto a = std::find(lines.begin(), lines.end(), " ** Пассажир A решил пойти пешком");
  // Must be an ASSERT, because the next line dereferences the iterator.
  ASSERT_NE(a, lines.end());
  EXPECT_EQ(*(a + 1), " ** Пассажир C решил пойти пешком");
  EXPECT_EQ(run.sim().record().menOnFloors, 0u);
  EXPECT_EQ(run.sim().shaft().callStore[UpCall(0)], 3);  // their calls stay stored
}

// The script ends at step 399, one before S is due, with the lift already at rest in state 0.
// After 100 more steps S stands on the floor and the call is stored, yet the state is still 0.
TEST(Passengers, ScheduledEntryDoesNotWakeARestingLift) {
  ScenarioRun run(
      "timeout TInactive 3\n"
      "cabin 3\n"
      "human S 1 3 600 400\n"
      "step 398\n");
  const Simulator& sim = run.sim();
  ASSERT_EQ(sim.A0().state(), 0);
  ASSERT_EQ(sim.shaft().floorCounter, 2);
  EXPECT_EQ(sim.record().menWaiting, 1u);
  ASSERT_EQ(run.Do(Command::Step(100)).steps, 100u);
  EXPECT_EQ(sim.record().menWaiting, 0u);
  EXPECT_EQ(sim.record().menOnFloors, 1u);
  EXPECT_EQ(sim.shaft().callStore[UpCall(1)], 1);
  EXPECT_EQ(sim.A0().state(), 0);
  // 99 steps have passed since the entry, so 600 - 99 = 501.
  EXPECT_EQ(sim.floorQueue(1).begin()->get()->waitFor, 501u);  // entered at 400, now 499
  EXPECT_EQ(StepOf(run.lines(), "Пассажир S с этажа 1"), 400u);
}

// P's ride brings the lift to floor 3, where Q is waiting to go on to 4. The script changes no
// timeout, so the gap of 25 steps between the two comes from the default settings.
TEST(Passengers, AlightingComesFirstThenBoardingTHumanStepsLater) {
  ScenarioRun run(
      "human P 2 3 600\n"
      "human Q 3 4 600\n"
      "step 400\n");
  auto lines = run.lines();
  unsigned arrived = StepOf(lines, "Пассажир P приехал на этаж 3");
  unsigned boarded = StepOf(lines, "Пассажир Q вошёл в лифт на этаже 3");
  ASSERT_GT(arrived, 0u);
  EXPECT_EQ(boarded, arrived + 25);
  EXPECT_EQ(StepOf(lines, "Пассажир Q приехал на этаж 4") > boarded, true);
}

// A boards first and is bound upwards. U, who also goes up, follows 25 steps later although D
// queued before him, and D, who wants to go down, is passed over and stays.
TEST(Passengers, IndicatorDecidesWhoBoards) {
  ScenarioRun run(
      "human A 2 4 600\n"
      "human D 2 0 600\n"
      "human U 2 3 600\n"
      "step 60\n");
  auto lines = run.lines();
  unsigned a = StepOf(lines, "Пассажир A вошёл");
  ASSERT_GT(a, 0u);
  EXPECT_EQ(StepOf(lines, "Пассажир U вошёл"), a + 25);
  EXPECT_EQ(StepOf(lines, "Пассажир D вошёл"), 0u);
  const Simulator& sim = run.sim();
  ASSERT_EQ(sim.floorQueue(2).Count(), 1u);
  EXPECT_EQ(sim.floorQueue(2).begin()->get()->name, "D");
  // D entered at step 1 and it is now step 61, so 60 of his 600 steps are used up.
  EXPECT_EQ(sim.floorQueue(2).begin()->get()->waitFor, 540u);
  EXPECT_EQ(sim.shaft().callStore[CabinCall(4)], 1);
  EXPECT_EQ(sim.shaft().callStore[CabinCall(3)], 1);
}

// Scripted draws fix every random choice. The first decides whether anybody arrives: 327 does, 328
// does not. The next give the start and target floors, and the rows fit draw * 5 / 32767 rounded
// down: 6553 gives 0, 6554 gives 1, 13107 gives 2 and 26214 gives 4. The top draw 32767 would give
// 5; it is expected to become 2 as a start floor and 4 as a target.
TEST(Passengers, RandomArrivalDraws) {
  struct Case {
    const char* draws;
    const char* entry;  // expected line, or empty for no arrival
  };
  // A target equal to the start is drawn again. In the fourth row 26214 and 32767 both give 4, the
  // start floor, so the final 0 decides; in the last row 13107 and 19660 both give 2 before 6554
  // gives 1.
  const Case cases[] = {
      {"327 6553 6554", "Human#1 с этажа 0 решил попасть на этаж 1 "},
      {"328", ""},
      {"0 32767 26214", "Human#1 с этажа 2 решил попасть на этаж 4 "},
      {"0 26214 26214 32767 0", "Human#1 с этажа 4 решил попасть на этаж 0 "},
      {"0 6553 32767", "Human#1 с этажа 0 решил попасть на этаж 4 "},
      {"0 13107 13107 19660 6554", "Human#1 с этажа 2 решил попасть на этаж 1 "},
  };
  for (const Case& c : cases) {
    ScenarioRun run(std::string("live on\nrand ") + c.draws + "\nstep\nlive off\n");
    auto lines = run.lines();
    if (*c.entry) {
      EXPECT_EQ(Count(lines, c.entry), 1) << c.draws;
      EXPECT_EQ(run.sim().record().nextHumanNumber, 2u) << c.draws;
      EXPECT_EQ(run.sim().record().menOnFloors, 1u) << c.draws;
    } else {
      EXPECT_EQ(Count(lines, "Пассажир"), 0) << c.draws;
      EXPECT_EQ(run.sim().record().nextHumanNumber, 1u) << c.draws;
    }
    // An empty queue shows that the model took as many draws as the row supplies, redraws
    // included.
    EXPECT_EQ(run.queuedRandom(), 0u) << c.draws;
  }
}

// Passenger a breaks two rules, no patience and equal floors, and only the first is reported,
// which pins the order of the checks. Passenger c asks for step 0 when the model is already at
// step 1.
TEST(Passengers, AddChecksInTheirOrder) {
  ScenarioRun run(
      "human a 2 2 0\n"
      "human b 2 2 5\n"
      "human c 2 3 5 0\n"
      "human-cancel\n"
      "human * 2 4 600\n"
      "human \"\" 1 0 7\n");
  EXPECT_EQ(run.messages,
            "line 1: Oh, he is in a hurry!\n"
            "line 2: This humans wishes are already satisfied!\n"
            "line 3: Moment, when this person was eager to enter the lift went by!\n");
  auto lines = run.lines();
  EXPECT_EQ(Count(lines,
                  " ** Пассажир Human#5 с этажа 2 решил попасть на этаж 4 (готов ждать 600 единиц "
                  "времени)"),
            1);
  EXPECT_EQ(Count(lines,
                  " ** Пассажир  с этажа 1 решил попасть на этаж 0 (готов ждать 7 единиц времени)"),
            1);
  // Refused and cancelled entries use up a number too: a, b, c and the cancelled one take 1 to 4,
  // the asterisk becomes Human#5, and the sixth entry leaves 7 as the next.
  EXPECT_EQ(run.sim().record().nextHumanNumber, 7u);
  EXPECT_EQ(run.sim().record().menOnFloors, 2u);
}

// Until the entry step, the passenger counts in menWaiting and has no protocol line; the step to 2
// moves him to menOnFloors and writes it.
TEST(Passengers, ALaterStepParksThePassengerUntilThen) {
  ScenarioRun run("human p 0 1 9 2\n");
  const Simulator& sim = run.sim();
  EXPECT_EQ(sim.record().menWaiting, 1u);
  EXPECT_EQ(Count(run.lines(), "Пассажир p"), 0);
  EXPECT_EQ(sim.shaft().newCallsFlag, 1);  // noted when parked
  run.Do(Command::Step(1));
  EXPECT_EQ(sim.record().menWaiting, 0u);
  EXPECT_EQ(sim.record().menOnFloors, 1u);
  EXPECT_EQ(StepOf(run.lines(), "Пассажир p с этажа 0"), 2u);
  EXPECT_EQ(sim.floorQueue(0).begin()->get()->waitFor, 9u);  // no patience lost at entry
}

// A second press of a lit button adds neither a line nor a count, so each store entry stays at 1.
// Passengers differ: three of them calling from one floor bring the entry to 3 in
// PatienceRunsOutInQueueOrder.
TEST(Calls, ButtonsAndBoxesWriteOnceAndLightUp) {
  ScenarioRun run(
      "cabin 3\n"
      "cabin 3\n"
      "call up 1\n"
      "call up 1\n"
      "call down 4\n"
      "state\n");
  auto lines = run.lines();
  EXPECT_EQ(Count(lines, " ** Из кабины лифта поступил вызов на движение на 3 этаж"), 1);
  EXPECT_EQ(Count(lines, " ** Поступил вызов на движение вверх с 1 этажа"), 1);
  EXPECT_EQ(Count(lines, " ** Поступил вызов на движение вниз с 4 этажа"), 1);
  const Simulator& sim = run.sim();
  EXPECT_EQ(sim.record().cabinCallBoxes[3], 1);
  EXPECT_EQ(sim.shaft().callStore[CabinCall(3)], 1);
  EXPECT_EQ(sim.shaft().callStore[UpCall(1)], 1);
  EXPECT_EQ(sim.shaft().callStore[DownCall(4)], 1);
  EXPECT_EQ(sim.shaft().newCallsFlag, 1);
}

// The script leaves something to undo in each area: a passenger under way, one with a later entry
// step, a cabin call and random arrivals. An untouched run serves as the reference for both the
// protocol and the state.
TEST(Reset, MidRideReturnsToTheStartState) {
  ScenarioRun fresh("");
  ScenarioRun run(
      "human a 0 4 600\n"
      "human b 3 1 600 9\n"
      "cabin 4\n"
      "live on\n"
      "seed 7\n"
      "step 150\n"
      "reset\n");
  const Simulator& sim = run.sim();
  EXPECT_EQ(sim.protocol().Bytes(), fresh.sim().protocol().Bytes());
  // Live stays on, and the reset leaves the four timer-like values that nothing reads before
  // setting them; everything else is as after start-up.
  auto normal = [](std::string json) {
    // Each value is blanked from behind its key up to the next comma or closing brace, so the keys
    // must exist in the JSON and hold plain values, not nested ones.
    for (const char* key : {"\"live\":", "\"inactivity\":", "\"controllerTimer\":",
                            "\"doorsTimer\":", "\"accelerated\":"}) {
      std::size_t at = json.find(key) + std::string(key).size();
      json.replace(at, json.find_first_of(",}", at) - at, "_");
    }
    return json;
  };
  EXPECT_EQ(normal(session::StateJson(sim)), normal(session::StateJson(fresh.sim())));
  EXPECT_TRUE(sim.record().live);
}

TEST(Switches, WriteLogOffFreezesTheProtocolAndTheModelGoesOn) {
  ScenarioRun on("human a 2 3 600\nstep 300\n");
  ScenarioRun off("writelog off\nhuman a 2 3 600\nstep 300\n");
  // The silent run's protocol must be an exact prefix of the full one, so nothing may be written
  // after logging is turned off.
  EXPECT_EQ(off.sim().protocol().Bytes(),
            on.sim().protocol().Bytes().substr(0, off.sim().protocol().Size()));
  EXPECT_EQ(Lines(off.sim().protocol().Bytes()).size(), 15u);  // the start-up frame only
  std::string a = session::StateJson(on.sim()), b = session::StateJson(off.sim());
  // Apart from the switch itself the two states must match, which shows that the model does not
  // depend on logging. The 12 is the length of the replaced text, quotes included.
  EXPECT_EQ(a.replace(a.find("\"writeLog\":1"), 12, "\"writeLog\":0"), b);
}

// Each execution picks a new seed and prints it on failure. The model's own generator is seeded
// from the same sequence, so putting that seed in place of random_device repeats the random
// arrivals as well as the actions.
TEST(Passengers, RandomUseKeepsListsAndCountersInStep) {
  const unsigned seed = std::random_device{}();
  std::mt19937 gen(seed);
  auto rng = [&gen] { return static_cast<std::uint32_t>(gen()); };
  SCOPED_TRACE("seed " + std::to_string(seed));
  for (int run = 0; run < 40; ++run) {
    Model m;
    m.random.Seed(rng());
    for (int action = 0; action < 400; ++action) {
      switch (rng() % 9) {
        case 0:
          m.sim.OnFloorCall(rng() % 2 == 0, static_cast<int>(rng() % 5));
          break;
        case 1:
          m.sim.OnCabinCall(static_cast<int>(rng() % 5));
          break;
        case 2:
          m.sim.OnAddHuman([&](Human& h) {
            h.currentFloor = static_cast<std::uint8_t>(rng() % 5);
            h.targetFloor = static_cast<std::uint8_t>(rng() % 5);
            h.waitFor = rng() % 300;
            // At modelTime 100 this gives 95 to 134, so late, immediate and parked entries all
            // occur.
            h.enterModelAt = m.sim.record().modelTime + rng() % 40 - 5;
            // One dialog in eight is cancelled after its fields were filled in.
            return rng() % 8 != 0;
          });
          break;
        case 3:
          m.sim.OnLive(!m.sim.record().live);
          break;
        case 4:
          // Resets are kept rare, about two in 400 actions, so that longer histories can build up
          // between them.
          if (rng() % 20 == 0) m.sim.OnReset();
          break;
        // Four of the nine choices land here and run 0 to 59 steps each.
        default:
          for (unsigned i = rng() % 60; i > 0; --i) m.sim.OnStep();
      }
      // Checked after each action, so a failure names the action that broke the lists or counters.
      ASSERT_EQ(testing::ListsAndCountersFault(m.sim), "") << "run " << run << " action " << action;
    }
  }
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// With a single passenger each series holds one sample, so Max and Median both return that sample.
// The wait runs from entry to boarding and the ride from boarding to arrival.
TEST(Stats, OnePassengersWaitAndRide) {
  ScenarioRun run("human a 2 4 600\nstep 300\n");
  auto lines = run.lines();
  const RunStats& st = run.sim().stats();
  unsigned boarded = StepOf(lines, "Пассажир a вошёл"),
           arrived = StepOf(lines, "Пассажир a приехал");
  ASSERT_GT(arrived, boarded);
  EXPECT_EQ(st.waitTime.Count(), 1u);
  EXPECT_EQ(st.waitTime.Max(), boarded - 1);  // entered at step 1
  EXPECT_EQ(st.rideTime.Median(), static_cast<double>(arrived - boarded));
  EXPECT_EQ(st.floors[2].entered, 1u);
  EXPECT_EQ(st.floors[4].delivered, 1u);
  run.Do(Command::Reset());
  EXPECT_EQ(run.sim().stats().entered, 0u);
  EXPECT_EQ(run.sim().stats().waitTime.Count(), 0u);
}

// The counters are checked against an independent count of protocol lines over 20000 steps, with a
// fixed seed to make the run repeatable.
TEST(Stats, CountsEqualTheProtocolOfABusyRun) {
  ScenarioRun run("seed 99\nlive on\nhuman p 0 4 30\nstep 20000\n");
  auto lines = run.lines();
  const RunStats& st = run.sim().stats();
  EXPECT_EQ(st.entered, static_cast<std::uint64_t>(Count(lines, "решил попасть на этаж")));
  EXPECT_EQ(st.delivered, static_cast<std::uint64_t>(Count(lines, "приехал на этаж")));
  EXPECT_EQ(st.walkedAway, static_cast<std::uint64_t>(Count(lines, "решил пойти пешком")));
  // A wait is recorded on boarding, so passengers who walk away add no sample.
  EXPECT_EQ(st.waitTime.Count(), static_cast<std::uint64_t>(Count(lines, "вошёл в лифт")));
  // A trip is a change of A0 from state 1 to 3 or 4, and a door cycle is one from 1 to 2.
  EXPECT_EQ(st.trips, static_cast<std::uint64_t>(
                          Count(lines, " Автомат A0 перешёл из состояния 1 в состояние 3") +
                          Count(lines, " Автомат A0 перешёл из состояния 1 в состояние 4")));
  EXPECT_EQ(st.doorCycles, static_cast<std::uint64_t>(
                               Count(lines, " Автомат A0 перешёл из состояния 1 в состояние 2")));
  // Keeps the equalities above from passing merely because both sides are 0.
  EXPECT_GT(st.delivered, 50u);
  EXPECT_GT(st.walkedAway, 0u);
  std::uint64_t perFloor = 0;
  for (const auto& f : st.floors) perFloor += f.entered;
  EXPECT_EQ(perFloor, st.entered);
}

// Samples arrive unsorted, and one is added after Median was already called, so the result must
// follow later additions. Sorted, 1 5 9 has the middle 5; with 7 added, the two middle values give
// (5 + 7) / 2 = 6, and the mean is 22 / 4 = 5.5. An empty series gives 0.
TEST(Stats, MedianOfEvenAndOddSeries) {
  DurationStats d;
  EXPECT_EQ(d.Median(), 0.0);
  for (std::uint32_t v : {5u, 1u, 9u}) d.Add(v);
  EXPECT_EQ(d.Median(), 5.0);
  d.Add(7);
  EXPECT_EQ(d.Median(), 6.0);
  EXPECT_EQ(d.Mean(), 5.5);
  EXPECT_EQ(d.Max(), 9u);
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

TEST(Timeouts, DefaultsAndASetterThatRefusesValuesOutOfRange) {
  Timeouts t;
  // The order must match the indexes of At, with one entry for each index below kCount, because
  // kCount bounds the loop.
  const std::int32_t defaults[] = {300, 76, 20, 40, 20, 15, 51, 14, 61, 23, 25};
  for (std::size_t i = 0; i < Timeouts::kCount; ++i) EXPECT_EQ(t.At(i), defaults[i]) << i;
  const std::size_t up = *Timeouts::IndexOf("TUp");
  // 2 and 10001 lie just outside the limits, while 3 and 10000 are accepted below. A refusal
  // returns a text naming the timeout and its range and leaves the old value of 51; success
  // returns nothing.
  for (std::int64_t bad : {2, 10001, -3}) {
    auto why = t.Set(up, bad);
    ASSERT_TRUE(why) << bad;
    EXPECT_NE(why->find("TUp"), std::string::npos) << *why;
    EXPECT_NE(why->find("3 and 10000"), std::string::npos) << *why;
    EXPECT_EQ(t.TUp, 51);
  }
  EXPECT_FALSE(t.Set(up, 3));
  EXPECT_EQ(t.TUp, 3);
  EXPECT_FALSE(t.Set(up, 10000));
  EXPECT_EQ(t.TUp, 10000);
  EXPECT_FALSE(Timeouts::IndexOf("TFoo"));
}

}  // namespace
}  // namespace vantrel
