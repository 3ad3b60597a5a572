// What every benchmark table shares: the clock, and rows printed as ratios against targets.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace vantrel::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

struct Row {
  std::string figure;
  double value;
  std::string unit;
  double target;
  bool ok() const { return value <= target; }
};

inline void Print(const std::vector<Row>& rows) {
  std::printf("| figure | measured | target | |\n|---|---|---|---|\n");
  for (const Row& r : rows)
    std::printf("| %s | %.3f%s | at most %.3f%s | %s |\n", r.figure.c_str(), r.value,
                r.unit.c_str(), r.target, r.unit.c_str(), r.ok() ? "ok" : "MISSED");
}

}  // namespace vantrel::bench
