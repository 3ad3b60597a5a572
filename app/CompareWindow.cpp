/*
 * Compares the main session with another one, step by step. CompareRun replays the other session
 * from its scenario in timer slices and hands it to a CompareWindow. The window aligns the two
 * protocols, marks the steps that differ and keeps both logs on the same step, held in step_. Its
 * pictures and graphs do not touch the compared sessions: they read two private copies, replayed
 * from scenario text, that can be moved to a step freely. Comparing and copying both advance in
 * short slices from zero-interval timers, so the user interface stays responsive.
 */
#include "app/CompareWindow.h"

#include <QAction>
#include <QElapsedTimer>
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
#include <array>
#include <optional>
#include <string_view>

#include "app/FileDialogs.h"
#include "app/MessageBox.h"
#include "app/SessionFile.h"
#include "app/SessionModel.h"
#include "app/insight/StateGraph.h"
#include "app/logview/LogTextView.h"
#include "protocol/StepBlocks.h"
#include "protocol/Store.h"
#include "session/Player.h"
#include "view/ShaftView.h"

namespace vantrel {

namespace {

// The protocol's store the environment names for a session the window makes; in memory when
// it cannot be used.
void UseStoreFromEnvironment(session::Session& session) {
  std::string problem;
  const StoreSettings settings = StoreSettingsFromEnvironment(&problem);
  if (!settings.inMemory) session.UseProtocolStore(settings, &problem);
}

}  // namespace

CompareWindow::CompareWindow(SessionModel& main, std::unique_ptr<session::Session> other,
                             QWidget* parent)
    : QWidget(parent, Qt::Window), main_(main), other_(std::move(other)) {
  setObjectName(QStringLiteral("compareWindow"));
  setWindowTitle(tr("Compare"));
  following_ = true;  // until both views and the status line are made
  auto* layout = new QVBoxLayout(this);
  auto* pictures = new QHBoxLayout;
  auto* sides = new QHBoxLayout;
  for (int side = 0; side < 2; ++side) {
    Moment& m = moments_[side];
    // The copy comes first because the picture is made on its model and goes on reading it.
    m.copy = std::make_unique<session::Session>();
    UseStoreFromEnvironment(*m.copy);
    m.copy->Start();
    auto* column = new QVBoxLayout;
    m.caption = new QLabel(this);
    m.caption->setObjectName(side == 0 ? QStringLiteral("thisCaption")
                                       : QStringLiteral("otherCaption"));
    column->addWidget(m.caption);
    auto* row = new QHBoxLayout;
    m.picture = new ShaftView(m.copy->model(), this);
    m.picture->setObjectName(side == 0 ? QStringLiteral("thisPicture")
                                       : QStringLiteral("otherPicture"));
    m.picture->setMinimumSize(160, 240);
    // A picture of a moment, not the place to call the lift: its buttons take no focus or clicks.
    m.picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (int j = 0; j < kTopFloor; ++j) {
      m.picture->upButton(j).setFocusPolicy(Qt::NoFocus);
      m.picture->downButton(j).setFocusPolicy(Qt::NoFocus);
    }
    m.graph = new insight::StateGraph(this);
    m.graph->setObjectName(side == 0 ? QStringLiteral("thisGraph") : QStringLiteral("otherGraph"));
    m.graph->setBreakEnabled(false);
    m.graph->setMinimumSize(220, 140);
    row->addWidget(m.picture, 1);
    row->addWidget(m.graph, 2);
    column->addLayout(row, 1);
    pictures->addLayout(column);

    views_[side] = new LogTextView(this);
    views_[side]->setObjectName(side == 0 ? QStringLiteral("thisSession")
                                          : QStringLiteral("otherSession"));
    sides->addWidget(views_[side]);
    connect(views_[side], &LogTextView::selectionChanged, this, [this, side] { Follow(side); });
  }
  // The window's own session is shown read-only: its Log window makes the watch's marks.
  views_[0]->setProtocol(&static_cast<const ProtocolWatch&>(main_.protocolWatch()));
  views_[1]->setProtocol(&other_->protocolWatch());
  layout->addLayout(pictures, 2);
  layout->addLayout(sides, 3);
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
  // An interval of 0 fires once per pass of the event loop, so slices alternate with the user's
  // input.
  compareTimer_.setInterval(0);
  connect(&compareTimer_, &QTimer::timeout, this, &CompareWindow::CompareSlice);
  copyTimer_.setInterval(0);
  connect(&copyTimer_, &QTimer::timeout, this, &CompareWindow::CopySlice);
  // The window's session is copied again once it has stood still a moment.
  mainCopyCheck_.setSingleShot(true);
  mainCopyCheck_.setInterval(200);
  connect(&mainCopyCheck_, &QTimer::timeout, this, &CompareWindow::CheckMainCopy);
  resize(1200, 900);
  following_ = false;
  MakeCopy(1, other_->ScenarioText());
  MakeCopy(0, main_.session().ScenarioText());
  UpdateStatus();
  // Put off to the event loop: the other log is read first, then Refresh reads both and starts the
  // comparison. With this as context the calls are dropped if the window goes before then.
  QTimer::singleShot(0, this, [this] {
    views_[1]->Refresh();
    QTimer::singleShot(0, this, &CompareWindow::Refresh);
  });
}

CompareWindow::~CompareWindow() {
  // The views are child widgets and outlive other_, whose watch one of them reads, so they let go
  // of it here.
  for (LogTextView* v : views_) v->setProtocol(nullptr);
  // The pictures read the copies, which go before the window's children do.
  for (Moment& m : moments_) delete m.picture;
}

const ProtocolWatch& CompareWindow::watch(int side) const {
  return side == 0 ? static_cast<const ProtocolWatch&>(main_.protocolWatch())
                   : static_cast<const ProtocolWatch&>(other_->protocolWatch());
}

std::uint32_t CompareWindow::Unmarked(int side) const {
  return side == 0 ? main_.session().Current() : other_->Current();
}

session::ProtocolAlignment::Text CompareWindow::Text(int side) const {
  const ProtocolWatch& w = watch(side);
  // The other session is the window's alone and changes no more.
  return {w.protocol().Bytes(), Unmarked(side), w.Generation(), w.Shortenings(), side == 1};
}

void CompareWindow::Refresh() {
  for (int side = 0; side < 2; ++side) {
    // A selection signal sent during the refresh must not count as the user's choice of a step.
    following_ = true;
    views_[side]->Refresh();
    following_ = false;
  }
  viewsRead_ = true;
  CompareSlice();
  // Starting a running single-shot timer begins its wait again, so the copy is checked 200 ms
  // after the last change in a row. During a run it is left alone; the run's end brings another
  // change.
  if (!main_.running()) mainCopyCheck_.start();
}

// True when no work is pending and the pictures show step_. A step outside a copy's history does
// not count against it, because ShowMoments can then show just the nearest one.
bool CompareWindow::settled() const {
  if (!alignment_.upToDate() || compareTimer_.isActive() || copyTimer_.isActive() ||
      mainCopyCheck_.isActive())
    return false;
  for (const Moment& m : moments_) {
    const session::Session& c = *m.copy;
    if (m.player) return false;
    if (step_ >= c.First() && step_ <= c.Latest() && c.Current() != step_) return false;
  }
  return true;
}

void CompareWindow::CompareSlice() {
  QElapsedTimer slice;
  slice.start();
  bool done = false;
  // At least one round is done per call, then more until kSliceMs has gone by; what is left waits
  // for the timer.
  do {
    done = alignment_.Update(Text(0), Text(1), kRoundBytes);
  } while (!done && slice.elapsed() < kSliceMs);
  if (!done) {
    compareTimer_.start();
    UpdateStatus();
    return;
  }
  compareTimer_.stop();
  if (alignment_.revision() == markedRevision_) return;
  markedRevision_ = alignment_.revision();
  MarkDifferences();
  // Until a step is chosen, the pictures follow the cursor of this session's log.
  if (!stepChosen_) {
    step_ = SelectedStep(0);
    ShowMoments();
  }
  UpdateStatus();
}

void CompareWindow::MarkDifferences() {
  for (int side = 0; side < 2; ++side) {
    // Neighbouring differing blocks are joined: 100 to 180 and 180 to 250 become one range from
    // 100 to 250. For equal protocols the list stays empty, which takes away older marks.
    std::vector<LogTextView::ByteRange> marks;
    if (!alignment_.equal()) {
      for (const StepBlock& block : alignment_.blocks(side)) {
        if (!alignment_.Differs(block.step)) continue;
        if (!marks.empty() && marks.back().second == block.begin)
          marks.back().second = block.end;
        else
          marks.emplace_back(block.begin, block.end);
      }
    }
    views_[side]->setMarkedRanges(std::move(marks), QColor(255, 224, 160));
  }
}

std::uint32_t CompareWindow::SelectedStep(int side) const {
  const LogTextView* v = views_[side];
  return alignment_.StepAt(side, v->offsetOf(v->cursorPosition()));
}

void CompareWindow::ShowStepIn(int side, std::uint32_t k) {
  if (auto begin = alignment_.BlockOfStep(side, k)) views_[side]->ShowOffset(*begin);
}

void CompareWindow::ShowStep(std::uint32_t k) {
  // ShowOffset may change the selection, which would otherwise call Follow and start a second
  // round of moves.
  following_ = true;
  ShowStepIn(0, k);
  ShowStepIn(1, k);
  following_ = false;
  step_ = k;
  stepChosen_ = true;
  ShowMoments();
  UpdateStatus();
}

void CompareWindow::Follow(int from) {
  if (following_) return;
  following_ = true;
  const std::uint32_t k = SelectedStep(from);
  ShowStepIn(1 - from, k);
  following_ = false;
  // The first choice counts even if it names the step already shown, since it ends the following
  // of the cursor in CompareSlice.
  if (k != step_ || !stepChosen_) {
    step_ = k;
    stepChosen_ = true;
    ShowMoments();
  }
  UpdateStatus();
}

// Finds the first range that ends after the current step. With ranges 3 to 5 and 9 to 9, step 4
// leads to max(3, 5) = 5, step 5 to 9, and step 9 returns false. The ranges must be in ascending
// order for the binary search.
bool CompareWindow::NextDifference() {
  const std::uint32_t at = step_;
  const std::vector<session::StepRange>& steps = alignment_.steps();
  auto r =
      std::upper_bound(steps.begin(), steps.end(), at,
                       [](std::uint32_t s, const session::StepRange& x) { return s < x.last; });
  if (r == steps.end()) return false;
  ShowStep(std::max(r->first, at + 1));
  return true;
}

// With ranges 3 to 5 and 9 to 9, step 9 leads to min(5, 8) = 5 and step 3 returns false, as no
// range begins before it. At step 0 that return also comes before at - 1 could wrap round.
bool CompareWindow::PreviousDifference() {
  const std::uint32_t at = step_;
  const std::vector<session::StepRange>& steps = alignment_.steps();
  // The last range that begins before the selected step.
  auto r =
      std::lower_bound(steps.begin(), steps.end(), at,
                       [](const session::StepRange& x, std::uint32_t s) { return x.first < s; });
  if (r == steps.begin()) return false;
  --r;
  ShowStep(std::min(r->last, at - 1));
  return true;
}

void CompareWindow::UpdateStatus() {
  if (!alignment_.upToDate()) {
    status_->setText(tr("Comparing..."));
    return;
  }
  if (alignment_.equal()) {
    status_->setText(tr("The protocols are the same."));
    return;
  }
  status_->setText(tr("First difference: step %1; %2 step(s) differ. Step %3 %4.")
                       .arg(alignment_.firstStep())
                       .arg(alignment_.StepCount())
                       .arg(step_)
                       .arg(alignment_.Differs(step_) ? tr("differs") : tr("is the same")));
}

// ---- The copies the pictures show ----

namespace {

// The steps of a line `step N`.
std::optional<std::uint64_t> StepsOf(std::string_view line) {
  constexpr std::string_view kWord = "step ";
  // The whole line must fit, newline included: `step 12\n` gives 12, and `step \n` with no number
  // gives none.
  if (!line.starts_with(kWord) || !line.ends_with('\n') || line.size() == kWord.size() + 1)
    return std::nullopt;
  std::uint64_t n = 0;
  for (char c : line.substr(kWord.size(), line.size() - kWord.size() - 1)) {
    // The limit is tested before the multiplication, so n * 10 + 9 stays below 2^44 and cannot
    // overflow.
    if (c < '0' || c > '9' || n > (std::uint64_t{1} << 40)) return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

// The commands that make a session made from `before` one made from `after`, when `after` only
// adds to it: its lines follow those of `before`, whose last, a `step`, may have gone on (the
// history merges steps made one after the other). None when `after` does not follow `before`.
std::optional<std::string> CommandsAfter(std::string_view before, std::string_view after) {
  if (after.starts_with(before)) return std::string(after.substr(before.size()));
  if (before.empty() || before.back() != '\n') return std::nullopt;
  // The search starts before the final newline and so finds the end of the line before the last.
  // The size test keeps size - 2 from wrapping; with a single line the last one begins at 0.
  const std::size_t nl = before.size() >= 2 ? before.rfind('\n', before.size() - 2) : before.npos;
  const std::size_t last = nl == before.npos ? 0 : nl + 1;
  if (!after.starts_with(before.substr(0, last))) return std::nullopt;
  const std::string_view next = after.substr(last);
  const std::size_t end = next.find('\n');
  if (end == next.npos) return std::nullopt;
  const auto had = StepsOf(before.substr(last)), has = StepsOf(next.substr(0, end + 1));
  if (!had || !has || *has < *had) return std::nullopt;
  // From `A\nstep 5\n` to `A\nstep 8\nB\n` the last line begins at 2, the steps are 5 and 8, and
  // the result is `step 3\nB\n`.
  std::string out = *has > *had ? "step " + std::to_string(*has - *had) + "\n" : std::string();
  out += next.substr(end + 1);
  return out;
}

}  // namespace

void CompareWindow::MakeCopy(int side, std::string text) {
  Moment& m = moments_[side];
  // A copy already made that the session has only gone on from plays what was added, at the
  // copy's latest step; any other change makes the copy anew.
  std::optional<std::string> added;
  // A copy still being played holds just part of m.text, so it cannot be added to and is made
  // anew.
  if (!m.player && !m.text.empty()) added = CommandsAfter(m.text, text);
  // The old player works on the copy, so it goes before the copy is moved or restarted.
  m.player.reset();
  m.text = std::move(text);
  if (added) {
    if (added->empty()) return;
    // ShowMoments may have left the copy at an earlier step; the added commands belong after the
    // latest.
    m.copy->Goto(m.copy->Latest());
    m.player = std::make_unique<session::Player>(*m.copy, std::move(*added),
                                                 session::Player::Mode::kReplay);
  } else {
    m.copy->Restart();
    m.player = std::make_unique<session::Player>(*m.copy, m.text, session::Player::Mode::kReplay);
  }
  m.caption->setText(side == 0 ? tr("This session: being copied...")
                               : tr("The other session: being copied..."));
  copyTimer_.start();
}

void CompareWindow::CopySlice() {
  QElapsedTimer slice;
  slice.start();
  bool making = false;
  // The two copies take turns, kRoundSteps at a time, and the pictures are brought up to date when
  // both are finished.
  do {
    making = false;
    for (Moment& m : moments_) {
      if (!m.player) continue;
      if (m.player->Advance(kRoundSteps))
        m.player.reset();
      else
        making = true;
    }
  } while (making && slice.elapsed() < kSliceMs);
  if (making) return;
  copyTimer_.stop();
  ShowMoments();
}

void CompareWindow::CheckMainCopy() {
  if (main_.running()) return;  // the end of the run tells again
  std::string text = main_.session().ScenarioText();
  if (text != moments_[0].text) MakeCopy(0, std::move(text));
}

void CompareWindow::ShowMoments() {
  for (int side = 0; side < 2; ++side) {
    Moment& m = moments_[side];
    if (m.player) continue;  // shown once made
    session::Session& c = *m.copy;
    // With step_ at 900 and a history of 0 to 600, k is 600 and the caption names both numbers.
    const std::uint32_t k = std::clamp(step_, c.First(), c.Latest());
    if (c.Current() != k) c.Goto(k);
    const QString who = side == 0 ? tr("This session") : tr("The other session");
    if (k == step_)
      m.caption->setText(tr("%1 at step %2").arg(who).arg(k));
    else
      m.caption->setText(
          tr("%1 at step %2 (its history holds no step %3)").arg(who).arg(k).arg(step_));
    const Simulator& sim = c.model();
    // An automaton with no run in this step's trace keeps -1; with several runs the last one's arc
    // stays.
    std::array<int, 3> arcs{-1, -1, -1};
    for (const session::StepTrace::Run& r : c.stepTrace().runs())
      if (r.automaton >= 0 && r.automaton < 3) arcs[static_cast<std::size_t>(r.automaton)] = r.arc;
    m.graph->Show({sim.A0().state(), sim.A0().A1().state(), sim.A0().A2().state()}, arcs);
    m.picture->Refresh();
  }
}

// ---- The second session's run ----

class CompareRun::Slices {
 public:
  explicit Slices(std::string scenario) : session(std::make_unique<session::Session>()) {
    UseStoreFromEnvironment(*session);
    session->Start();
    session->Restart();
    player = std::make_unique<session::Player>(*session, std::move(scenario),
                                               session::Player::Mode::kReplay);
  }
  std::unique_ptr<session::Session> session;
  // Declared after session, so destroyed before it: the player works on that session.
  std::unique_ptr<session::Player> player;
  QTimer timer;
  QPointer<QProgressDialog> progress;
};

// The work begins from the timer, after the constructor has returned, so the caller has time to
// connect to finished.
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
  // The dialog is the host's child, not this object's, and may be gone already.
  if (slices_) delete slices_->progress.data();
}

bool CompareRun::running() const { return slices_ && slices_->timer.isActive(); }

// finished is sent here as well, so it means that the run has ended, not that a window was made.
void CompareRun::Cancel() {
  if (!running()) return;
  slices_->timer.stop();
  delete slices_->progress.data();
  emit finished();
}

void CompareRun::Slice() {
  session::Player& p = *slices_->player;
  const bool done = p.Advance(kSliceSteps);
  // Multiplied before dividing, 250 of 1000 steps give 25; the other order would give 0 until the
  // end. A total of 0 is left out to avoid the division.
  if (slices_->progress && p.StepsTotal() > 0)
    slices_->progress->setValue(static_cast<int>(100 * p.StepsDone() / p.StepsTotal()));
  if (!done) return;
  slices_->timer.stop();
  delete slices_->progress.data();
  // The player must go before the session it works on is handed to the window.
  slices_->player.reset();
  window_ = new CompareWindow(main_, std::move(slices_->session), host_);
  window_->setAttribute(Qt::WA_DeleteOnClose);
  window_->show();
  emit finished();
}

// Returns null when the file is unreadable or not a valid session, after telling the user.
// Otherwise the run is owned by host and deletes itself once finished, so the pointer must not be
// kept past that signal.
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
  // main is held by reference in both handlers and has to outlive the action.
  QObject::connect(a, &QAction::triggered, window,
                   [&main, window] { ChooseAndCompare(main, window); });
  auto refresh = [a, &main] { a->setEnabled(!main.running()); };
  QObject::connect(&main, &SessionModel::changed, a, refresh);
  refresh();
  return a;
}

}  // namespace vantrel
