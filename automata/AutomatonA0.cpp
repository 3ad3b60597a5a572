#include "automata/AutomatonA0.h"

#include "automata/ArcTables.h"
#include "protocol/Messages.h"

namespace vantrel {

namespace m = msg::a0;

AutomatonA0::AutomatonA0(Protocol& protocol, const Timeouts& timeouts, ShaftState& shaft,
                         const std::uint32_t& enterExitTimer)
    : Automaton(protocol, 0, false),
      timeouts_(timeouts),
      s_(shaft),
      a1_(protocol, timeouts, shaft, *this),
      a2_(protocol, timeouts, shaft, *this, enterExitTimer) {}

void AutomatonA0::Transition(std::int32_t event) {
  switch (state_) {
    case state::kA0Rest:
      if (event == e0) {
        arc_ = arc::kA0Init;
        a1_.Run(e0);
        a2_.Run(e0);
        z1_0();
        z2_0();
        z3_0();
      } else if (x2_1()) {
        arc_ = arc::kA0Wake;
        z4_0(timeouts_.TAfterRest - 1);
        z3_1();
        z5_0();
        state_ = state::kA0Decision;
      } else if (x1_0()) {
        arc_ = arc::kA0Rest;
      } else {
        arc_ = arc::kA0ToBase;
        z3_2();
        state_ = state::kA0Decision;
      }
      break;
    case state::kA0Decision:
      if (x5_0() && x3_0()) {
        arc_ = arc::kA0RestFired;
        state_ = state::kA0Rest;
      } else if (x5_0() && !x3_0() && x1_0()) {
        arc_ = arc::kA0RestAtBase;
        z3_0();
        state_ = state::kA0Rest;
      } else if (x2_0()) {
        arc_ = arc::kA0OpenDoors;
        state_ = state::kA0Doors;
      } else if (x3_1Up()) {
        if (s_.floorCounter >= kTopFloor) {
          // No floor above: drop the direction; rest then turns the lift round.
          arc_ = arc::kA0TopTurn;
          z3_0();
        } else {
          arc_ = arc::kA0LeaveUp;
          a1_.Run(e2);
          z1_1();
          z5_2();
          state_ = state::kA0TravelUp;
        }
      } else if (x3_1Down()) {
        if (s_.floorCounter <= kBottomFloor) {
          arc_ = arc::kA0BottomTurn;
          z3_0();
        } else {
          arc_ = arc::kA0LeaveDown;
          a1_.Run(e2);
          z1_2();
          z5_2();
          state_ = state::kA0TravelDown;
        }
      } else {
        arc_ = arc::kA0Wait;
      }
      break;
    case state::kA0Doors:
      a2_.Run(event);
#ifdef VANTREL_PLANTED_FAULT
      // Only in the verifier's fault test: doors still opening count as closed, so the lift
      // may leave with them opening.
      if (a2_.state() != state::kA2Closed && a2_.state() != state::kA2Opening) {
#else
      if (a2_.state() != state::kA2Closed) {
#endif
        arc_ = arc::kA0DoorsRunning;
        break;
      }
      arc_ = arc::kA0DoorsDone;
      z4_0(0);
      z3_1();
      z2_1();
      z5_1();
      state_ = state::kA0Decision;
      break;
    case state::kA0TravelUp:
      Travel(event, true);
      break;
    case state::kA0TravelDown:
      Travel(event, false);
      break;
    default:
      break;
  }
}

// Travelling up or down: drive the cabin; on arrival stop or go one floor further. At an end
// floor there is no further floor, so the lift stops there.
void AutomatonA0::Travel(std::int32_t event, bool up) {
  // Arcs of the down state follow those of the up state in the same order.
  const int base = up ? arc::kA0UpMoving : arc::kA0DownMoving;
  a1_.Run(event);
  if (a1_.state() != state::kA1Standing) {
    arc_ = base;
    return;
  }
  const std::int32_t braking = (up ? timeouts_.TUpBraking : timeouts_.TDownBraking) - 1;
  if (x2_0() || (x5_0() && x1_0())) {
    arc_ = base + 1;
    z4_0(braking);
    state_ = state::kA0Decision;
  } else if (x2_0()) {
    arc_ = base + 2;  // asked again; it stays 0 here
  } else if (up ? s_.floorCounter >= kTopFloor : s_.floorCounter <= kBottomFloor) {
    arc_ = base + 4;
    z4_0(braking);
    state_ = state::kA0Decision;
  } else {
    arc_ = base + 3;
    if (up)
      z1_1();
    else
      z1_2();
  }
}

std::int32_t AutomatonA0::ChooseDirection() {
  const int f = s_.floorCounter;
  auto anyCall = [this](int from, int to) {
    for (int i = from; i <= to; ++i)
      if (s_.FloorHasCall(i)) return true;
    return false;
  };
  switch (s_.indicator) {
    case NEUTRAL: {
      if (s_.callStore[UpCall(f)] != 0 || s_.callStore[DownCall(f)] != 0) return NEUTRAL;
      int lowest = -1;
      for (int i = kBottomFloor; i <= kTopFloor && lowest < 0; ++i)
        if (s_.FloorHasCall(i)) lowest = i;
      if (lowest < 0 || lowest == f) return NEUTRAL;
      s_.indicator = lowest < f ? GOINGDOWN : GOINGUP;
      return s_.indicator;
    }
    case GOINGUP:
      if (s_.callStore[UpCall(f)] != 0) return GOINGUP;
      if (anyCall(f + 1, kTopFloor)) return GOINGUP;
      if (anyCall(kBottomFloor, f - 1)) return s_.indicator = GOINGDOWN;
      if (x5_0()) return GOINGUP;
      return s_.indicator = NEUTRAL;
    case GOINGDOWN:
      if (s_.callStore[DownCall(f)] != 0) return GOINGDOWN;
      if (anyCall(kBottomFloor, f - 1)) return GOINGDOWN;
      if (anyCall(f + 1, kTopFloor)) return s_.indicator = GOINGUP;
      if (x5_0()) return GOINGDOWN;
      return s_.indicator = NEUTRAL;
    default:
      return s_.indicator;
  }
}

bool AutomatonA0::x1_0() { return Predicate(m::x1_0, s_.floorCounter == kBaseFloor); }

bool AutomatonA0::x2_0() {
  const std::int32_t d = ChooseDirection();
  const int f = s_.floorCounter;
  const bool open = (s_.callStore[DownCall(f)] != 0 && d != GOINGUP) ||
                    (s_.callStore[UpCall(f)] != 0 && d != GOINGDOWN) ||
                    s_.callStore[CabinCall(f)] != 0;
  return Predicate(m::x2_0, open);
}

bool AutomatonA0::x2_1() { return Predicate(m::x2_1, s_.newCallsFlag); }
bool AutomatonA0::x3_0() { return Predicate(m::x3_0, s_.indicator == NEUTRAL); }
bool AutomatonA0::x3_1Up() { return Predicate(m::x3_1Up, s_.indicator == GOINGUP); }
bool AutomatonA0::x3_1Down() { return Predicate(m::x3_1Down, s_.indicator == GOINGDOWN); }
bool AutomatonA0::x5_0() { return Predicate(m::x5_0, s_.inactivityTimer == 0); }

void AutomatonA0::z1_0() {
  Action(m::z1_0);
  s_.floorCounter = kBaseFloor;
}
void AutomatonA0::z1_1() {
  Action(m::z1_1);
  s_.floorCounter += 1;
}
void AutomatonA0::z1_2() {
  Action(m::z1_2);
  s_.floorCounter -= 1;
}
void AutomatonA0::z2_0() {
  Action(m::z2_0);
  s_.callStore.fill(0);
  s_.newCallsFlag = false;
}
void AutomatonA0::z2_1() {
  Action(m::z2_1);
  const int f = s_.floorCounter;
  s_.callStore[CabinCall(f)] = 0;
  if (s_.indicator != GOINGDOWN) s_.callStore[UpCall(f)] = 0;
  if (s_.indicator != GOINGUP) s_.callStore[DownCall(f)] = 0;
}
void AutomatonA0::z3_0() {
  Action(m::z3_0);
  s_.indicator = NEUTRAL;
}
void AutomatonA0::z3_1() {
  Action(m::z3_1);
  s_.indicator = ChooseDirection();
}
void AutomatonA0::z3_2() {
  Action(m::z3_2);
  s_.indicator = s_.floorCounter > kBaseFloor ? GOINGDOWN : GOINGUP;
  if (s_.floorCounter == kBaseFloor) s_.indicator = NEUTRAL;
}
void AutomatonA0::z4_0(std::int32_t n) {
  Note(m::z4_0, {n, n});
  s_.controllerTimer = static_cast<std::uint32_t>(n);
}
void AutomatonA0::z5_0() {
  Action(m::z5_0);
  s_.inactivityTimer = -1;
}
void AutomatonA0::z5_1() {
  Action(m::z5_1);
  s_.inactivityTimer = timeouts_.TInactive - 1;
}
void AutomatonA0::z5_2() {
  Action(m::z5_2);
  // The inner test and action write no lines of their own.
  quiet_ = true;
  if (!x5_0()) z5_0();
  quiet_ = false;
}

}  // namespace vantrel
