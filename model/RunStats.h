// Statistics of a run, kept by the step: who came, who was carried and who walked away, how long
// passengers waited and rode, and how often the lift travelled and opened its doors.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "automata/ShaftState.h"

namespace vantrel {

// A series of step counts: count, mean, median and maximum, in memory that grows with the
// number of distinct values only.
class DurationStats {
 public:
  void Add(std::uint32_t steps);
  std::uint64_t Count() const { return count_; }
  double Mean() const {
    return count_ ? static_cast<double>(sum_) / static_cast<double>(count_) : 0.0;
  }
  double Median() const;  // the middle value; the mean of the two middle ones for an even count
  std::uint32_t Max() const { return max_; }
  bool operator==(const DurationStats&) const = default;
  std::size_t HeapBytes() const { return histogram_.capacity() * sizeof(histogram_[0]); }

 private:
  std::uint64_t count_ = 0;
  std::uint64_t sum_ = 0;
  std::uint32_t max_ = 0;
  // (value, how often) sorted by value: compact to copy, and new values are rare.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> histogram_;
};

struct FloorStats {
  std::uint64_t entered = 0;     // joined this floor's queue
  std::uint64_t delivered = 0;   // arrived here
  std::uint64_t walkedAway = 0;  // gave up waiting here
  bool operator==(const FloorStats&) const = default;
};

struct RunStats {
  std::uint64_t entered = 0;
  std::uint64_t delivered = 0;
  std::uint64_t walkedAway = 0;
  DurationStats waitTime;  // entry to boarding
  DurationStats rideTime;  // boarding to arrival
  std::array<FloorStats, kFloorCount> floors;
  std::uint64_t trips = 0;       // departures from a stop
  std::uint64_t doorCycles = 0;  // door cycles begun
  bool operator==(const RunStats&) const = default;
};

}  // namespace vantrel
