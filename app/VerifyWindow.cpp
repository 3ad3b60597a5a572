/*
 * Searches the states reachable from a copy of the simulator's model and shows verdicts, traces
 * and coverage. Start turns the boxes into options, has them checked and gives a Job its own
 * thread; that thread queues OnFinished, which joins it on the window's thread, takes the result
 * and fills the table and the state graph. Progress is shared under a mutex and polled by a timer,
 * while the result is read after the join. Traces go to disk when one is opened or saved, and the
 * taken counts follow the model's change signal once a search has given coverage.
 */
#include "app/VerifyWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <mutex>
#include <thread>

#include "app/DialogBuilder.h"
#include "app/MessageBox.h"
#include "app/Numbers.h"
#include "app/SessionModel.h"
#include "app/insight/Insight.h"
#include "app/insight/StateGraph.h"
#include "app/insight/StatesWindow.h"
#include "automata/ArcTables.h"
#include "model/Random.h"
#include "model/Simulator.h"
#include "model/Snapshot.h"
#include "session/Condition.h"
#include "view/WindowPlace.h"

namespace vantrel {

using session::PropertyKind;
using session::VerifyOptions;
using session::VerifyProgress;
using session::VerifyResult;

namespace {

// What each built-in invariant holds, for its box's tooltip.
constexpr const char* kBuiltinTips[] = {
    "No door is open unless the cabin stands at that door's floor",
    "At most one floor's doors are not closed",
    "The floor counter is 0..4 and the cabin within the shaft",
    "Every passenger is in one list, and the counters equal the lists",
};

// 1234567 as "1,234,567".
QString Grouped(std::uint64_t n) {
  QString digits = QString::number(n);
  // Works from the right, so a comma put in does not shift the places still to come: 1234567 has 7
  // digits, the first comma goes in at 4 and the next at 1. With three digits or fewer the loop
  // does not run.
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
    digits.insert(i, QLatin1Char(','));
  return digits;
}

// The non-empty lines of a box, trimmed.
std::vector<std::string> Lines(const QPlainTextEdit* box) {
  std::vector<std::string> out;
  for (const QString& line : box->toPlainText().split(QLatin1Char('\n'))) {
    const QString t = line.trimmed();
    if (!t.isEmpty()) out.push_back(t.toStdString());
  }
  return out;
}

QString KindName(PropertyKind k) {
  return k == PropertyKind::kAlways  ? QStringLiteral("always")
         : k == PropertyKind::kReach ? QStringLiteral("reach")
                                     : QStringLiteral("serve");
}

// A found trace means opposite things: for reach it leads to the state asked for, for the other
// kinds it is a counterexample. When nothing was found, the answer is final just for a complete
// search; one cut short speaks for the states it saw and no more.
QString Verdict(const session::PropertyResult& p, bool complete) {
  if (p.kind == PropertyKind::kReach)
    return p.found    ? QObject::tr("reachable")
           : complete ? QObject::tr("unreachable")
                      : QObject::tr("not reached in the states searched");
  return p.found    ? QObject::tr("fails")
         : complete ? QObject::tr("holds")
                    : QObject::tr("holds in the states searched");
}

}  // namespace

// One search on its own thread, from a copy of the model as it stood when it began, so that
// the window's model goes on as the user drives it.
struct VerifyWindow::Job {
  explicit Job(VerifyOptions options) : verifier(std::move(options)) {}
  // Destroying a std::thread that is still joinable ends the program, so the search is told to
  // stop and then waited for. A job refused by Check has no thread yet, and OnFinished has joined
  // its own before it drops the job.
  ~Job() {
    verifier.Cancel();
    if (thread.joinable()) thread.join();
  }
  VerifyProgress Progress() {
    std::lock_guard lock(mutex);
    return progress;
  }

