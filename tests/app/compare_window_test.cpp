// The Compare window: the window's session beside a second one run from a scenario, aligned by
// step, with Next and Previous difference, and each side's picture and States graph at the step
// selected.
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include "AppTestSupport.h"
#include "app/CompareWindow.h"
#include "app/insight/StateGraph.h"
#include "app/logview/LogTextView.h"
#include "protocol/StepBlocks.h"
#include "session/CompareReport.h"
#include "session/Player.h"
#include "view/ShaftView.h"

namespace vantrel {
namespace {

class CompareWindowTest : public test::MainWindowTest {
 protected:
  QString Write(const char* name, const std::string& text) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), static_cast<qint64>(text.size()));
    return path;
  }
  // The window's session runs `mine`, the Compare window shows it beside `other`.
  CompareWindow* Compare(const std::string& mine, const std::string& other) {
    EXPECT_TRUE(model.OpenSession(Write("mine.scenario", mine)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model.running(); }, 20000));
    EXPECT_NE(CompareWithFile(model, Write("other.scenario", other), window.get()), nullptr);
    CompareWindow* w = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (w = window->findChild<CompareWindow*>()) != nullptr; }, 20000));
    if (w) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return w->settled(); }, 20000));
    }
    return w;
  }
  // The offset of step k's begin marker line in a protocol.
  static std::size_t BlockOf(std::string_view text, std::uint32_t k) {
    StepBlocks blocks(text, 0, 0);
    for (StepBlock b; blocks.Next(b);)
      if (b.step == k) return b.begin;
    ADD_FAILURE() << "no block of step " << k;
    return 0;
  }
  // A session that ran `scenario` as an opened one runs it, gone to step k.
  static std::unique_ptr<session::Session> AtStep(const std::string& scenario, std::uint32_t k) {
    auto s = std::make_unique<session::Session>();
    s->Start();
    s->Restart();
    session::Player player(*s, scenario, session::Player::Mode::kReplay);
    while (!player.Advance(1u << 20)) {
    }
    EXPECT_TRUE(s->Goto(k)) << "step " << k;
    return s;
  }
  static void WaitSettled(CompareWindow* w) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->settled(); }, 20000));
  }
  // Each side's picture is a fresh picture of its session gone to step k, and its graph shows
  // that session's states and the arcs its last step took.
  static void ExpectSidesAt(CompareWindow* w, const std::string (&scenarios)[2], std::uint32_t k) {
    EXPECT_EQ(w->step(), k);
    for (int side = 0; side < 2; ++side) {
      SCOPED_TRACE("side " + std::to_string(side) + ", step " + std::to_string(k));
      const std::unique_ptr<session::Session> fresh = AtStep(scenarios[side], k);
      EXPECT_EQ(w->copy(side).Current(), k);
      ShaftView picture(fresh->model(), nullptr);
      picture.resize(w->picture(side)->size());
      EXPECT_EQ(w->picture(side)->grab().toImage(), picture.grab().toImage());
      const Simulator& sim = fresh->model();
      const int states[3] = {sim.A0().state(), sim.A0().A1().state(), sim.A0().A2().state()};
      int arcs[3] = {-1, -1, -1};
      for (const auto& r : fresh->stepTrace().runs()) arcs[r.automaton] = r.arc;
      for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(w->graph(side)->ShownState(a), states[a]) << "A" << a;
        EXPECT_EQ(w->graph(side)->ShownArc(a), arcs[a]) << "A" << a;
      }
      EXPECT_TRUE(w->caption(side)->text().contains(QStringLiteral("step %1").arg(k)));
    }
  }
  QTemporaryDir dir;
};

