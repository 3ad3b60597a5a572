/*
 * Shows the session's breakpoints as rows and turns edits into break and unbreak commands.
 * Buttons, the field and the row ticks lead to Make, which runs the command on the model, keeps an
 * error text if it fails and redraws. Row i stands for breakpoint i, so Refresh must run before a
 * row number is used after the list has changed. Because writing the rows sends the same signals
 * as the user's clicks, filling_ is up while Refresh does it, and the handlers return at once.
 */
#include "app/BreakpointsWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <string>

#include "app/SessionModel.h"
#include "session/Breakpoints.h"
#include "session/Command.h"

namespace vantrel {

using session::Breakpoint;
using session::Command;

namespace {

QString FromUtf8(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

BreakpointsWindow::BreakpointsWindow(SessionModel& model, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model) {
  setObjectName(QStringLiteral("breakpointsWindow"));
  setWindowTitle(tr("Breakpoints"));

  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("breakpointList"));
  list_->setColumnCount(4);
  list_->setHeaderLabels({QString(), tr("Breakpoint"), tr("Every"), tr("Hits")});
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->header()->setSectionResizeMode(kMark, QHeaderView::ResizeToContents);
  list_->header()->setSectionResizeMode(kCondition, QHeaderView::Stretch);
  list_->header()->setSectionResizeMode(kEvery, QHeaderView::ResizeToContents);
  list_->header()->setSectionResizeMode(kHits, QHeaderView::ResizeToContents);
  list_->header()->setStretchLastSection(false);

  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("breakpointField"));
  field_->setPlaceholderText(
      tr("enter A2=reopening, arc A0 3->1, x2_1=1, text WORD ... "
         "[every N] [off]"));
  add_ = new QPushButton(tr("&Add"), this);
  add_->setObjectName(QStringLiteral("breakpointAdd"));
  change_ = new QPushButton(tr("&Change"), this);
  change_->setObjectName(QStringLiteral("breakpointChange"));
  remove_ = new QPushButton(tr("&Delete"), this);
  remove_->setObjectName(QStringLiteral("breakpointDelete"));
  removeAll_ = new QPushButton(tr("Delete a&ll"), this);
  removeAll_->setObjectName(QStringLiteral("breakpointDeleteAll"));
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("breakpointStatus"));
  status_->setWordWrap(true);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* row = new QHBoxLayout;
  row->addWidget(field_, 1);
  row->addWidget(add_);
  row->addWidget(change_);
  row->addWidget(remove_);
  row->addWidget(removeAll_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(row);
  layout->addWidget(status_);
  resize(640, 320);

  connect(add_, &QPushButton::clicked, this, [this] { Add(field_->text()); });
  connect(field_, &QLineEdit::returnPressed, this, [this] { Add(field_->text()); });
  // With no row chosen the index is -1, which Change and Remove turn down.
  connect(change_, &QPushButton::clicked, this,
          [this] { Change(list_->indexOfTopLevelItem(list_->currentItem()), field_->text()); });
  connect(remove_, &QPushButton::clicked, this,
          [this] { Remove(list_->indexOfTopLevelItem(list_->currentItem())); });
  connect(removeAll_, &QPushButton::clicked, this, &BreakpointsWindow::RemoveAll);
  // Choosing a row puts it in the field, to be changed there.
  connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    // Taking out rows in Refresh can move the current row; without this test that would overwrite
    // what the user is typing.
    if (filling_ || !item) return;
    const int i = list_->indexOfTopLevelItem(item);
    const auto& bps = model_.session().breakpoints();
    if (i >= 0 && static_cast<std::size_t>(i) < bps.size())
      field_->setText(FromUtf8(bps.at(static_cast<std::size_t>(i)).Text()));
    // Change and Delete depend on a chosen row, so their enabled state is worked out again.
    Refresh();
  });
  connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    OnItemChanged(list_->indexOfTopLevelItem(item), column);
  });
  connect(&model_, &SessionModel::changed, this, &BreakpointsWindow::OnModelChanged);
  Refresh();
}

