// What the verifier's tests share: the worlds' events as the user's commands, written here
// again from the worlds' description rather than taken from the verifier, and a trace replayed
// a step at a time.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "model/Simulator.h"
#include "session/Command.h"
#include "session/Scenario.h"
#include "session/ScenarioRunner.h"
#include "session/Verify.h"

namespace vantrel::testing {

// Every event of a world: nothing (a plain step), the eight floor call buttons, the five
// cabin-call boxes, and in the humans world a passenger for every floor, other target and
// patience.
inline std::vector<session::Command> WorldCommands(
    const std::vector<std::uint32_t>& patience = {}) {
  std::vector<session::Command> all = {session::Command::Step(1)};
  for (int f = 0; f <= 3; ++f) all.push_back(session::Command::Call(true, f));
  for (int f = 1; f <= 4; ++f) all.push_back(session::Command::Call(false, f));
  for (int f = 0; f <= 4; ++f) all.push_back(session::Command::Cabin(f));
  for (std::uint32_t p : patience)
    for (int from = 0; from <= 4; ++from)
      for (int to = 0; to <= 4; ++to) {
        if (from == to) continue;
        session::HumanValues h;
        h.name = "P";
        h.from = static_cast<std::uint8_t>(from);
        h.to = static_cast<std::uint8_t>(to);
        h.patience = p;
        all.push_back(session::Command::Human(h));
      }
  return all;
}

// Sees the arc every run takes.
struct ArcLog : AutomatonObserver {
  struct Taken {
    int automaton, arc;
    std::int32_t to;
  };
  std::vector<Taken> taken;
  void OnLine(int, const Fmt&, std::initializer_list<FmtArg>) override {}
  void OnRun(int automaton, std::int32_t, std::int32_t, std::int32_t to, int arc) override {
    taken.push_back({automaton, arc, to});
  }
};

// A trace split where its way begins: the start's commands, then the events and steps found.
struct Trace {
  std::string start;
  std::vector<session::Command> way;
  std::uint32_t steps = 0;
};

inline Trace SplitTrace(const std::string& text) {
  Trace t;
  const std::string mark = "# The shortest way:\n";
  const std::size_t at = text.find(mark);
  t.start = text.substr(0, at);
  if (at == std::string::npos) return t;
  const session::Parsed parsed = session::Parse(text.substr(at + mark.size()));
  EXPECT_FALSE(parsed.error) << *parsed.error;
  for (const session::Command& c : parsed.commands) {
    if (c.kind != session::Kind::kStep) {
      t.way.push_back(c);
      continue;
    }
    for (std::uint32_t i = 0; i < c.steps; ++i) t.way.push_back(session::Command::Step(1));
    t.steps += c.steps;
  }
  return t;
}

// Runs a trace in a session: the start, then each command of the way. `moment` sees the model
// at the start (step 0) and after every step of the way (afterStep), and after every other
// command of it, before the step that follows (afterStep false; `step` counts the steps run).
inline void Replay(
    const std::string& text,
    const std::function<void(const Simulator&, std::uint32_t step, bool afterStep)>& moment) {
  const Trace t = SplitTrace(text);
  session::ScenarioRunner runner;
  std::ostringstream err;
  ASSERT_EQ(runner.RunText(t.start, err), 0) << err.str() << t.start;
  moment(runner.simulator(), 0, true);
  std::uint32_t step = 0;
  for (const session::Command& c : t.way) {
    const session::Outcome o = runner.session().Do(c);
    ASSERT_EQ(o.status, session::Outcome::Status::kDone) << "a trace's command changes nothing";
    const bool stepped = c.kind == session::Kind::kStep;
    moment(runner.simulator(), stepped ? ++step : step, stepped);
  }
}

inline const session::PropertyResult* Property(const session::VerifyResult& r,
                                               const std::string& name) {
  for (const session::PropertyResult& p : r.properties)
    if (p.name == name) return &p;
  return nullptr;
}

}  // namespace vantrel::testing
