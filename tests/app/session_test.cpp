// Sessions in the window: what the user does is recorded, saved, run by vantrel-run and opened
// again; Back, Forward, the History window and a double-click in the Log move in time.
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>

#include "AppTestSupport.h"
#include "app/HistoryWindow.h"
#include "app/HumanPropertiesDialog.h"
#include "app/LogDialog.h"
#include "app/SessionFile.h"
#include "app/SessionMenu.h"
#include "app/SimulatorApp.h"
#include "app/TimeoutsDialog.h"
#include "app/insight/Insight.h"
#include "app/logview/LogTextView.h"
#include "model/Snapshot.h"
#include "protocol/Cp1251.h"
#include "resources/Templates.h"
#include "session/ScenarioJson.h"
#include "view/ShaftView.h"

namespace vantrel {
namespace {

using test::Child;
using test::Click;
using test::WhenModal;
using namespace res;
using session::Command;
using Answer = SessionModel::Answer;

struct RunOutput {
  std::string protocol, messages;
  int status = -1;
};

// vantrel-run on scenario text given on its standard input.
RunOutput RunTool(const std::string& text) {
  QProcess p;
  p.start(QStringLiteral(VANTREL_RUN), {});
  EXPECT_TRUE(p.waitForStarted());
  p.write(text.data(), static_cast<qint64>(text.size()));
  p.closeWriteChannel();
  EXPECT_TRUE(p.waitForFinished(60000));
  return {p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString(),
          p.exitCode()};
}

std::string ReadAll(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  return f.readAll().toStdString();
}

void WriteAll(const QString& path, const std::string& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// A session file's lines after its comment header.
std::string Body(const std::string& text) {
  std::size_t at = 0;
  while (text.compare(at, 1, "#") == 0) at = text.find('\n', at) + 1;
  return text.substr(at);
}

// The last `n` lines of text.
std::vector<std::string> LastLines(const std::string& text, std::size_t n) {
  std::vector<std::string> lines;
  std::size_t end = text.size();
  while (lines.size() < n && end > 0) {
    std::size_t begin = text.rfind('\n', end - 2);
    begin = begin == std::string::npos ? 0 : begin + 1;
    lines.insert(lines.begin(), text.substr(begin, end - 1 - begin));
    end = begin;
  }
  return lines;
}

class SessionTest : public test::MainWindowTest {
 protected:
  SessionMenu& Menu() { return window->sessionMenu(); }
  void WaitIdle(MainDialog& w) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.model().running(); }, 60000));
  }
  void Pass(std::uint32_t steps) {
    Type(IDC_STEPS, QString::number(steps));
    ClickControl(IDC_PASS);
    WaitIdle(*window);
  }
  void AddHuman(const char* name, const char* from, const char* to, const char* wait,
                const QString& at) {
    WhenModal<HumanPropertiesDialog>([=](HumanPropertiesDialog* d) {
      d->box(IDC_NAME)->setText(QString::fromUtf8(name));
      d->box(IDC_CURRENT_FLOOR)->setText(from);
      d->box(IDC_TARGET_FLOOR)->setText(to);
      d->box(IDC_WAIT_FOR)->setText(wait);
      if (!at.isEmpty()) d->box(IDC_ENTER_AT)->setText(at);
      Click(Child(d, IDOK));
    });
    window->OnAddHuman();
  }
  QTemporaryDir dir;
};

