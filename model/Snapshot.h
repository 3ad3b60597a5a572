// A copy of the whole model apart from the protocol's text: the lift and the automata, the
// passengers in every list and in their order, the run record, the statistics, the timeouts and
// the random source's position. Restoring it puts the model back exactly; the protocol's length
// is kept beside it by whoever needs the text too.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/Human.h"
#include "model/Random.h"
#include "model/RunStats.h"
#include "model/Timeouts.h"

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
  // Controller A0.
  std::int32_t floorCounter = 0;
  std::uint32_t controllerTimer = 0;
  std::int32_t inactivityTimer = 0;
  std::array<std::int32_t, 15> callStore{};
  std::uint8_t newCallsFlag = 0;
  std::int32_t indicator = 0;
  // Cabin drive A1.
  double cabinPosition = 0.0;
  std::uint8_t accelerated = 0;
  // Doors A2.
  std::uint32_t doorsTimer = 0;
  std::array<double, 5> doorOpening{};
  // Passengers, list by list, in order.
  std::array<std::vector<Human>, 5> floorQueues;
  std::vector<Human> pending;
  std::vector<Human> cabin;
  // Run record.
  std::uint32_t modelTime = 0;
  std::uint32_t nextHumanNumber = 0;
  std::uint32_t menOnFloors = 0;
  std::uint32_t menWaiting = 0;
  std::uint32_t menInLift = 0;
  std::array<std::int32_t, 5> cabinCallBoxes{};
  std::int32_t writeLog = 0;
  bool live = false;
  RunStats stats;
  RandomState random;

  bool operator==(const ModelSnapshot&) const = default;
  // Bytes held, for the history's memory account.
  std::size_t HeapBytes() const;
};

}  // namespace vantrel
