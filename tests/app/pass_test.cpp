// Long passes and Auto stay under the user's control, and the application's run and clean-up.
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <atomic>
#include <cstdio>
#include <new>
#include <thread>

#include "AppTestSupport.h"
#include "app/Application.h"
#include "app/RunDriver.h"
#include "app/SimulatorApp.h"
#include "resources/Templates.h"
#include "session/Session.h"
#include "view/ShaftView.h"

namespace vantrel {
namespace {

using test::Click;
using test::MainWindowTest;
using test::WhenModal;
using namespace res;
using End = RunDriver::End;
using session::Command;

constexpr const char* kEndlessPass = "4294967295";

// Runs the event loop (without the sleeps of QTest::qWait) until pred holds or timeoutMs pass.
bool SpinUntil(const std::function<bool()>& pred, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!pred()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  return true;
}

// Input as the window system delivers it: posted from another thread, at any moment of a slice.
struct Input {
  QObject* receiver;
  QEvent* event;
};

std::vector<Input> ClickInput(QWidget* w) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  const QPointF global = w->mapToGlobal(at);
  return {{w, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier)},
          {w, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                              Qt::NoModifier)}};
}

class PassControl : public MainWindowTest {
 protected:
  // Once the pass has run for afterMs, the input made by `make` arrives a few milliseconds later
  // from another thread, and the event loop runs until the pass ends. Returns the milliseconds
  // from the input's arrival to the end of the pass, -1 if it never ended; why is how it ended.
  qint64 InputEndsThePass(int afterMs, const std::function<std::vector<Input>()>& make, End& why) {
    QEventLoop loop;
    QElapsedTimer clock;
    std::atomic<qint64> postedAt{-1};
    qint64 endedAt = -1;
    std::thread sender;
    auto ended =
        QObject::connect(&model.runDriver(), &RunDriver::finished, [&](End end, std::uint64_t) {
          if (postedAt < 0 || endedAt >= 0) return;
          endedAt = clock.elapsed();
          why = end;
          loop.quit();
        });
    QTimer::singleShot(afterMs, &loop, [&] {
      EXPECT_TRUE(model.running()) << "the input is to arrive during the pass";
      sender = std::thread([&, input = make()] {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));  // inside the next slice
        postedAt = clock.elapsed();
        for (const Input& i : input) QCoreApplication::postEvent(i.receiver, i.event);
      });
    });
    QTimer::singleShot(afterMs + 5000, &loop, &QEventLoop::quit);
    clock.start();
    loop.exec();
    if (sender.joinable()) sender.join();
    QObject::disconnect(ended);
    return endedAt < 0 ? -1 : endedAt - postedAt;
  }
};