TEST_F(SessionTest, ASavedSessionRunByVantrelRunWritesWhatTheLogsSaveWrites) {
  WhenModal<TimeoutsDialog>([](TimeoutsDialog* d) {
    d->box(IDC_T_DOORS)->setText("12");
    d->box(IDC_T_HUMAN)->setText("9");
    Click(Child(d, IDOK));
  });
  window->action(ID_TIMEOUTS_WINDOW)->trigger();
  ClickControl(IDC_LIVE);
  for (int i = 0; i < 3; ++i) ClickControl(IDC_STEP);
  Click(&window->shaftView()->upButton(2));  // floor 1 up
  ClickControl(IDC_CABIN_CALL_0 + 3);
  AddHuman("Вера #2", "4", "0", "300", QString::number(sim.record().modelTime + 5));
  WhenModal<HumanPropertiesDialog>([](HumanPropertiesDialog* d) { Click(Child(d, IDCANCEL)); });
  window->OnAddHuman();
  Pass(300);
  ClickControl(IDC_WRITE_LOG);
  ClickControl(IDC_STEP);
  ClickControl(IDC_WRITE_LOG);
  ClickControl(IDC_VIEW_LOG);
  Click(Child(window->logWindow(), IDC_LOG_CLEAR));
  Pass(200);
  // Back ten steps (from the Log window, which has the keyboard), then another way: the session
  // holds the history up to the moment shown.
  window->logWindow()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window->logWindow()));
  for (int i = 0; i < 10; ++i) QTest::keyClick(window->logWindow(), Qt::Key_Z, Qt::ControlModifier);
  ASSERT_EQ(sim.record().modelTime, 495u);
  ClickControl(IDC_CABIN_CALL_0 + 1);
  Pass(40);
  ASSERT_EQ(sim.stats().entered > 1, true) << "Live brought passengers";

  const QString session = dir.filePath("s.scenario"), log = dir.filePath("log.txt");
  ASSERT_TRUE(model.SaveSession(session));
  ASSERT_TRUE(window->logWindow()->SaveTo(log));
  const std::string text = ReadAll(session);
  EXPECT_EQ(text.rfind("# ", 0), 0u) << "a comment header first";
  EXPECT_NE(text.find("\nseed 12345\n"), std::string::npos);
  EXPECT_NE(text.find("\nhuman \"Вера #2\" 4 0 300 9\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nstep 190\ncabin 1\nstep 40\n"), std::string::npos) << text;

  const RunOutput run = RunTool(text + "state\nstats\n");
  EXPECT_EQ(run.status, 0) << run.messages;
  EXPECT_TRUE(run.protocol == ReadAll(log)) << "vantrel-run's protocol differs from the Log's Save";
  const auto json = LastLines(run.messages, 2);
  ASSERT_EQ(json.size(), 2u);
  EXPECT_EQ(json[0], session::StateJson(sim));
  EXPECT_EQ(json[1], session::StatsJson(sim));
}

TEST_F(SessionTest, AnOpenedSessionShowsInEveryWindowAsInANewWindow) {
  const QString path = dir.filePath("open.scenario");
  WriteAll(path,
           "seed 7\nlive on\nstep 400\ncall up 1\nhuman Ann 0 3 500\nsave /nonexistent/x\n"
           "step 250\nstate\ngoto 600\n");
  const RunOutput expected = RunTool(ReadAll(path));
  // This window has been used before; the session starts from a model as at start-up.
  ClickControl(IDC_LIVE);
  ClickControl(IDC_WRITE_LOG);
  Pass(30);
  ASSERT_TRUE(model.OpenSession(path));
  WaitIdle(*window);
  EXPECT_TRUE(Protocol() == expected.protocol)
      << "the window's protocol differs from vantrel-run's";
  EXPECT_EQ(Text(IDC_TIME), "600");
  EXPECT_EQ(Text(IDC_MEN_ON_FLOORS), QString::number(sim.record().menOnFloors));
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_TRUE(messages.shown[0].text.contains("line(s) 6;"))
      << messages.shown[0].text.toStdString();

  SessionModel other{999};
  MainDialog second(other);
  second.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
  ASSERT_TRUE(other.OpenSession(path));
  WaitIdle(second);
  EXPECT_TRUE(other.model().protocol().Bytes() == sim.protocol().Bytes());
  for (int id : {IDC_TIME, IDC_MEN_ON_FLOORS, IDC_MEN_WAITING, IDC_MEN_IN_LIFT})
    EXPECT_EQ(static_cast<QLineEdit*>(second.control(id))->text(), Text(id)) << id;
  window->shaftView()->repaint();
  second.shaftView()->repaint();
  EXPECT_EQ(second.shaftView()->grab().toImage(), window->shaftView()->grab().toImage());

  // The opened file began the session: saved again, it holds the file's commands and what was
  // done since, and nothing of the run before; it still runs to the same bytes.
  ClickControl(IDC_STEP);
  const QString again = dir.filePath("again.scenario");
  ASSERT_TRUE(model.SaveSession(again));
  EXPECT_EQ(Body(ReadAll(again)), "seed 7\nlive on\nstep 400\nhuman Ann 0 3 500 401\nstep 200\n");
  EXPECT_TRUE(RunTool(ReadAll(again)).protocol == Protocol());
}

