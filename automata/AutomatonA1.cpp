/*
 * Moves the cabin by a small displacement per step to the floor the controller's counter names.
 * The position falls as the cabin rises: level with floor a it is kTopFloor - a. On leaving a
 * floor the controller sends e2, changes the counter and then runs this automaton in each step of
 * the travel. Once it stands again, the controller decides in the same step whether to stop or go
 * on, and the shared accelerated flag carries full speed past floors without a stop.
 */
#include "automata/AutomatonA1.h"

#include <cmath>

#include "automata/ArcTables.h"
#include "automata/AutomatonA0.h"
#include "protocol/Messages.h"

namespace vantrel {

namespace m = msg::a1;

AutomatonA1::AutomatonA1(Protocol& protocol, const Timeouts& timeouts, ShaftState& shaft,
                         const AutomatonA0& controller)
    : Automaton(protocol, 1, false), timeouts_(timeouts), s_(shaft), controller_(controller) {}

double AutomatonA1::Target() const { return static_cast<double>(s_.floorCounter); }

std::string_view AutomatonA1::EventName(std::int32_t event) const {
  if (event == e2) return "e2";
  return Automaton::EventName(event);
}

void AutomatonA1::Transition(std::int32_t event) {
  switch (state_) {
    case state::kA1Standing: {
      if (event == e0) {
        arc_ = arc::kA1Init;
        z1_0();
        break;
      }
      // e2 comes while the controller is still deciding, so this step only clears the flag; the
      // cabin first moves in the controller's next step.
      if (event == e2) {
        arc_ = arc::kA1Trip;
        z3_0();
        break;
      }
      const std::int32_t ctrl = controller_.state();
      if (ctrl == state::kA0TravelUp && !x3_0()) {
        arc_ = arc::kA1StartUp;
        z1_1();
        state_ = state::kA1AcceleratingUp;
      } else if (ctrl == state::kA0TravelUp && x3_0()) {
        // The flag is still set from the floor just passed, because going on changes the counter
        // without sending e2, so the starting phase is skipped.
        arc_ = arc::kA1GoOnUp;
        z2_1Up();
        state_ = state::kA1FullSpeedUp;
      } else if (ctrl == state::kA0TravelDown && !x3_0()) {
        arc_ = arc::kA1StartDown;
        z1_2();
        state_ = state::kA1AcceleratingDown;
      } else if (ctrl == state::kA0TravelDown && x3_0()) {
        arc_ = arc::kA1GoOnDown;
        z2_1Down();
        state_ = state::kA1FullSpeedDown;
      } else {
        arc_ = arc::kA1Stand;
      }
      break;
    }
    case state::kA1AcceleratingUp:
      if (!x1_1()) {
        arc_ = arc::kA1Accelerating;
        z1_1();
      } else if (x1_1()) {
        arc_ = arc::kA1FullUp;
        z2_1Up();
        state_ = state::kA1FullSpeedUp;
      }
      break;
    case state::kA1FullSpeedUp:
      if (!x2_1()) {
        arc_ = arc::kA1Rising;
        z2_1Up();
      } else if (x2_1()) {
        arc_ = arc::kA1RoseUp;
        state_ = state::kA1Standing;
      }
      break;
    case state::kA1AcceleratingDown:
      if (!x1_2()) {
        arc_ = arc::kA1AcceleratingDown;
        z1_2();
      } else if (x1_2()) {
        arc_ = arc::kA1FullDown;
        z2_1Down();
        state_ = state::kA1FullSpeedDown;
      }
      break;
    case state::kA1FullSpeedDown:
      if (!x2_2()) {
        arc_ = arc::kA1Descending;
        z2_1Down();
      } else if (x2_2()) {
        arc_ = arc::kA1CameDown;
        state_ = state::kA1Standing;
      }
      break;
    default:
      break;
  }
}

bool AutomatonA1::x1_1() {
  const double a = Target();
  return Predicate(m::x1_1, s_.cabinPosition == ((kTopFloor + 1.0) - a) - 1.0 / timeouts_.TUp);
}
bool AutomatonA1::x1_2() {
  const double a = Target();
  return Predicate(m::x1_2, s_.cabinPosition == ((kTopFloor - 1.0) - a) + 1.0 / timeouts_.TDown);
}
// The exact comparison relies on the clamp in z2_1Up, so the 4.0 - a assigned there has to equal
// kTopFloor - a.
bool AutomatonA1::x2_1() { return Predicate(m::x2_1, s_.cabinPosition == kTopFloor - Target()); }
bool AutomatonA1::x2_2() { return Predicate(m::x2_2, s_.cabinPosition == kTopFloor - Target()); }
bool AutomatonA1::x3_0() { return Predicate(m::x3_0, s_.accelerated); }

void AutomatonA1::z1_0() {
  Action(m::z1_0);
  // Takes the constant and not Target(), since on e0 the controller resets its counter only after
  // running this automaton.
  s_.cabinPosition = CabinPositionOf(kBaseFloor);
}
void AutomatonA1::z1_1() {
  Action(m::z1_1);
  const double a = Target();
  // The starting phase covers 1 / TUp of a floor in TStarting - 1 steps. With TUp 10 and TStarting
  // 3, k is 20 and the cabin goes from 3.0 over 2.95 to about 2.9. TStarting must be above 1, or k
  // is 0.
  const std::int32_t k = (timeouts_.TStarting - 1) * timeouts_.TUp;
  s_.cabinPosition = s_.cabinPosition - 1.0 / k;
  // The right side is the distance from the floor just left; beyond 1 / TUp the cabin is put on
  // the very value x1_1 compares with, so rounding cannot make it miss.
  if (1.0 / timeouts_.TUp < std::floor(s_.cabinPosition + 1.0) - s_.cabinPosition)
    s_.cabinPosition = ((kTopFloor + 1.0) - a) - 1.0 / timeouts_.TUp;
}
void AutomatonA1::z1_2() {
  Action(m::z1_2);
  const double a = Target();
  const std::int32_t k = (timeouts_.TStarting - 1) * timeouts_.TDown;
  s_.cabinPosition = 1.0 / k + s_.cabinPosition;
  // Going down the position grows, so floor(position) is the floor just left.
  if (1.0 / timeouts_.TDown < s_.cabinPosition - std::floor(s_.cabinPosition))
    s_.cabinPosition = ((kTopFloor - 1.0) - a) + 1.0 / timeouts_.TDown;
}
void AutomatonA1::z2_1Up() {
  Action(m::z2_1Up);
  const double a = Target();
  s_.accelerated = true;
  s_.cabinPosition = s_.cabinPosition - 1.0 / timeouts_.TUp;
  if ((kTopFloor - a) > s_.cabinPosition) s_.cabinPosition = 4.0 - a;
}
void AutomatonA1::z2_1Down() {
  Action(m::z2_1Down);
  const double a = Target();
  s_.accelerated = true;
  s_.cabinPosition = 1.0 / timeouts_.TDown + s_.cabinPosition;
  if ((kTopFloor - a) < s_.cabinPosition) s_.cabinPosition = 4.0 - a;
}
void AutomatonA1::z3_0() {
  Action(m::z3_0);
  s_.accelerated = false;
}

}  // namespace vantrel