// The trap: under Auto with passes far longer than the test, each way of ending the run or the
// program is obeyed within 100 ms of event-loop time, early in a pass or with its progress up.
TEST_F(PassControl, UnderAutoWithEndlessPassesEveryWayOutIsObeyedWithin100Ms) {
  ClickControl(IDC_WRITE_LOG);
  ASSERT_FALSE(Checked(IDC_WRITE_LOG));
  Type(IDC_STEPS, kEndlessPass);
  enum Way { kUntickAuto, kCancel, kEscape, kCloseBox };
  struct Case {
    Way way;
    const char* name;
    int afterMs;  // into the pass; the progress dialog shows after 500 ms
  } cases[] = {
      {kUntickAuto, "untick Auto early", 50},
      {kUntickAuto, "untick Auto with the progress up", 700},
      {kCancel, "Cancel", 700},
      {kEscape, "Escape early", 100},
      {kEscape, "Escape with the progress up", 700},
      {kCloseBox, "close box early", 100},
      {kCloseBox, "close box with the progress up", 700},
  };
  for (const Case& c : cases) {
    if (!window->isVisible()) {
      window->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get())) << c.name;
    }
    ClickControl(IDC_AUTO);
    ASSERT_TRUE(Checked(IDC_AUTO)) << c.name;
    ASSERT_TRUE(SpinUntil([&] { return model.running(); }, 2000)) << c.name;
    End why = End::kNone;
    const qint64 ms = InputEndsThePass(
        c.afterMs,
        [&]() -> std::vector<Input> {
          // The user works in the main window. The offscreen platform activates every window
          // it shows; a window manager leaves the progress inactive, as its attribute asks.
          // (A window counts as active for qWaitForWindowActive while a window it owns is,
          // so the wait is for the main window itself.)
          window->activateWindow();
          EXPECT_TRUE(
              QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); }, 2000))
              << c.name;
          EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.name;
          switch (c.way) {
            case kUntickAuto:
              return ClickInput(window->control(IDC_AUTO));
            case kCancel:
              if (!model.progress()) {
                ADD_FAILURE() << "no progress dialog";
                return {};
              }
              EXPECT_FALSE(model.progress()->isModal());
              return ClickInput(model.progress()->findChild<QPushButton*>());
            case kEscape:
              return {
                  {window.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier)}};
            case kCloseBox:
              // The window system's close request, as the close box sends it.
              return {{window->windowHandle(), new QCloseEvent}};
          }
          return {};
        },
        why);
    std::printf("[ latency  ] %s: %lld ms\n", c.name, static_cast<long long>(ms));
    ASSERT_GE(ms, 0) << c.name << ": the pass did not end";
    EXPECT_LT(ms, 100) << c.name;
    const bool endsProgram = c.way == kEscape || c.way == kCloseBox;
    EXPECT_EQ(why, endsProgram ? End::kClosing : End::kCancelled) << c.name;
    // The run is over: no pass, no tick, Auto off, the counters show where it stopped.
    EXPECT_FALSE(model.running()) << c.name;
    EXPECT_FALSE(model.autoTimerActive()) << c.name;
    EXPECT_FALSE(Checked(IDC_AUTO)) << c.name;
    EXPECT_EQ(model.progress(), nullptr) << c.name;
    const std::uint32_t stopped = sim.record().modelTime;
    EXPECT_GT(stopped, 1u) << c.name;
    EXPECT_EQ(Text(IDC_TIME), QString::number(stopped)) << c.name;
    QTest::qWait(250);  // more than the pause between passes
    EXPECT_EQ(sim.record().modelTime, stopped) << c.name << ": another pass ran";
    EXPECT_EQ(window->isVisible(), !endsProgram) << c.name;
    if (endsProgram) {
      EXPECT_EQ(window->result(), QDialog::Rejected) << c.name;
    } else {
      EXPECT_TRUE(window->control(IDC_STEP)->isEnabled()) << c.name;
    }
  }
}

