// The window's one model of the session: it owns the session (the random source, the model and
// the history) and the one run driver of passes, Auto and opening a session, decides what the
// user can use at every moment, turns what the user does into commands, and tells every window
// of changes through one throttled signal.
//
// While a run goes on, `changed` comes at most every kChangeIntervalMs and once as the run ends;
// when idle, once after every action. The windows read the model through its const face and
// draw what it holds then; what needs every step (the plots' samples) is a StepListener, told
// at once.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/MoveFollower.h"
#include "app/RunDriver.h"
#include "app/RunProgress.h"
#include "app/StepListener.h"
#include "model/Display.h"
#include "model/Random.h"
#include "session/Session.h"

class QProgressDialog;
class QWidget;

namespace vantrel {

class SessionFileReader;

// What the user can use: every menu item, button and box of the windows stands for one of
// these, and items of the same meaning for the same one.
enum class Use {
  kStep,               // "&Step" (and Enter)
  kPass,               // "&Pass"
  kAuto,               // "&Auto"
  kReset,              // "&Reset", its button and its menu item
  kViewLog,            // "View &log" and "&Log window"
  kAddHuman,           // "Add &human" and "Add &human window"
  kRunSettings,        // the steps per pass and pause boxes and the spin
  kTimeouts,           // "Timeouts tuning window"
  kExit,               // "&Exit" and Ctrl+Q
  kAbout,              // "About" and F1
  kWindowMenu,         // the window's own menu with its "&About"
  kOpenSession,        // "&Open session..."
  kSaveSession,        // "&Save session..."
  kBack,               // "&Back one step", Ctrl+Z, the History window's "&Back"
  kForward,            // "&Forward one step", Ctrl+Shift+Z, the History window's "&Forward"
  kGotoStep,           // "&Go to step...", a double-click in the Log
  kHistorySlider,      // the History window's slider
  kHistoryWindow,      // "H&istory window"
  kStatesWindow,       // "&States window"
  kStatisticsWindow,   // "S&tatistics window"
  kLive,               // "Li&ve"
  kWriteLog,           // "&Write log"
  kCabinCall,          // the cabin-call boxes
  kFloorCall,          // the floor call buttons
  kClearLog,           // the Log window's "Clear"
  kBreakpointsWindow,  // "&Breakpoints window"
  kEditBreakpoints,    // the Breakpoints window's add, change, enable and delete, and the
                       // "Break on ..." items of the States and Log windows
  kRunToHit,           // "&Run to next hit" (F5)
  kBackToHit,          // "Back to &previous hit" (Shift+F5)
  kContinueHit,        // "&Continue over this hit"
};

class SessionModel : public QObject, public session::Observer, public Display {
  Q_OBJECT
 public:
  // While a run goes on, the windows are told at most this often.
  static constexpr int kChangeIntervalMs = 40;
  // A run that goes longer than this shows its progress.
  static constexpr int kProgressAfterMs = kRunProgressAfterMs;
  // A change bit beside session::Change: a run began or ended, or Auto was switched, so what
  // is usable changed.
  static constexpr unsigned kRunChanged = 1u << 8;
  // A change bit: a breakpoint stopped a run, "Back to previous hit" moved to one or found
  // none, or what was said of the last hit no longer stands (see lastHit).
  static constexpr unsigned kHitChanged = 1u << 9;

  // Where a breakpoint stopped a run or "Back to previous hit" went: the breakpoint's place in
  // the session's list and the step.
  struct Hit {
    std::size_t breakpoint = 0;
    std::uint32_t step = 0;
    bool back = false;  // found by going back
  };

  // The answer to "Save the session first?" before unsaved work would be dropped.
  enum class Answer { kSave, kDiscard, kCancel };
  using UnsavedQuestion = std::function<Answer(QWidget* parent)>;
  // The one way that question is asked; empty for the program's own message box. Tests answer
  // it without a box.
  static void setUnsavedQuestion(UnsavedQuestion question);

  // The session's random source starts from seed; the model is made but not started.
  explicit SessionModel(std::uint32_t seed = TimeSeed(), QObject* parent = nullptr)
      : SessionModel(seed, {}, parent) {}
  // The same with the history's checkpoints spaced as given: wide gaps make long moves of a
  // short session, for tests.
  SessionModel(std::uint32_t seed, session::CheckpointSpacing spacing, QObject* parent = nullptr);
  ~SessionModel() override;

