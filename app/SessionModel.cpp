#include "app/SessionModel.h"

#include <QDateTime>
#include <QFile>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStringList>
#include <algorithm>
#include <utility>

#include "app/DialogBuilder.h"
#include "app/FileDialogs.h"
#include "app/MessageBox.h"
#include "app/SessionFile.h"
#include "app/Settings.h"
#include "app/insight/SampleRing.h"
#include "model/SaveFile.h"
#include "protocol/Store.h"

namespace vantrel {

using session::Command;
using session::Kind;

namespace {

// A move replays at least this many steps into its moment, so the plots show the steps that
// lead to it.
constexpr auto kMoveLead = static_cast<std::uint32_t>(insight::SampleRing::kCapacity);

QStringList SessionFilters() {
  return {QStringLiteral("Sessions (*.scenario)"), QStringLiteral("All files (*)")};
}

SessionModel::UnsavedQuestion& Question() {
  static SessionModel::UnsavedQuestion question;
  return question;
}

SessionModel::Answer AskWithMessageBox(QWidget* parent) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Vantrel"),
                  QObject::tr("The session has changes that are not saved."),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
  box.setInformativeText(QObject::tr("Save them as a session file first?"));
  box.setDefaultButton(QMessageBox::Save);
  box.setEscapeButton(QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Save:
      return SessionModel::Answer::kSave;
    case QMessageBox::Discard:
      return SessionModel::Answer::kDiscard;
    default:
      return SessionModel::Answer::kCancel;
  }
}

}  // namespace

void SessionModel::setUnsavedQuestion(UnsavedQuestion question) {
  Question() = std::move(question);
}

SessionModel::SessionModel(std::uint32_t seed, session::CheckpointSpacing spacing, QObject* parent)
    : QObject(parent), session_(seed, spacing), driver_(session_) {
  session_.SetDisplay(this);
  session_.SetObserver(this);
  idleFlush_.setSingleShot(true);
  idleFlush_.setInterval(0);
  connect(&idleFlush_, &QTimer::timeout, this, &SessionModel::Flush);
  autoTimer_.setSingleShot(true);
  // Never early: the pause between two passes is at least the one asked for.
  autoTimer_.setTimerType(Qt::PreciseTimer);
  connect(&autoTimer_, &QTimer::timeout, this, &SessionModel::OnAutoTimer);
  connect(&driver_, &RunDriver::sliceDone, this, &SessionModel::OnSliceDone);
  connect(&driver_, &RunDriver::finished, this,
          [this](RunDriver::End why, std::uint64_t) { OnRunFinished(why); });
  sinceFlush_.start();
}

SessionModel::~SessionModel() {
  driver_.disconnect(this);
  session_.SetObserver(nullptr);
  session_.SetDisplay(nullptr);
  session_.SetAutomatonObserver(nullptr);
  delete progress_;
}

bool SessionModel::UseProtocolStore(const StoreSettings& settings, std::string* error) {
  return session_.UseProtocolStore(settings, error);
}

std::string SessionModel::UseProtocolStoreFromEnvironment() {
  std::string problem;
  const StoreSettings settings = StoreSettingsFromEnvironment(&problem);
  std::string why;
  if (!session_.UseProtocolStore(settings, &why) && !why.empty())
    problem += (problem.empty() ? "" : "\n") + why + "; the protocol is kept in memory.";
  return problem;
}

void SessionModel::Start() {
  {
    Busy busy(*this);
    session_.Start();
  }
  EndOfAction();
}

// ---- What can be used ----

