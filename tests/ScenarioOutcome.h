// What a scenario run shows at its end: the protocol's bytes and the state and stats objects.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "model/History.h"
#include "tools/vantrel-run/Scenario.h"

namespace vantrel::testing {

struct Outcome {
  std::string protocol, state, stats;
  bool operator==(const Outcome&) const = default;
};

inline void PrintTo(const Outcome& o, std::ostream* os) {
  *os << o.protocol.size() << " protocol bytes, state " << o.state << ", stats " << o.stats;
}

inline Outcome RunScenario(const std::string& text, History::Spacing spacing = {}) {
  scenario::Parsed parsed = scenario::Parse(text);
  EXPECT_FALSE(parsed.error) << *parsed.error << "\n" << text;
  scenario::Runner runner(spacing);
  std::ostringstream err;
  runner.Run(parsed.commands, err);
  Simulator& sim = runner.simulator();
  return {std::string(sim.protocol().Bytes()), scenario::StateJson(sim), scenario::StatsJson(sim)};
}

}  // namespace vantrel::testing
