// The main window: the shaft picture, the run controls, the counters, the cabin-call boxes,
// the menu. It shows the session model whenever the model tells of a change, and turns what the
// user does into the model's commands; the model decides what is usable.
#pragma once

#include <QDialog>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/DialogBuilder.h"
#include "app/RunDriver.h"
#include "model/Human.h"

class QAction;
class QLineEdit;
class QMenu;
class QMenuBar;

namespace vantrel {

class BreakpointMenu;
class LogDialog;
class SessionMenu;
class SessionModel;
class ShaftView;
class VerifyWindow;
namespace insight {
class Insight;
}

class MainDialog : public QDialog {
  Q_OBJECT
 public:
  // The window wires itself to the model and then starts it.
  explicit MainDialog(SessionModel& model, QWidget* parent = nullptr);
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
  SessionModel& model() const { return model_; }
  // The States and Statistics windows' driver.
  insight::Insight& insight() const { return *insight_; }
  // The session's menu items and the History window.
  SessionMenu& sessionMenu() const { return *sessionMenu_; }
  // The breakpoints' menu items and the Breakpoints window.
  BreakpointMenu& breakpointMenu() const { return *breakpointMenu_; }
  // Model → "Verify..." shows it.
  VerifyWindow* verifyWindow() const { return verifyWindow_; }

  // The window's own settings, which steer the runs and are no commands to the model.
  std::uint32_t stepsPerPass() const { return stepsPerPass_; }
  double passPause() const { return passPause_; }

  // false: the model and the window's settings into the controls. true: the boxes into the
  // window's settings in exchange order (steps per pass, then the pause), stopping at the first
  // box whose text is not a valid number, with a message naming it and the focus on it; the
  // settings read before it keep their new values.
  bool UpdateData(bool save);

 public slots:
  void OnStep();
  void OnPass();
  void OnAuto();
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
  // The "&Log window" check mark and the "View &log" box follow the Log window's visibility.
  void SyncViewChecks();
  // The read-only properties of a passenger: a copy of his values now; nothing is copied back.
  void ShowHumanProperties(const Human& h);

  // Exit, Escape and the close box: the run ends after its slice; unsaved work is asked about;
  // then the dialog ends.
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenu();
  // Everything shown follows the model.
  void OnModelChanged(unsigned changes);
  void OnRunFinished(RunDriver::End why);
  // The switches show what the model holds.
  void ShowSwitches();
  // Every control and menu item is usable as the model says.
  void UpdateControls();
  QLineEdit* box(int id) const;

  SessionModel& model_;
  BuiltDialog ui_;
  QWidget* content_ = nullptr;
  QMenuBar* menuBar_ = nullptr;
  std::map<int, QAction*> actions_;
  std::unique_ptr<insight::Insight> insight_;
  SessionMenu* sessionMenu_ = nullptr;
  BreakpointMenu* breakpointMenu_ = nullptr;
  VerifyWindow* verifyWindow_ = nullptr;
  std::vector<QMenu*> menus_;
  LogDialog* logWindow_ = nullptr;
  ShaftView* shaftView_ = nullptr;

  std::uint32_t stepsPerPass_ = 1;
  double passPause_ = 0.1;
  // The dialog's result, when it was asked to end from inside a slice of a run.
  std::optional<int> endResult_;
  bool shownOnce_ = false;
};

}  // namespace vantrel
