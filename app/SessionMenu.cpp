/*
 * Builds the session's menu actions and keeps them in step with what the session model allows. A
 * triggered action goes straight to a model slot, except the step question and the History window,
 * which are handled here. Every change the model announces comes back through Refresh, so no
 * usability rule is kept in this class.
 */
#include "app/SessionMenu.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include "app/HistoryWindow.h"
#include "app/RunProgress.h"
#include "app/SessionModel.h"
#include "view/WindowPlace.h"

namespace vantrel {

SessionMenu::SessionMenu(SessionModel& session, QMenu* model, QMenu* view, QWidget* window,
                         QWidget* logWindow)
    : QObject(window), session_(session), window_(window) {
  // Shortcuts belong to the action, so adding it to both windows lets the same key work in each.
  auto make = [&](const QString& text, const QKeySequence& key, const char* name) {
    auto* a = new QAction(text, this);
    a->setShortcut(key);
    a->setObjectName(QString::fromLatin1(name));
    window->addAction(a);
    logWindow->addAction(a);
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
  connect(open_, &QAction::triggered, &session_, &SessionModel::ChooseAndOpen);
  connect(save_, &QAction::triggered, &session_, &SessionModel::ChooseAndSave);
  connect(back_, &QAction::triggered, &session_, &SessionModel::Back);
  connect(forward_, &QAction::triggered, &session_, &SessionModel::Forward);
  connect(goto_, &QAction::triggered, this, &SessionMenu::AskStep);
  connect(historyWindowAction_, &QAction::triggered, this, &SessionMenu::ShowHistoryWindow);

  // Before the Model menu's last item (Exit) and its separator.
  const QList<QAction*> items = model->actions();
  // With items A, B, separator, Exit the size is 4 and index 2 is the separator, so the new groups
  // land between B and it. With fewer than two items the null pointer makes the inserts append.
  QAction* before = items.size() >= 2 ? items[items.size() - 2] : nullptr;
  model->insertSeparator(before);
  model->insertActions(before, {open_, save_});
  model->insertSeparator(before);
  model->insertActions(before, {back_, forward_, goto_});
  view->addAction(historyWindowAction_);
  connect(&session_, &SessionModel::changed, this, &SessionMenu::Refresh);
  // No change may have been announced yet, so the first enabled states are set here.
  Refresh();
}

// The QPointer turns null if the window was destroyed earlier, and deleting null does nothing.
SessionMenu::~SessionMenu() { delete historyWindow_.data(); }

void SessionMenu::Refresh() {
  const std::pair<QAction*, Use> items[] = {
      {open_, Use::kOpenSession}, {save_, Use::kSaveSession},
      {back_, Use::kBack},        {forward_, Use::kForward},
      {goto_, Use::kGotoStep},    {historyWindowAction_, Use::kHistoryWindow},
  };
  for (const auto& [action, use] : items) action->setEnabled(session_.enabled(use));
}

HistoryWindow* SessionMenu::historyWindow() {
  // Also true after the window was destroyed, so a new one is then made.
  if (!historyWindow_) {
    historyWindow_ = new HistoryWindow(session_, window_);
    historyWindow_->addActions({back_, forward_, goto_});
    KeepWindowPlace(historyWindow_, QStringLiteral("HistoryWindow"));
  }
  return historyWindow_;
}

void SessionMenu::ShowHistoryWindow() { ShowInFront(historyWindow()); }

void SessionMenu::AskStep() {
  if (!session_.enabled(Use::kGotoStep)) return;
  const session::Session& s = session_.session();
  GotoStepDialog dialog(s.First(), s.Latest(), s.Current(), window_);
  dialog.adjustSize();
  PlaceBeside(&dialog, window_);
  // The event loop runs while the dialog is open, so the session may have changed; Goto checks
  // usability and range again.
  if (dialog.exec() == QDialog::Accepted) session_.Goto(dialog.step());
}

}  // namespace vantrel
