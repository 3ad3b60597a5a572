#include "app/MainDialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QProxyStyle>
#include <QPushButton>
#include <QShortcutEvent>
#include <limits>

#include "app/AboutDialog.h"
#include "app/DataExchange.h"
#include "app/HumanPropertiesDialog.h"
#include "app/LogDialog.h"
#include "app/MessageBox.h"
#include "app/Numbers.h"
#include "app/RunProgress.h"
#include "app/SessionControls.h"
#include "app/SessionRunner.h"
#include "app/TimeoutsDialog.h"
#include "app/UpDownControl.h"
#include "app/insight/Insight.h"
#include "view/ShaftView.h"

namespace vantrel {

namespace {

constexpr std::uint32_t kMaxSteps = std::numeric_limits<std::uint32_t>::max();

// Styles that support it put the menus after a separator at the right end of the bar.
class RightAlignedMenuStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* ret) const override {
    if (hint == QStyle::SH_DrawMenuBarSeparator) return 1;
    return QProxyStyle::styleHint(hint, option, widget, ret);
  }
};

// What the counters and the cabin-call boxes are, shown when the pointer rests on them.
void AddToolTips(const BuiltDialog& ui) {
  const std::pair<int, const char*> tips[] = {
      {res::IDC_TIME, "The model's current step"},
      {res::IDC_MEN_ON_FLOORS, "Passengers waiting for the lift on the floors"},
      {res::IDC_MEN_WAITING, "Passengers added for a later step, not yet on their floor"},
      {res::IDC_MEN_IN_LIFT, "Passengers riding in the cabin"},
  };
  for (const auto& [id, tip] : tips) ui.Find(id)->setToolTip(QString::fromLatin1(tip));
  for (int k = 0; k < 5; ++k) {
    QWidget* box = ui.Find(res::IDC_CABIN_CALL_0 + k);
    const QString floor = QString::fromLatin1(ShaftView::kFloorNames[k]);
    box->setToolTip(QStringLiteral("The cabin's button for %1").arg(floor));
    box->setAccessibleName(QStringLiteral("Cabin call, %1").arg(floor));
  }
}

}  // namespace