TEST_F(SessionTest, BackAfterAPassAndTheHistoryWindowsSlider) {
  Pass(120);
  ASSERT_EQ(sim.record().modelTime, 121u);
  QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(sim.record().modelTime, 120u);
  EXPECT_EQ(Text(IDC_TIME), "120");
  EXPECT_TRUE(Protocol() == RunTool("step 119\n").protocol);
  // The States and Statistics windows follow: the last step's trace, the samples up to it.
  EXPECT_EQ(window->insight().trace().ArcOf(0), sim.A0().arc());
  EXPECT_EQ(window->insight().samples().Newest().step, 120u);
  EXPECT_EQ(window->insight().samples().Size(), 119u);
  QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Text(IDC_TIME), "121");
  EXPECT_TRUE(Protocol() == RunTool("step 120\n").protocol);

  // "Go to step...": a step out of range is refused and the dialog stays; then it goes.
  WhenModal<GotoStepDialog>([this](GotoStepDialog* d) {
    QPushButton* ok = d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    d->edit()->setText("122");
    Click(ok);
    EXPECT_TRUE(d->isVisible());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Enter a step from 1 to 121.");
    d->edit()->setText("77");
    Click(ok);
  });
  QTest::keyClick(window.get(), Qt::Key_G, Qt::ControlModifier);
  EXPECT_EQ(Text(IDC_TIME), "77");
  EXPECT_TRUE(Protocol() == RunTool("step 76\n").protocol);

  Menu().ShowHistoryWindow();
  HistoryWindow* h = Menu().historyWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(h));
  EXPECT_EQ(h->rangeLabel()->text(), "Steps 1 to 121");
  EXPECT_EQ(h->currentLabel()->text(), "Step 77");
  // A drag over many positions: moves are throttled, and the last position is reached.
  h->slider()->setSliderDown(true);
  for (int v = 100; v >= 30; --v) h->slider()->setValue(v - 1);
  h->slider()->setSliderDown(false);
  EXPECT_EQ(sim.record().modelTime, 30u);
  EXPECT_EQ(Text(IDC_TIME), "30");
  EXPECT_EQ(h->currentLabel()->text(), "Step 30");
  EXPECT_TRUE(Protocol() == RunTool("step 29\n").protocol);
  Click(h->backButton());
  EXPECT_EQ(sim.record().modelTime, 29u);
  Click(h->forwardButton());
  Click(h->forwardButton());
  EXPECT_EQ(sim.record().modelTime, 31u);
  EXPECT_EQ(h->rangeLabel()->text(), "Steps 1 to 121") << "moving keeps the later steps";
  ClickControl(IDC_STEP);
  EXPECT_EQ(h->rangeLabel()->text(), "Steps 1 to 32") << "a step cuts them";
}

TEST_F(SessionTest, TheSwitchesFollowAMove) {
  ClickControl(IDC_LIVE);
  Pass(50);
  ClickControl(IDC_LIVE);
  ClickControl(IDC_WRITE_LOG);
  Pass(10);
  ASSERT_FALSE(Checked(IDC_LIVE));
  ASSERT_FALSE(Checked(IDC_WRITE_LOG));
  ASSERT_TRUE(model.Goto(30));
  EXPECT_TRUE(Checked(IDC_LIVE));
  EXPECT_TRUE(Checked(IDC_WRITE_LOG));
  EXPECT_TRUE(sim.record().live);
  ASSERT_TRUE(model.Goto(61));
  EXPECT_FALSE(Checked(IDC_LIVE));
  EXPECT_FALSE(Checked(IDC_WRITE_LOG));
}

TEST_F(SessionTest, DoubleClickingALineGoesToTheStepOfItsBlock) {
  Pass(40);
  ClickControl(IDC_VIEW_LOG);
  LogTextView* view = window->logWindow()->textView();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window->logWindow()));
  // Double-clicks the line after the begin marker of step k.
  auto doubleClickInBlock = [&](int k) {
    const std::string bytes = Protocol();
    std::string marker;
    ASSERT_TRUE(Utf8ToCp1251(">>>>> Шаг " + std::to_string(k) + ". Начало >>>>>", marker));
    const std::size_t at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos);
    std::size_t line = 0;
    for (std::size_t i = 0; i < at; ++i) line += bytes[i] == '\n' ? 1 : 0;
    view->setCursorPosition({line + 1, 0});
    const int h = QFontMetrics(view->font()).lineSpacing();
    const int row = static_cast<int>(line + 1 - view->firstVisibleRow());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(4, row * h + h / 2));
  };
  doubleClickInBlock(12);
  EXPECT_EQ(sim.record().modelTime, 12u);
  EXPECT_EQ(Text(IDC_TIME), "12");
  EXPECT_TRUE(Protocol() == RunTool("step 11\n").protocol);
  const std::string shown = Protocol();
  EXPECT_EQ(view->lineCount(),
            static_cast<std::size_t>(std::count(shown.begin(), shown.end(), '\n')))
      << "the Log shows the text of the moment";
  // The same with the Log read in English: its lines are the protocol's.
  ASSERT_TRUE(model.Goto(41));
  window->logWindow()->setEnglish(true);
  doubleClickInBlock(30);
  EXPECT_EQ(sim.record().modelTime, 30u);
  window->logWindow()->setEnglish(false);
}

