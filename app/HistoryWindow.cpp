/*
 * Turns slider drags and button clicks into moves of the session model, and updates its labels and
 * controls from the model's session when a change is reported. Refresh caches the first, latest
 * and shown steps; the mapping between steps and slider positions works on those copies. A drag
 * goes through OnSliderMoved, which stores the wanted step, to SendPending, which asks for it at
 * once, when the throttle timer fires or when the slider is released. The second dialog works
 * alone, checking one typed step against the range it was given.
 */
#include "app/HistoryWindow.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "app/MessageBox.h"
#include "app/Numbers.h"
#include "app/SessionModel.h"

namespace vantrel {

namespace {
// Slider positions: a history of more steps than this shares positions between steps.
constexpr int kMaxPositions = 1 << 30;
}  // namespace

HistoryWindow::HistoryWindow(SessionModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
  setWindowTitle(tr("History"));
  setWindowFlag(Qt::Tool);
  range_ = new QLabel(this);
  range_->setObjectName(QStringLiteral("historyRange"));
  current_ = new QLabel(this);
  current_->setObjectName(QStringLiteral("historyCurrent"));
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setObjectName(QStringLiteral("historySlider"));
  slider_->setMinimumWidth(320);
  slider_->setAccessibleName(tr("Step in the history"));
  back_ = new QPushButton(tr("&Back"), this);
  back_->setObjectName(QStringLiteral("historyBack"));
  forward_ = new QPushButton(tr("&Forward"), this);
  forward_->setObjectName(QStringLiteral("historyForward"));
  // Push buttons in a QDialog are auto-default unless told otherwise, so Enter could press one and
  // move through the history.
  back_->setAutoDefault(false);
  forward_->setAutoDefault(false);

  auto* labels = new QHBoxLayout();
  labels->addWidget(range_);
  labels->addStretch();
  labels->addWidget(current_);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(back_);
  buttons->addStretch();
  buttons->addWidget(forward_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(labels);
  layout->addWidget(slider_);
  layout->addLayout(buttons);

  throttle_.setSingleShot(true);
  connect(&throttle_, &QTimer::timeout, this, &HistoryWindow::SendPending);
  connect(slider_, &QSlider::valueChanged, this, &HistoryWindow::OnSliderMoved);
  connect(slider_, &QSlider::sliderReleased, this, &HistoryWindow::SendPending);
  connect(back_, &QPushButton::clicked, this, [this] { model_.Back(); });
  connect(forward_, &QPushButton::clicked, this, [this] { model_.Forward(); });
  connect(&model_, &SessionModel::changed, this, &HistoryWindow::Refresh);
  Refresh();
}

int HistoryWindow::PositionOf(std::uint32_t step) const {
  const std::uint64_t span = latest_ - first_;
  if (span <= kMaxPositions) return static_cast<int>(step - first_);
  // Widened to 64 bits before multiplying, since the product can reach about 2^62. With first_ 1
  // and latest_ 2^31 + 1, step 4 gives 3 * 2^30 / 2^31, rounded down to position 1.
  return static_cast<int>((static_cast<std::uint64_t>(step - first_) * kMaxPositions) / span);
}

// Inverse of PositionOf for short histories. In a long one rounding loses steps: with a span of
// 2^31 from step 1, position 1 gives step 3, although step 4 maps to that position too.
std::uint32_t HistoryWindow::StepAt(int position) const {
  const std::uint64_t span = latest_ - first_;
  const auto p = static_cast<std::uint64_t>(std::max(position, 0));
  if (span <= kMaxPositions) return static_cast<std::uint32_t>(first_ + std::min(p, span));
  return static_cast<std::uint32_t>(first_ + std::min(span, (p * span) / kMaxPositions));
}

void HistoryWindow::Refresh() {
  const session::Session& session = model_.session();
  first_ = session.First();
  // Keeps latest_ from falling below first_, which std::clamp requires of its bounds and the
  // unsigned span in PositionOf and StepAt relies on.
  latest_ = std::max(first_, session.Latest());
  shown_ = std::clamp(session.Current(), first_, latest_);
  range_->setText(tr("Steps %1 to %2").arg(first_).arg(latest_));
  current_->setText(tr("Step %1").arg(shown_));
  const bool slides = model_.enabled(Use::kHistorySlider);
  // A position still waiting is dropped, or the timer would later ask for a move the model no
  // longer allows.
  if (!slides) {
    throttle_.stop();
    pending_.reset();
  }
  // setRange and setValue can emit valueChanged; the flag makes OnSliderMoved ignore it, so
  // showing a step does not request a move.
  updating_ = true;
  slider_->setRange(0, PositionOf(latest_));
  // While the user holds the slider and a position is waiting, the handle is left alone; otherwise
  // it would jump back to the step shown.
  if (!slider_->isSliderDown() || !pending_) slider_->setValue(PositionOf(shown_));
  updating_ = false;
  back_->setEnabled(model_.enabled(Use::kBack));
  forward_->setEnabled(model_.enabled(Use::kForward));
  slider_->setEnabled(slides);
}

void HistoryWindow::OnSliderMoved(int position) {
  if (updating_ || !model_.enabled(Use::kHistorySlider)) return;
  pending_ = StepAt(position);
  // The running timer will send whatever pending_ holds when it fires, so later positions just
  // replace it.
  if (throttle_.isActive()) return;
  // A first move, or one after a long enough pause, goes at once. If the last was sent 15 ms ago,
  // the timer waits the remaining 25 ms.
  if (!sinceMove_.isValid() || sinceMove_.elapsed() >= kMoveIntervalMs)
    SendPending();
  else
    throttle_.start(static_cast<int>(kMoveIntervalMs - sinceMove_.elapsed()));
}

void HistoryWindow::SendPending() {
  // The timer can still fire after a release has sent the position; nothing is waiting then.
  if (!pending_) return;
  const std::uint32_t step = *pending_;
  // Cleared before Goto, so a Refresh during the move finds nothing waiting and may set the slider
  // even while it is held.
  pending_.reset();
  sinceMove_.start();
  if (step != shown_) model_.Goto(step);
}

GotoStepDialog::GotoStepDialog(std::uint32_t first, std::uint32_t latest, std::uint32_t current,
                               QWidget* parent)
    : QDialog(parent), first_(first), latest_(latest), step_(current) {
  setWindowTitle(tr("Go to step"));
  auto* label = new QLabel(tr("&Step (%1 to %2):").arg(first).arg(latest), this);
  edit_ = new QLineEdit(QString::number(current), this);
  edit_->setObjectName(QStringLiteral("gotoStep"));
  edit_->selectAll();
  label->setBuddy(edit_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &GotoStepDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &GotoStepDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(edit_);
  layout->addWidget(buttons);
}

// step_ is written only after the text has passed, so until then step() returns the step the
// dialog was opened with.
void GotoStepDialog::accept() {
  const auto v = ParseUnsigned(edit_->text().toStdString());
  if (!v || *v < first_ || *v > latest_) {
    ShowMessageBox(this, MessageIcon::kError,
                   tr("Enter a step from %1 to %2.").arg(first_).arg(latest_));
    edit_->setFocus();
    edit_->selectAll();
    return;
  }
  step_ = *v;
  QDialog::accept();
}

}  // namespace vantrel