// Under Auto or during a run, the commands that run steps, reset the model, change the pass,
// open a dialog or move in time are greyed. "&Exit" is greyed under Auto only: during a run it
// ends the program like Escape and the close box, which are never refused. "&Auto", "Li&ve",
// "&Write log", the calls, "Clear" and the windows that only show stay usable; a call or a
// switch acts between two slices.
bool SessionModel::enabled(Use use) const {
  switch (use) {
    case Use::kStep:
    case Use::kPass:
    case Use::kReset:
    case Use::kViewLog:
    case Use::kAddHuman:
    case Use::kRunSettings:
    case Use::kTimeouts:
    case Use::kAbout:
    case Use::kOpenSession:
    case Use::kSaveSession:
      return Idle();
    case Use::kBack:
      return MovesUsable() && Shown() > session_.First();
    case Use::kForward:
      return MovesUsable() && Shown() < session_.Latest();
    case Use::kGotoStep:
    case Use::kHistorySlider:
      return MovesUsable() && session_.CanDo(Kind::kGoto);
    case Use::kExit:
      return !autoOn_;
    case Use::kEditBreakpoints:
      return Idle();
    case Use::kRunToHit:
      return Idle() && session_.breakpoints().AnyEnabled() &&
             model().record().modelTime < session::Session::kLastStep;
    case Use::kBackToHit:
      return Idle() && session_.breakpoints().AnyEnabled() && session_.CanGoBack();
    case Use::kContinueHit:
      return Idle() && resume_ && (resume_->steps > 0 || resume_->autoOn);
    case Use::kBreakpointsWindow:
    case Use::kAuto:
    case Use::kWindowMenu:
    case Use::kHistoryWindow:
    case Use::kStatesWindow:
    case Use::kStatisticsWindow:
    case Use::kLive:
    case Use::kWriteLog:
    case Use::kCabinCall:
    case Use::kFloorCall:
    case Use::kClearLog:
      return true;
  }
  return false;
}

bool SessionModel::CanMake(Kind kind) const {
  switch (kind) {
    case Kind::kStep:
      return enabled(Use::kStep);
    case Kind::kReset:
      return enabled(Use::kReset);
    case Kind::kCall:
      return enabled(Use::kFloorCall);
    case Kind::kCabin:
      return enabled(Use::kCabinCall);
    case Kind::kHuman:
    case Kind::kHumanCancel:
      return enabled(Use::kAddHuman);
    case Kind::kWriteLog:
      return enabled(Use::kWriteLog);
    case Kind::kLive:
      return enabled(Use::kLive);
    case Kind::kTimeout:
      return enabled(Use::kTimeouts);
    case Kind::kClear:
      return enabled(Use::kClearLog);
    case Kind::kGoto:
      return enabled(Use::kGotoStep);
    case Kind::kBreak:
    case Kind::kUnbreak:
      return enabled(Use::kEditBreakpoints);
    // The scenario's own commands have no control; they wait for the model to be idle.
    default:
      return Idle();
  }
}

// ---- Commands and moves ----

session::Outcome SessionModel::Do(const Command& c) {
  session::Outcome o;
  if (!CanMake(c.kind)) {
    o.status = session::Outcome::Status::kRefused;
    return o;
  }
  if (c.kind == Kind::kGoto) {
    if (!Goto(c.toStep)) o.status = session::Outcome::Status::kFailed;
    return o;
  }
  EndMove();
  {
    Busy busy(*this);
    if (c.kind == Kind::kStep && session_.breakpoints().AnyEnabled()) {
      // The window's Step stops at a hit too, and says which.
      const session::Session::HitStop h = session_.RunToHit(c.steps);
      o.steps = h.steps;
      if (h.steps == 0) o.status = session::Outcome::Status::kUnchanged;
      if (h.breakpoint) {
        lastHit_ = Hit{*h.breakpoint, session_.Current(), false};
        resume_ = Resume{c.steps - h.steps, false, 1, 0};
        Note(kHitChanged);
      }
    } else {
      o = session_.Do(c);
    }
  }
  if (c.kind == Kind::kStep && model().protocol().Full() && model().record().writeLog)
    ReportProtocolFull();
  EndOfAction();
  return o;
}

