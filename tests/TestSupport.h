// Shared helpers for the core tests: a started model, a scenario run in process, and the
// protocol as UTF-8 lines.
#pragma once

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ProtocolLines.h"
#include "model/Simulator.h"
#include "protocol/Cp1251.h"
#include "session/Command.h"
#include "session/Scenario.h"
#include "session/ScenarioRunner.h"
#include "session/Session.h"

namespace vantrel::testing {

// A model standing as the program does after start-up, with scripted random values: as a
// session started with its run seed stands.
struct Model {
  ScriptedRandom random;
  Simulator sim{random};
  Model() { sim.Start(); }
  std::size_t Mark() const { return sim.protocol().Size(); }
  std::vector<std::string> Since(std::size_t mark) const {
    return Lines(sim.protocol().Bytes(), mark);
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) sim.OnStep();
  }
};

// Runs scenario text in process; returns the messages written and leaves the session in runner,
// where more commands can be made.
struct ScenarioRun {
  session::ScenarioRunner runner;
  std::string messages;
  int status = -1;
  explicit ScenarioRun(const std::string& text) {
    session::Parsed parsed = session::Parse(text);
    if (parsed.error) {
      messages = *parsed.error;
      status = 2;
      return;
    }
    std::ostringstream err;
    status = runner.Run(parsed.commands, err);
    messages = err.str();
  }
  const Simulator& sim() const { return runner.simulator(); }
  session::Outcome Do(const session::Command& c) { return runner.session().Do(c); }
  // The random values queued and not yet drawn.
  std::size_t queuedRandom() const {
    const RandomState r = sim().Snapshot().random;
    return r.queued - r.used;
  }
  std::vector<std::string> lines() const { return Lines(sim().protocol().Bytes()); }
};

// Sets one timeout as "Timeouts tuning" does; the model must stand at its first step.
inline void SetTimeout(Simulator& sim, std::int32_t Timeouts::*member, std::int32_t value) {
  const bool set = sim.OnTimeoutsWindow([&](Timeouts& t) {
    t.*member = value;
    return true;
  });
  if (!set) throw std::logic_error("timeouts are tunable at the first step only");
}

inline int Count(const std::vector<std::string>& lines, const std::string& needle) {
  int n = 0;
  for (const auto& l : lines) n += l.find(needle) != std::string::npos ? 1 : 0;
  return n;
}

}  // namespace vantrel::testing
