/*
 * Checks the lift's automata through two kinds of evidence: the protocol lines they write and the
 * shaft state they share. Some tests step a whole simulator through Model, others run A0 alone
 * with its nested A1 and A2 through Controller, and the cabin drive tests run A1 directly after
 * setting A0's state by hand. A test usually takes a mark, runs some steps and reads just the
 * lines written since, so the mark has to come after any preparation whose lines should not count.
 * Exact lists of lines fix the order in which conditions are asked and actions done, while counts
 * of lines measure how many runs a phase takes.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "automata/AutomatonA0.h"

namespace vantrel {
namespace {

using testing::Count;
using testing::Lines;
using testing::Model;
using testing::SetTimeout;

TEST(Reset, ProtocolIsTheInitialisingFrameAndTheFirstIdleStep) {
  Model m;
  m.sim.ProtocolForTest().AppendRawLine("stale");  // whatever it held before
  m.sim.Reset();
  // Comparing the whole protocol, not just its tail, also proves that the stale line is gone. Step
  // 1 is left open here: its closing line is written only when the next step begins, so it heads
  // the second list below.
  const std::vector<std::string> expected = {
      ">>>>> Шаг 1. Начало >>>>>",
      " Автомат A0 запущен в состоянии 0 с событием e0",
      "    Автомат A1 запущен в состоянии 0 с событием e0",
      "       z1_0: Установить значение, соответствующее 2-му этажу",
      "    Автомат A1 сохранил состояние 0",
      "    Автомат A1 завершил работу в состоянии 0",
      "    Автомат A2 запущен в состоянии 0 с событием e0",
      "       z1_0: Закрыть все двери на всех этажах",
      "    Автомат A2 сохранил состояние 0",
      "    Автомат A2 завершил работу в состоянии 0",
      "    z1_0: Установить значение счётчика этажей равное 2",
      "    z2_0: Обнулить хранилище вызовов",
      "    z3_0: Установить значение \"NEUTRAL\"",
      " Автомат A0 сохранил состояние 0",
      " Автомат A0 завершил работу в состоянии 0",
  };
  EXPECT_EQ(Lines(m.sim.protocol().Bytes()), expected);
  auto mark = m.Mark();
  m.sim.OnStep();
  const std::vector<std::string> step = {
      "<<<<< Шаг 1. Конец <<<<<",
      ">>>>> Шаг 2. Начало >>>>>",
      " Автомат A0 запущен в состоянии 0 с событием e1",
      "    x2_1: Поступили ли новые вызовы (на предыдущем шаге)? - вернул 0",
      "    x1_0: Кабина лифта находится на втором (базовом) этаже? - вернул 1",
      " Автомат A0 сохранил состояние 0",
      " Автомат A0 завершил работу в состоянии 0",
  };
  EXPECT_EQ(m.Since(mark), step);
}

// Runs steps until the controller is in the wanted state; returns the steps taken.
int StepUntil(Model& m, std::int32_t a0State, int limit = 10000) {
  // At least one step is taken even if A0 is already in the wanted state, so waiting for the
  // present state means waiting for its next occurrence or for a step that keeps it. Giving up
  // after the limit yields -1, which callers that ignore the result notice only through their
  // later checks.
  for (int i = 1; i <= limit; ++i) {
    m.sim.OnStep();
    if (m.sim.A0().state() == a0State) return i;
  }
  return -1;
}

TEST(Doors, DefaultCycleTakes116RunsWithTheirLines) {
  Model m;
  m.sim.OnCabinCall(2);  // a call at the current floor opens the door here
  m.Steps(2);
  ASSERT_EQ(m.sim.A0().state(), 2);
  auto mark = m.Mark();
  // The mark was taken after A0 entered state 2, so every step counted here runs A2 once: 116
  // steps and 116 start lines.
  EXPECT_EQ(StepUntil(m, 1), 116);
  auto lines = m.Since(mark);
  EXPECT_EQ(Count(lines, "Автомат A2 запущен"), 116);
  EXPECT_EQ(Count(lines, "z1_1(): Открыть"), 20);
  EXPECT_EQ(Count(lines, "z2_0(75): Установить значение таймера равное 75"), 1);
  // A timer loaded with 75 is asked 75 times: 74 answers of 0, then the single 1 that lets the
  // closing begin.
  EXPECT_EQ(Count(lines, "x2_0: На таймере 0? - вернул 0"), 74);
  EXPECT_EQ(Count(lines, "x2_0: На таймере 0? - вернул 1"), 1);
  EXPECT_EQ(Count(lines, "z1_2: Закрыть дверь"), 20);
  EXPECT_EQ(Count(lines, "x1_0: Что-то мешает дверям на текущем этаже закрыться? - вернул 0"), 20);
  EXPECT_EQ(Count(lines, "x1_2: Дверь на текущем этаже полностью закрыта? - вернул 1"), 2);
  // Exact equality on a double: after 20 closing actions the door must stand at precisely 0, with
  // no rounding remainder left over.
  EXPECT_EQ(m.sim.shaft().doorOpening[2], 0.0);
}

TEST(Doors, PassengerStillMovingWhenClosingBeginsReopensOnceWithTheWaitTimeout) {
  Model m;
  SetTimeout(m.sim, &Timeouts::THuman, 100);  // still boarding when the doors timer runs out
  m.sim.OnAddHuman([](Human& h) {
    h.targetFloor = 3;
    return true;
  });
  m.Steps(2);
  ASSERT_EQ(m.sim.A0().state(), 2);
  // Step until the first closing action, then read the next two runs.
  while (m.sim.A0().A2().state() != 3) m.sim.OnStep();
  // Guards the premise: if the passenger had already finished moving, nothing would obstruct the
  // door and the counts below would test another case.
  ASSERT_NE(m.sim.enterExitTimer(), 0u);
  auto mark = m.Mark();
  m.Steps(2);
  auto lines = m.Since(mark);
  EXPECT_EQ(Count(lines, "x1_0: Что-то мешает дверям на текущем этаже закрыться? - вернул 1"), 1);
  EXPECT_EQ(Count(lines, "z1_1(): Открыть"), 1);
  // The reopened door waits with 39, not with the 75 loaded after an ordinary opening.
  EXPECT_EQ(Count(lines, "z2_0(39): Установить значение таймера равное 39"), 1);
  // One opening action undoes the one closing action, so two runs are enough to be fully open
  // again.
  EXPECT_EQ(m.sim.shaft().doorOpening[2], 1.0);
  EXPECT_EQ(m.sim.A0().A2().state(), 2);
}

TEST(CabinDrive, AccelerationAndFullSpeedCountsForEveryMovement) {
  struct Case {
    int from, to;
    bool goingOn;
    int accel, full;
  };
  // From rest the two counts add up to 65 for each floor upwards (14 + 51 or 15 + 50) and to 75
  // for each floor downwards (14 + 61 or 15 + 60). A cabin going on past a floor has no
  // acceleration lines at all.
  const Case cases[] = {
      {0, 1, false, 14, 51}, {1, 2, false, 14, 51}, {2, 3, false, 14, 51}, {3, 4, false, 15, 50},
      {1, 2, true, 0, 52},   {2, 3, true, 0, 52},   {3, 4, true, 0, 51},   {1, 0, false, 14, 61},
      {2, 1, false, 14, 61}, {3, 2, false, 15, 60}, {4, 3, false, 15, 60}, {1, 0, true, 0, 62},
      {2, 1, true, 0, 62},   {3, 2, true, 0, 61},
  };
  for (const Case& c : cases) {
    Protocol p;
    Timeouts t;
    ShaftState s;
    std::uint32_t eet = 0;
    AutomatonA0 a0(p, t, s, eet);
    a0.A1().SetLogging(true);
    // A0 never runs in this test, so its travelling state is set by hand: 3 for up, 4 for down.
    a0.SetState(c.to > c.from ? 3 : 4);
    // The counter already names the destination, because A0 changes it on departure and not on
    // arrival.
    s.floorCounter = c.to;
    // Positions are measured downwards from the top floor: floor 4 is 0.0, floor 2 is 2.0 and
    // floor 0 is 4.0.
    s.cabinPosition = 4.0 - c.from;
    s.accelerated = c.goingOn;
    int runs = 0;
    // A1 starts in state 0, which is also its final state, so it must run once before the state is
    // tested. The cap of 1000 runs keeps a drive that never arrives from hanging the test.
    do {
      a0.A1().Run(e1);
    } while (a0.A1().state() != 0 && ++runs < 1000);
    auto lines = Lines(p.Bytes());
    const char* accel = c.to > c.from ? "z1_1: Поднять" : "z1_2: Опустить";
    EXPECT_EQ(Count(lines, accel), c.accel) << c.from << "->" << c.to << " going on " << c.goingOn;
    EXPECT_EQ(Count(lines, "z2_1:"), c.full) << c.from << "->" << c.to << " going on " << c.goingOn;
    EXPECT_EQ(s.cabinPosition, 4.0 - c.to);
  }
}

TEST(CabinDrive, SmallestStartingTimeoutAcceleratesInHalfSteps) {
  Protocol p;
  Timeouts t;
  t.TStarting = 3;
  ShaftState s;
  std::uint32_t eet = 0;
  AutomatonA0 a0(p, t, s, eet);
  a0.SetState(3);
  s.floorCounter = 3;
  s.cabinPosition = 2.0;
  a0.A1().Run(e1);
  EXPECT_EQ(a0.A1().state(), 1);
  // The cabin moves up from floor 2, so its position falls, here by half of 1/51 of a floor: 2.0
  // becomes 2.0 - 1/102.
  EXPECT_EQ(s.cabinPosition, 2.0 - 1.0 / (2 * 51));
}

// Sets up the controller alone, with the automata's lines switched on.
struct Controller {
  // The order of these members matters: they are initialised as declared, and a0 is built on the
  // four before it. Tests change s after construction and a0 sees the change.
  Protocol p;
  Timeouts t;
  ShaftState s;
  std::uint32_t eet = 0;
  AutomatonA0 a0{p, t, s, eet};
  Controller() {
    for (Automaton* a : {static_cast<Automaton*>(&a0), static_cast<Automaton*>(&a0.A1()),
                         static_cast<Automaton*>(&a0.A2())})
      a->SetLogging(true);
    // The bases are the leading spaces of the lines, one for A0 and four for A1 and A2, and the
    // exact comparisons below depend on them.
    a0.SetIndentBase(1);
    a0.A1().SetIndentBase(4);
    a0.A2().SetIndentBase(4);
    // The e0 run brings the state to its start, with floor counter 2, an empty call store and a
    // NEUTRAL indicator, so a test must set its own values after this. Clearing the protocol then
    // drops the lines of that run.
    a0.Run(e0);
    p.Clear();
  }
  std::vector<std::string> Run() {
    std::size_t mark = p.Size();
    a0.Run(e1);
    return Lines(p.Bytes(), mark);
  }
};

TEST(Controller, LeavingRestForADownCallAtTheTopFloor) {
  Model m;
  m.sim.OnFloorCall(false, 4);
  auto mark = m.Mark();
  m.sim.OnStep();
  auto lines = m.Since(mark);
  const std::vector<std::string> first = {
      "<<<<< Шаг 1. Конец <<<<<",
      ">>>>> Шаг 2. Начало >>>>>",
      " Автомат A0 запущен в состоянии 0 с событием e1",
      "    x2_1: Поступили ли новые вызовы (на предыдущем шаге)? - вернул 1",
      "    z4_0(19): Установить значение таймера равное 19",
      "    z3_1: Изменить значение, сообразно текущей ситуации",
      "    z5_0: Выключить таймер бездействия",
      " Автомат A0 перешёл из состояния 0 в состояние 1",
      " Автомат A0 завершил работу в состоянии 1",
  };
  EXPECT_EQ(lines, first);
  // The call at floor 4 is for going down, but the indicator shows where the lift must go to reach
  // it: up from floor 2.
  EXPECT_EQ(m.sim.shaft().indicator, GOINGUP);
  mark = m.Mark();
  m.sim.OnStep();
  const std::vector<std::string> second = {
      "<<<<< Шаг 2. Конец <<<<<",
      ">>>>> Шаг 3. Начало >>>>>",
      " Автомат A0 запущен в состоянии 1 с событием e1",
      "    x5_0: Таймер бездействия сработал? - вернул 0",
      "    x5_0: Таймер бездействия сработал? - вернул 0",
      "    x2_0: Нужно ли открыть двери на текущем этаже? - вернул 0",
      "    x3_1: Значение индикатора - \"GOINGUP\" - вернул 1",
      "    Автомат A1 запущен в состоянии 0 с событием e2",
      "       z3_0: Обнулить анализатор скорости",
      "    Автомат A1 сохранил состояние 0",
      "    Автомат A1 завершил работу в состоянии 0",
      "    z1_1: Увеличить значение счётчика этажей на 1",
      "    z5_2: Выключить таймер бездействия, если он не сработал",
      " Автомат A0 перешёл из состояния 1 в состояние 3",
      " Автомат A0 завершил работу в состоянии 3",
  };
  EXPECT_EQ(m.Since(mark), second);
  // The counter is 3 as soon as the lift leaves floor 2, while A1 has only reset its speed
  // analyser and not yet moved the cabin.
  EXPECT_EQ(m.sim.shaft().floorCounter, 3);
}

TEST(Controller, DirectionChoices) {
  struct Case {
    const char* what;
    // A timer of -1 is off, 0 has fired, and a positive value is still counting.
    int floor, indicator, timer;
    std::vector<int> calls;  // CallStore indices set to 1
    int wantIndicator, wantState;
  };
  const Case cases[] = {
      {"from NEUTRAL the lowest call decides",
       2,
       NEUTRAL,
       -1,
       {UpCall(1), DownCall(4)},
       GOINGDOWN,
       4},
      {"GOINGUP kept with calls behind", 1, GOINGUP, -1, {UpCall(0), CabinCall(3)}, GOINGUP, 3},
      {"down call here, timer off: NEUTRAL and open", 3, GOINGUP, -1, {DownCall(3)}, NEUTRAL, 2},
      {"down call here, cabin call above: pass it",
       3,
       GOINGUP,
       -1,
       {DownCall(3), CabinCall(4)},
       GOINGUP,
       3},
      {"GOINGDOWN reverses with calls only above", 2, GOINGDOWN, -1, {CabinCall(4)}, GOINGUP, 3},
      {"fired timer keeps the direction", 3, GOINGDOWN, 0, {}, GOINGDOWN, 4},
  };
  for (const Case& c : cases) {
    Controller k;
    k.a0.SetState(1);
    k.s.floorCounter = c.floor;
    k.s.indicator = c.indicator;
    k.s.inactivityTimer = c.timer;
    k.s.cabinPosition = 4.0 - c.floor;
    for (int i : c.calls) k.s.callStore[i] = 1;
    // One run from state 1 settles both the indicator and the next state: 2 opens the doors, 3
    // goes up, 4 goes down. In the first case the lowest call is at floor 1, below floor 2, so the
    // result is GOINGDOWN and state 4, although floor 4 is calling too.
    k.Run();
    EXPECT_EQ(k.s.indicator, c.wantIndicator) << c.what;
    EXPECT_EQ(k.a0.state(), c.wantState) << c.what;
  }
}

TEST(Controller, DoorsOpenThroughTheInactivityFallback) {
  Controller k;
  k.a0.SetState(1);
  k.s.floorCounter = 3;
  k.s.indicator = GOINGUP;
  k.s.callStore[DownCall(3)] = 1;
  auto lines = k.Run();
  // No A2 line appears: this run only moves A0 to state 2, and the door cycle starts with the next
  // one.
  const std::vector<std::string> want = {
      " Автомат A0 запущен в состоянии 1 с событием e1",
      "    x5_0: Таймер бездействия сработал? - вернул 0",
      "    x5_0: Таймер бездействия сработал? - вернул 0",
      "    x5_0: Таймер бездействия сработал? - вернул 0",
      "    x2_0: Нужно ли открыть двери на текущем этаже? - вернул 1",
      " Автомат A0 перешёл из состояния 1 в состояние 2",
      " Автомат A0 завершил работу в состоянии 2",
  };
  EXPECT_EQ(lines, want);
}

TEST(Controller, ServedCallsFollowTheChosenDirection) {
  struct Case {
    int indicator;
    bool upCleared, downCleared;
  };
  for (Case c :
       {Case{GOINGUP, true, false}, Case{GOINGDOWN, false, true}, Case{NEUTRAL, true, true}}) {
    Controller k;
    k.s.floorCounter = 2;
    // All three calls at the floor are set, so each case shows which of them the stop serves. The
    // cabin call goes in every case, but a floor call against the chosen direction must remain for
    // a later visit; NEUTRAL serves both.
    k.s.callStore[UpCall(2)] = k.s.callStore[DownCall(2)] = k.s.callStore[CabinCall(2)] = 1;
    k.s.indicator = c.indicator;
    k.a0.SetState(2);
    k.a0.A2().SetState(3);  // last closing run
    k.Run();
    ASSERT_EQ(k.a0.state(), 1);
    EXPECT_EQ(k.s.callStore[CabinCall(2)], 0);
    EXPECT_EQ(k.s.callStore[UpCall(2)] == 0, c.upCleared) << c.indicator;
    EXPECT_EQ(k.s.callStore[DownCall(2)] == 0, c.downCleared) << c.indicator;
  }
}

TEST(Controller, StopsLoadTheBrakingTimeouts) {
  Model m;
  m.sim.OnCabinCall(3);
  auto mark = m.Mark();
  StepUntil(m, 2);
  EXPECT_EQ(Count(m.Since(mark), "z4_0(13): Установить значение таймера равное 13"), 1);
  // The mark is still the one from before the trip, so the count of one covers the journey and the
  // door cycle together.
  StepUntil(m, 1);  // the door cycle ends with z4_0(0)
  EXPECT_EQ(Count(m.Since(mark), "z4_0(0): Установить значение таймера равное 0"), 1);
  m.sim.OnCabinCall(1);
  mark = m.Mark();
  StepUntil(m, 2);
  // The load depends on direction: 13 when stopping on the way up, 22 on the way down. The lift
  // passes floor 2 on its way from 3 to 1, and the count of one shows that passing loads nothing.
  EXPECT_EQ(Count(m.Since(mark), "z4_0(22): Установить значение таймера равное 22"), 1);
  EXPECT_EQ(m.sim.shaft().floorCounter, 1);
}

TEST(Controller, FiredTimerReturnsTheLiftToTheBaseFloorAndRest) {
  Model m;
  SetTimeout(m.sim, &Timeouts::TInactive, 5);
  m.sim.OnCabinCall(4);
  StepUntil(m, 2);
  StepUntil(m, 1);  // door cycle at floor 4 done, timer started
  // The timer was set to 5 and has already lost one by the end of the step that started it.
  EXPECT_EQ(m.sim.shaft().inactivityTimer, 4);
  auto mark = m.Mark();
  // Both conditions are needed. State 0 can also be a rest at an end floor, and the counter reads
  // 2 while the cabin is still on its way there.
  for (int i = 0; i < 1000 && !(m.sim.A0().state() == 0 && m.sim.shaft().floorCounter == 2); ++i)
    m.sim.OnStep();
  auto lines = m.Since(mark);
  EXPECT_EQ(m.sim.A0().state(), 0);
  EXPECT_EQ(m.sim.shaft().floorCounter, 2);
  EXPECT_EQ(m.sim.shaft().indicator, NEUTRAL);
  EXPECT_EQ(m.sim.shaft().cabinPosition, 2.0);
  EXPECT_EQ(Count(lines, "z3_2: Направить лифт на второй (базовый) этаж"), 1);
  EXPECT_EQ(Count(lines, "Автомат A2 запущен"), 0);  // no door cycle on the way back
  // Stopping at floor 2: fired timer and base floor, then NEUTRAL and rest.
  EXPECT_EQ(Count(lines, "z4_0(22)"), 1);
  // A0 ends each run with two lines, one for its state and one for finishing, so the third from
  // the end is its last action.
  EXPECT_EQ(lines[lines.size() - 3], "    z3_0: Установить значение \"NEUTRAL\"");
}

TEST(Controller, EndFloorsStopTheOnwardTravel) {
  for (bool up : {true, false}) {
    Controller k;
    const int end = up ? 4 : 0;
    k.a0.SetState(up ? 3 : 4);
    k.s.indicator = up ? GOINGUP : GOINGDOWN;
    k.s.floorCounter = end;
    // A1 is placed in full-speed travel, 2 for up and 4 for down, so that A0 has to decide on
    // arrival whether to go on.
    k.a0.A1().SetState(up ? 2 : 4);
    k.s.accelerated = true;
    k.s.cabinPosition = 4.0 - end;  // level with the end floor: this run ends the move
    auto lines = k.Run();
    EXPECT_EQ(k.a0.state(), 1) << up;
    EXPECT_EQ(k.s.floorCounter, end) << up;
    EXPECT_EQ(Count(lines, up ? "z4_0(13)" : "z4_0(22)"), 1) << up;
    // The prefix z1_1 matches both A0 raising the floor counter and A1 lifting the cabin, so zero
    // matches rule out either kind of move beyond the end floor.
    EXPECT_EQ(Count(lines, "z1_1:") + Count(lines, "z1_2:"), 0) << up;
  }
}

TEST(Controller, EndFloorDepartureWithAFiredTimerTurnsRound) {
  for (bool up : {true, false}) {
    Controller k;
    const int end = up ? 4 : 0;
    k.a0.SetState(1);
    k.s.floorCounter = end;
    k.s.indicator = up ? GOINGUP : GOINGDOWN;
    // A fired timer normally keeps the direction, as in the last case of DirectionChoices, but at
    // an end floor that would lead out of the shaft. A0 therefore stays in state 1, turns NEUTRAL
    // and needs three more runs to leave towards floor 2.
    k.s.inactivityTimer = 0;
    k.s.cabinPosition = 4.0 - end;
    auto lines = k.Run();
    EXPECT_EQ(k.a0.state(), 1) << up;
    EXPECT_EQ(k.s.indicator, NEUTRAL) << up;
    EXPECT_EQ(Count(lines, "Автомат A1"), 0) << up;
    EXPECT_EQ(Count(lines, "z3_0: Установить значение \"NEUTRAL\""), 1) << up;
    k.Run();  // to rest
    EXPECT_EQ(k.a0.state(), 0);
    k.Run();  // z3_2 points to the base floor
    EXPECT_EQ(k.s.indicator, up ? GOINGDOWN : GOINGUP);
    k.Run();  // and leaves
    EXPECT_EQ(k.a0.state(), up ? 4 : 3);
    EXPECT_EQ(k.s.floorCounter, up ? 3 : 1);
  }
}

TEST(Controller, ZFiveTwoWritesOneLineAndKeepsAFiredTimer) {
  for (int timer : {0, 7}) {
    Controller k;
    k.a0.SetState(1);
    k.s.floorCounter = 1;
    k.s.indicator = GOINGUP;
    k.s.inactivityTimer = timer;
    k.s.callStore[CabinCall(3)] = 1;
    auto lines = k.Run();
    EXPECT_EQ(k.a0.state(), 3);
    // A running timer, 7, is switched off to -1, while a fired one stays 0, so the fact that it
    // fired is not lost. The line is written in both cases.
    EXPECT_EQ(k.s.inactivityTimer, timer == 0 ? 0 : -1);
    EXPECT_EQ(lines[lines.size() - 3],
              "    z5_2: Выключить таймер бездействия, если он не сработал");
  }
}

TEST(Switches, AnAutomatonSwitchedOffWritesNothingAndBehavesTheSame) {
  Model on, off;
  off.sim.A0ForTest().SetLogging(false);  // A1 and A2 keep their own switches
  for (Model* m : {&on, &off}) {
    m->sim.OnCabinCall(4);
    m->sim.OnFloorCall(true, 0);
  }
  auto mark = off.Mark();
  for (int i = 0; i < 600; ++i) {
    // Both simulators get the same calls and advance in lockstep, so a difference stops the test
    // at the step where it first shows. Exact equality is right even for the doubles, since both
    // should do identical arithmetic.
    on.sim.OnStep();
    off.sim.OnStep();
    ASSERT_EQ(on.sim.A0().state(), off.sim.A0().state());
    ASSERT_EQ(on.sim.shaft().cabinPosition, off.sim.shaft().cabinPosition);
    ASSERT_EQ(on.sim.shaft().doorOpening[on.sim.shaft().floorCounter],
              off.sim.shaft().doorOpening[off.sim.shaft().floorCounter]);
  }
  auto lines = off.Since(mark);
  EXPECT_EQ(Count(lines, "Автомат A0"), 0);
  EXPECT_EQ(Count(lines, "x2_1: Поступили"), 0);
  // A1 and A2 must still write, which shows that the zero counts above come from A0's own switch
  // and not from a silent protocol.
  EXPECT_GT(Count(lines, "    Автомат A1 запущен"), 0);
  EXPECT_GT(Count(lines, "    Автомат A2 запущен"), 0);
}

}  // namespace
}  // namespace vantrel
