// Sessions in the window: what the user does is recorded, saved, run by vantrel-run and opened
// again; Back, Forward, the History window and a double-click in the Log move in time.
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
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
#include "app/SessionControls.h"
#include "app/SessionFile.h"
#include "app/SimulatorApp.h"
#include "app/TimeoutsDialog.h"
#include "app/insight/Insight.h"
#include "app/logview/LogTextView.h"
#include "model/Snapshot.h"
#include "protocol/Cp1251.h"
#include "resources/Templates.h"
#include "tools/vantrel-run/ScenarioJson.h"
#include "view/ShaftView.h"

namespace vantrel {
namespace {

using test::Child;
using test::Click;
using test::WhenModal;
using namespace res;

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
  SessionControls& Session() { return window->session(); }
  void WaitIdle(MainDialog& w) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.passRunning() && !w.session().running(); }, 60000));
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
  ASSERT_TRUE(Session().saveSession(session));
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
  EXPECT_EQ(json[0], scenario::StateJson(sim));
  EXPECT_EQ(json[1], scenario::StatsJson(sim));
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
  ASSERT_TRUE(Session().openSession(path));
  WaitIdle(*window);
  EXPECT_TRUE(Protocol() == expected.protocol)
      << "the window's protocol differs from vantrel-run's";
  EXPECT_EQ(Text(IDC_TIME), "600");
  EXPECT_EQ(Text(IDC_MEN_ON_FLOORS), QString::number(sim.record().menOnFloors));
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_TRUE(messages.shown[0].text.contains("line(s) 6;"))
      << messages.shown[0].text.toStdString();

  LcgRandom otherRandom{999};
  Simulator other{otherRandom};
  MainDialog second(other);
  second.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
  ASSERT_TRUE(second.session().openSession(path));
  WaitIdle(second);
  EXPECT_TRUE(other.protocol().Bytes() == sim.protocol().Bytes());
  for (int id : {IDC_TIME, IDC_MEN_ON_FLOORS, IDC_MEN_WAITING, IDC_MEN_IN_LIFT})
    EXPECT_EQ(static_cast<QLineEdit*>(second.control(id))->text(), Text(id)) << id;
  window->shaftView()->repaint();
  second.shaftView()->repaint();
  EXPECT_EQ(second.shaftView()->grab().toImage(), window->shaftView()->grab().toImage());

  // Recording goes on from the opened session: saved again, it still runs to the same bytes.
  ClickControl(IDC_STEP);
  const QString again = dir.filePath("again.scenario");
  ASSERT_TRUE(Session().saveSession(again));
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

  Session().showHistoryWindow();
  HistoryWindow* h = Session().historyWindow();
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
  ASSERT_TRUE(Session().goTo(30));
  EXPECT_TRUE(Checked(IDC_LIVE));
  EXPECT_TRUE(Checked(IDC_WRITE_LOG));
  EXPECT_TRUE(sim.record().live);
  ASSERT_TRUE(Session().goTo(61));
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
  ASSERT_TRUE(Session().goTo(41));
  window->logWindow()->SetEnglish(true);
  doubleClickInBlock(30);
  EXPECT_EQ(sim.record().modelTime, 30u);
  window->logWindow()->SetEnglish(false);
}

TEST_F(SessionTest, ABadSessionFileChangesNothing) {
  ClickControl(IDC_LIVE);
  Pass(150);
  QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
  const std::string protocolBefore = Protocol();
  const ModelSnapshot before = sim.Snapshot();
  const std::string linesBefore = Session().history().ScenarioLines();
  const std::uint32_t latestBefore = Session().history().Latest();
  const struct {
    const char* name;
    const char* text;  // null: no such file
    const char* message;
  } cases[] = {
      {"unknown command", "step 3\nfly 2\n", "line 2: unknown command"},
      {"goto out of range", "step 3\ngoto 9\n", "line 2: goto 9: the history holds steps 1..4"},
      {"not UTF-8", "step 1\n\xff\n", "line 2: text is not UTF-8"},
      {"no such file", nullptr, "Cannot open the session"},
      // This window's source is a plain generator (the program's own takes given values).
      {"given random values", "step 2\nrand 5 6\n", "line 2: this window's random source"},
  };
  for (const auto& c : cases) {
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    if (c.text) WriteAll(path, c.text);
    messages.shown.clear();
    EXPECT_FALSE(Session().openSession(path)) << c.name;
    EXPECT_FALSE(Session().running());
    ASSERT_EQ(messages.shown.size(), 1u) << c.name;
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::kError);
    EXPECT_TRUE(messages.shown[0].text.contains(QString::fromUtf8(c.message)))
        << messages.shown[0].text.toStdString();
    EXPECT_TRUE(Protocol() == protocolBefore) << c.name;
    EXPECT_EQ(sim.Snapshot(), before) << c.name;
    EXPECT_EQ(Session().history().ScenarioLines(), linesBefore) << c.name;
    EXPECT_EQ(Session().history().Latest(), latestBefore) << c.name;
  }
}

TEST_F(SessionTest, ALongSessionShowsItsProgressAndCancelStopsIt) {
  const QString path = dir.filePath("long.scenario");
  WriteAll(path, "live on\nstep 4000000000\ncabin 2\n");
  ASSERT_TRUE(Session().openSession(path));
  EXPECT_TRUE(Session().running());
  EXPECT_FALSE(Session().backAction()->isEnabled()) << "no move while it runs";
  EXPECT_FALSE(Button(IDC_STEP)->isEnabled()) << "nor a step";
  ASSERT_TRUE(QTest::qWaitFor([&] { return Session().progress() != nullptr; }, 5000));
  EXPECT_TRUE(Session().progress()->labelText().contains("of 4000000000"));
  auto* cancel = Session().progress()->findChild<QPushButton*>();
  ASSERT_NE(cancel, nullptr);
  Click(cancel);
  WaitIdle(*window);
  const std::uint32_t reached = sim.record().modelTime;
  EXPECT_GT(reached, 1u);
  EXPECT_LT(reached, 4000000001u);
  EXPECT_TRUE(Button(IDC_STEP)->isEnabled());
  EXPECT_EQ(Text(IDC_TIME), QString::number(reached));
  // What ran is recorded, and the rest is not.
  const std::string lines = Session().history().ScenarioLines();
  EXPECT_NE(lines.find("live on\nstep " + std::to_string(reached - 1) + "\n"), std::string::npos)
      << lines;
  EXPECT_EQ(lines.find("cabin 2"), std::string::npos);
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
    opened = QTest::qWaitFor(
        [&] { return !w->session().running() && w->simulator().record().modelTime == 701; }, 10000);
    protocol = std::string(w->simulator().protocol().Bytes());
    session = SessionText(w->session().history(), w->session().startSeed(), QDateTime());
    w->close();
  });
  EXPECT_EQ(app.Run(), 0);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(protocol == RunTool("seed 3\nlive on\nstep 700\n").protocol);
  EXPECT_NE(session.find("\nseed 42\nreset\nseed 3\nlive on\nstep 700\n"), std::string::npos)
      << session;
  EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
}  // namespace vantrel