TEST_F(PassControl, LongPassShowsANonModalProgressAndCancelStopsIt) {
  Type(IDC_STEPS, kEndlessPass);
  ClickControl(IDC_PASS);
  // The click returns with the pass running; the window answers between its slices.
  ASSERT_TRUE(model.running());
  ASSERT_TRUE(SpinUntil([&] { return model.progress() != nullptr; }, 5000));
  QProgressDialog* progress = model.progress();
  EXPECT_TRUE(progress->isVisible());
  EXPECT_FALSE(progress->isModal());
  EXPECT_TRUE(progress->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  ASSERT_TRUE(SpinUntil([&] { return progress->labelText().contains("of 4294967295"); }, 1000))
      << progress->labelText().toStdString();
  EXPECT_GT(Text(IDC_TIME).toUInt(), 1u) << "the counters show the pass going on";

  // Nothing else starts inside the pass: the commands that would are greyed, Enter included;
  // "&Exit" and "&Auto" stay usable.
  for (int id : {IDC_STEP, IDC_PASS, ID_RESET, IDC_ADD_HUMAN, IDC_STEPS, IDC_PAUSE})
    EXPECT_FALSE(window->control(id)->isEnabled()) << id;
  for (int id : {ID_RESET, ID_TIMEOUTS_WINDOW, ID_ADD_HUMAN_WINDOW})
    EXPECT_FALSE(window->action(id)->isEnabled()) << id;
  EXPECT_TRUE(window->action(ID_EXIT)->isEnabled());
  EXPECT_TRUE(window->control(IDC_AUTO)->isEnabled());
  const std::uint32_t timeBefore = sim.record().modelTime;
  const std::uint64_t doneBefore = model.runDriver().done();
  window->action(ID_RESET)->trigger();
  QTest::keyClick(Box(IDC_STEPS), Qt::Key_Return);
  Click(window->control(IDC_STEP));
  SpinUntil([&] { return model.runDriver().done() > doneBefore + 10; }, 2000);
  // Every step since came from the pass: no reset, no step of Enter or "&Step".
  EXPECT_EQ(sim.record().modelTime - timeBefore, model.runDriver().done() - doneBefore);

  Click(progress->findChild<QPushButton*>());
  EXPECT_FALSE(model.running()) << "Cancel ends the pass after the slice that ran";
  const std::uint32_t stopped = sim.record().modelTime;
  EXPECT_EQ(Text(IDC_TIME), QString::number(stopped)) << "the shown counters are exact";
  EXPECT_EQ(model.progress(), nullptr);
  EXPECT_EQ(window->stepsPerPass(), 4294967295u);
  QTest::qWait(50);
  EXPECT_EQ(sim.record().modelTime, stopped);
  for (int id : {IDC_STEP, IDC_PASS, ID_RESET, IDC_ADD_HUMAN, IDC_STEPS, IDC_PAUSE})
    EXPECT_TRUE(window->control(id)->isEnabled()) << id;
  EXPECT_TRUE(window->isVisible());
}

// A pass of many slices writes the bytes of as many single steps, and its last step is shown.
TEST_F(PassControl, APassOverManySlicesWritesTheSameProtocolAsItsSteps) {
  LcgRandom twinRandom{12345};
  Simulator twin{twinRandom};
  twin.Start();
  ClickControl(IDC_LIVE);
  twin.OnLive(true);
  ASSERT_EQ(Protocol(), std::string(twin.protocol().Bytes()));
  model.runDriver().setSliceMs(0);  // one step per turn of the event loop
  Type(IDC_STEPS, "400");
  ClickControl(IDC_PASS);
  EXPECT_TRUE(model.running());
  ASSERT_TRUE(SpinUntil([&] { return !model.running(); }, 20000));
  for (int i = 0; i < 400; ++i) twin.OnStep();
  EXPECT_EQ(sim.record().modelTime, 401u);
  EXPECT_EQ(Text(IDC_TIME), "401");
  EXPECT_EQ(Protocol(), std::string(twin.protocol().Bytes()));
  EXPECT_EQ(Text(IDC_MEN_ON_FLOORS), QString::number(twin.record().menOnFloors));
  EXPECT_EQ(Text(IDC_MEN_IN_LIFT), QString::number(twin.record().menInLift));
  twin.SetDisplay(nullptr);
  twin.ClearHumanLists();
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// A long pass shows the lift moving: the picture is painted now and then, at most once per
// 40 ms (the session model's one throttle) besides the paints as the pass starts and ends, and
// once the pass is over the window shows where it stopped.
TEST_F(PassControl, APassPaintsThePictureAtMostEvery40MsAndEndsOnAFullPaint) {
  ClickControl(IDC_LIVE);
  Type(IDC_STEPS, kEndlessPass);
  ShaftView* view = window->shaftView();
  PaintCounter counter;
  view->installEventFilter(&counter);
  QElapsedTimer clock;
  clock.start();
  ClickControl(IDC_PASS);
  ASSERT_TRUE(model.running());
  SpinUntil([&] { return clock.elapsed() >= 6 * SessionModel::kChangeIntervalMs; }, 5000);
  model.StopRun(End::kCancelled);
  const qint64 ms = clock.elapsed();
  ASSERT_FALSE(model.running());
  EXPECT_GE(counter.paints, 3);
  EXPECT_LE(counter.paints, ms / SessionModel::kChangeIntervalMs + 2);
  view->removeEventFilter(&counter);
  QCoreApplication::processEvents();
  const QPoint at = view->mapTo(window.get(), QPoint(0, 0));
  const QImage shown =
      window->screen()
          ->grabWindow(window->winId(), at.x(), at.y(), view->width(), view->height())
          .toImage()
          .convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown, view->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

// Passes longer than the pause: the next pass waits a whole pause after the end of the last one.
TEST_F(PassControl, AutoCountsThePauseFromTheEndOfEachPass) {
  ClickControl(IDC_WRITE_LOG);
  // Steps enough for a pass of 120 ms or more, well over the pause of 30 ms (a first pass is
  // slower than later ones, whose store is already faulted in).
  QElapsedTimer probe;
  for (std::uint32_t steps = 1000;; steps *= 2) {
    Type(IDC_STEPS, QString::number(steps));
    probe.start();
    ClickControl(IDC_PASS);
    ASSERT_TRUE(SpinUntil([&] { return !model.running(); }, 20000));
    if (probe.elapsed() >= 120) break;
  }
  Type(IDC_PAUSE, "0.03");
  std::vector<qint64> starts, ends;
  QElapsedTimer clock;
  clock.start();
  auto s = QObject::connect(&model.runDriver(), &RunDriver::started,
                            [&] { starts.push_back(clock.elapsed()); });
  auto e = QObject::connect(&model.runDriver(), &RunDriver::finished,
                            [&](End, std::uint64_t) { ends.push_back(clock.elapsed()); });
  ClickControl(IDC_AUTO);
  ASSERT_TRUE(SpinUntil([&] { return starts.size() >= 5; }, 10000));
  ClickControl(IDC_AUTO);
  QObject::disconnect(s);
  QObject::disconnect(e);
  ASSERT_GE(ends.size(), 4u);
  for (std::size_t k = 0; k + 1 < starts.size() && k < ends.size(); ++k) {
    // (Less one for the whole milliseconds of the two stamps.)
    EXPECT_GE(starts[k + 1] - ends[k], 30 - 1) << "pause after pass " << k;
    EXPECT_GT(ends[k] - starts[k], 30) << "pass " << k << " is longer than the pause";
  }
}

// Hears every step of a session, as the window's session model does.
struct StepHook : session::Observer {
  std::function<void()> onStep;
  void SessionChanged(unsigned changes) override {
    if ((changes & session::kStepped) && onStep) onStep();
  }
};

// A stop asked for inside a slice ends the run after that slice (with slices of one step, after
// the asking step); a step that spins the event loop never sees another slice start inside it;
// an empty pass ends at once, completed.
TEST(RunDriverTest, StopsAfterTheAskingSliceAndNeverNestsASlice) {
  session::Session s{7};
  s.Start();
  StepHook hook;
  s.SetObserver(&hook);
  RunDriver driver(s);
  int depth = 0, deepest = 0;
  hook.onStep = [&] {
    deepest = std::max(deepest, ++depth);
    QCoreApplication::processEvents(QEventLoop::AllEvents);  // as a modal box would
    if (s.Current() == 6) driver.Stop(End::kCancelled);
    --depth;
  };
  driver.setSliceMs(0);
  std::vector<std::pair<End, std::uint64_t>> ends;
  QObject::connect(&driver, &RunDriver::finished, [&](End why, std::uint64_t done) {
    ends.push_back({why, done});
  });
  driver.Start({Command::Step(0)});
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0], std::make_pair(End::kCompleted, std::uint64_t{0}));
  EXPECT_FALSE(driver.running());
  driver.Start({Command::Step(100)});
  ASSERT_TRUE(SpinUntil([&] { return !driver.running(); }, 5000));
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[1], std::make_pair(End::kCancelled, std::uint64_t{5}));
  EXPECT_EQ(s.Current(), 6u);
  EXPECT_EQ(deepest, 1);
  s.SetObserver(nullptr);
}

