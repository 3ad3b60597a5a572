// The main window's session and time travel: the history of what the user did, saving it as a
// session file and opening one, and moving to any step of it (Back, Forward, Go to step, the
// History window, a double-click in the Log). Every move brings every window along.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>

#include "app/RunProgress.h"
#include "model/History.h"

class QAction;
class QMenu;
class QProgressDialog;
class QWidget;

namespace vantrel {

class HistoryWindow;
class LogDialog;
class SessionRunner;
class Simulator;
namespace insight {
class Insight;
}

class SessionControls : public QObject {
  Q_OBJECT
 public:
  // An opened session that runs longer than this shows its progress.
  static constexpr int kProgressAfterMs = kRunProgressAfterMs;

  // The model must be started; startSeed is the seed its random source was given at start-up,
  // the first line of every saved session. The window hosts the dialogs.
  SessionControls(Simulator& sim, std::uint32_t startSeed, insight::Insight& insight,
                  LogDialog& log, QWidget* window);
  ~SessionControls() override;

  History& history() { return *history_; }
  std::uint32_t startSeed() const { return startSeed_; }

  // Adds "Open session...", "Save session...", "Back one step", "Forward one step" and "Go to
  // step..." to the Model menu before its last item, and "History window" to the View menu.
  void addMenuItems(QMenu* model, QMenu* view);
  QAction* openAction() const { return open_; }
  QAction* saveAction() const { return save_; }
  QAction* backAction() const { return back_; }
  QAction* forwardAction() const { return forward_; }
  QAction* gotoAction() const { return goto_; }
  QAction* historyWindowAction() const { return historyWindowAction_; }

  // Whether the user may act on the model now (no pass runs, Auto is off); the session's
  // commands follow it.
  void setIdle(bool idle);
  // An opened session runs.
  bool running() const;
  SessionRunner* runner() const { return runner_; }
  QProgressDialog* progress() const { return progress_; }
  HistoryWindow* historyWindow();

  // After the model changed: the History window shows the history's range.
  void refresh();

  bool goTo(std::uint32_t step);
  bool back();
  bool forward();
  // Asks for a step and goes there.
  void askStep();
  // Writes the session up to the moment shown; a failure is shown in a message naming the file.
  bool saveSession(const QString& path);
  // Checks the file whole; a bad one is named in a message and changes nothing. Then the model
  // is reset to its start-up state and the session's commands run as a pass does.
  bool openSession(const QString& path);
  void chooseAndSave();
  void chooseAndOpen();
  void showHistoryWindow();

 signals:
  // An opened session starts and ends running: the window's own controls wait meanwhile.
  void runStarted();
  void runFinished();
  // The model moved in time, or an opened session's run ended: every window shows it.
  void moved();

 private:
  void OnRunSlice();
  void OnRunFinished(bool completed);
  // Brings the windows to the moment shown; the Statistics plots get the steps leading to it.
  void FollowMove();
  void UpdateActions();

  Simulator& sim_;
  std::uint32_t startSeed_;
  insight::Insight& insight_;
  LogDialog& log_;
  QWidget* window_;
  std::unique_ptr<History> history_;
  SessionRunner* runner_ = nullptr;
  QPointer<HistoryWindow> historyWindow_;
  QProgressDialog* progress_ = nullptr;
  QString openedPath_;
  bool idle_ = true;
  QAction* open_ = nullptr;
  QAction* save_ = nullptr;
  QAction* back_ = nullptr;
  QAction* forward_ = nullptr;
  QAction* goto_ = nullptr;
  QAction* historyWindowAction_ = nullptr;
};

}  // namespace vantrel
