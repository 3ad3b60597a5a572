#include "app/RunDriver.h"

#include <algorithm>
#include <new>

#include "session/Player.h"
#include "session/Session.h"

namespace vantrel {

namespace {
const std::vector<std::uint64_t> kNoLines;
constexpr std::uint64_t kMaxBudget = std::uint64_t{1} << 24;
}  // namespace

RunDriver::RunDriver(session::Session& session, QObject* parent)
    : QObject(parent), session_(session) {
  slices_.setSingleShot(true);
  slices_.setInterval(0);
  connect(&slices_, &QTimer::timeout, this, &RunDriver::RunSlice);
}

RunDriver::~RunDriver() = default;

std::uint64_t RunDriver::done() const {
  if (move_) return session_.history().MoveStepsDone();
  return player_ ? player_->StepsDone() : 0;
}
std::uint64_t RunDriver::total() const {
  if (move_) return session_.history().MoveStepsTotal();
  return player_ ? player_->StepsTotal() : 0;
}
const std::vector<std::uint64_t>& RunDriver::skippedSaves() const {
  return player_ && !move_ ? player_->SkippedSaves() : kNoLines;
}

std::optional<std::size_t> RunDriver::hit() const {
  return player_ && !move_ ? player_->Hit() : std::nullopt;
}

void RunDriver::setSliceMs(int ms) {
  sliceMs_ = ms;
  if (ms == 0) budget_ = 1;
}

void RunDriver::Start(std::vector<session::Command> commands, bool atBreakpoints) {
  auto player = std::make_unique<session::Player>(session_, std::move(commands));
  player->StopAtBreakpoints(atBreakpoints);
  Begin(std::move(player));
}

void RunDriver::Start(std::string checkedText) {
  Begin(std::make_unique<session::Player>(session_, std::move(checkedText),
                                          session::Player::Mode::kReplay));
}

bool RunDriver::StartMove(std::uint32_t k, std::uint32_t lead, std::function<void()> afterStep,
                          std::function<bool(int)> follow) {
  Q_ASSERT(!running_);
  if (running_ || !session_.BeginGoto(k, lead, std::move(afterStep))) return false;
  player_.reset();
  move_ = Move{k, std::move(follow)};
  running_ = true;
  stopRequest_ = End::kNone;
  clock_.start();
  emit started();
  RunSlice();
  return true;
}

// Replays in pieces until the slice's time is up, then lets the follower catch up.
void RunDriver::RunMoveSlice(bool& ended) {
  QElapsedTimer slice;
  slice.start();
  const int ms = sliceMs_ > 0 ? kMoveSliceMs : 0;
  const std::uint64_t piece = sliceMs_ > 0 ? 1024 : 1;
  bool reached = !session_.Moving();
  while (!reached) {
    reached = session_.AdvanceGoto(piece);
    if (slice.elapsed() >= ms) break;
  }
  ended = reached;
  if (reached && move_->follow) {
    // The follower has what is left of the slice; a replay that took it all leaves the
    // follower to the next slice, after the windows have been told of the moment reached.
    const qint64 left = ms - slice.elapsed();
    constexpr qint64 kLeastMs = 5;
    if (sliceMs_ == 0 || left >= kLeastMs)
      ended = move_->follow(static_cast<int>(std::max<qint64>(left, 0)));
    else
      ended = false;
  }
}

void RunDriver::Begin(std::unique_ptr<session::Player> player) {
  Q_ASSERT(!running_);
  if (running_) return;
  move_.reset();
  player_ = std::move(player);
  running_ = true;
  stopRequest_ = End::kNone;
  clock_.start();
  emit started();
  RunSlice();
}

void RunDriver::Stop(End why) {
  if (!running_ || why == End::kNone) return;
  stopRequest_ = why;
  // Inside a slice the request is seen when the slice is over.
  if (!inSlice_) Finish(why);
}

bool RunDriver::ProtocolFull() const {
  return session_.model().protocol().Full() && session_.model().record().writeLog;
}

void RunDriver::RunSlice() {
  // A step that waits on a nested event loop must not see another slice start inside it; the
  // slice that runs starts the next one when it is over.
  if (!running_ || inSlice_) return;
  inSlice_ = true;
  QElapsedTimer slice;
  slice.start();
  bool ended = false;
  try {
    if (move_)
      RunMoveSlice(ended);
    else
      ended = player_->Advance(budget_);
  } catch (const std::bad_alloc&) {
    // The run ends where memory ran out, so nothing is left running; the error is reported
    // where every command's is.
    inSlice_ = false;
    Finish(End::kOutOfMemory);
    throw;
  }
  inSlice_ = false;
  if (sliceMs_ > 0 && !move_) {
    const qint64 ms = slice.elapsed();
    if (ms < sliceMs_ / 2)
      budget_ = std::min(budget_ * 2, kMaxBudget);
    else if (ms > sliceMs_ * 2)
      budget_ = std::max<std::uint64_t>(budget_ / 2, 1);
  }
  // A run asked to stop ends for that reason even if it had nothing left, so that the reason
  // reaches whoever asked; a run that ends at a full store ends for that reason.
  if (stopRequest_ != End::kNone) {
    Finish(stopRequest_);
  } else if (ended && move_) {
    Finish(End::kCompleted);
  } else if (ended) {
    if (player_->StoppedAtFull() || ProtocolFull())
      Finish(End::kProtocolFull);
    else
      Finish(player_->Hit() ? End::kBreakpoint : End::kCompleted);
  } else {
    slices_.start();
    emit sliceDone();
  }
}

void RunDriver::Finish(End why) {
  slices_.stop();
  // A move stopped short ends where its replay has reached.
  if (move_) session_.StopGoto();
  running_ = false;
  stopRequest_ = End::kNone;
  emit finished(why, done());
}

}  // namespace vantrel
