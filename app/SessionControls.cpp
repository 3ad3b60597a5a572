/*
 * Ties one History of the model to the menus, the Log and the History window, and keeps them at
 * the same step. Requests to move end in goTo, which replays through the history and then has
 * FollowMove update the views. Opening a file instead resets the model and feeds the file's
 * commands to the runner, whose signals come back here to show progress and, at the end, settle
 * the windows. Both paths are refused unless idle_ is set and no opened session runs.
 */
#include "app/SessionControls.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QMenu>
#include <QProgressDialog>
#include <QStringList>

#include "app/FileDialogs.h"
#include "app/HistoryWindow.h"
#include "app/LogDialog.h"
#include "app/MessageBox.h"
#include "app/RunProgress.h"
#include "app/SessionFile.h"
#include "app/SessionRunner.h"
#include "app/Settings.h"
#include "app/insight/Insight.h"
#include "app/insight/SampleRing.h"
#include "model/SaveFile.h"
#include "model/Simulator.h"

namespace vantrel {

namespace {

QStringList SessionFilters() {
  return {QStringLiteral("Sessions (*.scenario)"), QStringLiteral("All files (*)")};
}

}  // namespace

SessionControls::SessionControls(Simulator& sim, std::uint32_t startSeed, insight::Insight& insight,
                                 LogDialog& log, QWidget* window)
    : QObject(window),
      sim_(sim),
      startSeed_(startSeed),
      insight_(insight),
      log_(log),
      window_(window),
      history_(std::make_unique<History>(sim)) {
  runner_ = new SessionRunner(*history_, this);
  // As a pass, the run ends at the step that fills the protocol's store while it is written.
  runner_->SetStopAfterStep([this] { return sim_.protocol().Full() && sim_.record().writeLog; });
  connect(runner_, &SessionRunner::sliceDone, this, &SessionControls::OnRunSlice);
  connect(runner_, &SessionRunner::finished, this, &SessionControls::OnRunFinished);
  log_.setHistory(history_.get());
  connect(&log_, &LogDialog::stepDoubleClicked, this, [this](std::uint32_t step) { goTo(step); });
}

SessionControls::~SessionControls() {
  // The Log holds a plain pointer to history_, which dies with this object, so it is cleared
  // first.
  log_.setHistory(nullptr);
  // The runner is a child and is deleted only after this object's own members are gone; cut off
  // now, it can no longer call into them.
  runner_->disconnect(this);
  // The window's parent may have deleted it already; the QPointer is then null and the delete does
  // nothing.
  delete historyWindow_.data();
}

void SessionControls::addMenuItems(QMenu* model, QMenu* view) {
  auto make = [this](const QString& text, const QKeySequence& key, const char* name) {
    auto* a = new QAction(text, this);
    a->setShortcut(key);
    a->setObjectName(QString::fromLatin1(name));
    // The windows hold the action too, so its shortcut works wherever the focus is in them.
    window_->addAction(a);
    log_.addAction(a);
    return a;
  };
  open_ = make(tr("&Open session..."), QKeySequence(Qt::CTRL | Qt::Key_O), "openSession");
  save_ =
      make(tr("&Save session..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), "saveSession");
  back_ = make(tr("&Back one step"), QKeySequence(Qt::CTRL | Qt::Key_Z), "backOneStep");
  forward_ = make(tr("&Forward one step"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                  "forwardOneStep");
  goto_ = make(tr("&Go to step..."), QKeySequence(Qt::CTRL | Qt::Key_G), "goToStep");
  historyWindowAction_ = new QAction(tr("H&istory window"), this);
  historyWindowAction_->setObjectName(QStringLiteral("historyWindow"));
  connect(open_, &QAction::triggered, this, &SessionControls::chooseAndOpen);
  connect(save_, &QAction::triggered, this, &SessionControls::chooseAndSave);
  connect(back_, &QAction::triggered, this, &SessionControls::back);
  connect(forward_, &QAction::triggered, this, &SessionControls::forward);
  connect(goto_, &QAction::triggered, this, &SessionControls::askStep);
  connect(historyWindowAction_, &QAction::triggered, this, &SessionControls::showHistoryWindow);

  // Before the Model menu's last item (Exit) and its separator.
  const QList<QAction*> items = model->actions();
  // With a menu ending in separator, Exit, this is the separator, so the new groups land above
  // both. With fewer than two items it is null, which appends at the end.
  QAction* before = items.size() >= 2 ? items[items.size() - 2] : nullptr;
  model->insertSeparator(before);
  model->insertActions(before, {open_, save_});
  model->insertSeparator(before);
  model->insertActions(before, {back_, forward_, goto_});
  view->addAction(historyWindowAction_);
  UpdateActions();
}

void SessionControls::UpdateActions() {
  const bool usable = idle_ && !running();
  // The actions are null until addMenuItems has run, and setIdle may come before that.
  for (QAction* a : {open_, save_, back_, forward_, goto_})
    if (a) a->setEnabled(usable);
  if (historyWindow_) historyWindow_->setMovesEnabled(usable);
}

void SessionControls::setIdle(bool idle) {
  idle_ = idle;
  UpdateActions();
}

bool SessionControls::running() const { return runner_->running(); }

// Made on first use, and again if the window has been deleted since. It shares the three move
// actions, so addMenuItems must have run before.
HistoryWindow* SessionControls::historyWindow() {
  if (!historyWindow_) {
    historyWindow_ = new HistoryWindow(window_);
    connect(historyWindow_, &HistoryWindow::moveRequested, this,
            [this](std::uint32_t step) { goTo(step); });
    connect(historyWindow_, &HistoryWindow::backRequested, this, &SessionControls::back);
    connect(historyWindow_, &HistoryWindow::forwardRequested, this, &SessionControls::forward);
    historyWindow_->addActions({back_, forward_, goto_});
    UpdateActions();
    historyWindow_->showHistory(history_->First(), history_->Latest(), history_->Current());
  }
  return historyWindow_;
}

void SessionControls::showHistoryWindow() {
  HistoryWindow* w = historyWindow();
  w->showHistory(history_->First(), history_->Latest(), history_->Current());
  w->show();
  w->raise();
  w->activateWindow();
}

void SessionControls::refresh() {
  // A hidden window is skipped; showHistoryWindow brings it up to date when it is shown.
  if (historyWindow_ && historyWindow_->isVisible())
    historyWindow_->showHistory(history_->First(), history_->Latest(), history_->Current());
}

// Returns false and changes nothing while the model is busy or when the step lies outside First()
// to Latest(). The calls to insight_ must keep their order: BeforeMove, AfterReplayedStep from the
// replay, then AfterMove through FollowMove.
bool SessionControls::goTo(std::uint32_t step) {
  if (!idle_ || running()) return false;
  if (step < history_->First() || step > history_->Latest()) return false;
  insight_.BeforeMove();
  // The lead is the sample ring's capacity, as steps further back than that would not fit in the
  // ring.
  history_->Goto(step, static_cast<std::uint32_t>(insight::SampleRing::kCapacity),
                 [this] { insight_.AfterReplayedStep(); });
  FollowMove();
  return true;
}

bool SessionControls::back() {
  // The comparison comes first because the step is unsigned: at step 0, Current() - 1 would wrap
  // round to the largest value.
  return history_->Current() > history_->First() && goTo(history_->Current() - 1);
}

bool SessionControls::forward() {
  return history_->Current() < history_->Latest() && goTo(history_->Current() + 1);
}

// The common end of a move and of an opened session's run. The signal goes out last, so its
// receivers find the plots, the Log and the History window already at the new step.
void SessionControls::FollowMove() {
  insight_.AfterMove();
  log_.ShowEnd();
  refresh();
  emit moved();
}

void SessionControls::askStep() {
  if (!idle_ || running()) return;
  GotoStepDialog dialog(history_->First(), history_->Latest(), history_->Current(), window_);
  // exec() runs an event loop in which the state can change, so goTo checks idleness and range
  // afresh.
  if (dialog.exec() == QDialog::Accepted) goTo(dialog.step());
}

bool SessionControls::saveSession(const QString& path) {
  std::size_t altered = 0;
  const std::string text =
      SessionText(*history_, startSeed_, QDateTime::currentDateTimeUtc(), &altered);
  if (auto error = SaveFileAtomically(QFile::encodeName(path).toStdString(), text)) {
    ShowMessageBox(window_, MessageIcon::kError, QString::fromLocal8Bit(error->c_str()));
    return false;
  }
  // The file is already written here: altered names bring a warning, but the save still counts as
  // done.
  if (altered > 0)
    ShowMessageBox(window_, MessageIcon::kWarning,
                   tr("%n passenger name(s) hold a double quote and need quoting, which a "
                      "session line cannot hold; each quote was written as an apostrophe.",
                      nullptr, static_cast<int>(altered)));
  return true;
}

// Whatever can refuse the file is checked before ResetToStartUp, so a refused file leaves the
// model and its history as they were. True means that the run was started, not that it has ended.
bool SessionControls::openSession(const QString& path) {
  if (!idle_ || running()) return false;
  ReadSession read = ReadSessionFile(path);
  if (!read.error && !history_->CanQueueRandom())
    for (const scenario::Command& c : read.commands)
      if (c.kind == scenario::Kind::kRand) {
        // Only the first such command is reported, by its line in the file.
        read.error = tr("The session \"%1\" cannot be opened:\nline %2: this window's random "
                        "source takes no given values")
                         .arg(path)
                         .arg(c.line);
        break;
      }
  if (read.error) {
    ShowMessageBox(window_, MessageIcon::kError, *read.error);
    return false;
  }
  // Kept for the warning in OnRunFinished, and set before Start because the run may end inside
  // that call.
  openedPath_ = path;
  history_->ResetToStartUp();
  insight_.AfterReset();
  runner_->Start(std::move(read.commands));
  // The first slice has run; a short session is over already.
  if (runner_->running()) {
    UpdateActions();
    // A session that ends within Start gives no runStarted, though OnRunFinished emits runFinished
    // for it; receivers must not count on the two coming in pairs.
    emit runStarted();
  }
  return true;
}

void SessionControls::OnRunSlice() {
  // The time is looked at only when a slice ends, so a session over within 500 ms shows no
  // progress window.
  if (!progress_ && runner_->elapsedMs() >= kProgressAfterMs) {
    progress_ = ShowRunProgress(window_, runner_, &SessionRunner::Stop);
  }
  if (progress_) {
    const std::uint64_t done = runner_->done(), total = runner_->total();
    progress_->setLabelText(tr("Opening the session: %1 of %2 steps done").arg(done).arg(total));
    progress_->setValue(RunProgressValue(done, total));
  }
  // The views follow the run slice by slice, without the replay for the plots that OnRunFinished
  // makes.
  emit moved();
}

void SessionControls::OnRunFinished(bool) {
  if (progress_) {
    progress_->disconnect(this);
    // Deleted later, not here, since a signal of this very dialog, such as Cancel, can be what
    // ended the run.
    progress_->deleteLater();
    progress_ = nullptr;
  }
  // The windows show the moment reached, the Statistics plots with the steps leading to it.
  insight_.BeforeMove();
  // The target is the step already shown, so the moment stays the same; the call is made for the
  // replayed steps that lead up to it.
  history_->Goto(history_->Current(), static_cast<std::uint32_t>(insight::SampleRing::kCapacity),
                 [this] { insight_.AfterReplayedStep(); });
  UpdateActions();
  emit runFinished();
  FollowMove();
  const std::vector<std::uint64_t>& skipped = runner_->skippedSaves();
  if (!skipped.empty()) {
    QStringList lines;
    for (std::uint64_t line : skipped) lines << QString::number(line);
    ShowMessageBox(window_, MessageIcon::kWarning,
                   tr("The session \"%1\" saves the protocol on line(s) %2; those saves were "
                      "skipped.")
                       .arg(openedPath_, lines.join(QStringLiteral(", "))));
  }
}

void SessionControls::chooseAndSave() {
  if (!idle_ || running()) return;
  const QString path =
      AskSavePath(window_, QStringLiteral("session"), SessionFilters(), QStringLiteral("scenario"));
  // The folder is remembered only once the file has been written, so a failed save does not change
  // it.
  if (!path.isEmpty() && saveSession(path)) RememberSaveFolderOf(path);
}

void SessionControls::chooseAndOpen() {
  if (!idle_ || running()) return;
  const QString path = AskOpenPath(window_, SessionFilters());
  if (!path.isEmpty()) openSession(path);
}

}  // namespace vantrel