bool SessionModel::MoveQuietly(std::uint32_t step) {
  if (step < session_.First() || step > session_.Latest()) return false;
  Busy busy(*this);
  if (listener_) listener_->StepsForgotten();
  ownMove_ = true;
  session_.Goto(step, kMoveLead, [this] {
    if (listener_) listener_->AfterStep();
  });
  ownMove_ = false;
  return true;
}

bool SessionModel::MoveTo(std::uint32_t step) {
  if (step < session_.First() || step > session_.Latest()) return false;
  if (moving()) {
    // The new move starts where the replay of the one it replaces has reached; the moment to
    // come back to on Cancel stays the one shown before the first.
    superseded_ = true;
    driver_.Stop(RunDriver::End::kCancelled);
    superseded_ = false;
    returning_ = false;
  } else if (!returning_) {
    moveOrigin_ = session_.Current();
  }
  if (listener_) listener_->StepsForgotten();
  ownMove_ = true;
  runKind_ = RunKind::kMove;
  sinceFlush_.start();
  std::function<bool(int)> follow;
  if (follower_) follow = [this](int ms) { return follower_->CatchUp(ms); };
  driver_.StartMove(
      step, kMoveLead,
      [this] {
        if (listener_) listener_->AfterStep();
      },
      std::move(follow));
  AfterRunStart();
  return true;
}

void SessionModel::EndMove() {
  if (!moving()) return;
  endingMove_ = true;
  driver_.Stop(RunDriver::End::kCancelled);
  endingMove_ = false;
}

bool SessionModel::Goto(std::uint32_t step) { return enabled(Use::kGotoStep) && MoveTo(step); }

bool SessionModel::Back() { return enabled(Use::kBack) && MoveTo(Shown() - 1); }

bool SessionModel::Forward() { return enabled(Use::kForward) && MoveTo(Shown() + 1); }

void SessionModel::SessionChanged(unsigned changes) {
  if (!settingHit_ && (changes & (session::kStepped | session::kMoved | session::kReset |
                                  session::kHistory | session::kBreakpoints)))
    ForgetHit();
  if (listener_) {
    if (changes & session::kStepped) listener_->AfterStep();
    if ((changes & session::kReset) || ((changes & session::kMoved) && !ownMove_))
      listener_->StepsForgotten();
    if (changes & (session::kReset | session::kMoved)) listener_->MomentShown();
  }
  Note(changes);
}

void SessionModel::ShowMessage(MessageIcon icon, std::string_view text) {
  // What is shown behind the message is the model as it stands now.
  Flush();
  ShowMessageBox(host_, icon, ToQString(text));
}

// The protocol's store refused a line: "Write log" goes off and a message says why and how
// much the protocol holds. The run that went on has stopped by then.
void SessionModel::ReportProtocolFull() {
  {
    Busy busy(*this);
    session_.Do(Command::WriteLog(false));
  }
  ShowMessage(MessageIcon::kWarning,
              model().protocol().FullMessage() + " The run has stopped and \"Write log\" is off.");
}

void SessionModel::Flush() {
  idleFlush_.stop();
  sinceFlush_.start();
  const unsigned changes = std::exchange(pending_, 0u);
  if (changes != 0) emit changed(changes);
}

// ---- Runs: passes, Auto, opening a session ----

void SessionModel::Pass(std::uint32_t steps) {
  if (enabled(Use::kPass)) StartRun(RunKind::kPass, {Command::Step(steps)});
}

void SessionModel::StartRun(RunKind kind, std::vector<Command> commands) {
  runKind_ = kind;
  sinceFlush_.start();
  ForgetHit();
  driver_.Start(std::move(commands), kind == RunKind::kPass);
  AfterRunStart();
}

void SessionModel::AfterRunStart() {
  // The first slice has run; a short run is over already and has been told.
  if (driver_.running()) {
    Note(kRunChanged);
    Flush();
  }
}

