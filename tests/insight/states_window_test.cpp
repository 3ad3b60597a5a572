// The States window against the protocol: current states, the arc of the last step, and the
// predicate and action lines of the last step.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <set>

#include "InsightRig.h"
#include "app/insight/StateGraph.h"
#include "app/insight/StatesWindow.h"
#include "automata/ArcTables.h"
#include "protocol/Translate.h"

namespace vantrel::insighttest {
namespace {

using insight::StatesWindow;

std::string Cp1251(const std::string& utf8) {
  std::string out;
  Utf8ToCp1251(utf8, out);
  return out;
}

std::string Describe(int automaton, int arc) {
  if (arc < 0) return "A" + std::to_string(automaton) + " none";
  return "A" + std::to_string(automaton) + " " +
         std::string(TableOf(automaton).arcs[static_cast<std::size_t>(arc)].label);
}

// Everything the window shows after a step must agree with that step's protocol section.
void ExpectShowsLastStep(StatesWindow& w, const Simulator& sim, int (&knownState)[3]) {
  const ProtocolStep step = LastProtocolStep(sim.protocol().Bytes());
  EXPECT_EQ(w.StepLines(), step.lines);
  EXPECT_EQ(w.StepLineAutomata(), step.automata);
  for (int a = 0; a < 3; ++a) {
    SCOPED_TRACE("automaton A" + std::to_string(a));
    if (step.ran[a]) knownState[a] = step.to[a];
    EXPECT_EQ(w.graph().ShownState(a), knownState[a]);
    const int arc = w.graph().ShownArc(a);
    if (!step.ran[a]) {
      EXPECT_EQ(arc, -1);
      continue;
    }
    ASSERT_GE(arc, 0);
    const ArcInfo& info = TableOf(a).arcs[static_cast<std::size_t>(arc)];
    EXPECT_EQ(info.from, step.from[a]);
    EXPECT_EQ(info.to, step.to[a]);
  }
}

struct Key {
  int step;  // 0: the first step whose A0 arc is `a0`
  int a0, a1, a2;
};

// A passenger on floor 2 going to floor 3: a door cycle at floor 2, the trip up, a door cycle
// at floor 3. At every step the window is checked against the protocol; at the marked steps the
// arcs must be the ones named.
TEST(StatesWindow, FollowsDoorCycleAndTripStepByStep) {
  InsightRig rig;
  StatesWindow& w = rig.insight->States();
  rig.insight->ShowStatesWindow();
  int known[3] = {0, 0, 0};
  ExpectShowsLastStep(w, rig.sim, known);  // the reset's run with e0
  ASSERT_EQ(w.StepLines().size(), 5);

  rig.Add(2, 3);
  std::vector<std::array<int, 3>> arcs;  // per step, as shown
  for (int i = 0; i < 400 && !(rig.sim.stats().delivered == 1 && rig.sim.A0().state() == 0); ++i) {
    rig.Step();
    rig.Flush();
    SCOPED_TRACE("step " + std::to_string(rig.sim.record().modelTime));
    ExpectShowsLastStep(w, rig.sim, known);
    if (::testing::Test::HasFailure()) return;
    arcs.push_back({w.graph().ShownArc(0), w.graph().ShownArc(1), w.graph().ShownArc(2)});
  }
  ASSERT_EQ(rig.sim.stats().delivered, 1u);

  // The first step with each of these controller arcs shows these arcs of A1 and A2.
  const Key keys[] = {
      {0, arc::kA0Wake, -1, -1},
      {0, arc::kA0OpenDoors, -1, -1},
      {0, arc::kA0DoorsRunning, -1, arc::kA2Open},
      {0, arc::kA0DoorsDone, -1, arc::kA2Closed},
      {0, arc::kA0LeaveUp, arc::kA1Trip, -1},
      {0, arc::kA0UpMoving, arc::kA1StartUp, -1},
      {0, arc::kA0UpStop, arc::kA1RoseUp, -1},
  };
  std::size_t from = 0;
  for (const Key& k : keys) {
    SCOPED_TRACE(Describe(0, k.a0));
    std::size_t i = from;
    while (i < arcs.size() && arcs[i][0] != k.a0) ++i;
    ASSERT_LT(i, arcs.size()) << "never shown";
    EXPECT_EQ(Describe(1, arcs[i][1]), Describe(1, k.a1));
    EXPECT_EQ(Describe(2, arcs[i][2]), Describe(2, k.a2));
    from = i;  // in this order
  }
  // The doors held open for the boarding passenger and the cabin reached full speed.
  std::set<std::pair<int, int>> seen;
  for (const auto& s : arcs)
    for (int a = 0; a < 3; ++a) seen.insert({a, s[static_cast<std::size_t>(a)]});
  for (std::pair<int, int> must : {std::pair{2, int{arc::kA2Opened}},
                                   {2, arc::kA2Hold},
                                   {2, arc::kA2Closing},
                                   {1, arc::kA1Accelerating},
                                   {1, arc::kA1FullUp},
                                   {1, arc::kA1Rising}})
    EXPECT_TRUE(seen.count(must)) << Describe(must.first, must.second);
}

// The trace does not depend on the protocol being written: with "Write log" off the window
// lists the same lines as a twin model that writes them.
TEST(StatesWindow, ListsTheSameLinesWithWriteLogOff) {
  InsightRig logged(true), silent(false);
  StatesWindow& a = logged.insight->States();
  StatesWindow& b = silent.insight->States();
  logged.insight->ShowStatesWindow();
  silent.insight->ShowStatesWindow();
  const std::size_t silentSize = silent.sim.protocol().Size();  // the start-up lines only
  for (InsightRig* r : {&logged, &silent}) {
    r->Add(0, 4);
    r->Add(3, 1, 600, 40);
  }
  for (int i = 0; i < 300; ++i) {
    logged.Step();
    silent.Step();
    logged.Flush();
    silent.Flush();
    ASSERT_FALSE(a.StepLines().isEmpty());
    ASSERT_EQ(a.StepLines(), b.StepLines()) << "step " << logged.sim.record().modelTime;
    ASSERT_EQ(a.StepLineAutomata(), b.StepLineAutomata());
    ASSERT_EQ(a.graph().ShownArc(0), b.graph().ShownArc(0));
  }
  EXPECT_EQ(silent.sim.protocol().Size(), silentSize);
}

// In English the window lists the same lines, each the English of its protocol line, and goes
// back to the Russian lines when switched back; a window made later takes the language set.
TEST(StatesWindow, ListsTheLastStepInTheLanguageChosen) {
  InsightRig rig;
  rig.insight->setEnglish(true);
  StatesWindow& w = rig.insight->States();
  EXPECT_TRUE(w.english());
  rig.insight->ShowStatesWindow();
  rig.Add(2, 4);
  bool sawDoors = false, sawNewCalls = false;
  for (int i = 0; i < 60; ++i) {
    rig.Step();
    rig.Flush();
    const ProtocolStep step = LastProtocolStep(rig.sim.protocol().Bytes());
    QStringList english;
    for (const QString& line : step.lines) {
      std::string out;
      AppendEnglishLineUtf8(Cp1251(line.toStdString()), out);
      english << QString::fromStdString(out);
    }
    ASSERT_EQ(w.StepLines(), english) << "step " << rig.sim.record().modelTime;
    EXPECT_EQ(w.StepLineAutomata(), step.automata);
    for (const QString& line : w.StepLines()) {
      for (QChar c : line) ASSERT_LT(c.unicode(), 0x80) << line.toStdString();
      sawDoors |= line.startsWith(QStringLiteral("x1_1: Is the door at the current floor"));
      sawNewCalls |= line.startsWith(
          QStringLiteral("x2_1: Have new calls come in (at the previous step)? - returned "));
    }
  }
  EXPECT_TRUE(sawDoors);
  EXPECT_TRUE(sawNewCalls);
  rig.insight->setEnglish(false);
  EXPECT_EQ(w.StepLines(), LastProtocolStep(rig.sim.protocol().Bytes()).lines);
}

// The current state's circle is filled, the others are not; the pixels are checked above the
// number, where no text is drawn.
TEST(StatesWindow, FillsTheCurrentStateOnly) {
  InsightRig rig;
  StatesWindow& w = rig.insight->States();
  rig.insight->ShowStatesWindow();
  rig.Add(2, 0);
  for (int i = 0; i < 50 && rig.sim.A0().state() != 2; ++i) rig.Step();
  ASSERT_EQ(rig.sim.A0().state(), 2);
  rig.Flush();
  const QImage image = w.graph().grab().toImage();
  const QColor fill(255, 202, 40);
  for (int s = 0; s < 5; ++s) {
    const QPointF c = w.graph().StateCenter(0, s);
    const double r = w.graph().StateRadiusOnWidget();
    const QColor pixel = image.pixelColor(QPoint(qRound(c.x()), qRound(c.y() - 0.88 * r)));
    EXPECT_EQ(pixel == fill, s == 2) << "A0 state " << s << " " << pixel.name().toStdString();
  }
}

// Steps come faster than the window repaints: during a pass it is refreshed at most once per
// 40 ms besides the refreshes as the pass starts and ends, the last step is shown once the pass
// is over, and a hidden window is brought up to date when shown.
TEST(StatesWindow, RefreshesAtMostEvery40MsInAPassAndShowsTheLastStep) {
  InsightRig rig;
  StatesWindow& w = rig.insight->States();
  rig.insight->ShowStatesWindow();
  rig.Add(0, 4);
  QElapsedTimer clock;
  clock.start();
  const std::uint64_t before = rig.insight->RefreshCount();
  rig.model.Pass(4000000000u);
  ASSERT_TRUE(rig.model.running());
  while (clock.elapsed() < 6 * SessionModel::kChangeIntervalMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  rig.model.StopRun(RunDriver::End::kCancelled);
  const qint64 elapsed = clock.elapsed();
  ASSERT_FALSE(rig.model.running());
  const std::uint64_t refreshes = rig.insight->RefreshCount() - before;
  EXPECT_GE(refreshes, 3u) << "it follows the pass";
  EXPECT_LE(refreshes, static_cast<std::uint64_t>(elapsed / SessionModel::kChangeIntervalMs + 2));

  // The end of the pass shows its last step. Idle steps write the same lines, so the check is for
  // the header's step number too: the lines alone may match an earlier refresh.
  auto* header = w.findChild<QLabel*>(QStringLiteral("stepHeader"));
  ASSERT_NE(header, nullptr);
  const QString shownStep = QStringLiteral("Step %1:").arg(rig.sim.record().modelTime);
  EXPECT_EQ(w.StepLines(), LastProtocolStep(rig.sim.protocol().Bytes()).lines);
  EXPECT_TRUE(header->text().startsWith(shownStep)) << header->text().toStdString();
  w.hide();
  for (int i = 0; i < 25; ++i) rig.Step();
  rig.Flush();
  EXPECT_TRUE(header->text().startsWith(shownStep));  // hidden: left alone
  rig.insight->ShowStatesWindow();
  EXPECT_TRUE(
      header->text().startsWith(QStringLiteral("Step %1:").arg(rig.sim.record().modelTime)));
  int known[3] = {rig.sim.A0().state(), rig.sim.A0().A1().state(), rig.sim.A0().A2().state()};
  ExpectShowsLastStep(w, rig.sim, known);
}

// The session watches the automata itself and passes every call on to the Insight's trace; as
// the Insight goes, the session passes them to no one.
TEST(Insight, GivesTheAutomataBackWithoutObserver) {
  InsightRig rig;
  const AutomatonObserver* trace = &rig.insight->trace();
  EXPECT_EQ(rig.model.session().stepTrace().forward(), trace);
  rig.insight->ShowStatesWindow();
  rig.DropInsight();
  EXPECT_EQ(rig.model.session().stepTrace().forward(), nullptr);
  EXPECT_NE(rig.sim.A0().observer(), trace);
  EXPECT_NE(rig.sim.A0().A1().observer(), trace);
  EXPECT_NE(rig.sim.A0().A2().observer(), trace);
  rig.Step();  // steps on without anyone watching
  EXPECT_EQ(rig.sim.record().modelTime, 2u);
}

}  // namespace
}  // namespace vantrel::insighttest
