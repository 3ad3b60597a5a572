#include "app/CompareWindow.h"

#include <QAction>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/FileDialogs.h"
#include "app/MessageBox.h"
#include "app/SessionFile.h"
#include "app/SessionModel.h"
#include "app/logview/LogTextView.h"
#include "protocol/StepBlocks.h"
#include "session/Player.h"

namespace vantrel {

namespace {

bool InRanges(const std::vector<session::StepRange>& ranges, std::uint32_t step) {
  auto it =
      std::lower_bound(ranges.begin(), ranges.end(), step,
                       [](const session::StepRange& r, std::uint32_t s) { return r.last < s; });
  return it != ranges.end() && it->first <= step;
}

}  // namespace

CompareWindow::CompareWindow(SessionModel& main, std::unique_ptr<session::Session> other,
                             QWidget* parent)
    : QWidget(parent, Qt::Window), main_(main), other_(std::move(other)) {
  setObjectName(QStringLiteral("compareWindow"));
  setWindowTitle(tr("Compare"));
  following_ = true;  // until both views and the status line are made
  auto* layout = new QVBoxLayout(this);
  auto* sides = new QHBoxLayout;
  for (int side = 0; side < 2; ++side) {
    views_[side] = new LogTextView(this);
    views_[side]->setObjectName(side == 0 ? QStringLiteral("thisSession")
                                          : QStringLiteral("otherSession"));
    sides->addWidget(views_[side]);
    connect(views_[side], &LogTextView::selectionChanged, this, [this, side] { Follow(side); });
  }
  // The window's own session is shown read-only: its Log window makes the watch's marks.
  views_[0]->setProtocol(&static_cast<const ProtocolWatch&>(main_.protocolWatch()));
  views_[1]->setProtocol(&other_->protocolWatch());
  layout->addLayout(sides, 1);
  auto* buttons = new QHBoxLayout;
  previous_ = new QPushButton(tr("&Previous difference"), this);
  next_ = new QPushButton(tr("&Next difference"), this);
  previous_->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F8));
  next_->setShortcut(QKeySequence(Qt::Key_F8));
  status_ = new QLabel(this);
  buttons->addWidget(previous_);
  buttons->addWidget(next_);
  buttons->addWidget(status_, 1);
  layout->addLayout(buttons);
  connect(next_, &QPushButton::clicked, this, &CompareWindow::NextDifference);
  connect(previous_, &QPushButton::clicked, this, &CompareWindow::PreviousDifference);
  connect(&main_, &SessionModel::changed, this, &CompareWindow::Refresh);
  resize(1000, 600);
  following_ = false;
  Refresh();
}

CompareWindow::~CompareWindow() {
  for (LogTextView* v : views_) v->setProtocol(nullptr);
}

const ProtocolWatch& CompareWindow::watch(int side) const {
  return side == 0 ? static_cast<const ProtocolWatch&>(main_.protocolWatch())
                   : static_cast<const ProtocolWatch&>(other_->protocolWatch());
}

std::uint32_t CompareWindow::Unmarked(int side) const {
  return side == 0 ? main_.session().Current() : other_->Current();
}

void CompareWindow::Refresh() {
  const std::string_view a = watch(0).protocol().Bytes();
  const std::string_view b = watch(1).protocol().Bytes();
  diff_ = session::CompareProtocols(a, b, Unmarked(0), Unmarked(1));
  for (int side = 0; side < 2; ++side) {
    following_ = true;
    views_[side]->Refresh();
    following_ = false;
    std::vector<LogTextView::ByteRange> marks;
    const std::string_view text = side == 0 ? a : b;
    StepBlocks blocks(text, 0, Unmarked(side));
    for (StepBlock block; blocks.Next(block);) {
      if (!InRanges(diff_.steps, block.step)) continue;
      if (!marks.empty() && marks.back().second == block.begin)
        marks.back().second = block.end;
      else
        marks.emplace_back(block.begin, block.end);
    }
    views_[side]->setMarkedRanges(std::move(marks), QColor(255, 224, 160));
  }
  UpdateStatus();
}

std::uint32_t CompareWindow::SelectedStep(int side) const {
  const std::string_view text = watch(side).protocol().Bytes();
  if (text.empty()) return Unmarked(side);
  const LogTextView* v = views_[side];
  const std::size_t at = std::min(v->offsetOf(v->cursorPosition()), text.size());
  const std::size_t begin = LastBeginMarkerBefore(text, at + 1).value_or(0);
  const std::size_t end = NextBeginMarker(text, begin + 1).value_or(text.size());
  return StepOfBlockAt(text, begin, end, Unmarked(side));
}

std::optional<std::size_t> CompareWindow::BlockOfStep(int side, std::uint32_t k) const {
  const std::string_view text = watch(side).protocol().Bytes();
  StepBlocks blocks(text, 0, Unmarked(side));
  for (StepBlock block; blocks.Next(block);)
    if (block.step >= k) return block.begin;
  return std::nullopt;
}

void CompareWindow::ShowStepIn(int side, std::uint32_t k) {
  if (auto begin = BlockOfStep(side, k)) views_[side]->ShowOffset(*begin);
}

void CompareWindow::ShowStep(std::uint32_t k) {
  following_ = true;
  ShowStepIn(0, k);
  ShowStepIn(1, k);
  following_ = false;
  UpdateStatus();
}

