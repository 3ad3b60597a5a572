// Plays a checked scenario into a history a slice at a time, as the window opens a saved
// session: every command that changes the model is made (and recorded) as the user would make
// it, `save` lines are skipped, and `state` and `stats` do nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "model/History.h"
#include "tools/vantrel-run/ScenarioParser.h"

namespace vantrel::scenario {

// Makes one command that changes the model through the history. Returns false, doing nothing,
// for the commands that do not: save, state and stats.
bool Perform(History& history, const Command& command);

class SessionPlayer {
 public:
  SessionPlayer(History& history, std::vector<Command> commands);

  // Makes commands until about `steps` steps have been made in this call (each other command
  // counting as one) or the scenario ends; returns true when it has ended. A long `step` is
  // split across calls.
  bool Advance(std::uint64_t steps);
  // Checked after every step: when it holds, the player ends there (Done() then holds too), as
  // a pass ends at a full protocol store.
  void SetStopAfterStep(std::function<bool()> stop) { stop_ = std::move(stop); }
  bool Stopped() const { return stopped_; }
  bool Done() const { return stopped_ || next_ >= commands_.size(); }
  std::uint64_t StepsDone() const { return stepsDone_; }
  std::uint64_t StepsTotal() const { return stepsTotal_; }
  // The lines of the `save` commands skipped so far.
  const std::vector<std::uint64_t>& SkippedSaves() const { return skippedSaves_; }

 private:
  History& history_;
  std::vector<Command> commands_;
  std::size_t next_ = 0;
  std::uint64_t stepsLeftInCommand_ = 0;  // of a `step` begun in an earlier call
  std::uint64_t stepsDone_ = 0;
  std::uint64_t stepsTotal_ = 0;
  std::vector<std::uint64_t> skippedSaves_;
  std::function<bool()> stop_;
  bool stopped_ = false;
};

}  // namespace vantrel::scenario
