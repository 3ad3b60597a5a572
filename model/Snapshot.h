// A copy of the whole model apart from the protocol's text: the lift and the automata, the
// passengers in every list and in their order, the run record, the statistics, the timeouts and
// the random source's position. Restoring it puts the model back exactly; the protocol's length
// is kept beside it by whoever needs the text too.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "automata/ShaftState.h"
#include "automata/Timeouts.h"
#include "model/Human.h"
#include "model/Random.h"
#include "model/RunStats.h"
#include "model/Simulator.h"

namespace vantrel {

struct AutomatonSnapshot {
  std::int32_t state = 0;
  std::int32_t previousState = 0;
  std::int32_t indentBase = 0;
  bool loggingEnabled = false;
  int arc = -1;
  bool operator==(const AutomatonSnapshot&) const = default;
};

struct ModelSnapshot {
  Timeouts timeouts;
  std::uint32_t enterExitTimer = 0;
  AutomatonSnapshot a0, a1, a2;
  ShaftState shaft;
  // Passengers, list by list, in order.
  std::array<std::vector<Human>, kFloorCount> floorQueues;
  std::vector<Human> pending;
  std::vector<Human> cabin;
  RunRecord record;
  RunStats stats;
  RandomState random;

  bool operator==(const ModelSnapshot&) const = default;
  // Bytes held, for the history's memory account.
  std::size_t HeapBytes() const;
};

}  // namespace vantrel