MainDialog::MainDialog(Simulator& sim, QWidget* parent)
    : QDialog(parent), sim_(sim), runner_(sim, [this] { insight_->AfterStep(); }) {
  // Nothing has drawn from the random source yet: where it stands is the seed it was given.
  const std::uint32_t startSeed = sim_.random().Save().generator;
  ApplyWindowStyle(this, res::IDD_MAIN);
  setWindowIcon(AppIcon());
  setSizeGripEnabled(false);

  menuBar_ = new QMenuBar(this);
  BuildMenu();
  content_ = new QWidget(this);
  ui_ = BuildDialog(res::MainTemplate(), content_);
  AddToolTips(ui_);
  const int menuHeight = menuBar_->sizeHint().height();
  menuBar_->setGeometry(0, 0, content_->width(), menuHeight);
  content_->move(0, menuHeight);
  setFixedSize(content_->width(), menuHeight + content_->height());

  autoTimer_.setSingleShot(true);
  // Never early: the pause between two passes is at least the one asked for.
  autoTimer_.setTimerType(Qt::PreciseTimer);
  connect(&autoTimer_, &QTimer::timeout, this, &MainDialog::OnTimer);
  connect(&runner_, &PassRunner::sliceDone, this, &MainDialog::OnPassSlice);
  connect(&runner_, &PassRunner::finished, this,
          [this](PassRunner::End why, std::uint32_t) { OnPassFinished(why); });

  auto button = [this](int id) { return control<QAbstractButton>(id); };
  connect(button(res::IDC_STEP), &QAbstractButton::clicked, this, &MainDialog::OnStep);
  connect(button(res::IDC_PASS), &QAbstractButton::clicked, this, &MainDialog::OnPass);
  connect(button(res::IDC_AUTO), &QAbstractButton::clicked, this, &MainDialog::OnAuto);
  connect(button(res::ID_RESET), &QAbstractButton::clicked, this, &MainDialog::OnReset);
  connect(button(res::IDC_VIEW_LOG), &QAbstractButton::clicked, this, &MainDialog::OnLogWindow);
  connect(button(res::IDC_ADD_HUMAN), &QAbstractButton::clicked, this, &MainDialog::OnAddHuman);
  connect(button(res::IDC_WRITE_LOG), &QAbstractButton::clicked, this, &MainDialog::OnWriteLog);
  connect(button(res::IDC_LIVE), &QAbstractButton::clicked, this, &MainDialog::OnLive);
  for (int k = 0; k < kFloorCount; ++k)
    connect(button(res::IDC_CABIN_CALL_0 + k), &QAbstractButton::clicked, this,
            [this, k] { OnCabinCall(k); });
  connect(control<UpDownControl>(res::IDC_STEPS_SPIN), &UpDownControl::deltaPos, this,
          &MainDialog::OnStepsSpin);
  connect(box(res::IDC_STEPS), &QLineEdit::textEdited, this, &MainDialog::OnEditChange);
  connect(box(res::IDC_PAUSE), &QLineEdit::textEdited, this, &MainDialog::OnEditChange);

  // Initialisation: the fields are shown, the hidden Log window is made, then the shaft
  // picture; then the model starts (protocol on, reset).
  UpdateData(false);
  sim_.SetDisplay(this);
  // Watching the automata before the model starts, so the reset's reasoning is seen too.
  insight_ = std::make_unique<insight::Insight>(sim_, this);
  connect(actions_[res::ID_STATES_WINDOW], &QAction::triggered, this,
          [this] { insight_->ShowStatesWindow(); });
  connect(actions_[res::ID_STATISTICS_WINDOW], &QAction::triggered, this,
          [this] { insight_->ShowStatisticsWindow(); });
  logWindow_ = new LogDialog(sim_, this);
  connect(logWindow_, &LogDialog::visibilityChanged, this, &MainDialog::SyncViewChecks);
  // The States window's trace of the last step is read in the Log window's language.
  insight_->SetEnglish(logWindow_->english());
  connect(logWindow_, &LogDialog::languageChanged, insight_.get(), &insight::Insight::SetEnglish);

  QWidget* frame = shaftFrame();
  frame->setGeometry(0, 0, 398 + 2, 430 + 2);  // a one-pixel frame around a 398 x 430 picture
  auto* view = new ShaftView(sim_, frame);
  sim_.Start();
  view->setObjectName(QStringLiteral("id60000"));
  view->setGeometry(1, 1, 398, 430);
  shaftView_ = view;
  connect(shaftView_, &ShaftView::propertiesRequested, this, &MainDialog::ShowHumanProperties);

  // The model has started: from here on every action of the user is recorded.
  session_ = new SessionControls(sim_, startSeed, *insight_, *logWindow_, this);
  runner_.SetStep([this] { session_->history().Step(); });
  session_->addMenuItems(menus_[0], menus_[1]);
  connect(shaftView_, &ShaftView::callRequested, this,
          [this](bool up, int floor) { session_->history().FloorCall(up, floor); });
  connect(session_, &SessionControls::runStarted, this, &MainDialog::UpdateRunControls);
  connect(session_, &SessionControls::runFinished, this, [this] {
    UpdateRunControls();
    if (sim_.protocol().Full() && sim_.record().writeLog) ReportProtocolFull();
    if (endResult_) {
      const int result = *endResult_;
      endResult_.reset();
      QDialog::done(result);
    }
  });
  connect(session_, &SessionControls::moved, this, [this] {
    UpdateData(false);
    // "Li&ve" is not exchanged with the record; a move may have switched it.
    control<QAbstractButton>(res::IDC_LIVE)->setChecked(sim_.record().live);
    insight_->Flush();
  });
  shaftView_->InvalidateAll();
  shaftView_->show();

  setMouseTracking(true);
  content_->setMouseTracking(true);
  frame->setMouseTracking(true);
  qApp->installEventFilter(this);
}

MainDialog::~MainDialog() {
  qApp->removeEventFilter(this);
  runner_.disconnect(this);
  autoTimer_.stop();
  sim_.SetDisplay(nullptr);
  // The child windows outlive this object's members (the base class deletes them), so their
  // signals must not reach it any more.
  disconnect(logWindow_, nullptr, this, nullptr);
  disconnect(shaftView_, nullptr, this, nullptr);
  // It reaches into the Log window and the States and Statistics windows' driver.
  delete session_;
  session_ = nullptr;
}

