// The states of the three automata, as their transition functions and their tables name them.
#pragma once

#include <cstdint>

namespace vantrel::state {

// Controller A0.
enum A0 : std::int32_t {
  kA0Rest = 0,
  kA0Decision = 1,
  kA0Doors = 2,
  kA0TravelUp = 3,
  kA0TravelDown = 4,
};
// Cabin drive A1.
enum A1 : std::int32_t {
  kA1Standing = 0,
  kA1AcceleratingUp = 1,
  kA1FullSpeedUp = 2,
  kA1AcceleratingDown = 3,
  kA1FullSpeedDown = 4,
};
// Doors A2.
enum A2 : std::int32_t {
  kA2Closed = 0,
  kA2Opening = 1,
  kA2Open = 2,
  kA2Closing = 3,
  kA2Reopening = 4,
};

}  // namespace vantrel::state