// OnModelChanged skips a hidden window, so the rows may be out of date when it is shown.
void BreakpointsWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Refresh();
}

QString BreakpointsWindow::status() const { return status_->text(); }

// Runs one command; command is just the wording for the error message, text is what the session
// gets. Refresh follows a failure too: it shows the error and puts back a tick the session did not
// accept.
bool BreakpointsWindow::Make(const QString& command, const std::string& text, bool add) {
  const session::Outcome o = model_.Do(add ? Command::Break(text) : Command::Unbreak(text));
  if (!o.ok()) {
    error_ = o.status == session::Outcome::Status::kRefused
                 ? tr("Breakpoints cannot be changed while a run goes on.")
                 : tr("%1: %2").arg(command, FromUtf8(o.text));
    Refresh();
    return false;
  }
  error_.clear();
  Refresh();
  return true;
}

bool BreakpointsWindow::Add(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return false;
  return Make(QStringLiteral("break ") + t, t.toStdString(), true);
}

// The new text is parsed before the old breakpoint is removed, so a mistyped condition leaves the
// old one standing. A different condition takes two commands, unbreak and then break; with the
// same condition break alone does it.
bool BreakpointsWindow::Change(int row, const QString& text) {
  const auto& bps = model_.session().breakpoints();
  if (row < 0 || static_cast<std::size_t>(row) >= bps.size()) return false;
  // Copied, since the unbreak below takes this entry out of the list.
  const std::string old = bps.at(static_cast<std::size_t>(row)).condition.text;
  std::string why;
  const auto next = session::ParseBreakpoint(text.trimmed().toStdString(), &why);
  if (!next) {
    // One call with both arguments fills the places in a single pass, so a %2 typed by the user is
    // not replaced.
    error_ = tr("break %1: %2").arg(text.trimmed(), FromUtf8(why));
    Refresh();
    return false;
  }
  // The same condition is changed in place; another one takes the old one's place.
  if (next->condition.text != old && !Make(QStringLiteral("unbreak"), old, false)) return false;
  return Add(text);
}

// The tick becomes a break command: a copy of the breakpoint with the flag changed is written out
// as text and goes through Add, which changes the one with that condition. An unchanged flag
// returns false and makes no command.
bool BreakpointsWindow::SetEnabled(int row, bool enabled) {
  const auto& bps = model_.session().breakpoints();
  if (row < 0 || static_cast<std::size_t>(row) >= bps.size()) return false;
  Breakpoint b = bps.at(static_cast<std::size_t>(row));
  if (b.enabled == enabled) return false;
  b.enabled = enabled;
  return Add(FromUtf8(b.Text()));
}

bool BreakpointsWindow::Remove(int row) {
  const auto& bps = model_.session().breakpoints();
  if (row < 0 || static_cast<std::size_t>(row) >= bps.size()) return false;
  return Make(QStringLiteral("unbreak"), bps.at(static_cast<std::size_t>(row)).condition.text,
              false);
}

bool BreakpointsWindow::RemoveAll() {
  if (model_.session().breakpoints().size() == 0) return false;
  return Make(QStringLiteral("unbreak all"), std::string(), false);
}

// The hit holds a zero-based index; the status line and the title add 1 for the user.
int BreakpointsWindow::markedRow() const {
  const auto& hit = model_.lastHit();
  return hit ? static_cast<int>(hit->breakpoint) : -1;
}

void BreakpointsWindow::OnItemChanged(int row, int column) {
  // The tick sits in the condition column; changes elsewhere, and those Refresh makes, are no
  // request from the user.
  if (filling_ || column != kCondition || row < 0) return;
  SetEnabled(row, list_->topLevelItem(row)->checkState(kCondition) == Qt::Checked);
}

