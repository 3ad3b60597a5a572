// The Breakpoints window and the breakpoints' menu items on the main window: a pass stops at the
// first hit and the window says which, Shift+F5 goes back to the previous one, a right-click in
// the States window sets one, disabled ones never stop, and a saved session stops as it did.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <optional>

#include "AppTestSupport.h"
#include "app/BreakpointMenu.h"
#include "app/BreakpointsWindow.h"
#include "app/LogDialog.h"
#include "app/insight/Insight.h"
#include "app/insight/StateGraph.h"
#include "app/insight/StatesWindow.h"
#include "session/Session.h"

namespace vantrel {
namespace {

using session::Command;

class BreakpointsWindowTest : public test::MainWindowTest {
 protected:
  BreakpointMenu& Menu() { return window->breakpointMenu(); }
  BreakpointsWindow& Window() { return *Menu().window(); }
  void WaitIdle() {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.running(); }, 60000));
  }
  void Pass(std::uint32_t steps) {
    Type(res::IDC_STEPS, QString::number(steps));
    ClickControl(res::IDC_PASS);
    WaitIdle();
  }
  std::uint32_t Now() const { return sim.record().modelTime; }
  // Passengers that make the doors open and close a few times.
  void Traffic(session::Session* twin = nullptr) {
    const int trips[][2] = {{0, 3}, {4, 1}, {2, 4}};
    for (const auto& t : trips) {
      session::HumanValues v;
      v.from = static_cast<std::uint8_t>(t[0]);
      v.to = static_cast<std::uint8_t>(t[1]);
      v.patience = 900;
      Do(Command::Human(v));
      if (twin) twin->Do(Command::Human(v));
    }
  }
};

constexpr int kA2Open = 2;

// The steps after which A2 had entered "open", found by stepping a twin session of the same
// seed one step at a time and reading its state.
std::vector<std::uint32_t> OpeningsOf(session::Session& twin, std::uint32_t steps) {
  std::vector<std::uint32_t> at;
  for (std::uint32_t i = 0; i < steps; ++i) {
    const int before = twin.model().A0().A2().state();
    twin.Do(Command::Step(1));
    if (before != kA2Open && twin.model().A0().A2().state() == kA2Open)
      at.push_back(twin.model().record().modelTime);
  }
  return at;
}

TEST_F(BreakpointsWindowTest, APassStopsAtTheFirstHitAndTheWindowSaysWhich) {
  session::Session twin(12345);
  twin.Start();
  Traffic(&twin);
  const std::vector<std::uint32_t> openings = OpeningsOf(twin, 3000);
  ASSERT_GE(openings.size(), 3u);

  // A disabled one first, so the one that holds is the second row.
  ASSERT_TRUE(Window().Add("A2=opening off"));
  ASSERT_TRUE(Window().Add("enter A2=open"));
  Pass(3000);
  EXPECT_EQ(Now(), openings[0]);
  ASSERT_TRUE(model.lastHit());
  EXPECT_FALSE(model.lastHit()->back);
  const std::size_t which = model.lastHit()->breakpoint;
  EXPECT_EQ(which, 1u);
  const auto& bps = model.session().breakpoints();
  EXPECT_EQ(Window().markedRow(), static_cast<int>(which));
  EXPECT_TRUE(Window().isVisible());
  EXPECT_TRUE(Window().status().contains(QString::fromStdString(bps.at(which).condition.text)));
  EXPECT_TRUE(Window().status().contains(QString::number(Now())));
  EXPECT_EQ(Window().list()->topLevelItem(static_cast<int>(which))->text(BreakpointsWindow::kMark),
            QStringLiteral("\u25B6"));
  EXPECT_FALSE(Checked(res::IDC_AUTO));
}

// Continue over this hit runs the rest of the stopped pass, to the next hit each time.
TEST_F(BreakpointsWindowTest, ContinueOverAHitRunsOnToTheNextOne) {
  session::Session twin(12345);
  twin.Start();
  Traffic(&twin);
  const std::vector<std::uint32_t> openings = OpeningsOf(twin, 3000);
  ASSERT_GE(openings.size(), 3u);
  ASSERT_TRUE(Window().Add("enter A2=open"));
  EXPECT_FALSE(model.enabled(Use::kContinueHit)) << "nothing stopped yet";
  Pass(3000);
  ASSERT_EQ(Now(), openings[0]);
  for (std::size_t i = 1; i < 3; ++i) {
    ASSERT_TRUE(model.enabled(Use::kContinueHit)) << i;
    model.ContinueOverHit();
    WaitIdle();
    EXPECT_EQ(Now(), openings[i]) << "stopped again at the next hit";
  }
}

