// The main window: the shaft picture, the run controls, the counters, the cabin-call boxes,
// the menu; it is also the display the simulation refreshes.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/DialogBuilder.h"
#include "app/PassRunner.h"
#include "app/RunProgress.h"
#include "model/Display.h"
#include "model/Simulator.h"

class QAction;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressDialog;

namespace vantrel {

class LogDialog;
class SessionControls;
class ShaftView;
namespace insight {
class Insight;
}

class MainDialog : public QDialog, public Display {
  Q_OBJECT
 public:
  // A pass that runs longer than this shows its progress dialog.
  static constexpr int kProgressAfterMs = kRunProgressAfterMs;
  // During a pass the counters, the Log window and the progress are refreshed at most this often.
  static constexpr int kRefreshEveryMs = 40;

  explicit MainDialog(Simulator& sim, QWidget* parent = nullptr);
  ~MainDialog() override;

  // The control with this id, as the class its kind makes (checked; see BuiltDialog).
  template <class W = QWidget>
  W* control(int id) const {
    return ui_.control<W>(id);
  }
  QAction* action(int id) const;
  QMenuBar* menuBar() const { return menuBar_; }
  LogDialog* logWindow() const { return logWindow_; }
  ShaftView* shaftView() const { return shaftView_; }
  QWidget* shaftFrame() const { return control(res::IDC_SHAFT_FRAME); }
  Simulator& simulator() { return sim_; }
  // The States and Statistics windows' driver.
  insight::Insight& insight() const { return *insight_; }
  // The session: what the user did, and moving through it.
  SessionControls& session() const { return *session_; }

  std::uint32_t stepsPerPass() const { return stepsPerPass_; }
  double passPause() const { return passPause_; }
  // The Auto timer waits for its next pass; it does not run while a pass runs.
  bool autoTimerActive() const { return autoTimer_.isActive(); }
  int autoTimerPeriodMs() const { return autoPeriodMs_; }
  bool passRunning() const { return runner_.running(); }
  PassRunner& passRunner() { return runner_; }
  // The progress dialog of the pass that runs now, once it is shown.
  QProgressDialog* passProgress() const { return progress_; }

  // false: the fields into the controls. true: the controls into the fields in exchange
  // order, stopping at the first box whose text is not a valid number (message, focus).
  bool UpdateData(bool save);

  // Display.
  void ShowRecord() override;
  void RedrawShaft() override;
  void RefreshButtonsAndQueues() override;
  void InvalidateShaft() override;
  void RefreshLog() override;
  void HumanEntered(const Human& h) override;
  void HumanBoarded(const Human& h) override;
  void HumanRemoved(const Human& h) override;
  void ShowMessage(MessageIcon icon, std::string_view text) override;

 public slots:
  void OnStep();
  void OnPass();
  void OnAuto();
  void OnTimer();
  void OnStepsSpin(int delta);
  void OnEditChange();
  void OnReset();
  void OnExit();
  void OnAbout();
  void OnLogWindow();
  void OnTimeoutsWindow();
  void OnAddHuman();
  void OnCabinCall(int floor);
  void OnWriteLog();
  void OnLive();
  void OnMouseMove();
  // Cancel: the run (the pass, and Auto) ends after the step that runs now.
  void OnCancelRun();
  // The "&Log window" check mark and the "View &log" box follow the Log window's visibility.
  void SyncViewChecks();
  // The read-only properties of a passenger: a copy of his values now; nothing is copied back.
  void ShowHumanProperties(const Human& h);

  // Exit, Escape and the close box: the run ends after the step that runs now, then the dialog.
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenu();
  // One step of the model and what follows every step.
  void RunStep();
  // The protocol's store refused a line: "Write log" goes off and a message says why and how
  // much the protocol holds. The running pass or Auto has stopped by then.
  void ReportProtocolFull();
  void FlushDeferred();
  // What can be used depends on whether Auto is on and whether a pass runs; decided here only.
  void UpdateRunControls();
  bool AutoChecked() const;
  // A pass runs, or an opened session's commands.
  bool Running() const;
  void StartPass();
  // Auto off, and the pass that runs (if any) ends after its step for the given reason.
  void EndRun(PassRunner::End why);
  // The "&Auto" box unticked and its timer stopped.
  void AutoOff();
  void OnPassSlice();
  void OnPassFinished(PassRunner::End why);
  void ShowPassProgress();
  QLineEdit* box(int id) const;

  Simulator& sim_;
  BuiltDialog ui_;
  QWidget* content_ = nullptr;
  QMenuBar* menuBar_ = nullptr;
  std::map<int, QAction*> actions_;
  std::unique_ptr<insight::Insight> insight_;
  SessionControls* session_ = nullptr;
  std::vector<QMenu*> menus_;
  LogDialog* logWindow_ = nullptr;
  ShaftView* shaftView_ = nullptr;

  std::uint32_t stepsPerPass_ = 1;
  double passPause_ = 0.1;
  // Single-shot: started when Auto is switched on and again when each of its passes ends.
  QTimer autoTimer_;
  int autoPeriodMs_ = 0;
  PassRunner runner_;
  QElapsedTimer sinceRefresh_;
  // The dialog's result, when it was asked to end from inside a step.
  std::optional<int> endResult_;

  bool shownOnce_ = false;
  QProgressDialog* progress_ = nullptr;
  bool recordDirty_ = false;
  bool logDirty_ = false;
};

}  // namespace vantrel