void SessionModel::OnSliceDone() {
  if (!progress_ && driver_.elapsedMs() >= kProgressAfterMs) ShowProgress();
  // A move tells of the moment reached at once; its follower catches up from there.
  if (runKind_ == RunKind::kMove && (pending_ & session::kMoved)) {
    Flush();
    ShowProgressFigures();
    return;
  }
  if (sinceFlush_.elapsed() < kChangeIntervalMs) return;
  Flush();
  ShowProgressFigures();
}

void SessionModel::ShowProgress() {
  progress_ = ShowRunProgress(host_, this, &SessionModel::OnCancelRun);
  ShowProgressFigures();
}

void SessionModel::ShowProgressFigures() {
  if (!progress_) return;
  // A longer text widens the window; it grows about its centre, where it stands.
  const QRect before = progress_->geometry();
  if (reader_) {
    progress_->setLabelText(tr("Opening the session: waiting for \"%1\"").arg(openedPath_));
    progress_->setValue(0);
  } else if (runKind_ == RunKind::kMove) {
    const QString to = returning_ ? tr("Going back to step %1").arg(driver_.moveTarget())
                                  : tr("Going to step %1").arg(driver_.moveTarget());
    if (session_.Moving() || !follower_) {
      progress_->setLabelText(
          tr("%1: %2 of %3 steps replayed").arg(to).arg(driver_.done()).arg(driver_.total()));
      progress_->setValue(RunProgressValue(driver_.done(), driver_.total()));
    } else {
      const std::uint64_t done = follower_->CatchUpDone(), total = follower_->CatchUpTotal();
      constexpr double kMiB = 1024.0 * 1024.0;
      progress_->setLabelText(tr("%1: the Log has read %2 of %3 MiB")
                                  .arg(to)
                                  .arg(static_cast<double>(done) / kMiB, 0, 'f', 0)
                                  .arg(static_cast<double>(total) / kMiB, 0, 'f', 0));
      progress_->setValue(RunProgressValue(done, total));
    }
  } else {
    const std::uint64_t done = driver_.done(), total = driver_.total();
    progress_->setLabelText(
        runKind_ == RunKind::kOpen
            ? tr("Opening the session: %1 of %2 steps done").arg(done).arg(total)
            : tr("Pass: %1 of %2 steps done").arg(done).arg(total));
    progress_->setValue(RunProgressValue(done, total));
  }
  if (progress_->size() != before.size())
    progress_->move(before.center() - progress_->rect().center());
}

void SessionModel::CloseProgress() {
  if (!progress_) return;
  progress_->disconnect(this);
  progress_->hide();
  progress_->deleteLater();  // its own Cancel button may be what ended the run
  progress_ = nullptr;
}

void SessionModel::OnRunFinished(RunDriver::End why) {
  if (runKind_ == RunKind::kMove) {
    OnMoveFinished(why);
    return;
  }
  // Under Auto one progress window stays for the whole run, through the pauses.
  if (why != RunDriver::End::kCompleted || !autoOn_ || runKind_ != RunKind::kPass) CloseProgress();
  const bool opened = runKind_ == RunKind::kOpen;
  if (why == RunDriver::End::kBreakpoint && driver_.hit()) {
    lastHit_ = Hit{*driver_.hit(), session_.Current(), false};
    resume_ = Resume{driver_.total() - driver_.done(), autoOn_, autoSteps_, autoPeriodMs_};
    Note(kHitChanged);
  }
  if (opened) {
    // The windows show the moment reached, the plots with the steps leading to it.
    MoveQuietly(session_.Current());
    // What was opened is what the file holds, until the next change.
    if (why == RunDriver::End::kCompleted) session_.MarkSaved();
  }
  if (why != RunDriver::End::kCompleted) {
    // A run cut short ends Auto.
    AutoOff();
  }
  Note(kRunChanged);
  Flush();
  if (why == RunDriver::End::kProtocolFull) ReportProtocolFull();
  const std::vector<std::uint64_t>& skipped = driver_.skippedSaves();
  if (opened && !skipped.empty()) {
    QStringList lines;
    for (std::uint64_t line : skipped) lines << QString::number(line);
    ShowMessageBox(host_, MessageIcon::kWarning,
                   tr("The session \"%1\" saves the protocol on line(s) %2; those saves were "
                      "skipped.")
                       .arg(openedPath_, lines.join(QStringLiteral(", "))));
  }
  emit runFinished(why);
  // The pause is counted from when the windows show the end of the pass, so the user sees each
  // result for the whole pause and no tick is ever overdue.
  if (why == RunDriver::End::kCompleted && autoOn_ && !running()) autoTimer_.start(autoPeriodMs_);
}