void MainDialog::BuildMenu() {
  auto* style = new RightAlignedMenuStyle;
  style->setParent(menuBar_);
  menuBar_->setStyle(style);
  for (const res::MenuPopup& popup : res::MainMenu()) {
    if (popup.rightAligned) menuBar_->addSeparator();
    QMenu* menu = menuBar_->addMenu(ToQString(popup.title));
    menus_.push_back(menu);
    for (const res::MenuItem& item : popup.items) {
      if (item.id == 0) {
        menu->addSeparator();
        continue;
      }
      QAction* a = menu->addAction(ToQString(item.text));
      a->setData(item.id);
      a->setObjectName(ControlName(item.id));
      a->setStatusTip(ToQString(res::LoadString(item.id)));
      actions_[item.id] = a;
    }
  }
  actions_[res::ID_LOG_WINDOW]->setCheckable(true);
  actions_[res::ID_EXIT]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  actions_[res::ID_ABOUT]->setShortcut(QKeySequence(Qt::Key_F1));
  connect(actions_[res::ID_RESET], &QAction::triggered, this, &MainDialog::OnReset);
  connect(actions_[res::ID_EXIT], &QAction::triggered, this, &MainDialog::OnExit);
  connect(actions_[res::ID_LOG_WINDOW], &QAction::triggered, this, &MainDialog::OnLogWindow);
  connect(actions_[res::ID_TIMEOUTS_WINDOW], &QAction::triggered, this,
          &MainDialog::OnTimeoutsWindow);
  connect(actions_[res::ID_ADD_HUMAN_WINDOW], &QAction::triggered, this, &MainDialog::OnAddHuman);
  connect(actions_[res::ID_ABOUT], &QAction::triggered, this, &MainDialog::OnAbout);
}

