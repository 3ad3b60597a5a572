/*
 * Plays commands in short slices on a zero-interval single-shot timer. Start runs the first slice,
 * and RunSlice sets the timer again while steps remain. Stop during a slice leaves a flag for
 * RunSlice; between slices it calls Finish itself.
 */
#include "app/SessionRunner.h"

#include <algorithm>

namespace vantrel {

SessionRunner::SessionRunner(History& history, QObject* parent)
    : QObject(parent), history_(history) {
  slices_.setSingleShot(true);
  slices_.setInterval(0);
  connect(&slices_, &QTimer::timeout, this, &SessionRunner::RunSlice);
}

SessionRunner::~SessionRunner() = default;

void SessionRunner::Start(std::vector<scenario::Command> commands) {
  player_ = std::make_unique<scenario::SessionPlayer>(history_, std::move(commands));
  if (stopAfterStep_) player_->SetStopAfterStep(stopAfterStep_);
  skipped_.clear();
  stopRequested_ = false;
  finished_ = false;
  clock_.start();
  RunSlice();
}

void SessionRunner::Stop() {
  if (!running()) return;
  stopRequested_ = true;
  if (!inSlice_) {
    slices_.stop();
    Finish(false);
  }
}

// Each slice makes a number of steps that is tuned to take about kSliceMs.
void SessionRunner::RunSlice() {
  if (!running()) return;
  inSlice_ = true;
  QElapsedTimer slice;
  slice.start();
  const bool done = player_->Advance(stepsPerSlice_);
  const qint64 ms = slice.elapsed();
  inSlice_ = false;
  // Under 5 ms doubles the steps, over 20 ms halves them: 256 steps in 3 ms become 512.
  if (ms < kSliceMs / 2)
    stepsPerSlice_ = std::min<std::uint64_t>(stepsPerSlice_ * 2, 1u << 24);
  else if (ms > kSliceMs * 2)
    stepsPerSlice_ = std::max<std::uint64_t>(stepsPerSlice_ / 2, 1);
  if (done) {
    Finish(!player_->Stopped());
  } else if (stopRequested_) {
    Finish(false);
  } else {
    emit sliceDone();
    // A slot on sliceDone may have called Stop, which finishes the run at once here, inSlice_
    // being false.
    if (running()) slices_.start();
  }
}

void SessionRunner::Finish(bool completed) {
  finished_ = true;
  skipped_ = player_->SkippedSaves();
  emit finished(completed);
}

}  // namespace vantrel