TEST_F(BreakpointsWindowTest, ShiftF5GoesBackToThePreviousHitOrSaysThereIsNone) {
  session::Session twin(12345);
  twin.Start();
  Traffic(&twin);
  const std::vector<std::uint32_t> openings = OpeningsOf(twin, 3000);
  ASSERT_GE(openings.size(), 3u);
  ASSERT_TRUE(Window().Add("enter A2=open"));
  EXPECT_EQ(Menu().runToHitAction()->shortcut(), QKeySequence(Qt::Key_F5));
  EXPECT_EQ(Menu().backToHitAction()->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F5));
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(Menu().runToHitAction()->isEnabled());
    Menu().runToHitAction()->trigger();
    WaitIdle();
    EXPECT_EQ(Now(), openings[static_cast<std::size_t>(k)]);
  }
  const session::Condition& c = model.session().breakpoints().at(0).condition;
  for (int k = 1; k >= 0; --k) {
    const auto expected = model.session().hitIndex().Previous(c, Now());
    ASSERT_TRUE(expected);
    EXPECT_EQ(*expected, openings[static_cast<std::size_t>(k)]);
    Menu().backToHitAction()->trigger();
    EXPECT_EQ(Now(), *expected);
    ASSERT_TRUE(model.lastHit());
    EXPECT_TRUE(model.lastHit()->back);
    EXPECT_EQ(model.lastHit()->step, *expected);
    // The count shown is the moment's: the hits up to it.
    const QString hits = QString::number(k + 1);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Window().list()->topLevelItem(0)->text(BreakpointsWindow::kHits) == hits; },
        5000))
        << k << ": "
        << Window().list()->topLevelItem(0)->text(BreakpointsWindow::kHits).toStdString();
  }
  // Nothing earlier: the window says so and the moment stays.
  const std::uint32_t first = Now();
  Menu().backToHitAction()->trigger();
  EXPECT_EQ(Now(), first);
  EXPECT_TRUE(model.noEarlierHit());
  EXPECT_TRUE(Window().status().startsWith("No earlier step"));
  // On from there, the next hit is the one the first run made, counted as then.
  Menu().runToHitAction()->trigger();
  WaitIdle();
  EXPECT_EQ(Now(), openings[1]);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return Window().list()->topLevelItem(0)->text(BreakpointsWindow::kHits) ==
               QStringLiteral("2");
      },
      5000));
}

TEST_F(BreakpointsWindowTest, ARightClickInTheStatesWindowSetsTheBreakpoint) {
  window->insight().ShowStatesWindow();
  insight::StateGraph& graph = window->insight().States().graph();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window->insight().States()));
  auto rightClick = [&](QPointF at) {
    bool offered = false;
    test::WhenModal<QMenu>([&](QMenu* menu) {
      for (QAction* a : menu->actions())
        if (a->objectName() == "breakHere" && a->isEnabled()) {
          offered = true;
          a->trigger();
        }
      menu->close();
    });
    const QPoint p = at.toPoint();
    QContextMenuEvent event(QContextMenuEvent::Mouse, p, graph.mapToGlobal(p));
    QApplication::sendEvent(&graph, &event);
    return offered;
  };
  ASSERT_TRUE(rightClick(graph.StateCenter(2, kA2Open)));
  const QPointF onArc = graph.ArcPoint(0, 7);
  const auto target = graph.TargetAt(onArc);
  ASSERT_TRUE(target);
  ASSERT_EQ(target->arc, 7);
  ASSERT_TRUE(rightClick(onArc));
  const auto& bps = model.session().breakpoints();
  ASSERT_EQ(bps.size(), 2u);
  EXPECT_EQ(bps.at(0).condition.text, "enter A2=open");
  EXPECT_EQ(bps.at(0).condition.kind, session::Condition::Kind::kEnter);
  EXPECT_EQ(bps.at(1).condition.text, "arc A0 7");
  EXPECT_EQ(bps.at(1).condition.arc, 7);
  // Made as commands: the session's text holds them.
  const std::string text = model.session().ScenarioText();
  EXPECT_NE(text.find("break enter A2=open"), std::string::npos) << text;
  EXPECT_NE(text.find("break arc A0 7"), std::string::npos) << text;
  // While Auto runs the item is greyed.
  ClickControl(res::IDC_AUTO);
  EXPECT_FALSE(rightClick(graph.StateCenter(2, kA2Open)));
  ClickControl(res::IDC_AUTO);
  WaitIdle();
}