TEST_F(SessionTest, ABadSessionFileChangesNothing) {
  ClickControl(IDC_LIVE);
  Pass(150);
  QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
  const std::string protocolBefore = Protocol();
  const ModelSnapshot before = sim.Snapshot();
  const std::string linesBefore = model.session().ScenarioText();
  const std::uint32_t latestBefore = model.session().Latest();
  const struct {
    const char* name;
    const char* text;  // null: no such file
    const char* message;
  } cases[] = {
      {"unknown command", "step 3\nfly 2\n", "line 2: unknown command"},
      {"goto out of range", "step 3\ngoto 9\n", "line 2: goto 9: the history holds steps 1..4"},
      {"not UTF-8", "step 1\n\xff\n", "line 2: text is not UTF-8"},
      {"no such file", nullptr, "Cannot open the session"},
      {"no such floor", "step 2\nhuman Ann 7 0 5\n", "line 2: the current floor must be 0..4"},
  };
  for (const auto& c : cases) {
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    if (c.text) WriteAll(path, c.text);
    messages.shown.clear();
    EXPECT_FALSE(model.OpenSession(path)) << c.name;
    EXPECT_FALSE(model.running());
    ASSERT_EQ(messages.shown.size(), 1u) << c.name;
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::kError);
    EXPECT_TRUE(messages.shown[0].text.contains(QString::fromUtf8(c.message)))
        << messages.shown[0].text.toStdString();
    EXPECT_TRUE(Protocol() == protocolBefore) << c.name;
    EXPECT_EQ(sim.Snapshot(), before) << c.name;
    EXPECT_EQ(model.session().ScenarioText(), linesBefore) << c.name;
    EXPECT_EQ(model.session().Latest(), latestBefore) << c.name;
  }
}

TEST_F(SessionTest, ALongSessionShowsItsProgressAndCancelStopsIt) {
  const QString path = dir.filePath("long.scenario");
  WriteAll(path, "live on\nstep 4000000000\ncabin 2\n");
  ASSERT_TRUE(model.OpenSession(path));
  EXPECT_TRUE(model.running());
  EXPECT_FALSE(Menu().backAction()->isEnabled()) << "no move while it runs";
  EXPECT_FALSE(Button(IDC_STEP)->isEnabled()) << "nor a step";
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.progress() != nullptr; }, 5000));
  EXPECT_TRUE(model.progress()->labelText().contains("of 4000000000"));
  auto* cancel = model.progress()->findChild<QPushButton*>();
  ASSERT_NE(cancel, nullptr);
  Click(cancel);
  WaitIdle(*window);
  const std::uint32_t reached = sim.record().modelTime;
  EXPECT_GT(reached, 1u);
  EXPECT_LT(reached, 4000000001u);
  EXPECT_TRUE(Button(IDC_STEP)->isEnabled());
  EXPECT_EQ(Text(IDC_TIME), QString::number(reached));
  // What ran is recorded, and the rest is not.
  const std::string lines = model.session().ScenarioText();
  EXPECT_NE(lines.find("live on\nstep " + std::to_string(reached - 1) + "\n"), std::string::npos)
      << lines;
  EXPECT_EQ(lines.find("cabin 2"), std::string::npos);
}

