#include "automata/AutomatonA2.h"

#include "automata/ArcTables.h"
#include "automata/AutomatonA0.h"
#include "protocol/Messages.h"

namespace vantrel {

namespace m = msg::a2;

AutomatonA2::AutomatonA2(Protocol& protocol, const Timeouts& timeouts,
                         const std::uint32_t& enterExitTimer)
    : Automaton(protocol, 2, false), timeouts_(timeouts), enterExitTimer_(enterExitTimer) {}

const AutomatonA0& AutomatonA2::Controller() const {
  return *static_cast<const AutomatonA0*>(caller);
}
int AutomatonA2::Floor() const { return Controller().floorCounter; }

void AutomatonA2::Transition(std::int32_t event) {
  switch (state) {
    case 0:
      if (event == e0) {
        arc = arc::kA2Init;
        z1_0();
      } else if (Controller().state == 2) {
        arc = arc::kA2Open;
        z1_1();
        state = 1;
      } else {
        arc = arc::kA2Idle;
      }
      break;
    case 1:
    case 4:
      // Opening, first or after an obstruction: the timer load differs.
      if (!x1_1()) {
        arc = state == 1 ? arc::kA2Opening : arc::kA2Reopening;
        z1_1();
      } else if (x1_1()) {
        arc = state == 1 ? arc::kA2Opened : arc::kA2Reopened;
        z2_0((state == 1 ? timeouts_.TDoorsTimeout : timeouts_.TWaitTimeout) - 1);
        state = 2;
      }
      break;
    case 2:
      if (x2_0()) {
        arc = arc::kA2Close;
        z1_2();
        state = 3;
      } else {
        arc = arc::kA2Hold;
      }
      break;
    case 3:
      if (x1_0()) {
        arc = arc::kA2Obstructed;
        z1_1();
        state = 4;
      } else if (!x1_2()) {
        arc = arc::kA2Closing;
        z1_2();
      } else if (x1_2()) {
        arc = arc::kA2Closed;
        state = 0;
      }
      break;
    default:
      break;
  }
}

int AutomatonA2::x1_0() { return Predicate(m::x1_0, enterExitTimer_ != 0); }
int AutomatonA2::x1_1() { return Predicate(m::x1_1, doorOpening[Floor()] == 1.0); }
int AutomatonA2::x1_2() { return Predicate(m::x1_2, doorOpening[Floor()] == 0.0); }
int AutomatonA2::x2_0() { return Predicate(m::x2_0, doorsTimer == 0); }

void AutomatonA2::z1_0() {
  Action(m::z1_0);
  for (auto& d : doorOpening) d = 0.0;
}
void AutomatonA2::z1_1() {
  Action(m::z1_1);
  double& d = doorOpening[Floor()];
  d = 1.0 / (timeouts_.TDoors - 1) + d;
  if (d > 1.0) d = 1.0;
}
void AutomatonA2::z1_2() {
  Action(m::z1_2);
  double& d = doorOpening[Floor()];
  d = d - 1.0 / (timeouts_.TDoors - 1);
  if (d < 0.0) d = 0.0;
}
void AutomatonA2::z2_0(std::int32_t n) {
  Note(m::z2_0, {n, n});
  doorsTimer = static_cast<std::uint32_t>(n);
}

}  // namespace vantrel
