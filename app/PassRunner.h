// Runs a pass of simulation steps from the event loop, in slices of about kSliceMs, so that the
// windows answer between slices. A step is never cut short: every stop takes effect after the
// step that runs, and nothing else runs a step while a slice does.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

namespace vantrel {

class Simulator;

class PassRunner : public QObject {
  Q_OBJECT
 public:
  static constexpr int kSliceMs = 10;

  // How a pass ended, or kNone while it goes on.
  enum class End {
    kNone,
    kCompleted,     // every step of the pass ran
    kCancelled,     // the user ended the run: Cancel, or "&Auto" unticked
    kClosing,       // the program ends
    kProtocolFull,  // the protocol's store refused a line while "&Write log" was on
    kOutOfMemory,   // a step ran out of memory; the std::bad_alloc goes on to the caller
  };

  // Each step is sim.OnStep() followed by afterStep.
  PassRunner(Simulator& sim, std::function<void()> afterStep, QObject* parent = nullptr);
  // The step itself, in place of the model's own (the window steps through its history).
  void SetStep(std::function<void()> step) { step_ = std::move(step); }

  // Starts a pass of `steps` steps and runs its first slice at once: a pass that fits in one
  // slice is over when this returns. Not called while a pass runs.
  void Start(std::uint32_t steps);
  // Ends the pass after the step that runs now, or at once between slices.
  void Stop(End why);

  bool running() const { return running_; }
  std::uint32_t done() const { return done_; }
  std::uint32_t total() const { return total_; }
  // Milliseconds since the pass started.
  qint64 elapsedMs() const { return clock_.elapsed(); }
  // For tests: a slice of 0 ms runs one step per turn of the event loop.
  void setSliceMs(int ms) { sliceMs_ = ms; }

 signals:
  // A pass begins; its first slice follows at once.
  void started();
  // After a slice that leaves the pass running.
  void sliceDone();
  // The pass is over; `done` steps of it ran.
  void finished(PassRunner::End why, std::uint32_t done);

 private:
  // The one place that decides whether the pass stops before its next step.
  End EndBeforeNextStep() const;
  void RunSlice();
  void Finish(End why);

  Simulator& sim_;
  const std::function<void()> afterStep_;
  std::function<void()> step_;
  QTimer slices_;
  QElapsedTimer clock_;
  int sliceMs_ = kSliceMs;
  bool running_ = false;
  bool inSlice_ = false;
  End stopRequest_ = End::kNone;
  std::uint32_t done_ = 0;
  std::uint32_t total_ = 0;
};

}  // namespace vantrel
