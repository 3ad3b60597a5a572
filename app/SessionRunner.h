// Runs an opened session's commands from the event loop, in slices of about kSliceMs, so that
// the windows answer and Cancel works between slices, as a pass runs.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "tools/vantrel-run/SessionPlayer.h"

namespace vantrel {

class SessionRunner : public QObject {
  Q_OBJECT
 public:
  static constexpr int kSliceMs = 10;

  explicit SessionRunner(History& history, QObject* parent = nullptr);
  ~SessionRunner() override;

  // Starts the commands (checked) and runs the first slice at once: a short session is over
  // when this returns. Not called while one runs.
  void Start(std::vector<scenario::Command> commands);
  // Checked after every step; when it holds, the run ends there (a full protocol store).
  void SetStopAfterStep(std::function<bool()> stop) { stopAfterStep_ = std::move(stop); }
  // Whether the last run ended at such a step.
  bool stoppedAfterStep() const { return player_ && player_->Stopped(); }
  // Ends the run after the slice that runs now, or at once between slices.
  void Stop();

  bool running() const { return player_ && !finished_; }
  std::uint64_t done() const { return player_ ? player_->StepsDone() : 0; }
  std::uint64_t total() const { return player_ ? player_->StepsTotal() : 0; }
  qint64 elapsedMs() const { return clock_.elapsed(); }
  // The lines of the save commands skipped in the last run.
  const std::vector<std::uint64_t>& skippedSaves() const { return skipped_; }

 signals:
  void sliceDone();
  // completed: every command ran; otherwise the run was stopped.
  void finished(bool completed);

 private:
  void RunSlice();
  void Finish(bool completed);

  History& history_;
  std::unique_ptr<scenario::SessionPlayer> player_;
  QTimer slices_;
  QElapsedTimer clock_;
  std::uint64_t stepsPerSlice_ = 256;
  bool stopRequested_ = false;
  bool inSlice_ = false;
  bool finished_ = false;
  std::vector<std::uint64_t> skipped_;
  std::function<bool()> stopAfterStep_;
};

}  // namespace vantrel
