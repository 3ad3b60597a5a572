/*
 * Feeds commands from a list or a scenario text into a session, slice by slice. Both constructors
 * total the steps, then fetch the first command. Advance makes the command at hand and fetches the
 * next, until the budget is spent, the commands end or a stop ends the run for good.
 */
#include "session/Player.h"

#include <algorithm>

namespace vantrel::session {

Player::Player(Session& session, std::vector<Command> commands, Mode mode)
    : session_(session), mode_(mode), commands_(std::move(commands)) {
  for (const Command& c : commands_)
    if (c.kind == Kind::kStep) stepsTotal_ += c.steps;
  Fetch();
}

Player::Player(Session& session, std::string text, Mode mode)
    : session_(session), mode_(mode), text_(std::move(text)) {
  ScenarioReader count(text_, false);
  for (Command c; count.Next(c);)
    if (c.kind == Kind::kStep) stepsTotal_ += c.steps;
  reader_ = std::make_unique<ScenarioReader>(text_);
  Fetch();
}

void Player::Fetch() {
  if (reader_) {
    Command c;
    if (reader_->Next(c))
      next_ = std::move(c);
    else
      next_.reset();
  } else if (index_ < commands_.size()) {
    // Moving empties the list as it is played, so the step total has to be counted before the
    // first fetch.
    next_ = std::move(commands_[index_++]);
  } else {
    next_.reset();
  }
}

bool Player::Full() const {
  return session_.model().protocol().Full() && session_.model().record().writeLog;
}

bool Player::Advance(std::uint64_t budget) {
  std::uint64_t made = 0;
  while (!Done()) {
    const Command& c = *next_;
    if (c.kind == Kind::kStep) {
      if (mode_ == Mode::kPass && Full()) {
        stoppedAtFull_ = stopped_ = true;
        break;
      }
      if (stepsLeftInCommand_ == 0) stepsLeftInCommand_ = c.steps;
      // With a budget of 4096, a step of 10000 runs as 4096, 4096 and 1808 over three calls; the
      // third has 2288 left for later commands.
      const auto now = static_cast<std::uint32_t>(std::min(stepsLeftInCommand_, budget - made));
      std::uint32_t ran = 0;
      if (atBreakpoints_ && session_.breakpoints().AnyEnabled()) {
        const Session::HitStop h = session_.RunToHit(now);
        ran = h.steps;
        hit_ = h.breakpoint;
      } else {
        ran = session_.Do(Command::Step(now)).steps;
      }
      made += ran;
      stepsDone_ += ran;
      stepsLeftInCommand_ -= ran;
      // Tested before the short-run check below, since a hit can also end the run early.
      if (hit_) {
        stopped_ = true;
        break;
      }
      if (ran < now) {
        stoppedAtFull_ = Full();
        stopped_ = true;
        break;
      }
      if (stepsLeftInCommand_ > 0) return false;
    } else if (c.kind == Kind::kSave) {
      skippedSaves_.push_back(c.line);
      ++made;
    } else {
      // state, stats and verify only report; an opened session does not run them.
      if (c.kind != Kind::kState && c.kind != Kind::kStats && c.kind != Kind::kVerify)
        session_.Do(c);
      ++made;  // another command counts as a step, so a slice of them ends too
    }
    Fetch();
    // Checked after the fetch, so that Done() already knows whether a command remains.
    if (made >= budget) break;
  }
  return Done();
}

}  // namespace vantrel::session