QAction* MainDialog::action(int id) const {
  auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

QLineEdit* MainDialog::box(int id) const { return control<QLineEdit>(id); }

// ---- Data exchange ----

bool MainDialog::UpdateData(bool save) {
  // The window's copy of the record; what it reads back is given to the model as it goes.
  RunRecord r = sim_.record();
  auto check = [this](int id) { return control<QAbstractButton>(id); };
  if (!save) {
    recordDirty_ = false;
    SetBoxText(box(res::IDC_MEN_IN_LIFT), QString::number(r.menInLift));
    SetBoxText(box(res::IDC_MEN_ON_FLOORS), QString::number(r.menOnFloors));
    SetBoxText(box(res::IDC_MEN_WAITING), QString::number(r.menWaiting));
    SetBoxText(box(res::IDC_TIME), QString::number(r.modelTime));
    SetBoxText(box(res::IDC_STEPS), QString::number(stepsPerPass_));
    SetBoxText(box(res::IDC_PAUSE), QString::fromStdString(FormatReal(passPause_)));
    for (int k = 0; k < kFloorCount; ++k)
      check(res::IDC_CABIN_CALL_0 + k)->setChecked(r.cabinCallBoxes[k]);
    check(res::IDC_WRITE_LOG)->setChecked(r.writeLog);
    return true;
  }
  // The counters' boxes must show the record before they are read back.
  if (recordDirty_) UpdateData(false);
  std::uint32_t stepsPerPass = stepsPerPass_;
  const std::pair<int, std::uint32_t*> unsignedFields[] = {{res::IDC_MEN_IN_LIFT, &r.menInLift},
                                                           {res::IDC_MEN_ON_FLOORS, &r.menOnFloors},
                                                           {res::IDC_MEN_WAITING, &r.menWaiting},
                                                           {res::IDC_TIME, &r.modelTime},
                                                           {res::IDC_STEPS, &stepsPerPass}};
  // A box that fails stops the exchange; the fields read before it are kept, as they are.
  auto fail = [&](QLineEdit* b, const QString& message) {
    sim_.StoreRecord(r);
    stepsPerPass_ = stepsPerPass;
    FailField(this, b, message);
    return false;
  };
  for (const auto& [id, field] : unsignedFields) {
    const auto v = ParseUnsigned(box(id)->text().toStdString());
    if (!v) return fail(box(id), exchange::kNotUnsigned);
    *field = *v;
  }
  const auto pause = ParseReal(box(res::IDC_PAUSE)->text().toStdString());
  if (!pause) return fail(box(res::IDC_PAUSE), exchange::kNotReal);
  passPause_ = *pause;
  for (int k = 0; k < kFloorCount; ++k)
    r.cabinCallBoxes[k] = check(res::IDC_CABIN_CALL_0 + k)->isChecked();
  r.writeLog = check(res::IDC_WRITE_LOG)->isChecked();
  sim_.StoreRecord(r);
  stepsPerPass_ = stepsPerPass;
  return true;
}

// ---- Display ----

void MainDialog::ShowRecord() {
  // Inside a pass the boxes are written at most every kRefreshEveryMs, and exactly once more
  // when the pass ends.
  if (Running()) {
    recordDirty_ = true;
    return;
  }
  UpdateData(false);
  if (session_) session_->refresh();
}

void MainDialog::RedrawShaft() {
  if (shaftView_) shaftView_->RedrawNow();
}

void MainDialog::RefreshButtonsAndQueues() {
  if (shaftView_) shaftView_->RefreshButtonsAndQueues();
}

void MainDialog::InvalidateShaft() {
  if (shaftView_) shaftView_->InvalidateAll();
}

void MainDialog::RefreshLog() {
  if (!logWindow_ || !logWindow_->isVisible()) return;
  if (Running()) {
    logDirty_ = true;
    return;
  }
  logWindow_->RefreshText();
}

void MainDialog::HumanEntered(const Human& h) {
  if (shaftView_) shaftView_->HumanEntered(h);
}

void MainDialog::HumanBoarded(const Human& h) {
  if (shaftView_) shaftView_->HumanBoarded(h);
}

void MainDialog::HumanRemoved(const Human& h) {
  if (shaftView_) shaftView_->HumanRemoved(h);
}

void MainDialog::ShowMessage(MessageIcon icon, std::string_view text) {
  ShowMessageBox(this, icon, ToQString(text));
}

void MainDialog::FlushDeferred() {
  if (recordDirty_) UpdateData(false);
  if (session_) session_->refresh();
  if (logDirty_) {
    logDirty_ = false;
    if (logWindow_->isVisible()) logWindow_->RefreshText();
  }
}

// ---- Run control ----

void MainDialog::RunStep() {
  session_->history().Step();
  insight_->AfterStep();
}

void MainDialog::OnStep() {
  RunStep();
  insight_->Flush();
  if (sim_.protocol().Full() && sim_.record().writeLog) ReportProtocolFull();
}

void MainDialog::ReportProtocolFull() {
  control<QAbstractButton>(res::IDC_WRITE_LOG)->setChecked(false);
  session_->history().WriteLog(false);
  ShowMessage(MessageIcon::kWarning,
              sim_.protocol().FullMessage() + " The run has stopped and \"Write log\" is off.");
}

void MainDialog::OnPass() { StartPass(); }

// The pass runs from the event loop; one that fits in a slice is over before this returns.
void MainDialog::StartPass() {
  sinceRefresh_.start();
  runner_.Start(stepsPerPass_);
  if (runner_.running()) UpdateRunControls();
}

void MainDialog::OnPassSlice() {
  if (sinceRefresh_.elapsed() < kRefreshEveryMs) return;
  sinceRefresh_.restart();
  FlushDeferred();
  if (!progress_ && runner_.elapsedMs() >= kProgressAfterMs) ShowPassProgress();
  if (progress_) {
    const std::uint32_t done = runner_.done(), total = runner_.total();
    progress_->setLabelText(QStringLiteral("Pass: %1 of %2 steps done").arg(done).arg(total));
    progress_->setValue(RunProgressValue(done, total));
  }
}

void MainDialog::ShowPassProgress() {
  progress_ = ShowRunProgress(this, this, &MainDialog::OnCancelRun);
}

void MainDialog::OnPassFinished(PassRunner::End why) {
  if (progress_) {
    progress_->disconnect(this);
    progress_->hide();
    progress_->deleteLater();  // its own Cancel button may be what ended the pass
    progress_ = nullptr;
  }
  FlushDeferred();
  insight_->Flush();
  if (why != PassRunner::End::kCompleted) {
    // A pass cut short ends the run.
    AutoOff();
  } else if (AutoChecked()) {
    // The pause is counted from the end of the pass, so no tick is ever overdue.
    autoTimer_.start(autoPeriodMs_);
  }
  UpdateRunControls();
  if (why == PassRunner::End::kProtocolFull) ReportProtocolFull();
  if (endResult_) {
    const int result = *endResult_;
    endResult_.reset();
    QDialog::done(result);
  }
}

bool MainDialog::Running() const { return runner_.running() || (session_ && session_->running()); }

bool MainDialog::AutoChecked() const {
  return control<QAbstractButton>(res::IDC_AUTO)->isChecked();
}

void MainDialog::OnAuto() {
  if (!AutoChecked()) {
    EndRun(PassRunner::End::kCancelled);
    return;
  }
  autoPeriodMs_ = TimerPeriodMs(passPause_);
  // Ticked during a pass: the first pause starts when that pass ends.
  if (!runner_.running()) autoTimer_.start(autoPeriodMs_);
  UpdateRunControls();
}

void MainDialog::OnTimer() { StartPass(); }

void MainDialog::OnCancelRun() { EndRun(PassRunner::End::kCancelled); }

void MainDialog::AutoOff() {
  control<QAbstractButton>(res::IDC_AUTO)->setChecked(false);
  autoTimer_.stop();
  autoPeriodMs_ = 0;
}

void MainDialog::EndRun(PassRunner::End why) {
  AutoOff();
  runner_.Stop(why);
  UpdateRunControls();
}

// Under Auto or during a pass, the commands that run steps, reset the model, change the pass or
// open a dialog are greyed. "&Exit" is greyed under Auto only: during a pass it ends the program
// like Escape and the close box, which are never refused. "&Auto", "Li&ve", "&Write log", the
// calls and an open Log window stay usable; a call or a switch acts between two steps.
void MainDialog::UpdateRunControls() {
  const bool autoOn = AutoChecked();
  // An opened session that runs counts as a pass.
  const bool idle = !autoOn && !Running();
  if (session_) session_->setIdle(idle);
  for (int id : std::initializer_list<int>{res::IDC_PASS, res::IDC_STEP, res::ID_RESET,
                                           res::IDC_VIEW_LOG, res::IDC_ADD_HUMAN, res::IDC_PAUSE,
                                           res::IDC_STEPS, res::IDC_STEPS_SPIN})
    control(id)->setEnabled(idle);
  for (int id :
       std::initializer_list<int>{res::ID_RESET, res::ID_LOG_WINDOW, res::ID_TIMEOUTS_WINDOW,
                                  res::ID_ADD_HUMAN_WINDOW, res::ID_ABOUT})
    action(id)->setEnabled(idle);
  action(res::ID_EXIT)->setEnabled(!autoOn);
}

void MainDialog::OnStepsSpin(int delta) {
  if (delta == 0) return;
  if (delta > 0) {
    if (stepsPerPass_ <= 1) return;
    // A step larger than one stops at 1.
    const auto down = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(delta), stepsPerPass_ - 1u));
    stepsPerPass_ -= down;
  } else {
    if (stepsPerPass_ == kMaxSteps) return;
    const std::uint64_t want = static_cast<std::uint64_t>(-static_cast<std::int64_t>(delta));
    stepsPerPass_ +=
        static_cast<std::uint32_t>(std::min<std::uint64_t>(want, kMaxSteps - stepsPerPass_));
  }
  UpdateData(false);
}

