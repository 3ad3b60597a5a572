#include "automata/AutomatonA1.h"

#include <cmath>

#include "automata/ArcTables.h"
#include "automata/AutomatonA0.h"
#include "protocol/Messages.h"

namespace vantrel {

namespace m = msg::a1;

AutomatonA1::AutomatonA1(Protocol& protocol, const Timeouts& timeouts)
    : Automaton(protocol, 1, false), timeouts_(timeouts) {}

const AutomatonA0& AutomatonA1::Controller() const {
  return *static_cast<const AutomatonA0*>(caller);
}
double AutomatonA1::Target() const { return static_cast<double>(Controller().floorCounter); }

std::string_view AutomatonA1::EventName(std::int32_t event) const {
  if (event == e2) return "e2";
  return Automaton::EventName(event);
}

void AutomatonA1::Transition(std::int32_t event) {
  switch (state) {
    case 0: {
      if (event == e0) {
        arc = arc::kA1Init;
        z1_0();
        break;
      }
      if (event == e2) {
        arc = arc::kA1Trip;
        z3_0();
        break;
      }
      const std::int32_t ctrl = Controller().state;
      if (ctrl == 3 && !x3_0()) {
        arc = arc::kA1StartUp;
        z1_1();
        state = 1;
      } else if (ctrl == 3 && x3_0()) {
        arc = arc::kA1GoOnUp;
        z2_1Up();
        state = 2;
      } else if (ctrl == 4 && !x3_0()) {
        arc = arc::kA1StartDown;
        z1_2();
        state = 3;
      } else if (ctrl == 4 && x3_0()) {
        arc = arc::kA1GoOnDown;
        z2_1Down();
        state = 4;
      } else {
        arc = arc::kA1Stand;
      }
      break;
    }
    case 1:
      if (!x1_1()) {
        arc = arc::kA1Accelerating;
        z1_1();
      } else if (x1_1()) {
        arc = arc::kA1FullUp;
        z2_1Up();
        state = 2;
      }
      break;
    case 2:
      if (!x2_1()) {
        arc = arc::kA1Rising;
        z2_1Up();
      } else if (x2_1()) {
        arc = arc::kA1RoseUp;
        state = 0;
      }
      break;
    case 3:
      if (!x1_2()) {
        arc = arc::kA1AcceleratingDown;
        z1_2();
      } else if (x1_2()) {
        arc = arc::kA1FullDown;
        z2_1Down();
        state = 4;
      }
      break;
    case 4:
      if (!x2_2()) {
        arc = arc::kA1Descending;
        z2_1Down();
      } else if (x2_2()) {
        arc = arc::kA1CameDown;
        state = 0;
      }
      break;
    default:
      break;
  }
}

int AutomatonA1::x1_1() {
  const double a = Target();
  return Predicate(m::x1_1, cabinPosition == (5.0 - a) - 1.0 / timeouts_.TUp);
}
int AutomatonA1::x1_2() {
  const double a = Target();
  return Predicate(m::x1_2, cabinPosition == (3.0 - a) + 1.0 / timeouts_.TDown);
}
int AutomatonA1::x2_1() { return Predicate(m::x2_1, cabinPosition == 4.0 - Target()); }
int AutomatonA1::x2_2() { return Predicate(m::x2_2, cabinPosition == 4.0 - Target()); }
int AutomatonA1::x3_0() { return Predicate(m::x3_0, accelerated == 1); }

void AutomatonA1::z1_0() {
  Action(m::z1_0);
  cabinPosition = 2.0;
}
void AutomatonA1::z1_1() {
  Action(m::z1_1);
  const double a = Target();
  const std::int32_t k = (timeouts_.TStarting - 1) * timeouts_.TUp;
  cabinPosition = cabinPosition - 1.0 / k;
  if (1.0 / timeouts_.TUp < std::floor(cabinPosition + 1.0) - cabinPosition)
    cabinPosition = (5.0 - a) - 1.0 / timeouts_.TUp;
}
void AutomatonA1::z1_2() {
  Action(m::z1_2);
  const double a = Target();
  const std::int32_t k = (timeouts_.TStarting - 1) * timeouts_.TDown;
  cabinPosition = 1.0 / k + cabinPosition;
  if (1.0 / timeouts_.TDown < cabinPosition - std::floor(cabinPosition))
    cabinPosition = (3.0 - a) + 1.0 / timeouts_.TDown;
}
void AutomatonA1::z2_1Up() {
  Action(m::z2_1Up);
  const double a = Target();
  accelerated = 1;
  cabinPosition = cabinPosition - 1.0 / timeouts_.TUp;
  if ((4.0 - a) > cabinPosition) cabinPosition = 4.0 - a;
}
void AutomatonA1::z2_1Down() {
  Action(m::z2_1Down);
  const double a = Target();
  accelerated = 1;
  cabinPosition = 1.0 / timeouts_.TDown + cabinPosition;
  if ((4.0 - a) < cabinPosition) cabinPosition = 4.0 - a;
}
void AutomatonA1::z3_0() {
  Action(m::z3_0);
  accelerated = 0;
}

}  // namespace vantrel
