#include "session/Player.h"

#include <algorithm>

namespace vantrel::session {

Player::Player(Session& session, std::vector<Command> commands, Mode mode)
    : session_(session), commands_(std::move(commands)), mode_(mode) {
  for (const Command& c : commands_)
    if (c.kind == Kind::kStep) stepsTotal_ += c.steps;
}

bool Player::Full() const {
  return session_.model().protocol().Full() && session_.model().record().writeLog;
}

bool Player::Advance(std::uint64_t budget) {
  std::uint64_t made = 0;
  while (!Done()) {
    const Command& c = commands_[next_];
    if (c.kind == Kind::kStep) {
      if (mode_ == Mode::kPass && Full()) {
        stoppedAtFull_ = stopped_ = true;
        break;
      }
      if (stepsLeftInCommand_ == 0) stepsLeftInCommand_ = c.steps;
      const auto now = static_cast<std::uint32_t>(std::min(stepsLeftInCommand_, budget - made));
      const std::uint32_t ran = session_.Do(Command::Step(now)).steps;
      made += ran;
      stepsDone_ += ran;
      stepsLeftInCommand_ -= ran;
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
      if (c.kind != Kind::kState && c.kind != Kind::kStats) session_.Do(c);
      ++made;  // another command counts as a step, so a slice of them ends too
    }
    ++next_;
    if (made >= budget) break;
  }
  return Done();
}

}  // namespace vantrel::session