void MainDialog::OnEditChange() { UpdateData(true); }

void MainDialog::OnReset() {
  session_->history().Reset();
  insight_->AfterReset();
}

void MainDialog::OnExit() { accept(); }

void MainDialog::done(int result) {
  EndRun(PassRunner::End::kClosing);
  if (session_) session_->runner()->Stop();
  // Asked from inside a step: the dialog ends when that step is over.
  if (runner_.running()) {
    endResult_ = result;
    return;
  }
  QDialog::done(result);
}

void MainDialog::OnAbout() {
  AboutDialog about(this);
  about.exec();
}

// As a dialog starts, the focus is on its first control, "&Auto"; Enter still runs "&Step",
// the default button, since "&Auto" is not a default-taking button.
void MainDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  control(res::IDC_AUTO)->setFocus(Qt::OtherFocusReason);
}

void MainDialog::contextMenuEvent(QContextMenuEvent* event) {
  // The window menu's "&About", which a program cannot add to the title bar's menu here.
  QMenu menu(this);
  QAction* about = menu.addAction(ToQString(res::LoadString(res::IDS_ABOUTBOX)));
  about->setData(int{res::IDM_ABOUTBOX});
  connect(about, &QAction::triggered, this, &MainDialog::OnAbout);
  menu.exec(event->globalPos());
}