void SessionModel::OnMoveFinished(RunDriver::End why) {
  ownMove_ = false;
  // Cancelled by the user: back to the moment shown before the move; a move that another
  // command ends or replaces, or a return cancelled, stays where it has reached.
  const bool goBack = why == RunDriver::End::kCancelled && !superseded_ && !endingMove_ &&
                      !returning_ && session_.Current() != moveOrigin_;
  if (!superseded_) {
    returning_ = false;
    CloseProgress();
  }
  if (why == RunDriver::End::kClosing) AutoOff();
  Note(kRunChanged);
  if (!superseded_) Flush();
  emit runFinished(why);
  if (goBack) {
    returning_ = true;
    MoveTo(moveOrigin_);
  }
  // Auto switched on during the move starts its first pause now.
  if (autoOn_ && !running() && !autoTimer_.isActive()) autoTimer_.start(autoPeriodMs_);
}

void SessionModel::StartAuto(std::uint32_t steps, int periodMs) {
  if (!enabled(Use::kAuto)) return;
  autoOn_ = true;
  autoSteps_ = steps;
  autoPeriodMs_ = periodMs;
  // Switched on during a pass: the first pause starts when that pass ends.
  if (!running()) autoTimer_.start(autoPeriodMs_);
  Note(kRunChanged);
  EndOfAction();
}

void SessionModel::OnAutoTimer() {
  if (autoOn_ && !running()) StartRun(RunKind::kPass, {Command::Step(autoSteps_)});
}

void SessionModel::AutoOff() {
  autoOn_ = false;
  autoTimer_.stop();
  autoPeriodMs_ = 0;
}

void SessionModel::StopRun(RunDriver::End why) {
  const bool wasOn = autoOn_;
  AutoOff();
  if (reader_) {
    CancelRead(why);
  } else if (running()) {
    driver_.Stop(why);  // between slices the run ends here, and has told of it
  } else if (wasOn) {
    CloseProgress();
    Note(kRunChanged);
    EndOfAction();
  }
}

// ---- Breakpoints ----

void SessionModel::ForgetHit() {
  if (!lastHit_ && !noEarlierHit_ && !resume_) return;
  lastHit_.reset();
  resume_.reset();
  noEarlierHit_ = false;
  pending_ |= kHitChanged;
}

void SessionModel::RunToNextHit() {
  if (!enabled(Use::kRunToHit)) return;
  StartRun(RunKind::kPass,
           {Command::Step(session::Session::kLastStep - model().record().modelTime)});
}

bool SessionModel::BackToHit() {
  if (!enabled(Use::kBackToHit)) return false;
  std::optional<std::size_t> which;
  {
    Busy busy(*this);
    which = session_.BackToHit();
    settingHit_ = true;
    // The plots get the steps leading to the moment reached.
    if (which) MoveQuietly(session_.Current());
    settingHit_ = false;
    ForgetHit();
    if (which)
      lastHit_ = Hit{*which, session_.Current(), true};
    else
      noEarlierHit_ = true;
    Note(kHitChanged);
  }
  EndOfAction();
  return which.has_value();
}

