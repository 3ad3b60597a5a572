// Makes commands into a session a slice at a time, for a front end that must keep answering
// between slices: a pass of steps, or an opened session's commands. Every command is made as
// the user would make it; `save` lines are skipped (and named), `state` and `stats` do nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "session/Command.h"
#include "session/Scenario.h"
#include "session/Session.h"

namespace vantrel::session {

class Player {
 public:
  // kPass: the window's pass, which does not start a step while the protocol's store is full
  // and "Write log" is on. kReplay: an opened session, whose commands are made as they were
  // recorded; it stops only where the store fills during its own steps.
  enum class Mode { kPass, kReplay };
  Player(Session& session, std::vector<Command> commands, Mode mode = Mode::kPass);
  // A checked scenario's text, read a command at a time as it is made, so that a session of
  // millions of commands costs its text and no list of them.
  Player(Session& session, std::string text, Mode mode = Mode::kReplay);

  // Makes commands until about `budget` steps have been made in this call (each other command
  // counting as one) or the commands end; returns true when they have ended. A long `step` is
  // split across calls. The run ends after a step in which the protocol's store became full,
  // before a step of a pass while the store is full and "Write log" is on (StoppedAtFull() then
  // holds), and at the model's last step.
  bool Advance(std::uint64_t budget);
  // A pass of the window stops after the first step at which an enabled breakpoint holds (on
  // its N-th hit); the steps it ran are recorded as plain steps. Off by default, so an opened
  // session replays whole.
  void StopAtBreakpoints(bool stop) { atBreakpoints_ = stop; }
  // The breakpoint that ended the run, if one did.
  std::optional<std::size_t> Hit() const { return hit_; }
  bool Done() const { return stopped_ || !next_; }
  bool StoppedAtFull() const { return stoppedAtFull_; }
  std::uint64_t StepsDone() const { return stepsDone_; }
  std::uint64_t StepsTotal() const { return stepsTotal_; }
  // The lines of the `save` commands skipped so far.
  const std::vector<std::uint64_t>& SkippedSaves() const { return skippedSaves_; }

 private:
  bool Full() const;
  // The command after the one at hand, into next_ (none at the end).
  void Fetch();

  Session& session_;
  Mode mode_;
  std::vector<Command> commands_;
  std::size_t index_ = 0;
  std::string text_;
  std::unique_ptr<ScenarioReader> reader_;
  std::optional<Command> next_;           // the command at hand
  std::uint64_t stepsLeftInCommand_ = 0;  // of a `step` begun in an earlier call
  std::uint64_t stepsDone_ = 0;
  std::uint64_t stepsTotal_ = 0;
  std::vector<std::uint64_t> skippedSaves_;
  bool stoppedAtFull_ = false;
  bool stopped_ = false;  // at a full store, at the model's last step, or at a breakpoint
  bool atBreakpoints_ = false;
  std::optional<std::size_t> hit_;
};

}  // namespace vantrel::session