// ---- Log window ----

void MainDialog::OnLogWindow() {
  if (logWindow_->isVisible()) {
    logWindow_->hide();
  } else {
    logWindow_->show();
    logWindow_->raise();
    // The keyboard goes with it: the user's next Escape closes the Log, not the program.
    logWindow_->activateWindow();
    logWindow_->RefreshText();
  }
  SyncViewChecks();
}

void MainDialog::SyncViewChecks() {
  const bool visible = logWindow_->isVisible();
  action(res::ID_LOG_WINDOW)->setChecked(visible);
  control<QAbstractButton>(res::IDC_VIEW_LOG)->setChecked(visible);
}

// ---- Dialogs ----

void MainDialog::OnTimeoutsWindow() {
  session_->history().TuneTimeouts([this](Timeouts& t) {
    TimeoutsDialog dialog(t, this);
    if (dialog.exec() != QDialog::Accepted) return false;
    t = dialog.values();
    return true;
  });
}

void MainDialog::OnAddHuman() {
  session_->history().AddHuman([this](Human& h) {
    HumanPropertiesDialog dialog(this);
    dialog.CopyToDialog(h);
    if (dialog.exec() != QDialog::Accepted) return false;
    dialog.CopyFromDialog(h);
    return true;
  });
}

void MainDialog::ShowHumanProperties(const Human& h) {
  // Steps may go on while the view is open: the passenger may board or walk away, so the
  // dialog gets a copy and never looks at him again.
  const Human copy = h;
  HumanPropertiesDialog dialog(this);
  dialog.CopyToDialog(copy);
  dialog.exec();
}

// ---- Switches and calls ----

void MainDialog::OnCabinCall(int floor) {
  session_->history().CabinCall(floor);
  // A click on a box already set changes nothing, and the box shows the model again.
  ShowRecord();
}

void MainDialog::OnWriteLog() {
  UpdateData(true);
  session_->history().WriteLog(sim_.record().writeLog);
}

void MainDialog::OnLive() {
  session_->history().Live(control<QAbstractButton>(res::IDC_LIVE)->isChecked());
}

// ---- Pointer ----

void MainDialog::OnMouseMove() {
  if (!shaftView_) return;
  shaftView_->ClearHover();
  shaftView_->RefreshButtonsAndQueues();
}

// Pointer motion over the window itself, the picture, its frame and the static controls
// clears the call buttons' hover marks; controls that take pointer input keep their own.
// Motion over a widget without mouse tracking only passes the application's filters.
bool MainDialog::eventFilter(QObject* watched, QEvent* event) {
  // "Add &human" and "Li&ve" share their letters with the "&Help" and "&View" menus. As in a
  // dialog, the control's mnemonic wins; Qt would alternate between the two.
  if (event->type() == QEvent::Shortcut && static_cast<QShortcutEvent*>(event)->isAmbiguous() &&
      watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
    const QKeySequence key = static_cast<QShortcutEvent*>(event)->key();
    for (const BuiltControl& c : ui_.controls) {
      auto* b = qobject_cast<QAbstractButton*>(c.widget);
      if (!b || !b->isEnabled() || !b->isVisible() || QKeySequence::mnemonic(b->text()) != key)
        continue;
      b->setFocus(Qt::ShortcutFocusReason);
      b->animateClick();
      return true;
    }
  }
  if (event->type() == QEvent::MouseMove && watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(watched);
    const bool passesThrough = w == this || w == content_ || w == shaftFrame() || w == shaftView_ ||
                               (w->parentWidget() == content_ && w->focusPolicy() == Qt::NoFocus);
    if (passesThrough) {
      const auto* me = static_cast<QMouseEvent*>(event);
      static thread_local quint64 lastStamp = 0;
      static thread_local QPointF lastPos;
      // One pointer motion reaches several of these widgets as it propagates.
      if (me->timestamp() != lastStamp || me->globalPosition() != lastPos || me->timestamp() == 0) {
        lastStamp = me->timestamp();
        lastPos = me->globalPosition();
        OnMouseMove();
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace vantrel