void BreakpointsWindow::OnModelChanged(unsigned changes) {
  // A new hit clears an old error; the counts change with every step.
  if (changes & SessionModel::kHitChanged) error_.clear();
  if (isVisible()) Refresh();
}

// A failed search backwards is told first, then the last hit. The text is empty when there is no
// hit, or when its index lies past the end of a list that has since grown shorter.
QString BreakpointsWindow::HitText() const {
  const auto& bps = model_.session().breakpoints();
  if (model_.noEarlierHit()) {
    const std::string& unread = model_.session().unreadText();
    return unread.empty() ? tr("No earlier step at which an enabled breakpoint held.")
                          : tr("No earlier step found at which an enabled breakpoint held: %1.")
                                .arg(FromUtf8(unread));
  }
  const auto& hit = model_.lastHit();
  if (!hit || hit->breakpoint >= bps.size()) return QString();
  const QString which = FromUtf8(bps.at(hit->breakpoint).condition.text);
  // The condition goes in last: chained arg calls search the text already filled in, so a %2
  // inside a condition put in earlier would be taken for a place.
  return hit->back ? tr("Back at step %1, where breakpoint %2 held: %3")
                         .arg(hit->step)
                         .arg(hit->breakpoint + 1)
                         .arg(which)
                   : tr("Stopped after step %1: breakpoint %2 held: %3")
                         .arg(hit->step)
                         .arg(hit->breakpoint + 1)
                         .arg(which);
}

// Rows are kept and rewritten, not rebuilt, so the chosen row stays chosen where it can. With 5
// rows and 3 breakpoints the last two go; with 5 breakpoints and 3 rows two are added.
void BreakpointsWindow::Refresh() {
  const auto& bps = model_.session().breakpoints();
  const int marked = markedRow();
  filling_ = true;
  const int count = static_cast<int>(bps.size());
  // takeTopLevelItem gives up ownership, so the item has to be deleted here.
  while (list_->topLevelItemCount() > count)
    delete list_->takeTopLevelItem(list_->topLevelItemCount() - 1);
  while (list_->topLevelItemCount() < count) {
    auto* item = new QTreeWidgetItem;
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    list_->addTopLevelItem(item);
  }
  for (int i = 0; i < count; ++i) {
    const Breakpoint& b = bps.at(static_cast<std::size_t>(i));
    QTreeWidgetItem* item = list_->topLevelItem(i);
    item->setText(kMark, i == marked ? QStringLiteral("\u25B6") : QString());
    item->setText(kCondition, FromUtf8(b.condition.text));
    item->setCheckState(kCondition, b.enabled ? Qt::Checked : Qt::Unchecked);
    item->setText(kEvery, b.every == 1 ? QString() : QString::number(b.every));
    QString hits = QString::number(b.hits);
    if (b.blindSteps > 0) hits += tr(" (blind for %1 steps: Write log off)").arg(b.blindSteps);
    item->setText(kHits, hits);
    QFont font = item->font(kCondition);
    font.setBold(i == marked);
    for (int c = kMark; c <= kHits; ++c) item->setFont(c, font);
  }
  filling_ = false;

  const bool editable = model_.enabled(Use::kEditBreakpoints);
  const bool chosen = list_->currentItem() != nullptr;
  list_->setEnabled(editable);
  field_->setEnabled(editable);
  add_->setEnabled(editable);
  change_->setEnabled(editable && chosen);
  remove_->setEnabled(editable && chosen);
  removeAll_->setEnabled(editable && count > 0);

  // An error hides the hit text until a command succeeds or a hit change clears it.
  const QString said = error_.isEmpty() ? HitText() : error_;
  status_->setText(said);
  const auto& hit = model_.lastHit();
  setWindowTitle(hit ? tr("Breakpoints \u2014 breakpoint %1 held at step %2")
                           .arg(hit->breakpoint + 1)
                           .arg(hit->step)
                     : tr("Breakpoints"));
}

}  // namespace vantrel