// A long move (checkpoints far apart, one step replayed a slice) runs from the event loop: the
// window answers meanwhile, its progress shows with Cancel, and Cancel brings the session back
// to the moment it showed before, the later steps kept. A short move is over at once.
TEST(SessionMoveTest, ALongMoveShowsItsProgressAndCancelGoesBackWhereItWas) {
  SessionModel model(12345, session::CheckpointSpacing{1u << 20});
  MainDialog window(model);
  window.show();
  window.OnLogWindow();
  const Simulator& sim = model.model();
  model.Do(Command::Live(true));
  ASSERT_EQ(model.Do(Command::Step(200000)).steps, 200000u);
  const std::uint32_t latest = model.session().Current();

  ASSERT_TRUE(model.Goto(100));
  EXPECT_FALSE(model.running()) << "a short move is over on return";
  EXPECT_EQ(model.progress(), nullptr);
  EXPECT_EQ(model.session().Current(), 100u);
  const ModelSnapshot before = sim.Snapshot();
  const std::string protocolBefore(sim.protocol().Bytes());

  model.runDriver().setSliceMs(0);
  ASSERT_TRUE(model.Goto(190000));
  EXPECT_TRUE(model.moving());
  bool answered = false;
  QTimer::singleShot(0, [&] { answered = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 5000));
  EXPECT_TRUE(model.moving()) << "the window answered during the move";
  EXPECT_FALSE(model.enabled(Use::kStep)) << "nothing but a move while it runs";
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.progress() != nullptr; }, 10000));
  EXPECT_TRUE(model.moving());
  EXPECT_TRUE(model.progress()->labelText().contains("Going to step 190000"))
      << model.progress()->labelText().toStdString();
  EXPECT_GT(model.session().Current(), 100u) << "the replay has gone on";
  EXPECT_LT(model.session().Current(), 190000u);
  // Another move (the slider dragged on, say) takes its place; Back starts from where it goes.
  ASSERT_TRUE(model.Goto(150000));
  ASSERT_TRUE(model.Back());
  EXPECT_TRUE(model.moving());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return model.progress() && model.progress()->labelText().contains("step 149999"); },
      10000));
  auto* cancel = model.progress()->findChild<QPushButton*>();
  ASSERT_NE(cancel, nullptr);
  test::Click(cancel);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model.running(); }, 30000));
  EXPECT_EQ(model.progress(), nullptr);
  EXPECT_EQ(model.session().Current(), 100u);
  EXPECT_EQ(sim.Snapshot(), before);
  EXPECT_TRUE(sim.protocol().Bytes() == protocolBefore);
  EXPECT_EQ(model.session().Latest(), latest) << "the later steps stay";
  LogTextView* log = window.logWindow()->textView();
  EXPECT_TRUE(log->isCaughtUp());
  EXPECT_EQ(log->shownBytes(), sim.protocol().Size());

  // Moved to the end again, the Log reads the whole text up to it and shows its end.
  model.runDriver().setSliceMs(RunDriver::kSliceMs);
  ASSERT_TRUE(model.Goto(latest));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model.running(); }, 30000));
  EXPECT_EQ(model.session().Current(), latest);
  EXPECT_EQ(log->shownBytes(), sim.protocol().Size());
  EXPECT_EQ(log->cursorPosition().line + 1, log->lineCount());
}

// Auto switched on during a long move starts its passes once the move is over, from the moment
// it reached.
TEST(SessionMoveTest, AutoSwitchedOnDuringAMoveRunsWhenTheMoveIsOver) {
  SessionModel model(12345, session::CheckpointSpacing{1u << 20});
  MainDialog window(model);
  window.show();
  model.Do(Command::Live(true));
  ASSERT_EQ(model.Do(Command::Step(20000)).steps, 20000u);
  ASSERT_TRUE(model.Goto(100));
  model.runDriver().setSliceMs(0);
  ASSERT_TRUE(model.Goto(15000));
  ASSERT_TRUE(model.moving());
  // Where each run ends: the move's, then Auto's passes'.
  std::vector<std::uint32_t> ends;
  QObject::connect(&model, &SessionModel::runFinished,
                   [&] { ends.push_back(model.session().Current()); });
  model.StartAuto(10, 20);
  EXPECT_TRUE(model.autoOn());
  EXPECT_FALSE(model.enabled(Use::kGotoStep)) << "no move under Auto";
  // Auto's slices keep the event loop busy: events are handled one round at a time.
  QElapsedTimer clock;
  clock.start();
  while (ends.size() < 3 && clock.elapsed() < 30000)
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  model.StopRun(RunDriver::End::kCancelled);
  ASSERT_GE(ends.size(), 3u);
  EXPECT_EQ(ends[0], 15000u) << "the move reached its step";
  EXPECT_EQ(ends[1], 15010u) << "Auto's first pass ran from there";
  EXPECT_EQ(ends[2], 15020u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model.running(); }, 30000));
  EXPECT_EQ(model.session().Latest(), model.session().Current()) << "the passes cut the history";
}