  // Where the protocol's bytes live (protocol/Store.h); false when they stay in memory, with the
  // reason in *error when the store's folder could not be used.
  bool UseProtocolStore(const StoreSettings& settings, std::string* error);
  // The store the environment names; returns what went wrong, empty when nothing did.
  std::string UseProtocolStoreFromEnvironment();
  // The window that hosts the messages, the progress and the file dialogs; null for none.
  void setHost(QWidget* host) { host_ = host; }
  // Both must outlive their use; null for none.
  void setStepListener(StepListener* listener) { listener_ = listener; }
  void setMoveFollower(MoveFollower* follower) { follower_ = follower; }
  void setAutomatonObserver(AutomatonObserver* observer) {
    session_.SetAutomatonObserver(observer);
  }

  // The model starts as the program does, and the session begins.
  void Start();

  const session::Session& session() const { return session_; }
  const Simulator& model() const { return session_.model(); }
  // For the Log view: the protocol's clears and shortenings, and the view's own marks.
  ProtocolWatch& protocolWatch() { return session_.protocolWatch(); }

  // Whether the user can use this now: the one place that decides it.
  bool enabled(Use use) const;
  // A run goes on: a pass, or a session being read or opened.
  bool running() const { return driver_.running() || reader_ != nullptr; }
  // The run that goes on is a move in time.
  bool moving() const { return driver_.moving(); }
  // The session file is being read (a FIFO waiting for its writer, say).
  bool reading() const { return reader_ != nullptr; }
  bool autoOn() const { return autoOn_; }
  // The Auto timer waits for its next pass; it does not run while a pass runs.
  bool autoTimerActive() const { return autoTimer_.isActive(); }
  int autoPeriodMs() const { return autoPeriodMs_; }
  RunDriver& runDriver() { return driver_; }
  // The progress window of the run that goes on, once it is shown.
  QProgressDialog* progress() const { return progress_; }

  // Makes one command the user gave, when its control is usable (else refused). A step that
  // fills the protocol's store turns "Write log" off and says so.
  session::Outcome Do(const session::Command& c);
  // Moves to step k of the history, bringing the plots' samples of the steps leading to it;
  // false, changing nothing, when moves are not usable or k is out of range. The move runs as
  // a run of the driver: one that fits in a slice is over on return; a longer one goes on from
  // the event loop, its progress shown after kProgressAfterMs, until the session stands at k and
  // the move's follower (the Log) shows it. Cancel brings the session back to the moment it
  // showed before the move (a Cancel of that return leaves it where the return has reached).
  // A move asked for during a move takes its place, from the step the first was going to; any
  // other command ends the move where its replay has reached, and is made there.
  bool Goto(std::uint32_t step);
  bool Back();
  bool Forward();
  // A pass of `steps` steps from the event loop; one that fits in a slice is over on return.
  void Pass(std::uint32_t steps);
  // Auto: a pass of `steps` every time the pause of periodMs has gone by since the last ended.
  // Switched on during a pass, the first pause starts when that pass ends.
  void StartAuto(std::uint32_t steps, int periodMs);
  // Auto off, and the run that goes on (if any) ends after its slice for the given reason.
  void StopRun(RunDriver::End why);

  // Breakpoints. Step, a pass and Auto stop after the first step at which an enabled one holds;
  // an opened session replays whole.
  // The last hit, while the model still shows its step and the breakpoints are as they were.
  const std::optional<Hit>& lastHit() const { return lastHit_; }
  // "Back to previous hit" found no earlier step (until the next step, move or change).
  bool noEarlierHit() const { return noEarlierHit_; }
  // A pass up to the model's last step that stops at the next hit.
  void RunToNextHit();
  // Moves to the latest earlier step at which an enabled breakpoint held; false (and
  // noEarlierHit) when there is none.
  bool BackToHit();
  // Runs on what the hit stopped: the rest of the pass, then Auto again if it was on.
  void ContinueOverHit();

  // Writes the session up to the moment shown; a failure is shown in a message naming the file.
  bool SaveSession(const QString& path);
  // Reads the file from the event loop (a FIFO may keep it waiting, with the progress window's
  // Cancel to give up, which changes nothing), checks it whole (a bad one is named in a message
  // and changes nothing), asks about unsaved work, then begins the session anew as a fresh run
  // and replays the file's commands as they were recorded, from its text, a slice at a time.
  // False when it was refused at once; true when it runs or waits for the file.
  bool OpenSession(const QString& path);
  // The same two with the file dialogs.
  bool ChooseAndSave();
  void ChooseAndOpen();
  // Before unsaved work is dropped: asks Save / Discard / Cancel when there is any. True when
  // the caller may go on (nothing unsaved, saved, or discarded).
  bool SettleUnsaved(QWidget* parent);

  // Tells the windows of what changed, now.
  void Flush();

