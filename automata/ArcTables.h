// The states and arcs of the three automata, written the way their transition functions read.
// Each transition records the arc it took by its index here, so a tool can show the arc and a
// test can check that every change of state is an arc of the table.
#pragma once

#include <span>
#include <string_view>

#include "automata/States.h"

namespace vantrel {

struct StateInfo {
  int number;
  std::string_view name;
};

struct ArcInfo {
  int from;
  int to;
  std::string_view label;  // condition: actions
};

struct AutomatonTable {
  std::string_view name;
  std::span<const StateInfo> states;
  std::span<const ArcInfo> arcs;
};

// Tables by automaton number 0, 1, 2.
const AutomatonTable& TableOf(int automaton);

namespace arc {
// Controller A0.
enum A0 : int {
  kA0Init,
  kA0Wake,
  kA0Rest,
  kA0ToBase,
  kA0RestFired,
  kA0RestAtBase,
  kA0OpenDoors,
  kA0LeaveUp,
  kA0TopTurn,
  kA0LeaveDown,
  kA0BottomTurn,
  kA0Wait,
  kA0DoorsRunning,
  kA0DoorsDone,
  kA0UpMoving,
  kA0UpStop,
  kA0UpAsked,
  kA0UpOn,
  kA0UpTopStop,
  kA0DownMoving,
  kA0DownStop,
  kA0DownAsked,
  kA0DownOn,
  kA0DownBottomStop,
};
// Cabin drive A1.
enum A1 : int {
  kA1Init,
  kA1Trip,
  kA1StartUp,
  kA1GoOnUp,
  kA1StartDown,
  kA1GoOnDown,
  kA1Stand,
  kA1Accelerating,
  kA1FullUp,
  kA1Rising,
  kA1RoseUp,
  kA1AcceleratingDown,
  kA1FullDown,
  kA1Descending,
  kA1CameDown,
};
// Doors A2.
enum A2 : int {
  kA2Init,
  kA2Open,
  kA2Idle,
  kA2Opening,
  kA2Opened,
  kA2Close,
  kA2Hold,
  kA2Obstructed,
  kA2Closing,
  kA2Closed,
  kA2Reopening,
  kA2Reopened,
};
}  // namespace arc

}  // namespace vantrel
