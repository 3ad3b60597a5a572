// Long passes stay under the user's control, and the application's run and clean-up.
#include <QProgressDialog>
#include <QPushButton>
#include <new>

#include "AppTestSupport.h"
#include "app/Application.h"
#include "app/SimulatorApp.h"
#include "resources/Templates.h"

namespace vantrel {
namespace {

using test::Click;
using test::MainWindowTest;
using test::WhenModal;
using namespace res;

TEST_F(MainWindowTest, LongPassShowsItsProgressAndCancelStopsIt) {
  Type(IDC_STEPS, "4294967295");
  ASSERT_EQ(window->stepsPerPass(), 4294967295u);
  bool sawProgress = false;
  std::uint32_t whileOpen = 0;
  WhenModal<QProgressDialog>([&](QProgressDialog* progress) {
    sawProgress = true;
    EXPECT_TRUE(window->passRunning());
    EXPECT_EQ(progress, window->passProgress());
    EXPECT_TRUE(progress->labelText().contains("of 4294967295"))
        << progress->labelText().toStdString();
    // Nothing else starts inside the pass: not a step, another pass, a timer tick or a reset.
    whileOpen = sim.record.modelTime;
    window->OnStep();
    window->OnPass();
    window->OnTimer();
    window->OnReset();
    EXPECT_EQ(sim.record.modelTime, whileOpen);
    // The counters show the pass going on.
    EXPECT_GT(Text(IDC_TIME).toUInt(), 1u);
    auto* cancel = progress->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    Click(cancel);
  });
  ClickControl(IDC_PASS);
  ASSERT_TRUE(sawProgress);
  EXPECT_FALSE(window->passRunning());
  EXPECT_EQ(window->passProgress(), nullptr);
  EXPECT_GT(whileOpen, 1u);
  // Cancel stops after the step that was running: at most one more step.
  EXPECT_LE(sim.record.modelTime, whileOpen + 1);
  EXPECT_EQ(Text(IDC_TIME), QString::number(sim.record.modelTime))
      << "the shown counters are exact";
  EXPECT_EQ(window->stepsPerPass(), 4294967295u);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MainWindowTest, EscapeDuringAPassDoesNotEndTheProgram) {
  Type(IDC_STEPS, "4294967295");
  WhenModal<QProgressDialog>([&](QProgressDialog* progress) {
    window->reject();
    window->close();
    EXPECT_TRUE(window->isVisible());
    progress->cancel();
  });
  ClickControl(IDC_PASS);
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->passRunning());
}

// The three ways out end the run; the passengers left on floors, scheduled and in the cabin
// are all deleted at exit.
TEST(SimulatorAppTest, EveryWayOutEndsTheRunAndDeletesThePassengers) {
  test::MessageCapture messages;
  enum Way { kEscape, kCloseBox, kExitItem };
  for (Way way : {kEscape, kCloseBox, kExitItem}) {
    SimulatorApp app(1);
    Simulator& sim = app.simulator();
    bool ran = false;
    WhenModal<MainDialog>([&](MainDialog* w) {
      ran = true;
      EXPECT_EQ(app.mainWindow(), w);
      auto add = [&](std::uint8_t floor, std::uint8_t target, std::uint32_t at) {
        sim.OnAddHuman([&](Human& h) {
          h.currentFloor = floor;
          h.targetFloor = target;
          h.enterModelAt = at;
          return true;
        });
      };
      add(2, 0, 1);  // boards at once: the door at floor 2 opens for him
      for (int i = 0; i < 200 && sim.cabinList.Empty(); ++i) sim.OnStep();
      EXPECT_EQ(sim.cabinList.Count(), 1u);
      add(0, 4, sim.record.modelTime);
      add(3, 1, sim.record.modelTime + 100);
      EXPECT_EQ(sim.floorQueues[0].Count(), 1u);
      EXPECT_EQ(sim.pendingList.Count(), 1u);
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
    for (const HumanList& q : sim.floorQueues) EXPECT_TRUE(q.Empty()) << way;
    EXPECT_TRUE(sim.pendingList.Empty()) << way;
    EXPECT_TRUE(sim.cabinList.Empty()) << way;
  }
}

// A command that runs out of memory ends in a message box, and the program goes on.
TEST_F(MainWindowTest, OutOfMemoryInACommandBecomesAMessageBox) {
  ASSERT_NE(dynamic_cast<Application*>(QCoreApplication::instance()), nullptr);
  int runs = 0;
  auto* button = new QPushButton(window.get());
  QObject::connect(button, &QPushButton::clicked, [&runs] {
    if (++runs == 1) throw std::bad_alloc();
  });
  button->show();
  Click(button);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].icon, MessageIcon::kError);
  EXPECT_EQ(messages.shown[0].text,
            QStringLiteral("Out of memory: the last command could not be completed."));
  EXPECT_TRUE(window->isVisible());
  Click(button);
  EXPECT_EQ(runs, 2) << "the program goes on";
  ClickControl(IDC_STEP);
  EXPECT_EQ(sim.record.modelTime, 2u);
  EXPECT_EQ(messages.shown.size(), 1u);
}

}  // namespace
}  // namespace vantrel