TEST_F(BreakpointsWindowTest, DisabledBreakpointsNeverStop) {
  Traffic();
  ASSERT_TRUE(Window().Add("enter A2=open"));
  ASSERT_TRUE(Window().Add("A2=opening every 2"));
  Window().show();
  // Unticked in the list, as the user unticks them.
  for (int row = 0; row < 2; ++row)
    Window().list()->topLevelItem(row)->setCheckState(BreakpointsWindow::kCondition, Qt::Unchecked);
  for (const auto& b : model.session().breakpoints().list()) EXPECT_FALSE(b.enabled);
  EXPECT_EQ(model.session().breakpoints().at(1).every, 2u);
  EXPECT_FALSE(Menu().runToHitAction()->isEnabled());
  EXPECT_FALSE(Menu().backToHitAction()->isEnabled());
  const std::uint32_t start = Now();
  Pass(3000);
  EXPECT_EQ(Now(), start + 3000u);
  EXPECT_FALSE(model.lastHit());
  ClickControl(res::IDC_STEP);
  EXPECT_EQ(Now(), start + 3001u);
  EXPECT_FALSE(model.lastHit());
  // Enabled again, the doors were seen to open in that pass: it would have stopped.
  Window().list()->topLevelItem(0)->setCheckState(BreakpointsWindow::kCondition, Qt::Checked);
  EXPECT_TRUE(model.session().breakpoints().at(0).enabled);
  ASSERT_TRUE(Menu().backToHitAction()->isEnabled());
  Menu().backToHitAction()->trigger();
  EXPECT_LT(Now(), start + 3000u);
  EXPECT_GT(Now(), start);
}

TEST_F(BreakpointsWindowTest, ASessionSavedWithBreakpointsStopsTheSameWhenOpened) {
  Traffic();
  ASSERT_TRUE(Window().Add("enter A2=open"));
  Pass(3000);
  const std::uint32_t first = Now();
  Menu().runToHitAction()->trigger();
  WaitIdle();
  const std::uint32_t second = Now();
  ASSERT_LT(first, second);
  QTemporaryDir dir;
  const QString path = dir.filePath("hits.scenario");
  ASSERT_TRUE(model.SaveSession(path));
  Menu().runToHitAction()->trigger();
  WaitIdle();
  const std::uint32_t third = Now();
  ASSERT_LT(second, third);

  // Opened, it replays whole to the moment saved, past the first hit, and stops as before.
  ASSERT_TRUE(model.OpenSession(path))
      << (messages.shown.empty() ? QString() : messages.shown.back().text).toStdString();
  WaitIdle();
  EXPECT_EQ(Now(), second);
  EXPECT_FALSE(model.lastHit());
  ASSERT_EQ(model.session().breakpoints().size(), 1u);
  EXPECT_EQ(Window().list()->topLevelItemCount(), 1);
  Menu().runToHitAction()->trigger();
  WaitIdle();
  EXPECT_EQ(Now(), third);
  Menu().backToHitAction()->trigger();
  EXPECT_EQ(Now(), second);
  Menu().backToHitAction()->trigger();
  EXPECT_EQ(Now(), first);
}

TEST_F(BreakpointsWindowTest, ARightClickOnALogLineBreaksOnLinesLikeIt) {
  Traffic();
  for (int i = 0; i < 40; ++i) ClickControl(res::IDC_STEP);
  ClickControl(res::IDC_VIEW_LOG);
  LogTextView* text = window->logWindow()->textView();
  ASSERT_GT(text->rowCount(), 0u);
  const QString line = text->rowText(text->firstVisibleRow());
  ASSERT_FALSE(line.isEmpty());
  test::WhenModal<QMenu>([&](QMenu* menu) {
    Menu().logLineAction()->trigger();
    menu->close();
  });
  QWidget* viewport = text->viewport();
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 3),
                          viewport->mapToGlobal(QPoint(10, 3)));
  QApplication::sendEvent(viewport, &event);
  const auto& bps = model.session().breakpoints();
  ASSERT_EQ(bps.size(), 1u);
  EXPECT_EQ(bps.at(0).condition.kind, session::Condition::Kind::kText);
  EXPECT_EQ(QString::fromStdString(bps.at(0).condition.text),
            BreakpointMenu::LineCondition(line, false));
}

}  // namespace
}  // namespace vantrel
