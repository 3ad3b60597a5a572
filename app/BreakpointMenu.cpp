/*
 * Ties breakpoint commands to two menus, the States window and the Log, and creates the
 * Breakpoints window when it is first wanted. The run commands go straight to the session model; a
 * request to break on something arrives as condition text at BreakOn, which adds it through the
 * window so that a failure can be explained there. The model's changed signal comes back to
 * Refresh, which sets what is usable and brings up the window after a hit.
 */
#include "app/BreakpointMenu.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include "app/BreakpointsWindow.h"
#include "app/LogDialog.h"
#include "app/SessionModel.h"
#include "app/insight/Insight.h"
#include "app/logview/LogFindBar.h"
#include "view/WindowPlace.h"

namespace vantrel {

BreakpointMenu::BreakpointMenu(SessionModel& session, QMenu* model, QMenu* view, QWidget* window,
                               LogDialog* logWindow, insight::Insight& insight)
    : QObject(window), session_(session), parent_(window), log_(logWindow), insight_(insight) {
  // Both windows get the action because a shortcut works in the window that holds it; the two
  // actions made without this helper have no shortcut.
  auto make = [&](const QString& text, const QKeySequence& key, const char* name) {
    auto* a = new QAction(text, this);
    a->setShortcut(key);
    a->setObjectName(QString::fromLatin1(name));
    window->addAction(a);
    logWindow->addAction(a);
    return a;
  };
  runToHit_ = make(tr("&Run to next hit"), QKeySequence(Qt::Key_F5), "runToNextHit");
  backToHit_ =
      make(tr("Back to &previous hit"), QKeySequence(Qt::SHIFT | Qt::Key_F5), "backToPreviousHit");
  continue_ = make(tr("&Continue over this hit"), QKeySequence(), "continueOverHit");
  windowAction_ = new QAction(tr("&Breakpoints window"), this);
  windowAction_->setObjectName(QStringLiteral("breakpointsWindowAction"));
  logLine_ = new QAction(tr("&Break on lines like this"), this);
  logLine_->setObjectName(QStringLiteral("breakOnLine"));

  connect(runToHit_, &QAction::triggered, &session_, &SessionModel::RunToNextHit);
  connect(backToHit_, &QAction::triggered, &session_, &SessionModel::BackToHit);
  connect(continue_, &QAction::triggered, &session_, &SessionModel::ContinueOverHit);
  connect(windowAction_, &QAction::triggered, this, &BreakpointMenu::ShowWindow);

  // Before the Model menu's last item (Exit) and its separator.
  const QList<QAction*> items = model->actions();
  // With the menu ending in a separator and Exit, size - 2 is that separator: of 8 items, index 6.
  // A shorter menu gives null, and Qt then appends.
  QAction* before = items.size() >= 2 ? items[items.size() - 2] : nullptr;
  model->insertSeparator(before);
  model->insertActions(before, {runToHit_, backToHit_, continue_});
  view->addAction(windowAction_);

  // Where the user looks: the States window, a Log line, the Log's find text.
  connect(&insight_, &insight::Insight::breakRequested, this, &BreakpointMenu::BreakOn);
  LogTextView* text = log_->textView();
  text->addMenuAction(logLine_);
  connect(logLine_, &QAction::triggered, this, [this, text] {
    if (auto row = text->contextRow()) BreakOn(LineCondition(text->rowText(*row), text->english()));
  });
  connect(text->findBar(), &LogFindBar::breakRequested, this,
          [this, text] { BreakOn(LineCondition(text->findBar()->text(), text->english())); });

  connect(&session_, &SessionModel::changed, this, &BreakpointMenu::Refresh);
  // No change bits are passed, so this sets the enabled states without making the window.
  Refresh(0);
}

// The window is the parent widget's child and may be gone already; the QPointer is then null and
// the delete does nothing.
BreakpointMenu::~BreakpointMenu() { delete window_.data(); }

// Backslashes are doubled before quotes are escaped; the other way round, the backslash put before
// a quote would be doubled too. The line a"b\c becomes text "a\"b\\c".
QString BreakpointMenu::LineCondition(const QString& line, bool english) {
  QString word = line;
  word.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  word.replace(QLatin1Char('"'), QStringLiteral("\\\""));
  return (english ? QStringLiteral("english \"") : QStringLiteral("text \"")) + word +
         QLatin1Char('"');
}

bool BreakpointMenu::BreakOn(const QString& condition) {
  BreakpointsWindow* w = window();
  const bool made = w->Add(condition);
  // The list shows what was made, or the status line why not.
  ShowWindow();
  return made;
}

void BreakpointMenu::Refresh(unsigned changes) {
  const std::pair<QAction*, Use> items[] = {
      {runToHit_, Use::kRunToHit},       {backToHit_, Use::kBackToHit},
      {continue_, Use::kContinueHit},    {windowAction_, Use::kBreakpointsWindow},
      {logLine_, Use::kEditBreakpoints},
  };
  for (const auto& [action, use] : items) action->setEnabled(session_.enabled(use));
  insight_.setBreakEnabled(session_.enabled(Use::kEditBreakpoints));
  if (!(changes & SessionModel::kHitChanged)) return;
  if (session_.lastHit() || session_.noEarlierHit()) {
    // The window says which held; the Log shows the step's block, the last it holds.
    BreakpointsWindow* w = window();
    if (!w->isVisible()) w->show();
    w->Refresh();
    if (session_.lastHit()) log_->ShowEnd();
  }
}

BreakpointsWindow* BreakpointMenu::window() {
  // Made again if the old one was destroyed, since the QPointer is then null. It gets the actions
  // so that their shortcuts work there too.
  if (!window_) {
    window_ = new BreakpointsWindow(session_, parent_);
    window_->addActions({runToHit_, backToHit_, continue_});
  }
  return window_;
}

void BreakpointMenu::ShowWindow() { ShowInFront(window()); }

}  // namespace vantrel