// A call during a long move ends the move where its replay has reached (its progress window
// closed, nothing brought back) and is made at that moment, which cuts the later steps.
TEST(SessionMoveTest, ACallDuringAMoveEndsItWhereItHasReachedAndIsMadeThere) {
  SessionModel model(12345, session::CheckpointSpacing{1u << 20});
  MainDialog window(model);
  window.show();
  const Simulator& sim = model.model();
  model.Do(Command::Live(true));
  ASSERT_EQ(model.Do(Command::Step(200000)).steps, 200000u);
  ASSERT_TRUE(model.Goto(100));
  model.runDriver().setSliceMs(0);
  ASSERT_TRUE(model.Goto(190000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.progress() != nullptr; }, 10000));
  int floor = kBottomFloor;
  while (floor < kTopFloor && sim.FloorCallCounter(true, floor) != 0) ++floor;
  ASSERT_LT(floor, kTopFloor);
  EXPECT_EQ(model.Do(Command::Call(true, static_cast<std::uint8_t>(floor))).status,
            session::Outcome::Status::kDone);
  EXPECT_FALSE(model.running());
  EXPECT_EQ(model.progress(), nullptr);
  const std::uint32_t reached = model.session().Current();
  EXPECT_GT(reached, 100u);
  EXPECT_LT(reached, 190000u);
  EXPECT_EQ(model.session().Latest(), reached) << "the call cut the later steps";
  EXPECT_NE(sim.FloorCallCounter(true, floor), 0);
  QTest::qWait(50);
  EXPECT_EQ(model.session().Current(), reached) << "nothing moves back afterwards";
}

// The Timeouts window at a past moment: refused there (after the first step), or opened at step 1
// and left without a change, it changes nothing, so the later steps stay.
TEST_F(SessionTest, ARefusedOrUnchangedTimeoutsWindowKeepsTheLaterSteps) {
  Pass(10);
  ASSERT_TRUE(model.Goto(5));
  window->action(ID_TIMEOUTS_WINDOW)->trigger();  // refused: no dialog opens
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].icon, MessageIcon::kError);
  EXPECT_EQ(model.session().Latest(), 11u);
  QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(sim.record().modelTime, 6u) << "Forward still works";

  ASSERT_TRUE(model.Goto(1));
  WhenModal<TimeoutsDialog>([](TimeoutsDialog* d) { Click(Child(d, IDOK)); });
  window->action(ID_TIMEOUTS_WINDOW)->trigger();
  Menu().ShowHistoryWindow();
  EXPECT_EQ(Menu().historyWindow()->rangeLabel()->text(), "Steps 1 to 11");
  QString offered;
  WhenModal<GotoStepDialog>([&](GotoStepDialog* d) {
    offered = d->findChild<QLabel*>()->text();
    d->reject();
  });
  Menu().gotoAction()->trigger();
  EXPECT_EQ(offered, "&Step (1 to 11):");
  EXPECT_EQ(messages.shown.size(), 1u);
}

// A cut made while the History window is open shows in it at once.
TEST_F(SessionTest, TheHistoryWindowShowsACutAtOnce) {
  Pass(10);
  Pass(10);
  ASSERT_TRUE(model.Goto(12));
  Menu().ShowHistoryWindow();
  HistoryWindow* h = Menu().historyWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(h));
  EXPECT_EQ(h->rangeLabel()->text(), "Steps 1 to 21");
  EXPECT_TRUE(h->forwardButton()->isEnabled());
  Click(&window->shaftView()->downButton(3));  // floor 1 down
  EXPECT_EQ(model.session().Latest(), 12u);
  EXPECT_EQ(h->rangeLabel()->text(), "Steps 1 to 12");
  EXPECT_EQ(h->currentLabel()->text(), "Step 12");
  EXPECT_FALSE(h->forwardButton()->isEnabled());
  EXPECT_FALSE(Menu().forwardAction()->isEnabled());
}

// At a past moment, a click on a lit cabin box or floor button, and "Add human" cancelled, change
// nothing: the later steps stay and nothing is written.
TEST_F(SessionTest, AClickThatChangesNothingKeepsTheLaterSteps) {
  ClickControl(IDC_STEP);
  ClickControl(IDC_CABIN_CALL_0 + 4);
  Click(&window->shaftView()->upButton(3));  // floor 0 up
  Pass(10);
  ASSERT_TRUE(model.Goto(5));
  ASSERT_TRUE(Checked(IDC_CABIN_CALL_0 + 4));
  ASSERT_TRUE(window->shaftView()->upButton(3).lit());
  const std::string protocol = Protocol();
  const std::string lines = model.session().ScenarioText();
  const struct {
    const char* name;
    std::function<void()> click;
  } clicks[] = {
      {"lit cabin box", [&] { ClickControl(IDC_CABIN_CALL_0 + 4); }},
      {"lit floor button", [&] { Click(&window->shaftView()->upButton(3)); }},
      {"Add human, Cancel",
       [&] {
         WhenModal<HumanPropertiesDialog>([](HumanPropertiesDialog* d) { d->reject(); });
         ClickControl(IDC_ADD_HUMAN);
       }},
  };
  for (const auto& c : clicks) {
    c.click();
    EXPECT_EQ(model.session().Latest(), 12u) << c.name;
    EXPECT_EQ(sim.record().modelTime, 5u) << c.name;
    EXPECT_TRUE(Protocol() == protocol) << c.name;
    EXPECT_EQ(model.session().ScenarioText(), lines) << c.name;
    EXPECT_TRUE(Checked(IDC_CABIN_CALL_0 + 4)) << c.name;
  }
  ASSERT_TRUE(model.Forward());
  EXPECT_EQ(sim.record().modelTime, 6u);
}

