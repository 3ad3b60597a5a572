// The session's menu items: "Open session...", "Save session...", "Back one step", "Forward one
// step" and "Go to step..." in the Model menu, "History window" in the View menu, and the
// History window itself. Each item asks the session model, which decides when it is usable.
#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QWidget;

namespace vantrel {

class HistoryWindow;
class SessionModel;

class SessionMenu : public QObject {
  Q_OBJECT
 public:
  // The items are added to `model` before its last item (Exit) and to `view`; the windows hold
  // them too, so their shortcuts work wherever the focus is in them.
  SessionMenu(SessionModel& session, QMenu* model, QMenu* view, QWidget* window,
              QWidget* logWindow);
  ~SessionMenu() override;

  QAction* openAction() const { return open_; }
  QAction* saveAction() const { return save_; }
  QAction* backAction() const { return back_; }
  QAction* forwardAction() const { return forward_; }
  QAction* gotoAction() const { return goto_; }
  QAction* historyWindowAction() const { return historyWindowAction_; }
  // The History window, made on first use (shown or not).
  HistoryWindow* historyWindow();

  // Asks for a step and goes there.
  void AskStep();
  void ShowHistoryWindow();

 private:
  void Refresh();

  SessionModel& session_;
  QWidget* window_;
  QPointer<HistoryWindow> historyWindow_;
  QAction* open_ = nullptr;
  QAction* save_ = nullptr;
  QAction* back_ = nullptr;
  QAction* forward_ = nullptr;
  QAction* goto_ = nullptr;
  QAction* historyWindowAction_ = nullptr;
};

}  // namespace vantrel