// A call made after step 10 in one and after step 20 in the other: they are the same up to
// step 10 and differ from step 11 on.
TEST_F(CompareWindowTest, NextAndPreviousDifferenceGoToTheDifferingSteps) {
  CompareWindow* w = Compare("step 10\ncall down 4\nstep 30\n", "step 20\ncall down 4\nstep 20\n");
  ASSERT_NE(w, nullptr);
  ASSERT_FALSE(w->differingSteps().empty());
  EXPECT_EQ(w->differingSteps().front().first, 11u);
  w->ShowStep(3);
  EXPECT_FALSE(w->PreviousDifference());
  ASSERT_TRUE(w->NextDifference());
  EXPECT_EQ(w->SelectedStep(0), 11u);
  EXPECT_EQ(w->SelectedStep(1), 11u);
  ASSERT_TRUE(w->NextDifference());
  EXPECT_EQ(w->SelectedStep(0), 12u);
  EXPECT_EQ(w->SelectedStep(1), 12u);
  ASSERT_TRUE(w->PreviousDifference());
  EXPECT_EQ(w->SelectedStep(0), 11u);
  EXPECT_EQ(w->SelectedStep(1), 11u);
  EXPECT_FALSE(w->PreviousDifference());
  // The same on F8 and Shift+F8, with the focus in a view.
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  QTest::qWait(50);  // the activation's own events come after it
  w->view(1)->setFocus();
  QTest::keyClick(w->view(1), Qt::Key_F8);
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->SelectedStep(0) == 12u; }, 2000));
  EXPECT_EQ(w->SelectedStep(1), 12u);
  QTest::keyClick(w->view(1), Qt::Key_F8, Qt::ShiftModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->SelectedStep(0) == 11u; }, 2000));
}

TEST_F(CompareWindowTest, StepsStayAlignedAcrossAClearInOne) {
  CompareWindow* w =
      Compare("step 10\ncall down 4\nstep 30\n", "step 10\ncall down 4\nstep 5\nclear\nstep 25\n");
  ASSERT_NE(w, nullptr);
  const std::string_view mine = sim.protocol().Bytes();
  const std::string_view other = w->other().model().protocol().Bytes();
  // Selecting step 20 in one view shows step 20's begin line in the other, at another row.
  w->view(0)->ShowOffset(BlockOf(mine, 20));
  EXPECT_EQ(w->SelectedStep(1), 20u);
  EXPECT_EQ(w->view(1)->offsetOf(w->view(1)->cursorPosition()), BlockOf(other, 20));
  EXPECT_NE(w->view(1)->cursorPosition().line, w->view(0)->cursorPosition().line);
  // And the other way.
  w->view(1)->ShowOffset(BlockOf(other, 33));
  EXPECT_EQ(w->view(0)->offsetOf(w->view(0)->cursorPosition()), BlockOf(mine, 33));
  // The steps the cleared one lacks differ; those after the clear are the same.
  ASSERT_EQ(w->differingSteps().size(), 1u);
  EXPECT_EQ(w->differingSteps().front().first, 1u);
  EXPECT_LT(w->differingSteps().front().last, 20u);
}

// The pictures and graphs follow the step selected, whichever way it is selected: Next and
// Previous difference, a step shown, the cursor moved in either view. The window's session
// is not moved.
TEST_F(CompareWindowTest, PicturesAndGraphsShowEachSessionAtTheSelectedStep) {
  const std::string scenarios[2] = {
      "call up 0\nstep 30\ncabin 3\nstep 90\n",
      "call up 0\nstep 60\ncall down 2\nhuman Bob 2 0 500\nstep 60\n"};
  CompareWindow* w = Compare(scenarios[0], scenarios[1]);
  ASSERT_NE(w, nullptr);
  WaitSettled(w);
  const std::uint32_t latest = model.session().Current();
  ASSERT_EQ(latest, 121u);  // the model's time begins at 1
  ASSERT_TRUE(w->NextDifference());
  WaitSettled(w);
  ASSERT_EQ(w->step(), w->differingSteps().front().first);
  ExpectSidesAt(w, scenarios, w->step());
  for (std::uint32_t k : {45u, 75u, 2u, 121u}) {
    w->ShowStep(k);
    WaitSettled(w);
    ExpectSidesAt(w, scenarios, k);
  }
  // At a step where they differ, the two pictures differ.
  w->ShowStep(100);
  WaitSettled(w);
  EXPECT_NE(w->picture(0)->grab().toImage(), w->picture(1)->grab().toImage());
  // The cursor moved in either view moves both pictures.
  const std::string_view other = w->other().model().protocol().Bytes();
  w->view(1)->ShowOffset(BlockOf(other, 64));
  WaitSettled(w);
  ExpectSidesAt(w, scenarios, 64);
  w->view(0)->ShowOffset(BlockOf(sim.protocol().Bytes(), 88));
  WaitSettled(w);
  ExpectSidesAt(w, scenarios, 88);
  ASSERT_TRUE(w->PreviousDifference());
  WaitSettled(w);
  ASSERT_LT(w->step(), 88u);
  ExpectSidesAt(w, scenarios, w->step());
  EXPECT_EQ(model.session().Current(), latest);
  EXPECT_EQ(w->other().Current(), 121u);
}

