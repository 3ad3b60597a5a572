// Arbitrary bytes as a scenario: the reader must refuse or accept them cleanly, and an accepted
// scenario must run on the model without fault.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string_view>

#include "session/Scenario.h"
#include "session/ScenarioJson.h"
#include "session/ScenarioRunner.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  session::Parsed parsed = session::Parse(text);
  if (parsed.error) {
    if (!parsed.commands.empty() || parsed.error->rfind("line ", 0) != 0) __builtin_trap();
    return 0;
  }
  // Keep each input quick and on the machine: bound the steps, and save nothing. Once a step
  // command is cut short, the history is shorter than the checked one, so later moves in time
  // may lead past its end: they are left out.
  std::uint64_t steps = 0;
  bool cut = false;
  std::vector<session::Command> commands;
  for (session::Command c : parsed.commands) {
    if (c.kind == session::Kind::kSave) continue;
    if (c.kind == session::Kind::kVerify) continue;  // a whole search is no quick input
    if (c.kind == session::Kind::kGoto && cut) continue;
    if (c.kind == session::Kind::kStep) {
      if (steps >= 20000) {
        cut = true;
        continue;
      }
      const std::uint64_t allowed = std::min<std::uint64_t>(c.steps, 20000 - steps);
      if (allowed < c.steps) cut = true;
      c.steps = static_cast<std::uint32_t>(allowed);
      steps += c.steps;
    }
    commands.push_back(std::move(c));
  }
  session::ScenarioRunner runner;
  std::ostringstream err;
  if (runner.Run(commands, err) != 0) __builtin_trap();
  const Simulator& sim = runner.simulator();
  if (sim.shaft().floorCounter < 0 || sim.shaft().floorCounter > 4) __builtin_trap();
  std::string state = session::StateJson(sim);
  if (state.empty() || state.front() != '{' || state.back() != '}') __builtin_trap();
  return 0;
}
