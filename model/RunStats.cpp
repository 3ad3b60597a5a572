/*
 * Collects step counts as a sorted histogram, so Median can walk the ranks without keeping each
 * sample.
 */
#include "model/RunStats.h"

#include <algorithm>

namespace vantrel {

void DurationStats::Add(std::uint32_t steps) {
  ++count_;
  sum_ += steps;
  max_ = std::max(max_, steps);
  auto it = std::lower_bound(histogram_.begin(), histogram_.end(), steps,
                             [](const auto& entry, std::uint32_t v) { return entry.first < v; });
  if (it != histogram_.end() && it->first == steps)
    ++it->second;
  else
    histogram_.insert(it, {steps, 1});
}

double DurationStats::Median() const {
  if (count_ == 0) return 0.0;
  // Ranks (0-based) of the middle value(s).
  const std::uint64_t lo = (count_ - 1) / 2, hi = count_ / 2;
  // Values 3, 3, 7, 9 give lo 1 and hi 2: the entry for 3 covers rank 1, the entry for 7 covers
  // rank 2, and the result is 5.
  std::uint64_t seen = 0;
  double low = 0.0;
  bool haveLow = false;
  for (const auto& [value, n] : histogram_) {
    if (!haveLow && seen + n > lo) {
      low = value;
      haveLow = true;
    }
    if (seen + n > hi) return (low + value) / 2.0;
    seen += n;
  }
  return low;
}

}  // namespace vantrel