// When the window's session changes, the alignment and the copy its picture comes from follow:
// steps made after the window opened, then a move back in time. The differing steps are those
// of the two texts compared whole each time.
TEST_F(CompareWindowTest, TheWindowsSessionChangingIsFollowed) {
  const std::string mine = "call up 0\nstep 30\n";
  CompareWindow* w = Compare(mine, "call up 0\nstep 30\ncabin 3\nstep 30\n");
  ASSERT_NE(w, nullptr);
  const std::string_view other = w->other().model().protocol().Bytes();
  auto expectWhole = [&](std::uint32_t last) {
    WaitSettled(w);
    const session::ProtocolDifference whole = session::CompareProtocols(
        sim.protocol().Bytes(), other, model.session().Current(), w->other().Current());
    EXPECT_EQ(session::RangesText(w->differingSteps()), session::RangesText(whole.steps));
    ASSERT_FALSE(w->differingSteps().empty());
    EXPECT_EQ(w->differingSteps().back().last, last);
  };
  expectWhole(61);  // steps only the other has
  Do(session::Command::Cabin(3));
  Do(session::Command::Step(45));
  expectWhole(76);  // now steps only this one has
  EXPECT_EQ(w->differingSteps().front().first, w->other().Current());  // its last block ends
  w->ShowStep(70);
  WaitSettled(w);
  const std::unique_ptr<session::Session> fresh = AtStep(mine + "cabin 3\nstep 45\n", 70);
  EXPECT_EQ(w->copy(0).Current(), 70u);
  EXPECT_EQ(w->copy(0).ScenarioText(), fresh->ScenarioText());
  ShaftView picture(fresh->model(), nullptr);
  picture.resize(w->picture(0)->size());
  EXPECT_EQ(w->picture(0)->grab().toImage(), picture.grab().toImage());
  // A step more: the step the copy made last goes on.
  Do(session::Command::Step(4));
  expectWhole(80);
  w->ShowStep(80);
  WaitSettled(w);
  EXPECT_EQ(w->copy(0).ScenarioText(), model.session().ScenarioText());  // up to step 80
  // A pass runs from the event loop, the window told as it goes; then it has followed it.
  model.Pass(30000);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model.running(); }, 60000));
  expectWhole(30080);
  w->ShowStep(30080);
  WaitSettled(w);
  EXPECT_EQ(w->copy(0).ScenarioText(), model.session().ScenarioText());
  // The other's history ends before: its latest moment is shown, and said to be.
  EXPECT_EQ(w->copy(1).Current(), w->other().Current());
  EXPECT_TRUE(w->caption(1)->text().contains(QStringLiteral("no step 30080")));
  // Back to step 20 in the main window: its protocol ends there, so every later step differs.
  ASSERT_TRUE(model.Goto(20));
  expectWhole(61);
  EXPECT_EQ(w->differingSteps().front().first, 20u);  // its block ends before the other's
  EXPECT_EQ(w->copy(0).Latest(), 20u);
}

}  // namespace
}  // namespace vantrel
