// What a scenario run shows at its end: the protocol's bytes and the state and stats objects.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "session/History.h"
#include "session/Scenario.h"
#include "session/ScenarioJson.h"
#include "session/ScenarioRunner.h"

namespace vantrel::testing {

// Equality compares all three strings, so two runs are equal only when their protocols match byte
// for byte.
struct Outcome {
  std::string protocol, state, stats;
  bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this by name when a comparison fails; the protocol is shown by its size alone.
inline void PrintTo(const Outcome& o, std::ostream* os) {
  *os << o.protocol.size() << " protocol bytes, state " << o.state << ", stats " << o.stats;
}

// The protocol's bytes are copied, so the outcome can outlive the model, as RunScenario needs with
// its local runner.
inline Outcome OutcomeOf(const Simulator& sim) {
  return {std::string(sim.protocol().Bytes()), session::StateJson(sim), session::StatsJson(sim)};
}

// A parse error fails the test without ending it. The run's status and messages are not returned.
inline Outcome RunScenario(const std::string& text, session::CheckpointSpacing spacing = {}) {
  session::Parsed parsed = session::Parse(text);
  EXPECT_FALSE(parsed.error) << *parsed.error << "\n" << text;
  session::ScenarioRunner runner(spacing);
  std::ostringstream err;
  runner.Run(parsed.commands, err);
  return OutcomeOf(runner.simulator());
}

}  // namespace vantrel::testing
