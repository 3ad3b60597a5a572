#include "app/MainDialog.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QPushButton>
#include <QShortcut>
#include <QShortcutEvent>
#include <limits>

#include "app/AboutDialog.h"
#include "app/BreakpointMenu.h"
#include "app/CompareWindow.h"
#include "app/DataExchange.h"
#include "app/FileDialogs.h"
#include "app/HumanPropertiesDialog.h"
#include "app/LogDialog.h"
#include "app/MessageBox.h"
#include "app/Numbers.h"
#include "app/PictureMenu.h"
#include "app/SessionMenu.h"
#include "app/SessionModel.h"
#include "app/TimeoutsDialog.h"
#include "app/UpDownControl.h"
#include "app/VerifyWindow.h"
#include "app/insight/ExportFile.h"
#include "app/insight/Insight.h"
#include "model/UserMessages.h"
#include "view/ShaftView.h"
#include "view/WindowPlace.h"

namespace vantrel {

namespace {

using session::Command;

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

MainDialog::MainDialog(SessionModel& model, QWidget* parent) : QDialog(parent), model_(model) {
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

  // Initialisation: the fields are shown, the windows that follow the model are made and wired
  // to it, the shaft picture last; then the model starts (protocol on, reset).
  UpdateData(false);
  model_.setHost(this);
  // Watching the automata before the model starts, so the reset's reasoning is seen too.
  insight_ = std::make_unique<insight::Insight>(
      model_.model(), [this](AutomatonObserver* o) { model_.setAutomatonObserver(o); }, this);
  model_.setStepListener(insight_.get());
  connect(&model_, &SessionModel::changed, insight_.get(), &insight::Insight::Refresh);
  connect(actions_[res::ID_STATES_WINDOW], &QAction::triggered, this,
          [this] { insight_->ShowStatesWindow(); });
  connect(actions_[res::ID_STATISTICS_WINDOW], &QAction::triggered, this,
          [this] { insight_->ShowStatisticsWindow(); });
  logWindow_ = new LogDialog(model_, this);
  model_.setMoveFollower(logWindow_);
  connect(logWindow_, &LogDialog::visibilityChanged, this, &MainDialog::SyncViewChecks);
  // The States window's trace of the last step is read in the Log window's language.
  insight_->setEnglish(logWindow_->english());
  connect(logWindow_, &LogDialog::languageChanged, insight_.get(), &insight::Insight::setEnglish);

  QWidget* frame = shaftFrame();
  frame->setGeometry(0, 0, 398 + 2, 430 + 2);  // a one-pixel frame around a 398 x 430 picture
  shaftView_ = new ShaftView(model_.model(), frame);
  shaftView_->setObjectName(QStringLiteral("id60000"));
  shaftView_->setGeometry(1, 1, 398, 430);
  connect(&model_, &SessionModel::changed, shaftView_, &ShaftView::Refresh);
  connect(shaftView_, &ShaftView::propertiesRequested, this, &MainDialog::ShowHumanProperties);
  connect(shaftView_, &ShaftView::callRequested, this,
          [this](bool up, int floor) { model_.Do(Command::Call(up, floor)); });
  connect(&model_, &SessionModel::changed, this, &MainDialog::OnModelChanged);
  connect(&model_, &SessionModel::runFinished, this, &MainDialog::OnRunFinished);
  model_.Start();

  sessionMenu_ = new SessionMenu(model_, menus_[0], menus_[1], this, logWindow_);
  AddCompareItem(model_, menus_[0], this);
  verifyWindow_ = new VerifyWindow(model_, *insight_, this);
  AddVerifyItem(menus_[0], verifyWindow_);
  breakpointMenu_ = new BreakpointMenu(model_, menus_[0], menus_[1], this, logWindow_, *insight_);
  new PictureMenu(menus_[1], this, shaftView_);
  // The tool windows' exports ask with the program's own file dialog.
  insight::SetExportPathAsker(&AskSavePath);
  shaftView_->show();
  UpdateData(false);
  ShowSwitches();
  UpdateControls();

  setMouseTracking(true);
  content_->setMouseTracking(true);
  frame->setMouseTracking(true);
  qApp->installEventFilter(this);
}

MainDialog::~MainDialog() {
  qApp->removeEventFilter(this);
  model_.disconnect(this);
  model_.StopRun(RunDriver::End::kClosing);
  model_.setStepListener(nullptr);
  model_.setMoveFollower(nullptr);
  model_.setHost(nullptr);
  // The child windows outlive this object's members (the base class deletes them), so their
  // signals must not reach it any more.
  disconnect(logWindow_, nullptr, this, nullptr);
  disconnect(shaftView_, nullptr, this, nullptr);
  delete sessionMenu_;
  sessionMenu_ = nullptr;
  delete breakpointMenu_;
  breakpointMenu_ = nullptr;
  // Its search ends first; it draws on the States window, which goes with the insight.
  delete verifyWindow_;
  verifyWindow_ = nullptr;
  // It gives the automata back their observer.
  insight_.reset();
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
  // F10 opens the menu bar at its first menu, as on other desktops.
  connect(new QShortcut(QKeySequence(Qt::Key_F10), this), &QShortcut::activated, this, [this] {
    if (!menus_.empty()) menuBar_->setActiveAction(menus_.front()->menuAction());
  });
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
  if (!save) {
    const RunRecord& r = model_.model().record();
    SetBoxText(box(res::IDC_MEN_IN_LIFT), QString::number(r.menInLift));
    SetBoxText(box(res::IDC_MEN_ON_FLOORS), QString::number(r.menOnFloors));
    SetBoxText(box(res::IDC_MEN_WAITING), QString::number(r.menWaiting));
    SetBoxText(box(res::IDC_TIME), QString::number(r.modelTime));
    SetBoxText(box(res::IDC_STEPS), QString::number(stepsPerPass_));
    SetBoxText(box(res::IDC_PAUSE), QString::fromStdString(FormatReal(passPause_)));
    for (int k = 0; k < kFloorCount; ++k)
      control<QAbstractButton>(res::IDC_CABIN_CALL_0 + k)->setChecked(r.cabinCallBoxes[k]);
    control<QAbstractButton>(res::IDC_WRITE_LOG)->setChecked(r.writeLog);
    return true;
  }
  // The counters are the model's and only shown; the window reads its own two settings. A box
  // that fails stops the exchange; the message starts with the box's label.
  auto fail = [this](QLineEdit* b, const QString& message) {
    FailField(this, b, b->accessibleName() + QStringLiteral(": ") + message);
    return false;
  };
  const auto steps = ParseUnsigned(box(res::IDC_STEPS)->text().toStdString());
  if (!steps) return fail(box(res::IDC_STEPS), exchange::kNotUnsigned);
  stepsPerPass_ = *steps;
  const auto pause = ParseReal(box(res::IDC_PAUSE)->text().toStdString());
  if (!pause) return fail(box(res::IDC_PAUSE), exchange::kNotReal);
  passPause_ = *pause;
  return true;
}

// ---- Following the model ----

void MainDialog::OnModelChanged(unsigned) {
  UpdateData(false);
  ShowSwitches();
  UpdateControls();
}

void MainDialog::ShowSwitches() {
  const RunRecord& r = model_.model().record();
  control<QAbstractButton>(res::IDC_WRITE_LOG)->setChecked(r.writeLog);
  control<QAbstractButton>(res::IDC_LIVE)->setChecked(r.live);
  control<QAbstractButton>(res::IDC_AUTO)->setChecked(model_.autoOn());
  for (int k = 0; k < kFloorCount; ++k)
    control<QAbstractButton>(res::IDC_CABIN_CALL_0 + k)->setChecked(r.cabinCallBoxes[k]);
}

// What is usable is the model's to say (SessionModel::enabled); each control and menu item
// stands for one of its uses.
void MainDialog::UpdateControls() {
  const std::pair<int, Use> controls[] = {
      {res::IDC_STEP, Use::kStep},
      {res::IDC_PASS, Use::kPass},
      {res::IDC_AUTO, Use::kAuto},
      {res::ID_RESET, Use::kReset},
      {res::IDC_VIEW_LOG, Use::kViewLog},
      {res::IDC_ADD_HUMAN, Use::kAddHuman},
      {res::IDC_PAUSE, Use::kRunSettings},
      {res::IDC_STEPS, Use::kRunSettings},
      {res::IDC_STEPS_SPIN, Use::kRunSettings},
      {res::IDC_LIVE, Use::kLive},
      {res::IDC_WRITE_LOG, Use::kWriteLog},
  };
  for (const auto& [id, use] : controls) control(id)->setEnabled(model_.enabled(use));
  for (int k = 0; k < kFloorCount; ++k)
    control(res::IDC_CABIN_CALL_0 + k)->setEnabled(model_.enabled(Use::kCabinCall));
  const std::pair<int, Use> items[] = {
      {res::ID_RESET, Use::kReset},
      {res::ID_EXIT, Use::kExit},
      {res::ID_LOG_WINDOW, Use::kViewLog},
      {res::ID_TIMEOUTS_WINDOW, Use::kTimeouts},
      {res::ID_ADD_HUMAN_WINDOW, Use::kAddHuman},
      {res::ID_ABOUT, Use::kAbout},
      {res::ID_STATES_WINDOW, Use::kStatesWindow},
      {res::ID_STATISTICS_WINDOW, Use::kStatisticsWindow},
  };
  for (const auto& [id, use] : items) action(id)->setEnabled(model_.enabled(use));
}

void MainDialog::OnRunFinished(RunDriver::End) {
  if (!endResult_) return;
  const int result = *endResult_;
  endResult_.reset();
  done(result);
}

// ---- Run control ----

void MainDialog::OnStep() { model_.Do(Command::Step(1)); }

void MainDialog::OnPass() { model_.Pass(stepsPerPass_); }

void MainDialog::OnAuto() {
  if (!control<QAbstractButton>(res::IDC_AUTO)->isChecked())
    model_.StopRun(RunDriver::End::kCancelled);
  else
    model_.StartAuto(stepsPerPass_, TimerPeriodMs(passPause_));
  ShowSwitches();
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

void MainDialog::OnReset() { model_.Do(Command::Reset()); }

void MainDialog::OnExit() { accept(); }

void MainDialog::done(int result) {
  if (model_.running() || model_.autoOn()) {
    model_.StopRun(RunDriver::End::kClosing);
    // Asked from inside a slice: the dialog ends when that slice is over.
    if (model_.running()) {
      endResult_ = result;
      return;
    }
  }
  // Cancel keeps the program running.
  if (!model_.SettleUnsaved(this)) return;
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
  about->setEnabled(model_.enabled(Use::kWindowMenu));
  connect(about, &QAction::triggered, this, &MainDialog::OnAbout);
  menu.exec(event->globalPos());
}

// ---- Log window ----

void MainDialog::OnLogWindow() {
  if (logWindow_->isVisible()) {
    logWindow_->hide();
  } else {
    // The keyboard goes with it: the user's next Escape closes the Log, not the program.
    ShowInFront(logWindow_);
  }
  SyncViewChecks();
}

void MainDialog::SyncViewChecks() {
  const bool visible = logWindow_->isVisible();
  action(res::ID_LOG_WINDOW)->setChecked(visible);
  control<QAbstractButton>(res::IDC_VIEW_LOG)->setChecked(visible);
}

// ---- Dialogs ----

// The dialog edits a copy; each value it changed is one command.
void MainDialog::OnTimeoutsWindow() {
  if (!model_.enabled(Use::kTimeouts)) return;
  if (!model_.session().CanDo(session::Kind::kTimeout)) {
    ShowMessageBox(this, usermsg::kTimeoutsFirstStepOnly.icon,
                   ToQString(usermsg::kTimeoutsFirstStepOnly.text));
    return;
  }
  const Timeouts before = model_.model().timeouts();
  TimeoutsDialog dialog(before, this);
  if (dialog.exec() != QDialog::Accepted) return;
  for (std::size_t i = 0; i < Timeouts::kCount; ++i)
    if (dialog.values().At(i) != before.At(i))
      model_.Do(Command::Timeout(i, dialog.values().At(i)));
}

// The dialog edits the passenger the model offers; OK sends his values, Cancel says so (which
// uses up the offered number at the latest moment, and changes nothing at an earlier one).
void MainDialog::OnAddHuman() {
  if (!model_.enabled(Use::kAddHuman)) return;
  Human h = model_.session().OfferedHuman();
  HumanPropertiesDialog dialog(this);
  dialog.CopyToDialog(h);
  if (dialog.exec() != QDialog::Accepted) {
    model_.Do(Command::HumanCancel());
    return;
  }
  dialog.CopyFromDialog(h);
  model_.Do(Command::Human(session::ValuesOf(h)));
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
  model_.Do(Command::Cabin(floor));
  // A click on a box already set changes nothing, and the box shows the model again.
  ShowSwitches();
}

// "Write log" reads the boxes first, as it always has. A box whose text is not a number blocks
// the command: its message names it, and the box shows again what the model holds.
void MainDialog::OnWriteLog() {
  const bool on = control<QAbstractButton>(res::IDC_WRITE_LOG)->isChecked();
  ShowSwitches();
  if (UpdateData(true)) model_.Do(Command::WriteLog(on));
  ShowSwitches();
}

void MainDialog::OnLive() {
  model_.Do(Command::Live(control<QAbstractButton>(res::IDC_LIVE)->isChecked()));
  ShowSwitches();
}

// ---- Pointer ----

void MainDialog::OnMouseMove() {
  if (!shaftView_) return;
  shaftView_->ClearHover();
  shaftView_->update();
}

// Pointer motion over the window itself, the picture, its frame and the static controls
// clears the call buttons' hover marks; controls that take pointer input keep their own.
// Motion over a widget without mouse tracking only passes the application's filters.
bool MainDialog::eventFilter(QObject* watched, QEvent* event) {
  // "Add &human" and "Li&ve" share their letters with the "&Help" and "&View" menus. As in a
  // dialog, the control's mnemonic wins; Qt would alternate between the two.
  if (event->type() == QEvent::Shortcut && static_cast<QShortcutEvent*>(event)->isAmbiguous() &&
      watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
    // While one of this window's tool windows is active, Qt offers this window's letters too:
    // the active window's own control wins there.
    const QKeySequence key = static_cast<QShortcutEvent*>(event)->key();
    QWidget* active = QApplication::activeWindow();
    const QList<QAbstractButton*> buttons = active && active != this && active->parentWidget()
                                                ? active->findChildren<QAbstractButton*>()
                                                : QList<QAbstractButton*>{};
    for (QAbstractButton* b : buttons) {
      if (b->window() != active || !b->isEnabled() || !b->isVisible() ||
          QKeySequence::mnemonic(b->text()) != key)
        continue;
      b->setFocus(Qt::ShortcutFocusReason);
      b->animateClick();
      return true;
    }
    for (const BuiltControl& c : ui_.controls) {
      auto* b = qobject_cast<QAbstractButton*>(c.widget);
      if (!buttons.isEmpty() || !b || !b->isEnabled() || !b->isVisible() ||
          QKeySequence::mnemonic(b->text()) != key)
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
