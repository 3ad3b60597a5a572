// The breakpoints' menu items: "Run to next hit" (F5), "Back to previous hit" (Shift+F5) and
// "Continue over this hit" in the Model menu, "Breakpoints window" in the View menu, the
// Breakpoints window itself, and the places a breakpoint is set from where the user looks: a
// right-click on a state or an arc of the States window, on a line of the Log, and the Log's
// find bar. Each item asks the session model, which decides when it is usable.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;
class QWidget;

namespace vantrel {

class BreakpointsWindow;
class LogDialog;
class SessionModel;
namespace insight {
class Insight;
}

class BreakpointMenu : public QObject {
  Q_OBJECT
 public:
  // The items go before the Model menu's last item (Exit) and at the end of the View menu; the
  // main window and the Log window hold them too, so their shortcuts work in either.
  BreakpointMenu(SessionModel& session, QMenu* model, QMenu* view, QWidget* window,
                 LogDialog* logWindow, insight::Insight& insight);
  ~BreakpointMenu() override;

  QAction* runToHitAction() const { return runToHit_; }
  QAction* backToHitAction() const { return backToHit_; }
  QAction* continueAction() const { return continue_; }
  QAction* windowAction() const { return windowAction_; }
  // "Break on lines like this", in the Log's context menu.
  QAction* logLineAction() const { return logLine_; }
  // The Breakpoints window, made on first use (shown or not).
  BreakpointsWindow* window();
  void ShowWindow();

  // A breakpoint on the condition, from the States window or the Log; false when it was not
  // made (the window's status line says why).
  bool BreakOn(const QString& condition);
  // The condition of a Log line: a text breakpoint on the line as it is shown, numbers and all.
  static QString LineCondition(const QString& line, bool english);

 private:
  void Refresh(unsigned changes);

  SessionModel& session_;
  QWidget* parent_;
  LogDialog* log_;
  insight::Insight& insight_;
  QPointer<BreakpointsWindow> window_;
  QAction* runToHit_ = nullptr;
  QAction* backToHit_ = nullptr;
  QAction* continue_ = nullptr;
  QAction* windowAction_ = nullptr;
  QAction* logLine_ = nullptr;
};

}  // namespace vantrel