  // session::Observer.
  void SessionChanged(unsigned changes) override;
  // Display: every refresh is a change to tell; the model's messages are shown on the host.
  void ShowRecord() override { Note(session::kModel); }
  void RedrawShaft() override { Note(session::kModel); }
  void RefreshButtonsAndQueues() override { Note(session::kModel); }
  void InvalidateShaft() override { Note(session::kModel); }
  void RefreshLog() override { Note(session::kModel); }
  void HumanEntered(const Human&) override { Note(session::kModel); }
  void HumanBoarded(const Human&) override { Note(session::kModel); }
  void HumanRemoved(const Human&) override { Note(session::kModel); }
  void ShowMessage(MessageIcon icon, std::string_view text) override;

 public slots:
  // The Auto timer's tick: the next pass.
  void OnAutoTimer();
  // Cancel in the progress window: the run ends after its slice, and Auto goes off.
  void OnCancelRun() { StopRun(RunDriver::End::kCancelled); }

 signals:
  // What changed since the last time (session::Change bits and kRunChanged).
  void changed(unsigned changes);
  // A run has ended (after `changed` told of it).
  void runFinished(RunDriver::End why);

 private:
  enum class RunKind { kPass, kOpen, kMove };
  // Counts the operations that run now; changes made outside any are told from the event loop.
  struct Busy {
    explicit Busy(SessionModel& m) : model(m) { ++model.busy_; }
    ~Busy() { --model.busy_; }
    SessionModel& model;
  };

  bool Idle() const { return !running() && !autoOn_; }
  // Moves are usable when idle and during a move, which a new one replaces.
  bool MovesUsable() const { return !autoOn_ && (!running() || moving()); }
  // The step a Back or Forward starts from: where the move under way goes, else the moment shown.
  std::uint32_t Shown() const { return moving() ? driver_.moveTarget() : session_.Current(); }
  // A move under way ends where its replay has reached, with nothing brought back.
  void EndMove();
  bool CanMake(session::Kind kind) const;
  void Note(unsigned changes) {
    pending_ |= changes;
    if (busy_ == 0 && !running() && !idleFlush_.isActive()) idleFlush_.start();
  }
  // After an action of the user: told at once unless a run goes on (its slices tell).
  void EndOfAction() {
    if (!running()) Flush();
  }
  // Moves to the step, the plots' samples with it; MoveTo then tells the windows.
  bool MoveQuietly(std::uint32_t step);
  bool MoveTo(std::uint32_t step);
  void StartRun(RunKind kind, std::vector<session::Command> commands);
  void AfterRunStart();
  // The file has been read: checked, then opened.
  bool OnSessionRead();
  // Ends the reading of a session file, which changed nothing.
  void CancelRead(RunDriver::End why);
  void ForgetHit();
  void OnSliceDone();
  void OnRunFinished(RunDriver::End why);
  void OnMoveFinished(RunDriver::End why);
  void ShowProgress();
  void ShowProgressFigures();
  void CloseProgress();
  void AutoOff();
  void ReportProtocolFull();

  session::Session session_;
  RunDriver driver_;
  RunKind runKind_ = RunKind::kPass;
  QPointer<QWidget> host_;
  StepListener* listener_ = nullptr;
  unsigned pending_ = 0;
  int busy_ = 0;
  bool ownMove_ = false;  // a move of ours: its replay brings the samples itself
  MoveFollower* follower_ = nullptr;
  std::uint32_t moveOrigin_ = 0;  // the moment shown before the move, where Cancel goes back to
  bool returning_ = false;        // the move brings the session back after a Cancel
  bool superseded_ = false;       // the move is being replaced by another move
  bool endingMove_ = false;       // the move is being ended by another command
  QTimer idleFlush_;
  QElapsedTimer sinceFlush_;
  // Auto: single-shot, started when switched on and again when each of its passes ends.
  QTimer autoTimer_;
  bool autoOn_ = false;
  std::uint32_t autoSteps_ = 1;
  int autoPeriodMs_ = 0;
  QProgressDialog* progress_ = nullptr;
  QString openedPath_;
  SessionFileReader* reader_ = nullptr;  // while the file is read
  std::optional<Hit> lastHit_;
  bool noEarlierHit_ = false;
  // What "Continue over this hit" runs on: the steps the stopped pass had left, and Auto.
  struct Resume {
    std::uint64_t steps = 0;
    bool autoOn = false;
    std::uint32_t autoSteps = 1;
    int autoPeriodMs = 0;
  };
  std::optional<Resume> resume_;
  bool settingHit_ = false;  // the steps and moves of a hit's own making keep what it says
};

}  // namespace vantrel