  LcgRandom random;
  Simulator start{random};
  std::string scenario;
  session::Verifier verifier;
  std::mutex mutex;
  VerifyProgress progress;  // under mutex
  VerifyResult result;      // the thread's, until it has ended
  std::thread thread;
};

VerifyWindow::VerifyWindow(SessionModel& model, insight::Insight& insight, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model), insight_(insight) {
  setWindowTitle(tr("Verify"));
  setObjectName(QStringLiteral("verifyWindow"));

  // The world.
  auto* world = new QGroupBox(tr("World: what may happen before each step"), this);
  worldButtons_ = new QRadioButton(tr("&Buttons: a call button or a cabin-call box pressed"));
  worldButtons_->setObjectName(QStringLiteral("worldButtons"));
  worldButtons_->setChecked(true);
  worldHumans_ = new QRadioButton(tr("&Humans: also a passenger added"));
  worldHumans_->setObjectName(QStringLiteral("worldHumans"));
  humans_ = new QSpinBox;
  humans_->setObjectName(QStringLiteral("humans"));
  humans_->setRange(1, static_cast<int>(session::kMaxHumans));
  patience_ = new QLineEdit(QStringLiteral("5,20"));
  patience_->setObjectName(QStringLiteral("patience"));
  patience_->setToolTip(tr("The passengers' patience values in steps, joined by commas"));
  auto* humansRow = new QFormLayout;
  auto* humansLabel = new QLabel(tr("Passengers at &once:"));
  humansLabel->setBuddy(humans_);
  auto* patienceLabel = new QLabel(tr("&Patience:"));
  patienceLabel->setBuddy(patience_);
  humansRow->addRow(humansLabel, humans_);
  humansRow->addRow(patienceLabel, patience_);
  auto* worldLayout = new QVBoxLayout(world);
  worldLayout->addWidget(worldButtons_);
  worldLayout->addWidget(worldHumans_);
  worldLayout->addLayout(humansRow);

  // The timeouts.
  auto* timeouts = new QGroupBox(tr("Timeouts"), this);
  timeoutsCurrent_ = new QRadioButton(tr("The c&urrent ones"));
  timeoutsCurrent_->setObjectName(QStringLiteral("timeoutsCurrent"));
  timeoutsCurrent_->setChecked(true);
  timeoutsAll_ = new QRadioButton(tr("All se&t to"));
  timeoutsAll_->setObjectName(QStringLiteral("timeoutsAll"));
  timeoutValue_ = new QSpinBox;
  timeoutValue_->setObjectName(QStringLiteral("timeoutValue"));
  timeoutValue_->setRange(Timeouts::kMin, Timeouts::kMax);
  timeoutValue_->setValue(Timeouts::kMin);
  timeoutValue_->setSuffix(tr(" steps"));
  auto* timeoutsLayout = new QHBoxLayout(timeouts);
  timeoutsLayout->addWidget(timeoutsCurrent_);
  timeoutsLayout->addWidget(timeoutsAll_);
  timeoutsLayout->addWidget(timeoutValue_);
  timeoutsLayout->addStretch(1);

  // The properties.
  auto* properties = new QGroupBox(tr("Properties"), this);
  auto* builtinRow = new QHBoxLayout;
  const auto names = session::BuiltinInvariants();
  // One index ties together a name from BuiltinInvariants, a tip in kBuiltinTips and, in
  // ReadOptions, a bit of the options' mask. The tips must therefore keep the order of the names,
  // and a new box needs a tip, or the read runs past the array.
  for (std::size_t i = 0; i < builtins_.size(); ++i) {
    builtins_[i] = new QCheckBox(ToQString(names[i]));
    builtins_[i]->setObjectName(QStringLiteral("builtin") + ToQString(names[i]));
    builtins_[i]->setChecked(true);
    builtins_[i]->setToolTip(tr(kBuiltinTips[i]));
    builtinRow->addWidget(builtins_[i]);
  }
  builtinRow->addStretch(1);
  auto conditionBox = [this](const char* name, const QString& hint) {
    auto* box = new QPlainTextEdit(this);
    box->setObjectName(QString::fromLatin1(name));
    box->setPlaceholderText(hint);
    box->setTabChangesFocus(true);
    box->setFixedHeight(box->fontMetrics().lineSpacing() * 3 + 12);
    return box;
  };
  always_ = conditionBox("always", tr("a condition a line that must hold in every state, e.g. "
                                      "!(A2=open & calls>3)"));
  reach_ =
      conditionBox("reach", tr("a condition a line to reach, e.g. A2=reopening & elsewhere>0"));
  serve_ = new QSpinBox;
  serve_->setObjectName(QStringLiteral("serve"));
  serve_->setRange(0, 1000000);
  serve_->setSpecialValueText(tr("off"));
  serve_->setToolTip(tr("Every call answered within this many steps of being made"));
  auto* propertyForm = new QFormLayout;
  auto* alwaysLabel = new QLabel(tr("Al&ways:"));
  alwaysLabel->setBuddy(always_);
  auto* reachLabel = new QLabel(tr("&Reach:"));
  reachLabel->setBuddy(reach_);
  auto* serveLabel = new QLabel(tr("&Serve within:"));
  serveLabel->setBuddy(serve_);
  propertyForm->addRow(alwaysLabel, always_);
  propertyForm->addRow(reachLabel, reach_);
  propertyForm->addRow(serveLabel, serve_);
  auto* propertiesLayout = new QVBoxLayout(properties);
  propertiesLayout->addLayout(builtinRow);
  propertiesLayout->addLayout(propertyForm);

  // The limits.
  auto* limits = new QGroupBox(tr("Limits"), this);
  // No limit by default, as on the command line: the set then grows as the states come (a
  // limit sizes it for that many at once), and the memory budget and Cancel still stop it.
  maxStates_ = new QLineEdit;
  maxStates_->setObjectName(QStringLiteral("maxStates"));
  maxStates_->setPlaceholderText(tr("no limit"));
  depth_ = new QLineEdit;
  depth_->setObjectName(QStringLiteral("depth"));
  depth_->setPlaceholderText(tr("no limit"));
  threads_ = new QSpinBox;
  threads_->setObjectName(QStringLiteral("threads"));
  threads_->setRange(0, 1024);
  threads_->setSpecialValueText(tr("one a core"));
  auto* limitsLayout = new QHBoxLayout(limits);
  auto* maxLabel = new QLabel(tr("&Max states:"));
  maxLabel->setBuddy(maxStates_);
  auto* depthLabel = new QLabel(tr("&Depth (steps):"));
  depthLabel->setBuddy(depth_);
  limitsLayout->addWidget(maxLabel);
  limitsLayout->addWidget(maxStates_);
  limitsLayout->addWidget(depthLabel);
  limitsLayout->addWidget(depth_);
  auto* threadsLabel = new QLabel(tr("Thr&eads:"));
  threadsLabel->setBuddy(threads_);
  limitsLayout->addWidget(threadsLabel);
  limitsLayout->addWidget(threads_);

  // The buttons, the figures and the verdicts.
  start_ = new QPushButton(tr("St&art"), this);
  start_->setObjectName(QStringLiteral("start"));
  start_->setDefault(true);
  cancel_ = new QPushButton(tr("&Cancel"), this);
  cancel_->setObjectName(QStringLiteral("cancel"));
  saveTraces_ = new QPushButton(tr("Save traces &in..."), this);
  saveTraces_->setObjectName(QStringLiteral("saveTraces"));
  auto* close = new QPushButton(tr("C&lose"), this);
  close->setObjectName(QStringLiteral("close"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(start_);
  buttons->addWidget(cancel_);
  buttons->addStretch(1);
  buttons->addWidget(saveTraces_);
  buttons->addWidget(close);
  status_ = new QLabel(tr("Searches every state the automata can reach from the model as it "
                          "stands."),
                       this);
  status_->setObjectName(QStringLiteral("verifyStatus"));
  status_->setWordWrap(true);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  table_ = new QTableWidget(0, 5, this);
  table_->setObjectName(QStringLiteral("verdicts"));
  table_->setHorizontalHeaderLabels(
      {tr("Property"), tr("Kind"), tr("Verdict"), tr("Trace steps"), tr("Trace")});
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int c = 1; c < 5; ++c)
    table_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(world);
  layout->addWidget(timeouts);
  layout->addWidget(properties);
  layout->addWidget(limits);
  layout->addLayout(buttons);
  layout->addWidget(status_);
  layout->addWidget(table_, 1);
  resize(720, 760);

  connect(start_, &QPushButton::clicked, this, &VerifyWindow::Start);
  connect(cancel_, &QPushButton::clicked, this, &VerifyWindow::Cancel);
  connect(saveTraces_, &QPushButton::clicked, this, [this] {
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Save the traces in"));
    if (!folder.isEmpty()) SaveTraces(folder);
  });
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  // A plain QWidget, unlike a QDialog, does not close on Escape by itself. Going through close
  // means closeEvent still cancels the search.
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
          &QWidget::close);
  connect(worldHumans_, &QRadioButton::toggled, this, &VerifyWindow::UpdateControls);
  connect(timeoutsAll_, &QRadioButton::toggled, this, &VerifyWindow::UpdateControls);
  progressTimer_.setInterval(kProgressIntervalMs);
  connect(&progressTimer_, &QTimer::timeout, this, &VerifyWindow::ShowProgress);
  // The history's counts of the arcs taken follow the moment shown.
  connect(&model_, &SessionModel::changed, this, &VerifyWindow::UpdateTakenCounts);
  UpdateControls();
}

// Cutting the model's signal first keeps UpdateTakenCounts from being called on a window half torn
// down. A call to OnFinished still in the queue is discarded by Qt with the window.
VerifyWindow::~VerifyWindow() {
  model_.disconnect(this);
  job_.reset();  // cancels the search and waits for its thread
}

// Works the enabled states out afresh from running(), the two radio buttons and result_, so it has
// to be called whenever one of those changes: on a toggle, after a start and at the end of a
// search.
void VerifyWindow::UpdateControls() {
  const bool idle = !running();
  for (QWidget* w :
       std::initializer_list<QWidget*>{worldButtons_, worldHumans_, timeoutsCurrent_, timeoutsAll_,
                                       always_, reach_, serve_, maxStates_, depth_, start_})
    w->setEnabled(idle);
  for (QCheckBox* b : builtins_) b->setEnabled(idle);
  humans_->setEnabled(idle && worldHumans_->isChecked());
  patience_->setEnabled(idle && worldHumans_->isChecked());
  timeoutValue_->setEnabled(idle && timeoutsAll_->isChecked());
  cancel_->setEnabled(!idle);
  saveTraces_->setEnabled(idle && result_.has_value());
}

// Returns the first problem found, as text for the user, or nothing when all boxes were read.
// After a problem o is filled in part, so the caller has to throw it away, as Start does.
std::optional<QString> VerifyWindow::ReadOptions(VerifyOptions& o) const {
  o = VerifyOptions();
  if (worldHumans_->isChecked()) {
    o.world = session::World::kHumans;
    o.humans = static_cast<std::uint32_t>(humans_->value());
    QString list = patience_->text();
    list.remove(QLatin1Char(' '));
    // The list is handed to the option reader as a single word, so the window needs no parser of
    // its own. With the spaces gone, "5, 20" becomes --patience=5,20; the message quotes the text
    // as it was typed.
    const std::string word = "--patience=" + list.toStdString();
    if (auto error = session::ReadVerifyOptions(std::span(&word, 1), o))
      return tr("The patience list \"%1\" cannot be read: %2")
          .arg(patience_->text(), ToQString(*error));
  }
  if (timeoutsAll_->isChecked()) {
    o.timeouts = VerifyOptions::Timeouts::kAll;
    o.timeoutValue = timeoutValue_->value();
  }
  // Cleared first, so the mask holds the ticked boxes whatever it started with: the first and
  // third alone give 1 | 4 = 5.
  o.builtins = 0;
  for (std::size_t i = 0; i < builtins_.size(); ++i)
    if (builtins_[i]->isChecked()) o.builtins |= 1u << i;
  const std::pair<const QPlainTextEdit*, std::vector<std::string>*> conditions[] = {
      {always_, &o.always}, {reach_, &o.reach}};
  for (const auto& [box, list] : conditions)
    for (std::string& c : Lines(box)) {
      std::string why;
      // The parsed condition is dropped: this refuses a bad line early, with its reason, and the
      // options carry the text.
      if (!session::StateCondition::Parse(c, &why))
        return tr("The %1 condition \"%2\" cannot be read: %3")
            .arg(box == always_ ? QStringLiteral("always") : QStringLiteral("reach"), ToQString(c),
                 ToQString(why));
      list->push_back(std::move(c));
    }
  o.serve = static_cast<std::uint32_t>(serve_->value());
  if (!maxStates_->text().trimmed().isEmpty()) {
    const std::optional<std::uint32_t> most = ParseUnsigned(maxStates_->text().toStdString());
    if (!most || *most == 0)
      return tr("Max states takes a whole number of states from 1 to 4294967295, or nothing for "
                "no limit, not \"%1\"")
          .arg(maxStates_->text());
    o.maxStates = *most;
  }
  if (!depth_->text().trimmed().isEmpty()) {
    const std::optional<std::uint32_t> depth = ParseUnsigned(depth_->text().toStdString());
    if (!depth)
      return tr("Depth takes a whole number of steps, or nothing for no limit, not \"%1\"")
          .arg(depth_->text());
    o.depth = *depth;
  }
  o.threads = static_cast<unsigned>(threads_->value());
  return std::nullopt;
}

void VerifyWindow::Refuse(const QString& why) {
  status_->setText(why);
  ShowMessageBox(this, MessageIcon::kError, why);
}

// Every check comes before the first change: a refusal returns false and leaves the last result,
// its table rows and its traces usable. Past the checks the old result is cleared, the thread
// started and true returned, which says that the search has begun, not that it succeeded.
bool VerifyWindow::Start() {
  if (running()) return false;
  VerifyOptions options;
  if (auto error = ReadOptions(options)) {
    Refuse(*error);
    return false;
  }
  const Simulator& sim = model_.model();
  if (options.timeouts == VerifyOptions::Timeouts::kAll && !sim.TimeoutsTunable()) {
    Refuse(tr("The timeouts can be set only before the first step, and the model stands at "
              "step %1: search with the current ones, or reset the model first.")
               .arg(sim.record().modelTime));
    return false;
  }
  auto job = std::make_unique<Job>(options);
  if (auto error = job->verifier.Check(sim)) {
    Refuse(tr("The search cannot start: %1").arg(ToQString(*error)));
    return false;
  }
  // The search's own copy of the model as it stands, and the scenario that brought it there.
  job->start.Restore(sim.Snapshot());
  // Taken, like the snapshot, on the window's thread before the search thread exists, so the user
  // can go on driving the model without a lock.
  job->scenario = model_.session().ScenarioText();
  job_ = std::move(job);
  cancelling_ = false;
  result_.reset();
  // A QTemporaryDir deletes its folder when destroyed, so the last result's temporary traces go
  // with it; files saved to a folder the user chose stay. tracesWritten_ must fall too, or
  // OpenTrace would skip writing the new ones.
  traces_.reset();
  tracesWritten_ = false;
  table_->setRowCount(0);
  Job* j = job_.get();
  // The thread uses j and leaves job_ to the window's thread. It touches no widget: OnFinished is
  // queued, so it runs from the window's event loop after Start has returned, even when the search
  // ends at once, and finds the timer and the controls already set.
  j->thread = std::thread([this, j] {
    j->result = j->verifier.Run(j->start, j->scenario, [j](const VerifyProgress& p) {
      // Takes the same mutex as Job::Progress, so the timer reads one whole report and not parts
      // of two.
      std::lock_guard lock(j->mutex);
      j->progress = p;
      return true;
    });
    // The window outlives the thread: its destructor waits for it.
    QMetaObject::invokeMethod(this, &VerifyWindow::OnFinished, Qt::QueuedConnection);
  });
  status_->setText(tr("Searching..."));
  searching_.start();
  progressTimer_.start();
  UpdateControls();
  return true;
}

// Asks the verifier to stop and returns; job_ and the locked controls stay until OnFinished brings
// the partial result. Without a job it does nothing, so closeEvent can call it whether a search
// runs or not.
void VerifyWindow::Cancel() {
  if (!job_) return;
  job_->verifier.Cancel();
  cancelling_ = true;
  ShowProgress();
}

void VerifyWindow::ShowProgress() {
  if (!job_) return;
  const VerifyProgress p = job_->Progress();
  // The rate stays 0 while the report carries no time yet, which avoids a division by zero. With
  // 3,000,000 states in 2 s it is 1,500,000, shown as 1.5 million.
  const double rate = p.seconds > 0 ? static_cast<double>(p.states) / p.seconds : 0;
  // The figures are the search's after its last level; the time is the window's own, so the
  // line moves on through a long level too.
  status_->setText((cancelling_ ? tr("Cancelling, the search ends with what it has: %1 states, "
                                     "depth %2, %3 million states a second, %4 s")
                                : tr("Searching: %1 states, depth %2, %3 million states a second, "
                                     "%4 s"))
                       .arg(Grouped(p.states))
                       .arg(p.depth)
                       .arg(rate / 1e6, 0, 'f', 1)
                       .arg(static_cast<double>(searching_.elapsed()) / 1000, 0, 'f', 1));
}

void VerifyWindow::OnFinished() {
  if (!job_) return;
  progressTimer_.stop();
  // The join has to come before the result is moved: until the thread has ended, the result is its
  // to write. The wait is short, since queueing this call is the last thing the thread does. job_
  // is dropped before UpdateControls so that the boxes are unlocked.
  job_->thread.join();
  result_ = std::move(job_->result);
  job_.reset();
  ShowResult();
  ShowCoverage();
  UpdateControls();
  emit finished();
}

void VerifyWindow::ShowResult() {
  const VerifyResult& r = *result_;
  QString head = r.complete ? tr("Complete") : tr("Incomplete");
  if (!r.stopped.empty()) head += tr(" (stopped: %1)").arg(ToQString(r.stopped));
  QString text = tr("%1: %2 states, %3 transitions, depth %4, %5 s on %6 threads")
                     .arg(head, Grouped(r.states), Grouped(r.transitions))
                     .arg(r.depth)
                     .arg(r.seconds, 0, 'f', 3)
                     .arg(r.threads);
  if (!r.error.empty()) text += tr("\nThe search stopped: %1").arg(ToQString(r.error));
  status_->setText(text);

  // Start has set the row count to 0, which removed the old items and buttons, so a row without a
  // trace cannot show the Open button of an earlier result.
  table_->setRowCount(static_cast<int>(r.properties.size()));
  for (int row = 0; row < table_->rowCount(); ++row) {
    const session::PropertyResult& p = r.properties[static_cast<std::size_t>(row)];
    const QString cells[] = {ToQString(p.name), KindName(p.kind), Verdict(p, r.complete),
                             p.found ? QString::number(p.steps) : QString()};
    for (int c = 0; c < 4; ++c) table_->setItem(row, c, new QTableWidgetItem(cells[c]));
    if (p.found && p.kind != PropertyKind::kReach)
      table_->item(row, 2)->setForeground(QColor(190, 30, 30));
    if (!p.found) continue;
    auto* open = new QPushButton(tr("Open"));
    open->setObjectName(QStringLiteral("open%1").arg(row));
    open->setToolTip(tr("Opens the trace as a session, standing at its last step"));
    // row is captured by value and stays a valid index into the properties, because Start clears
    // the table and the result together.
    connect(open, &QPushButton::clicked, this, [this, row] { OpenTrace(row); });
    table_->setCellWidget(row, 4, open);
  }
}

bool VerifyWindow::SaveTraces(const QString& folder) {
  if (!result_) return false;
  if (auto error = session::WriteTraces(*result_, QFile::encodeName(folder).toStdString())) {
    ShowMessageBox(this, MessageIcon::kError,
                   tr("The traces could not be written: %1").arg(ToQString(*error)));
    return false;
  }
  // Set whoever asked for the writing: after a save to a chosen folder, OpenTrace goes straight to
  // tracePath and makes no temporary folder.
  tracesWritten_ = true;
  return true;
}

bool VerifyWindow::OpenTrace(int row) {
  if (!result_ || row < 0 || static_cast<std::size_t>(row) >= result_->properties.size())
    return false;
  if (!result_->properties[static_cast<std::size_t>(row)].found) return false;
  // The first Open writes the result's traces to a temporary folder, which lasts until the next
  // Start or the window's end, and later ones reuse it. A failed write leaves tracesWritten_
  // false, so the next Open tries again with a new folder.
  if (!tracesWritten_) {
    traces_ = std::make_unique<QTemporaryDir>();
    if (!traces_->isValid()) {
      ShowMessageBox(this, MessageIcon::kError,
                     tr("No folder for the traces could be made: %1").arg(traces_->errorString()));
      return false;
    }
    if (!SaveTraces(traces_->path())) return false;
  }
  const std::string& path = result_->properties[static_cast<std::size_t>(row)].tracePath;
  // The session model's own Open: it asks about unsaved work and replays the file whole.
  return model_.OpenSession(QFile::decodeName(QByteArray::fromStdString(path)));
}

// Gives the graph one of three answers for each state and arc. Reached is reachable even in a
// search cut short; not reached means unreachable after a complete search, and otherwise unknown.
// The answers are pushed in the result's order, so an index means the same state or arc in both.
void VerifyWindow::ShowCoverage() {
  insight::StateGraph::Coverage c;
  for (std::size_t a = 0; a < 3; ++a) {
    auto reach = [&](const session::Coverage& k) {
      return k.reachable         ? insight::StateGraph::Reach::kReachable
             : result_->complete ? insight::StateGraph::Reach::kUnreachable
                                 : insight::StateGraph::Reach::kUnknown;
    };
    for (const session::Coverage& k : result_->coverage[a].states) c.states[a].push_back(reach(k));
    for (const session::Coverage& k : result_->coverage[a].arcs) c.arcs[a].push_back(reach(k));
  }
  insight_.States().graph().setCoverage(std::move(c));
  // Has to be set before UpdateTakenCounts, which returns at once while it is false. With
  // countsValid_ cleared, that call counts from the start of the session, though a changes value
  // of 0 reports nothing new.
  coverageGiven_ = true;
  countsValid_ = false;
  UpdateTakenCounts(0);
  insight_.States().Refresh();
}

void VerifyWindow::UpdateTakenCounts(unsigned changes) {
  if (!coverageGiven_) return;
  const session::Session& s = model_.session();
  // With countsThrough_ at 100 and now at 130, the arcs taken from 100 to 130 are added to the old
  // counts; with now at 80 the counts start again from 0 and cover the stretch up to 80.
  const std::uint32_t now = s.Current();
  // Moving on adds the steps since; a move back or a change of the history counts anew.
  const bool anew =
      !countsValid_ || (changes & (session::kHistory | session::kReset)) || now < countsThrough_;
  for (int a = 0; a < 3; ++a) {
    std::vector<std::uint32_t>& counts = counts_[static_cast<std::size_t>(a)];
    counts.resize(TableOf(a).arcs.size());
    for (std::size_t i = 0; i < counts.size(); ++i)
      counts[i] = (anew ? 0 : counts[i]) +
                  s.hitIndex().Taken(a, static_cast<int>(i), now, anew ? 0 : countsThrough_);
  }
  countsThrough_ = now;
  countsValid_ = true;
  insight_.States().graph().setTakenCounts(counts_);
}

void VerifyWindow::closeEvent(QCloseEvent* event) {
  // A search that goes on ends with what it has; its result shows when the window comes back.
  Cancel();
  QWidget::closeEvent(event);
}

QAction* AddVerifyItem(QMenu* model, VerifyWindow* window) {
  // Owned by the window, so the menu item goes when the window does and cannot call a deleted one.
  auto* a = new QAction(QObject::tr("&Verify..."), window);
  a->setObjectName(QStringLiteral("verify"));
  const QList<QAction*> items = model->actions();
  // The item goes in front of the last two: in a menu of five it takes index 3 and two still
  // follow. With fewer than two items before is null, and insertAction then appends.
  QAction* before = items.size() >= 2 ? items[items.size() - 2] : nullptr;
  model->insertAction(before, a);
  QObject::connect(a, &QAction::triggered, window, [window] { ShowInFront(window); });
  return a;
}

}  // namespace vantrel