// Escape, the close box and "&Exit" during a pass end the program after the step that runs;
// under Auto "&Exit" is greyed, and the other two still end it.
TEST(SimulatorAppTest, EveryWayOutEndsTheProgramDuringAPass) {
  test::MessageCapture messages;
  enum Way { kEscape, kCloseBox, kExitItem };
  for (bool underAuto : {false, true}) {
    for (Way way : {kEscape, kCloseBox, kExitItem}) {
      if (underAuto && way == kExitItem) continue;
      SimulatorApp app(1);
      const Simulator& sim = app.model()->model();
      bool running = false;
      WhenModal<MainDialog>([&](MainDialog* w) {
        auto* steps = static_cast<QLineEdit*>(w->control(IDC_STEPS));
        steps->setText(kEndlessPass);
        emit steps->textEdited(steps->text());
        Click(w->control(underAuto ? IDC_AUTO : IDC_PASS));
        ASSERT_TRUE(SpinUntil([&] { return w->model().running(); }, 2000));
        ASSERT_TRUE(SpinUntil([&] { return sim.record().modelTime > 100; }, 2000));
        running = w->model().running();
        EXPECT_EQ(w->action(ID_EXIT)->isEnabled(), !underAuto);
        if (way == kEscape)
          QTest::keyClick(w, Qt::Key_Escape);
        else if (way == kCloseBox)
          w->close();
        else
          w->action(ID_EXIT)->trigger();
      });
      QElapsedTimer clock;
      clock.start();
      EXPECT_EQ(app.Run(), 0);
      EXPECT_TRUE(running) << way;
      EXPECT_LT(clock.elapsed(), 5000) << way;
      EXPECT_EQ(app.mainWindow(), nullptr);
    }
  }
}

// The program keeps its protocol in the store the environment names; a folder it cannot use
// leaves the protocol in memory, and the window says so as it opens.
TEST(SimulatorAppTest, TheProtocolGoesToTheStoreOrTheWindowSaysWhyNot) {
  QTemporaryDir dir;
  const QString notAFolder = dir.filePath("file");
  QFile file(notAFolder);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const QByteArray saved = qgetenv("VANTREL_STORE_DIR");
  struct Case {
    QString folder;
    bool inFile;
  };
  for (const Case& c : {Case{dir.path(), true}, Case{notAFolder, false}}) {
    test::MessageCapture messages;
    qputenv("VANTREL_STORE_DIR", QFile::encodeName(c.folder));
    SimulatorApp app(1);
    EXPECT_EQ(app.model()->model().protocol().InFile(), c.inFile);
    WhenModal<MainDialog>([&](MainDialog* w) {
      QTest::qWait(20);
      EXPECT_FALSE(app.model()->model().protocol().Bytes().empty()) << "the model started";
      w->close();
    });
    EXPECT_EQ(app.Run(), 0);
    if (c.inFile) {
      EXPECT_TRUE(messages.shown.empty());
    } else {
      ASSERT_EQ(messages.shown.size(), 1u);
      EXPECT_EQ(messages.shown[0].text, "cannot keep the protocol in \"" + notAFolder +
                                            "\": Not a directory; the protocol is kept in memory.");
    }
  }
  qputenv("VANTREL_STORE_DIR", saved);
}

