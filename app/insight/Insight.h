// The main window's one handle on the States and Statistics windows. It owns the automata's
// observer (the step trace) and the per-step samples. It hears of every step at once, as a
// StepListener of the session model, and records a sample of each even while the windows are
// hidden; the visible windows are redrawn by Refresh, which the session model's throttled change
// signal calls.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>

#include "app/StepListener.h"
#include "app/insight/SampleRing.h"
#include "app/insight/StepTrace.h"

class QWidget;

namespace vantrel {
class Simulator;
}

namespace vantrel::insight {

class StatesWindow;
class StatisticsWindow;

class Insight : public QObject, public StepListener {
  Q_OBJECT

 public:
  // Installs or removes (null) the observer of the model's automata.
  using Watch = std::function<void(AutomatonObserver*)>;

  // Becomes the observer of the model's automata through `watch`, and gives them back as it
  // goes. The model must outlive this object; the windows are created on first use as
  // independent windows owned by windowParent.
  Insight(const Simulator& sim, Watch watch, QWidget* windowParent);
  ~Insight() override;

  // StepListener.
  void AfterStep() override { Sample(); }
  void StepsForgotten() override { samples_.Clear(); }
  void MomentShown() override {
    if (samples_.Empty()) Sample();
  }

  // The visible windows show the model and the samples as they are now.
  void Refresh();
  void ShowStatesWindow();
  void ShowStatisticsWindow();
  // The language of the States window's trace of the last step, kept for a window made later.
  void setEnglish(bool english);
  // Whether the States window's "Break on ..." items are usable, kept for a window made later.
  void setBreakEnabled(bool enabled);
  // The windows, created if need be (shown or not).
  StatesWindow& States();
  StatisticsWindow& Statistics();

  const StepTrace& trace() const { return trace_; }
  const SampleRing& samples() const { return samples_; }
  // How many times the visible windows were refreshed.
  std::uint64_t RefreshCount() const { return refreshes_; }

 signals:
  // The States window asked for a breakpoint with this condition.
  void breakRequested(const QString& condition);

 private:
  void Sample();

  const Simulator& sim_;
  Watch watch_;
  QWidget* windowParent_;
  StepTrace trace_;
  SampleRing samples_;
  QPointer<StatesWindow> states_;
  QPointer<StatisticsWindow> statistics_;
  bool english_ = false;
  bool breakEnabled_ = true;
  std::uint64_t refreshes_ = 0;
};

}  // namespace vantrel::insight