// Items of one meaning are usable together, in every state, and as the model says: at the first
// step of the history Back is greyed everywhere, at the latest Forward.
TEST_F(SessionTest, ItemsOfOneMeaningAgreeInEveryState) {
  const QString longFile = dir.filePath("long.scenario");
  WriteAll(longFile, "step 4000000000\n");
  HistoryWindow* h = Menu().historyWindow();
  struct Same {
    const char* name;
    Use use;
    std::vector<std::function<bool()>> shown;
  };
  auto item = [this](int id) { return [this, id] { return window->action(id)->isEnabled(); }; };
  auto control = [this](int id) { return [this, id] { return window->control(id)->isEnabled(); }; };
  auto on = [](auto* w) { return [w] { return w->isEnabled(); }; };
  const Same groups[] = {
      {"Back", Use::kBack, {on(Menu().backAction()), on(h->backButton())}},
      {"Forward", Use::kForward, {on(Menu().forwardAction()), on(h->forwardButton())}},
      {"Go to step", Use::kGotoStep, {on(Menu().gotoAction()), on(h->slider())}},
      {"Reset", Use::kReset, {item(ID_RESET), control(ID_RESET)}},
      {"View log", Use::kViewLog, {item(ID_LOG_WINDOW), control(IDC_VIEW_LOG)}},
      {"Add human", Use::kAddHuman, {item(ID_ADD_HUMAN_WINDOW), control(IDC_ADD_HUMAN)}},
      {"run settings",
       Use::kRunSettings,
       {control(IDC_STEPS), control(IDC_PAUSE), control(IDC_STEPS_SPIN)}},
      {"Step", Use::kStep, {control(IDC_STEP)}},
      {"Pass", Use::kPass, {control(IDC_PASS)}},
      {"Open", Use::kOpenSession, {on(Menu().openAction())}},
      {"Save", Use::kSaveSession, {on(Menu().saveAction())}},
      {"Timeouts", Use::kTimeouts, {item(ID_TIMEOUTS_WINDOW)}},
      {"Exit", Use::kExit, {item(ID_EXIT)}},
  };
  struct State {
    const char* name;
    std::function<void()> enter, leave;
    bool back, forward;  // what Back and Forward must be
  } states[] = {
      {"start", [] {}, [] {}, false, false},
      {"after steps", [&] { Pass(10); }, [] {}, true, false},
      {"mid-history", [&] { ASSERT_TRUE(model.Goto(6)); }, [] {}, true, true},
      {"first step of the history", [&] { ASSERT_TRUE(model.Goto(1)); }, [] {}, false, true},
      {"latest step", [&] { ASSERT_TRUE(model.Goto(11)); }, [] {}, true, false},
      {"during a pass",
       [&] {
         Type(IDC_STEPS, "4294967295");
         ClickControl(IDC_PASS);
         ASSERT_TRUE(model.running());
       },
       [&] {
         model.StopRun(RunDriver::End::kCancelled);
         Type(IDC_STEPS, "1");
       },
       false, false},
      {"under Auto",
       [&] {
         Type(IDC_PAUSE, "1000");
         ClickControl(IDC_AUTO);
       },
       [&] { ClickControl(IDC_AUTO); }, false, false},
      {"while a session opens",
       [&] {
         ASSERT_TRUE(model.OpenSession(longFile));
         ASSERT_TRUE(model.running());
       },
       [&] { model.StopRun(RunDriver::End::kCancelled); }, false, false},
  };
  for (const State& st : states) {
    st.enter();
    EXPECT_EQ(model.enabled(Use::kBack), st.back) << st.name;
    EXPECT_EQ(model.enabled(Use::kForward), st.forward) << st.name;
    for (const Same& g : groups)
      for (std::size_t i = 0; i < g.shown.size(); ++i)
        EXPECT_EQ(g.shown[i](), model.enabled(g.use)) << st.name << ": " << g.name << " " << i;
    st.leave();
  }
}

