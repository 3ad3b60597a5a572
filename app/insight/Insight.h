// The main window's one handle on the States and Statistics windows. It owns the automata's
// observer (the step trace) and the per-step samples, records a sample after every step even
// while the windows are hidden, and repaints the visible windows at most every 40 ms.
//
// The main window calls:
//   AfterStep()  after every step (each step of Auto too);
//   AfterReset() after a reset;
//   Flush()      when a pass of steps ends, so the last step is shown at once;
//   BeforeMove(), AfterReplayedStep() for each step a move in time replays, AfterMove()
//                around a move, so the samples are those of the steps leading to the moment;
//   ShowStatesWindow(), ShowStatisticsWindow() from its menu items.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "app/insight/SampleRing.h"
#include "app/insight/StepTrace.h"

class QWidget;

namespace vantrel {
class Simulator;
}

namespace vantrel::insight {

class StatesWindow;
class StatisticsWindow;

class Insight : public QObject {
  Q_OBJECT

 public:
  static constexpr int kRefreshIntervalMs = 40;

  // Becomes the observer of the model's automata. The model must outlive this object; the
  // windows are created on first use as independent windows owned by windowParent.
  Insight(Simulator& sim, QWidget* windowParent);
  ~Insight() override;

  void AfterStep();
  void AfterReset();
  void Flush();
  void BeforeMove();
  void AfterReplayedStep() { Sample(); }
  void AfterMove();

  void ShowStatesWindow();
  void ShowStatisticsWindow();
  // The language of the States window's trace of the last step, kept for a window made later.
  void SetEnglish(bool english);
  // The windows, created if need be (shown or not).
  StatesWindow& States();
  StatisticsWindow& Statistics();

  const StepTrace& trace() const { return trace_; }
  const SampleRing& samples() const { return samples_; }
  // How many times the visible windows were refreshed; for tests of the throttle.
  std::uint64_t RefreshCount() const { return refreshes_; }

 private:
  void Sample();
  void RequestRefresh();
  void RefreshNow();

  Simulator& sim_;
  QWidget* windowParent_;
  StepTrace trace_;
  SampleRing samples_;
  QPointer<StatesWindow> states_;
  QPointer<StatisticsWindow> statistics_;
  QElapsedTimer sinceRefresh_;
  QTimer pending_;
  bool dirty_ = false;
  bool english_ = false;
  std::uint64_t refreshes_ = 0;
};

}  // namespace vantrel::insight
