/*
 * Turns parsed commands into calls on a History and plays a list of them in slices. Perform maps
 * one command to one history call; Advance sends the list through it, except for steps, which it
 * makes itself so that a long one can pause. Between calls, next_ and stepsLeftInCommand_ hold the
 * place reached.
 */
#include "tools/vantrel-run/SessionPlayer.h"

namespace vantrel::scenario {

bool Perform(History& history, const Command& c) {
  switch (c.kind) {
    case Kind::kStep:
      history.Step(c.count);
      return true;
    case Kind::kReset:
      history.Reset();
      return true;
    case Kind::kCall:
      history.FloorCall(c.flag, c.floor);
      return true;
    case Kind::kCabin:
      history.CabinCall(c.floor);
      return true;
    case Kind::kHuman:
      history.AddHuman([&c](Human& h) {
        if (!c.keepName) h.name = c.name;
        h.currentFloor = c.from;
        h.targetFloor = c.to;
        h.waitFor = c.wait;
        if (c.at) h.enterModelAt = *c.at;
        return true;
      });
      return true;
    case Kind::kHumanCancel:
      history.AddHuman([](Human&) { return false; });
      return true;
    case Kind::kWriteLog:
      history.WriteLog(c.flag);
      return true;
    case Kind::kLive:
      history.Live(c.flag);
      return true;
    case Kind::kRand:
      history.QueueRandom(c.values);
      return true;
    case Kind::kSeed:
      history.Seed(c.seed);
      return true;
    case Kind::kTimeout:
      history.TuneTimeouts([&c](Timeouts& t) {
        t.At(c.timeout) = c.value;
        return true;
      });
      return true;
    case Kind::kClear:
      history.Clear();
      return true;
    case Kind::kGoto:
      history.Goto(c.count);  // kept in range by the check before the run
      return true;
    case Kind::kSave:
    case Kind::kState:
    case Kind::kStats:
      return false;
  }
  return false;
}

SessionPlayer::SessionPlayer(History& history, std::vector<Command> commands)
    : history_(history), commands_(std::move(commands)) {
  // Reads the member, since the parameter has already been moved from.
  for (const Command& c : commands_)
    if (c.kind == Kind::kStep) stepsTotal_ += c.count;
}

bool SessionPlayer::Advance(std::uint64_t steps) {
  std::uint64_t made = 0;
  while (!Done()) {
    const Command& c = commands_[next_];
    if (c.kind == Kind::kStep) {
      // Zero means no step command is half done, so the full count is loaded. A count of 10 with
      // slices of 4 leaves 6, then 2, then 0, and the third call goes on to the next command with
      // 2 already made.
      if (stepsLeftInCommand_ == 0) stepsLeftInCommand_ = c.count;
      const std::uint64_t now = std::min(stepsLeftInCommand_, steps - made);
      if (stop_) {
        // One step at a time, because a single Step(now) would run past the point where stop_
        // first holds.
        for (std::uint64_t i = 0; i < now && !stopped_; ++i) {
          history_.Step();
          ++made;
          ++stepsDone_;
          --stepsLeftInCommand_;
          stopped_ = stop_();
        }
        if (stopped_) return true;
      } else {
        history_.Step(now);
        made += now;
        stepsDone_ += now;
        stepsLeftInCommand_ -= now;
      }
      // The slice is used up: next_ stays on this command so the next call resumes it.
      if (stepsLeftInCommand_ > 0) return false;
    } else {
      if (!Perform(history_, c) && c.kind == Kind::kSave) skippedSaves_.push_back(c.line);
      ++made;  // another command counts as a step, so a slice of them ends too
    }
    ++next_;
    if (made >= steps) break;
  }
  return Done();
}

}  // namespace vantrel::scenario
