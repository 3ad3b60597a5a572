#include "automata/AutomatonA0.h"

#include "automata/ArcTables.h"
#include "protocol/Messages.h"

namespace vantrel {

namespace m = msg::a0;

AutomatonA0::AutomatonA0(Protocol& protocol, const Timeouts& timeouts,
                         const std::uint32_t& enterExitTimer)
    : Automaton(protocol, 0, false),
      A1(protocol, timeouts),
      A2(protocol, timeouts, enterExitTimer),
      timeouts_(timeouts) {}

void AutomatonA0::Transition(std::int32_t event) {
  switch (state) {
    case 0:
      if (event == e0) {
        arc = arc::kA0Init;
        RunNested(e0, A1);
        RunNested(e0, A2);
        z1_0();
        z2_0();
        z3_0();
      } else if (x2_1()) {
        arc = arc::kA0Wake;
        z4_0(timeouts_.TAfterRest - 1);
        z3_1();
        z5_0();
        state = 1;
      } else if (x1_0()) {
        arc = arc::kA0Rest;
      } else {
        arc = arc::kA0ToBase;
        z3_2();
        state = 1;
      }
      break;
    case 1:
      if (x5_0() && x3_0()) {
        arc = arc::kA0RestFired;
        state = 0;
      } else if (x5_0() && !x3_0() && x1_0()) {
        arc = arc::kA0RestAtBase;
        z3_0();
        state = 0;
      } else if (x2_0()) {
        arc = arc::kA0OpenDoors;
        state = 2;
      } else if (x3_1Up()) {
        if (floorCounter >= 4) {
          // No floor above: drop the direction; rest then turns the lift round.
          arc = arc::kA0TopTurn;
          z3_0();
        } else {
          arc = arc::kA0LeaveUp;
          RunNested(e2, A1);
          z1_1();
          z5_2();
          state = 3;
        }
      } else if (x3_1Down()) {
        if (floorCounter <= 0) {
          arc = arc::kA0BottomTurn;
          z3_0();
        } else {
          arc = arc::kA0LeaveDown;
          RunNested(e2, A1);
          z1_2();
          z5_2();
          state = 4;
        }
      } else {
        arc = arc::kA0Wait;
      }
      break;
    case 2:
      RunNested(event, A2);
      if (A2.state != 0) {
        arc = arc::kA0DoorsRunning;
        break;
      }
      arc = arc::kA0DoorsDone;
      z4_0(0);
      z3_1();
      z2_1();
      z5_1();
      state = 1;
      break;
    case 3:
      Travel(event, true);
      break;
    case 4:
      Travel(event, false);
      break;
    default:
      break;
  }
}

// States 3 and 4: drive the cabin; on arrival stop or go one floor further. At an end
// floor there is no further floor, so the lift stops there.
void AutomatonA0::Travel(std::int32_t event, bool up) {
  // Arcs of the down state follow those of the up state in the same order.
  const int base = up ? arc::kA0UpMoving : arc::kA0DownMoving;
  RunNested(event, A1);
  if (A1.state != 0) {
    arc = base;
    return;
  }
  const std::int32_t braking = (up ? timeouts_.TUpBraking : timeouts_.TDownBraking) - 1;
  if (x2_0() || (x5_0() && x1_0())) {
    arc = base + 1;
    z4_0(braking);
    state = 1;
  } else if (x2_0()) {
    arc = base + 2;  // asked again; it stays 0 here
  } else if (up ? floorCounter >= 4 : floorCounter <= 0) {
    arc = base + 4;
    z4_0(braking);
    state = 1;
  } else {
    arc = base + 3;
    if (up)
      z1_1();
    else
      z1_2();
  }
}

std::int32_t AutomatonA0::ChooseDirection() {
  const int f = floorCounter;
  auto anyCall = [this](int from, int to) {
    for (int i = from; i <= to; ++i)
      if (FloorHasCall(i)) return true;
    return false;
  };
  switch (indicator) {
    case NEUTRAL: {
      if (CallStore[UpCall(f)] != 0 || CallStore[DownCall(f)] != 0) return NEUTRAL;
      int lowest = -1;
      for (int i = 0; i < 5 && lowest < 0; ++i)
        if (FloorHasCall(i)) lowest = i;
      if (lowest < 0 || lowest == f) return NEUTRAL;
      indicator = lowest < f ? GOINGDOWN : GOINGUP;
      return indicator;
    }
    case GOINGUP:
      if (CallStore[UpCall(f)] != 0) return GOINGUP;
      if (anyCall(f + 1, 4)) return GOINGUP;
      if (anyCall(0, f - 1)) return indicator = GOINGDOWN;
      if (x5_0()) return GOINGUP;
      return indicator = NEUTRAL;
    case GOINGDOWN:
      if (CallStore[DownCall(f)] != 0) return GOINGDOWN;
      if (anyCall(0, f - 1)) return GOINGDOWN;
      if (anyCall(f + 1, 4)) return indicator = GOINGUP;
      if (x5_0()) return GOINGDOWN;
      return indicator = NEUTRAL;
    default:
      return indicator;
  }
}

int AutomatonA0::x1_0() { return Predicate(m::x1_0, floorCounter == 2); }

int AutomatonA0::x2_0() {
  const std::int32_t d = ChooseDirection();
  const int f = floorCounter;
  const bool open = (CallStore[DownCall(f)] != 0 && d != GOINGUP) ||
                    (CallStore[UpCall(f)] != 0 && d != GOINGDOWN) || CallStore[CabinCall(f)] != 0;
  return Predicate(m::x2_0, open);
}

int AutomatonA0::x2_1() { return Predicate(m::x2_1, newCallsFlag == 1); }
int AutomatonA0::x3_0() { return Predicate(m::x3_0, indicator == NEUTRAL); }
int AutomatonA0::x3_1Up() { return Predicate(m::x3_1Up, indicator == GOINGUP); }
int AutomatonA0::x3_1Down() { return Predicate(m::x3_1Down, indicator == GOINGDOWN); }
int AutomatonA0::x5_0() { return Predicate(m::x5_0, inactivityTimer == 0); }

void AutomatonA0::z1_0() {
  Action(m::z1_0);
  floorCounter = 2;
}
void AutomatonA0::z1_1() {
  Action(m::z1_1);
  floorCounter += 1;
}
void AutomatonA0::z1_2() {
  Action(m::z1_2);
  floorCounter -= 1;
}
void AutomatonA0::z2_0() {
  Action(m::z2_0);
  for (auto& c : CallStore) c = 0;
  newCallsFlag = 0;
}
void AutomatonA0::z2_1() {
  Action(m::z2_1);
  const int f = floorCounter;
  CallStore[CabinCall(f)] = 0;
  if (indicator != GOINGDOWN) CallStore[UpCall(f)] = 0;
  if (indicator != GOINGUP) CallStore[DownCall(f)] = 0;
}
void AutomatonA0::z3_0() {
  Action(m::z3_0);
  indicator = NEUTRAL;
}
void AutomatonA0::z3_1() {
  Action(m::z3_1);
  indicator = ChooseDirection();
}
void AutomatonA0::z3_2() {
  Action(m::z3_2);
  indicator = floorCounter > 2 ? GOINGDOWN : GOINGUP;
  if (floorCounter == 2) indicator = NEUTRAL;
}
void AutomatonA0::z4_0(std::int32_t n) {
  Note(m::z4_0, {n, n});
  controllerTimer = static_cast<std::uint32_t>(n);
}
void AutomatonA0::z5_0() {
  Action(m::z5_0);
  inactivityTimer = -1;
}
void AutomatonA0::z5_1() {
  Action(m::z5_1);
  inactivityTimer = timeouts_.TInactive - 1;
}
void AutomatonA0::z5_2() {
  Action(m::z5_2);
  // The inner test and action write no lines of their own.
  quiet_ = true;
  if (!x5_0()) z5_0();
  quiet_ = false;
}

}  // namespace vantrel