// Unsaved work is not dropped without a word: every way out and opening a session ask Save /
// Discard / Cancel. Save saves first and goes on only once saved, Discard goes on, Cancel keeps
// the program and the session as they were. Nothing is asked when nothing happened since the
// last save or open.
TEST_F(SessionTest, UnsavedWorkIsAskedAboutBeforeItIsDropped) {
  const QString other = dir.filePath("other.scenario");
  WriteAll(other, "step 3\n");
  const QString saved = dir.filePath("session.scenario");
  const struct {
    const char* name;
    std::function<void()> act;
    bool exits;
  } ways[] = {
      {"Escape", [&] { QTest::keyClick(window.get(), Qt::Key_Escape); }, true},
      {"close box", [&] { window->close(); }, true},
      {"Ctrl+Q",
       [&] {
         window->activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
         QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
       },
       true},
      {"Model, Exit", [&] { window->action(ID_EXIT)->trigger(); }, true},
      {"Open session", [&] { model.OpenSession(other); }, false},
  };
  for (const auto& way : ways) {
    for (Answer a : {Answer::kSave, Answer::kDiscard, Answer::kCancel}) {
      SCOPED_TRACE(std::string(way.name) + ", answer " + std::to_string(static_cast<int>(a)));
      if (!window->isVisible()) {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
      }
      ClickControl(IDC_STEP);
      const std::uint32_t time = sim.record().modelTime;
      const std::string lines = model.session().ScenarioText();
      QFile::remove(saved);
      if (a == Answer::kSave)
        WhenModal<QFileDialog>([&](QFileDialog* d) {
          d->setDirectory(dir.path());
          static_cast<QDialog*>(d)->accept();
        });
      test::UnsavedAnswer answer(a);
      way.act();
      WaitIdle(*window);
      EXPECT_EQ(answer.asked, 1);
      const bool goesOn = a != Answer::kCancel;
      EXPECT_EQ(window->isVisible(), !(way.exits && goesOn));
      if (!way.exits) {
        EXPECT_EQ(sim.record().modelTime, goesOn ? 4u : time);
      }
      EXPECT_EQ(QFile::exists(saved), a == Answer::kSave);
      if (a == Answer::kSave) {
        EXPECT_EQ(Body(ReadAll(saved)), lines);
      }
    }
  }
  // A save that fails (its file dialog cancelled) goes on no further.
  {
    test::UnsavedAnswer answer(Answer::kSave);
    WhenModal<QFileDialog>([](QFileDialog* d) { static_cast<QDialog*>(d)->reject(); });
    window->action(ID_EXIT)->trigger();
    EXPECT_EQ(answer.asked, 1);
    EXPECT_TRUE(window->isVisible());
  }
  // Nothing to ask: just saved, just opened, and a window nothing was done in.
  test::UnsavedAnswer never(Answer::kCancel);
  ClickControl(IDC_STEP);
  ASSERT_TRUE(model.SaveSession(dir.filePath("kept.scenario")));
  window->action(ID_EXIT)->trigger();
  EXPECT_FALSE(window->isVisible()) << "just saved";
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  ASSERT_TRUE(model.OpenSession(other));
  WaitIdle(*window);
  QTest::keyClick(window.get(), Qt::Key_Escape);
  EXPECT_FALSE(window->isVisible()) << "just opened";
  SessionModel fresh{5};
  MainDialog untouched(fresh);
  untouched.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&untouched));
  untouched.close();
  EXPECT_FALSE(untouched.isVisible()) << "nothing done";
  EXPECT_EQ(never.asked, 0);
}

TEST(SessionAppTest, TheFileNamedOnTheCommandLineIsOpenedAsTheWindowShows) {
  test::MessageCapture messages;
  QTemporaryDir dir;
  const QString path = dir.filePath("start.scenario");
  WriteAll(path, "seed 3\nlive on\nstep 700\n");
  SimulatorApp app(42);
  app.OpenAtStart(path);
  std::string protocol, session;
  bool opened = false;
  WhenModal<MainDialog>([&](MainDialog* w) {
    const Simulator& sim = w->model().model();
    opened = QTest::qWaitFor([&] { return !w->model().running() && sim.record().modelTime == 701; },
                             10000);
    protocol = std::string(sim.protocol().Bytes());
    session = SessionText(w->model().session(), QDateTime());
    w->close();
  });
  EXPECT_EQ(app.Run(), 0);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(protocol == RunTool("seed 3\nlive on\nstep 700\n").protocol);
  // The file begins the session: none of the window's own start (its seed 42) comes first.
  EXPECT_EQ(Body(session), "seed 3\nlive on\nstep 700\n") << session;
  EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
}  // namespace vantrel