// The three ways out end the run; the session goes at exit, and with it every passenger left on
// the floors, scheduled and in the cabin (a run under LeakSanitizer finds any left behind).
TEST(SimulatorAppTest, EveryWayOutEndsTheRunAndDeletesThePassengers) {
  test::MessageCapture messages;
  enum Way { kEscape, kCloseBox, kExitItem };
  for (Way way : {kEscape, kCloseBox, kExitItem}) {
    SimulatorApp app(1);
    SessionModel& model = *app.model();
    const Simulator& sim = model.model();
    bool ran = false;
    WhenModal<MainDialog>([&](MainDialog* w) {
      ran = true;
      EXPECT_EQ(app.mainWindow(), w);
      auto add = [&](std::uint8_t floor, std::uint8_t target, std::uint32_t at) {
        session::HumanValues v;
        v.offeredName = true;
        v.from = floor;
        v.to = target;
        v.patience = 600;
        v.at = at;
        model.Do(Command::Human(v));
      };
      add(2, 0, 1);  // boards at once: the door at floor 2 opens for him
      for (int i = 0; i < 200 && sim.cabinList().Empty(); ++i) model.Do(Command::Step(1));
      EXPECT_EQ(sim.cabinList().Count(), 1u);
      add(0, 4, sim.record().modelTime);
      add(3, 1, sim.record().modelTime + 100);
      EXPECT_EQ(sim.floorQueue(0).Count(), 1u);
      EXPECT_EQ(sim.pendingList().Count(), 1u);
      if (way == kEscape)
        QTest::keyClick(w, Qt::Key_Escape);
      else if (way == kCloseBox)
        w->close();
      else
        w->action(ID_EXIT)->trigger();
    });
    EXPECT_EQ(app.Run(), 0);
    EXPECT_TRUE(ran);
    EXPECT_EQ(app.mainWindow(), nullptr);
    EXPECT_EQ(app.model(), nullptr) << way << ": the session, with its passengers, is gone";
  }
}

// A command that runs out of memory ends in a message box, and the program goes on.
TEST_F(MainWindowTest, OutOfMemoryInACommandOrAPassStepBecomesAMessageBox) {
  int runs = 0;
  auto command = [&runs] {
    if (++runs == 1) throw std::bad_alloc();
    return true;
  };
  EXPECT_TRUE(DeliverReportingOutOfMemory(command));
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].icon, MessageIcon::kError);
  EXPECT_EQ(messages.shown[0].text,
            QStringLiteral("Out of memory: the last command could not be completed."));
  EXPECT_TRUE(DeliverReportingOutOfMemory(command));
  EXPECT_EQ(runs, 2);
  ClickControl(IDC_STEP);
  EXPECT_EQ(sim.record().modelTime, 2u) << "the program goes on";
  EXPECT_EQ(messages.shown.size(), 1u);

  // A step of a pass that runs out of memory ends the pass there; nothing is left running.
  session::Session s{7};
  s.Start();
  StepHook hook;
  s.SetObserver(&hook);
  int steps = 0;
  hook.onStep = [&steps] {
    if (++steps == 5) throw std::bad_alloc();
  };
  RunDriver driver(s);
  End end = End::kNone;
  QObject::connect(&driver, &RunDriver::finished, [&end](End why, std::uint64_t) { end = why; });
  EXPECT_TRUE(DeliverReportingOutOfMemory([&driver] {
    driver.Start({Command::Step(1000)});
    return true;
  }));
  EXPECT_EQ(end, End::kOutOfMemory);
  EXPECT_FALSE(driver.running());
  EXPECT_EQ(s.Current(), 6u) << "the pass ended at the step that ran out of memory";
  EXPECT_EQ(messages.shown.size(), 2u);
  driver.Start({Command::Step(3)});
  EXPECT_EQ(end, End::kCompleted) << "the next pass runs";
  EXPECT_EQ(s.Current(), 9u);
  s.SetObserver(nullptr);
}

}  // namespace
}  // namespace vantrel