void CompareWindow::Follow(int from) {
  if (following_) return;
  following_ = true;
  ShowStepIn(1 - from, SelectedStep(from));
  following_ = false;
  UpdateStatus();
}

bool CompareWindow::NextDifference() {
  const std::uint32_t at = SelectedStep(0);
  for (const session::StepRange& r : diff_.steps) {
    if (r.last <= at) continue;
    ShowStep(std::max(r.first, at + 1));
    return true;
  }
  return false;
}

bool CompareWindow::PreviousDifference() {
  const std::uint32_t at = SelectedStep(0);
  for (auto r = diff_.steps.rbegin(); r != diff_.steps.rend(); ++r) {
    if (r->first >= at) continue;
    ShowStep(std::min(r->last, at - 1));
    return true;
  }
  return false;
}

void CompareWindow::UpdateStatus() {
  if (diff_.equal) {
    status_->setText(tr("The protocols are the same."));
    return;
  }
  const std::uint32_t at = SelectedStep(0);
  status_->setText(tr("First difference: step %1; %2 step(s) differ. Step %3 %4.")
                       .arg(diff_.firstStep)
                       .arg(diff_.StepCount())
                       .arg(at)
                       .arg(InRanges(diff_.steps, at) ? tr("differs") : tr("is the same")));
}

// ---- The second session's run ----

class CompareRun::Slices {
 public:
  explicit Slices(std::string scenario) : session(std::make_unique<session::Session>()) {
    session->Start();
    session->Restart();
    player = std::make_unique<session::Player>(*session, std::move(scenario),
                                               session::Player::Mode::kReplay);
  }
  std::unique_ptr<session::Session> session;
  std::unique_ptr<session::Player> player;
  QTimer timer;
  QPointer<QProgressDialog> progress;
};

CompareRun::CompareRun(SessionModel& main, std::string scenario, QWidget* host)
    : QObject(host),
      main_(main),
      host_(host),
      slices_(std::make_unique<Slices>(std::move(scenario))) {
  slices_->progress =
      new QProgressDialog(tr("Running the session to compare..."), tr("Cancel"), 0, 100, host_);
  slices_->progress->setObjectName(QStringLiteral("compareProgress"));
  slices_->progress->setMinimumDuration(kRunProgressAfterMs);
  connect(slices_->progress, &QProgressDialog::canceled, this, &CompareRun::Cancel);
  connect(&slices_->timer, &QTimer::timeout, this, &CompareRun::Slice);
  slices_->timer.start(0);
}

CompareRun::~CompareRun() {
  if (slices_) delete slices_->progress.data();
}

bool CompareRun::running() const { return slices_ && slices_->timer.isActive(); }

void CompareRun::Cancel() {
  if (!running()) return;
  slices_->timer.stop();
  delete slices_->progress.data();
  emit finished();
}

void CompareRun::Slice() {
  session::Player& p = *slices_->player;
  const bool done = p.Advance(kSliceSteps);
  if (slices_->progress && p.StepsTotal() > 0)
    slices_->progress->setValue(static_cast<int>(100 * p.StepsDone() / p.StepsTotal()));
  if (!done) return;
  slices_->timer.stop();
  delete slices_->progress.data();
  slices_->player.reset();
  window_ = new CompareWindow(main_, std::move(slices_->session), host_);
  window_->setAttribute(Qt::WA_DeleteOnClose);
  window_->show();
  emit finished();
}

CompareRun* CompareWithFile(SessionModel& main, const QString& path, QWidget* host) {
  QFile file(path);
  std::optional<QString> error;
  std::string text;
  if (!file.open(QIODevice::ReadOnly))
    error = QObject::tr("The session \"%1\" cannot be read: %2").arg(path, file.errorString());
  else
    text = file.readAll().toStdString();
  ReadSession read = CheckSessionText(path, std::move(text), std::move(error));
  if (read.error) {
    ShowMessageBox(host, MessageIcon::kError, *read.error);
    return nullptr;
  }
  auto* run = new CompareRun(main, std::move(read.text), host);
  QObject::connect(run, &CompareRun::finished, run, &QObject::deleteLater);
  return run;
}

CompareRun* ChooseAndCompare(SessionModel& main, QWidget* host) {
  const QString path =
      AskOpenPath(host, {QStringLiteral("Sessions (*.scenario)"), QStringLiteral("All files (*)")});
  return path.isEmpty() ? nullptr : CompareWithFile(main, path, host);
}

QAction* AddCompareItem(SessionModel& main, QMenu* model, QWidget* window) {
  auto* a = new QAction(QObject::tr("&Compare with session..."), window);
  a->setObjectName(QStringLiteral("compareWithSession"));
  const QList<QAction*> items = model->actions();
  QAction* before = items.size() >= 2 ? items[items.size() - 2] : nullptr;
  model->insertAction(before, a);
  QObject::connect(a, &QAction::triggered, window,
                   [&main, window] { ChooseAndCompare(main, window); });
  auto refresh = [a, &main] { a->setEnabled(!main.running()); };
  QObject::connect(&main, &SessionModel::changed, a, refresh);
  refresh();
  return a;
}

}  // namespace vantrel
