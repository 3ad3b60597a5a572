/*
 * Runs the door of the controller's current floor through opening, a timed wait and closing, and
 * opens it again if passengers are still entering or leaving while it closes. The controller runs
 * it in each step of its door phase and keeps its floor counter unchanged meanwhile, so Floor()
 * names the same door throughout. The wait is loaded into the shared doorsTimer, which this code
 * only sets and compares with 0.
 */
#include "automata/AutomatonA2.h"

#include "automata/ArcTables.h"
#include "automata/AutomatonA0.h"
#include "protocol/Messages.h"

namespace vantrel {

namespace m = msg::a2;

AutomatonA2::AutomatonA2(Protocol& protocol, const Timeouts& timeouts, ShaftState& shaft,
                         const AutomatonA0& controller, const std::uint32_t& enterExitTimer)
    : Automaton(protocol, 2, false),
      timeouts_(timeouts),
      s_(shaft),
      controller_(controller),
      enterExitTimer_(enterExitTimer) {}

void AutomatonA2::Transition(std::int32_t event) {
  switch (state_) {
    case state::kA2Closed:
      if (event == e0) {
        arc_ = arc::kA2Init;
        z1_0();
      } else if (controller_.state() == state::kA0Doors) {
        // The door has to leave the closed state in the first run, because the controller takes a
        // closed door after a run as the end of its door phase.
        arc_ = arc::kA2Open;
        z1_1();
        state_ = state::kA2Opening;
      } else {
        arc_ = arc::kA2Idle;
      }
      break;
    case state::kA2Opening:
    case state::kA2Reopening:
      // Opening, first or after an obstruction: the timer load differs.
      if (!x1_1()) {
        arc_ = state_ == state::kA2Opening ? arc::kA2Opening : arc::kA2Reopening;
        z1_1();
      } else if (x1_1()) {
        arc_ = state_ == state::kA2Opening ? arc::kA2Opened : arc::kA2Reopened;
        z2_0((state_ == state::kA2Opening ? timeouts_.TDoorsTimeout : timeouts_.TWaitTimeout) - 1);
        state_ = state::kA2Open;
      }
      break;
    case state::kA2Open:
      if (x2_0()) {
        arc_ = arc::kA2Close;
        // The passengers' countdown is not asked here: the door starts to close, and if the
        // countdown is running the next step reopens it.
        z1_2();
        state_ = state::kA2Closing;
      } else {
        arc_ = arc::kA2Hold;
      }
      break;
    case state::kA2Closing:
      // Tested before x1_2, so a running countdown reopens even a door that has just reached 0.0.
      if (x1_0()) {
        arc_ = arc::kA2Obstructed;
        z1_1();
        state_ = state::kA2Reopening;
      } else if (!x1_2()) {
        arc_ = arc::kA2Closing;
        z1_2();
      } else if (x1_2()) {
        arc_ = arc::kA2Closed;
        state_ = state::kA2Closed;
      }
      break;
    default:
      break;
  }
}

bool AutomatonA2::x1_0() { return Predicate(m::x1_0, enterExitTimer_ != 0); }
bool AutomatonA2::x1_1() { return Predicate(m::x1_1, s_.doorOpening[Floor()] == 1.0); }
bool AutomatonA2::x1_2() { return Predicate(m::x1_2, s_.doorOpening[Floor()] == 0.0); }
bool AutomatonA2::x2_0() { return Predicate(m::x2_0, s_.doorsTimer == 0); }

void AutomatonA2::z1_0() {
  Action(m::z1_0);
  s_.doorOpening.fill(0.0);
}
void AutomatonA2::z1_1() {
  Action(m::z1_1);
  double& d = s_.doorOpening[Floor()];
  // With TDoors 5 a step is 0.25 and four steps open the door. The clamp yields the exact 1.0 that
  // x1_1 compares with, even when rounded steps add up past it.
  d = 1.0 / (timeouts_.TDoors - 1) + d;
  if (d > 1.0) d = 1.0;
}
void AutomatonA2::z1_2() {
  Action(m::z1_2);
  double& d = s_.doorOpening[Floor()];
  d = d - 1.0 / (timeouts_.TDoors - 1);
  if (d < 0.0) d = 0.0;
}
void AutomatonA2::z2_0(std::int32_t n) {
  Note(m::z2_0, {n, n});
  // n must not be negative, as the cast would turn -1 into the largest timer value.
  s_.doorsTimer = static_cast<std::uint32_t>(n);
}

}  // namespace vantrel
