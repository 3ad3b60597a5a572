#include "app/PassRunner.h"

#include <new>

#include "model/Simulator.h"

namespace vantrel {

PassRunner::PassRunner(Simulator& sim, std::function<void()> afterStep, QObject* parent)
    : QObject(parent), sim_(sim), afterStep_(std::move(afterStep)) {
  slices_.setInterval(0);
  connect(&slices_, &QTimer::timeout, this, &PassRunner::RunSlice);
}

void PassRunner::Start(std::uint32_t steps) {
  Q_ASSERT(!running_);
  if (running_) return;
  running_ = true;
  stopRequest_ = End::kNone;
  done_ = 0;
  total_ = steps;
  clock_.start();
  emit started();
  RunSlice();
}

void PassRunner::Stop(End why) {
  if (!running_ || why == End::kNone) return;
  stopRequest_ = why;
  // Inside a slice the loop sees the request after its step.
  if (!inSlice_) Finish(why);
}

// A pass that is asked to stop ends even if it has no step left, so that the reason reaches
// whoever asked. Any later reason to end a pass early belongs here.
PassRunner::End PassRunner::EndBeforeNextStep() const {
  if (stopRequest_ != End::kNone) return stopRequest_;
  if (sim_.protocol().Full() && sim_.record().writeLog) return End::kProtocolFull;
  if (done_ >= total_) return End::kCompleted;
  return End::kNone;
}

void PassRunner::RunSlice() {
  // A step that waits on a nested event loop must not see another step start inside it.
  if (!running_ || inSlice_) return;
  inSlice_ = true;
  QElapsedTimer slice;
  slice.start();
  End end = EndBeforeNextStep();
  try {
    while (end == End::kNone) {
      if (step_)
        step_();
      else
        sim_.OnStep();
      if (afterStep_) afterStep_();
      ++done_;
      end = EndBeforeNextStep();
      if (slice.elapsed() >= sliceMs_) break;
    }
  } catch (const std::bad_alloc&) {
    // The pass ends where memory ran out, so nothing is left running; the error is reported
    // where every command's is.
    inSlice_ = false;
    Finish(End::kOutOfMemory);
    throw;
  }
  inSlice_ = false;
  if (end != End::kNone) {
    Finish(end);
    return;
  }
  if (!slices_.isActive()) slices_.start();
  emit sliceDone();
}

void PassRunner::Finish(End why) {
  slices_.stop();
  running_ = false;
  stopRequest_ = End::kNone;
  emit finished(why, done_);
}

}  // namespace vantrel