void SessionModel::ContinueOverHit() {
  if (!enabled(Use::kContinueHit)) return;
  const Resume r = *resume_;
  if (r.autoOn) {
    autoOn_ = true;
    autoSteps_ = r.autoSteps;
    autoPeriodMs_ = r.autoPeriodMs;
  }
  if (r.steps > 0) {
    // A pass runs at most 2^32 - 1 steps, as every pass does.
    StartRun(RunKind::kPass, {Command::Step(static_cast<std::uint32_t>(
                                 std::min<std::uint64_t>(r.steps, session::Session::kLastStep)))});
  } else {
    ForgetHit();
    autoTimer_.start(autoPeriodMs_);
    Note(kRunChanged);
    EndOfAction();
  }
}

// ---- Session files ----

bool SessionModel::SaveSession(const QString& path) {
  std::size_t altered = 0;
  const std::string text = SessionText(session_, QDateTime::currentDateTimeUtc(), &altered);
  if (auto error = SaveFileAtomically(QFile::encodeName(path).toStdString(), text)) {
    ShowMessageBox(host_, MessageIcon::kError, QString::fromLocal8Bit(error->c_str()));
    return false;
  }
  session_.MarkSaved();
  if (altered > 0)
    ShowMessageBox(host_, MessageIcon::kWarning,
                   tr("%n passenger name(s) hold a double quote and need quoting, which a "
                      "session line cannot hold; each quote was written as an apostrophe.",
                      nullptr, static_cast<int>(altered)));
  return true;
}

bool SessionModel::OpenSession(const QString& path) {
  if (!enabled(Use::kOpenSession)) return false;
  openedPath_ = path;
  reader_ = new SessionFileReader(path, this);
  if (reader_->Start()) return OnSessionRead();
  // Waiting for the file's bytes: the window answers, and Cancel gives up.
  runKind_ = RunKind::kOpen;
  connect(reader_, &SessionFileReader::finished, this, &SessionModel::OnSessionRead);
  ShowProgress();
  Note(kRunChanged);
  Flush();
  return true;
}

bool SessionModel::OnSessionRead() {
  SessionFileReader* reader = std::exchange(reader_, nullptr);
  reader->disconnect(this);
  ReadSession read = CheckSessionText(reader->path(), reader->TakeText(), reader->error());
  reader->deleteLater();  // its notifier may be what told of the end
  // A session is begun only once it is known to be good and unsaved work is settled.
  const bool open = !read.error && SettleUnsaved(host_);
  if (!open) {
    CloseProgress();
    Note(kRunChanged);
    Flush();
    if (read.error) ShowMessageBox(host_, MessageIcon::kError, *read.error);
    return false;
  }
  {
    Busy busy(*this);
    session_.Restart();
  }
  runKind_ = RunKind::kOpen;
  ForgetHit();
  sinceFlush_.start();
  driver_.Start(std::move(read.text));
  AfterRunStart();
  return true;
}

void SessionModel::CancelRead(RunDriver::End why) {
  delete std::exchange(reader_, nullptr);
  CloseProgress();
  Note(kRunChanged);
  Flush();
  emit runFinished(why);
}

bool SessionModel::ChooseAndSave() {
  if (!enabled(Use::kSaveSession)) return false;
  const QString path =
      AskSavePath(host_, QStringLiteral("session"), SessionFilters(), QStringLiteral("scenario"));
  if (path.isEmpty() || !SaveSession(path)) return false;
  RememberSaveFolderOf(path);
  return true;
}

void SessionModel::ChooseAndOpen() {
  if (!enabled(Use::kOpenSession)) return;
  const QString path = AskOpenPath(host_, SessionFilters());
  if (!path.isEmpty()) OpenSession(path);
}

bool SessionModel::SettleUnsaved(QWidget* parent) {
  if (!session_.Modified()) return true;
  const UnsavedQuestion& ask = Question();
  switch (ask ? ask(parent) : AskWithMessageBox(parent)) {
    case Answer::kSave:
      return ChooseAndSave();
    case Answer::kDiscard:
      return true;
    case Answer::kCancel:
      return false;
  }
  return false;
}

}  // namespace vantrel
