// The Verify window: a search from the form against the verifier run directly, Cancel of a long
// search with the window answering meanwhile, refusals that start nothing, a trace opened as a
// session, and the coverage the States window draws from the last search.
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>

#include "AppTestSupport.h"
#include "app/VerifyWindow.h"
#include "app/insight/Insight.h"
#include "app/insight/StateGraph.h"
#include "app/insight/StatesWindow.h"
#include "automata/ArcTables.h"
#include "automata/GraphLayout.h"
#include "model/Random.h"
#include "session/Condition.h"
#include "session/Verify.h"

namespace vantrel::test {
namespace {

using Look = insight::StateGraph::Look;

class VerifyWindowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    QAction* item = window->findChild<QAction*>(QStringLiteral("verify"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("&Verify..."));
    item->trigger();
    v = window->verifyWindow();
    ASSERT_TRUE(v->isVisible());
    Get<QSpinBox>("threads")->setValue(4);
  }
  template <class T>
  T* Get(const char* name) const {
    T* w = v->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void AllTimeouts(int value) {
    Get<QRadioButton>("timeoutsAll")->setChecked(true);
    Get<QSpinBox>("timeoutValue")->setValue(value);
  }
  // Waits for the search to end; false when it did not within the time. A complete search of
  // the small world takes about 0.2 s alone, half a minute under the sanitizers.
  bool WaitForResult(int ms = 240000) {
    QSignalSpy ended(v, &VerifyWindow::finished);
    return !v->running() || ended.wait(ms);
  }
  QString Cell(int row, int column) const { return v->verdicts()->item(row, column)->text(); }
  int RowOf(const QString& property) const {
    for (int r = 0; r < v->verdicts()->rowCount(); ++r)
      if (Cell(r, 0) == property) return r;
    return -1;
  }

  VerifyWindow* v = nullptr;
};

// The small world (buttons, every timeout 3) searched from the window gives what the verifier
// gives run directly with the same options, row by row.
TEST_F(VerifyWindowTest, TheFormsSearchShowsTheVerifiersVerdicts) {
  AllTimeouts(3);
  Get<QPlainTextEdit>("always")->setPlainText(QStringLiteral("calls<=13"));
  Get<QPlainTextEdit>("reach")->setPlainText(
      QStringLiteral("A2=reopening & elsewhere>0\n\n  floor=4 & doors4=open  "));
  Get<QCheckBox>("builtinone-door-open")->setChecked(false);
  ASSERT_TRUE(v->Start());
  EXPECT_TRUE(v->running());
  EXPECT_FALSE(Get<QPushButton>("start")->isEnabled());
  EXPECT_TRUE(Get<QPushButton>("cancel")->isEnabled());
  ASSERT_TRUE(WaitForResult());
  ASSERT_TRUE(v->result());

  session::VerifyOptions o;
  o.timeouts = session::VerifyOptions::Timeouts::kAll;
  o.timeoutValue = 3;
  o.threads = 4;
  o.builtins = 0xF & ~2u;
  o.always = {"calls<=13"};
  o.reach = {"A2=reopening & elsewhere>0", "floor=4 & doors4=open"};
  LcgRandom random;
  Simulator fresh(random);
  fresh.Restore(sim.Snapshot());
  session::Verifier direct(o);
  const session::VerifyResult want = direct.Run(fresh, "");

  const session::VerifyResult& got = *v->result();
  EXPECT_TRUE(got.complete);
  EXPECT_EQ(got.states, want.states);
  EXPECT_EQ(got.transitions, want.transitions);
  EXPECT_EQ(got.depth, want.depth);
  ASSERT_EQ(v->verdicts()->rowCount(), static_cast<int>(want.properties.size()));
  EXPECT_EQ(RowOf(QStringLiteral("one-door-open")), -1);
  const QString status = v->status()->text();
  EXPECT_TRUE(status.startsWith(QStringLiteral("Complete"))) << status.toStdString();
  QString grouped = QString::number(want.states);
  for (auto i = grouped.size() - 3; i > 0; i -= 3) grouped.insert(i, QLatin1Char(','));
  EXPECT_TRUE(status.contains(grouped + QStringLiteral(" states"))) << status.toStdString();
  for (int r = 0; r < v->verdicts()->rowCount(); ++r) {
    const session::PropertyResult& p = want.properties[static_cast<std::size_t>(r)];
    EXPECT_EQ(Cell(r, 0).toStdString(), p.name);
    const char* verdict = p.kind == session::PropertyKind::kReach
                              ? (p.found ? "reachable" : "unreachable")
                              : (p.found ? "fails" : "holds");
    EXPECT_EQ(Cell(r, 2), QString::fromLatin1(verdict)) << p.name;
    EXPECT_EQ(Cell(r, 3), p.found ? QString::number(p.steps) : QString()) << p.name;
    EXPECT_EQ(v->verdicts()->cellWidget(r, 4) != nullptr, p.found) << p.name;
  }
  // The doors never reopen in this world; the top floor's doors open a few steps in.
  EXPECT_EQ(Cell(RowOf(QStringLiteral("A2=reopening & elsewhere>0")), 2),
            QStringLiteral("unreachable"));
  EXPECT_EQ(Cell(RowOf(QStringLiteral("floor=4 & doors4=open")), 2), QStringLiteral("reachable"));
}

// A long search: the window and the model answer while it runs, and Cancel ends it with what
// it has, marked incomplete; the window then starts another.
TEST_F(VerifyWindowTest, CancelEndsALongSearchIncompleteAndTheWindowGoesOn) {
  // The default timeouts: millions of states, seconds on a quiet machine.
  ASSERT_TRUE(v->Start());
  const std::uint32_t before = sim.record().modelTime;
  // The progress shows figures while the search runs, and the model steps meanwhile.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return v->status()->text().startsWith(QStringLiteral("Searching: ")); }, 60000));
  ASSERT_TRUE(v->running());
  ClickControl(res::IDC_STEP);
  EXPECT_EQ(sim.record().modelTime, before + 1);
  EXPECT_TRUE(v->running()) << "the search was over before it could be cancelled";
  Click(Get<QPushButton>("cancel"));
  ASSERT_TRUE(WaitForResult());
  ASSERT_TRUE(v->result());
  EXPECT_FALSE(v->result()->complete);
  EXPECT_EQ(v->result()->stopped, "cancelled");
  EXPECT_GT(v->result()->states, 0u);
  EXPECT_TRUE(v->status()->text().startsWith(QStringLiteral("Incomplete (stopped: cancelled)")))
      << v->status()->text().toStdString();
  EXPECT_EQ(Cell(RowOf(QStringLiteral("doors-at-cabin")), 2),
            QStringLiteral("holds in the states searched"));
  EXPECT_TRUE(Get<QPushButton>("start")->isEnabled());
  EXPECT_FALSE(Get<QPushButton>("cancel")->isEnabled());

  // Usable again: a shallow search from the model as it stands now, past its first step.
  Get<QLineEdit>("depth")->setText(QStringLiteral("5"));
  Get<QPlainTextEdit>("reach")->setPlainText(QStringLiteral("A0=travelling-up"));
  Click(Get<QPushButton>("start"));
  ASSERT_TRUE(WaitForResult());
  EXPECT_EQ(v->result()->stopped, "depth");
  EXPECT_EQ(v->result()->depth, 5u);
  Get<QLineEdit>("depth")->clear();
  Get<QLineEdit>("maxStates")->setText(QStringLiteral("1000"));
  Click(Get<QPushButton>("start"));
  ASSERT_TRUE(WaitForResult());
  EXPECT_EQ(v->result()->stopped, "max-states");
  EXPECT_GE(v->result()->states, 1000u);
}

// A form the verifier cannot take is refused with a message naming what is wrong, and nothing
// starts: no search, no result, the last verdicts kept.
TEST_F(VerifyWindowTest, ABadFormIsRefusedAndNothingRuns) {
  const struct {
    std::function<void()> fill;
    const char* said;
  } cases[] = {
      {[this] { Get<QPlainTextEdit>("reach")->setPlainText(QStringLiteral("floor=2\nA2=reopen")); },
       "The reach condition \"A2=reopen\" cannot be read: A2 has no value \"reopen\""},
      {[this] { Get<QPlainTextEdit>("always")->setPlainText(QStringLiteral("calls<")); },
       "The always condition \"calls<\" cannot be read"},
      {[this] {
         Get<QRadioButton>("worldHumans")->setChecked(true);
         Get<QLineEdit>("patience")->setText(QStringLiteral("5,x"));
       },
       "The patience list \"5,x\" cannot be read"},
      {[this] { Get<QLineEdit>("maxStates")->setText(QStringLiteral("0")); },
       "Max states takes a whole number"},
      {[this] { Get<QLineEdit>("depth")->setText(QStringLiteral("-1")); },
       "Depth takes a whole number"},
      // One value for every timeout once the model has stepped, as the command line refuses it.
      {[this] {
         Do(session::Command::Step(1));
         AllTimeouts(3);
       },
       "The timeouts can be set only before the first step, and the model stands at step 2"},
  };
  for (const auto& c : cases) {
    messages.shown.clear();
    c.fill();
    EXPECT_FALSE(v->Start()) << c.said;
    EXPECT_FALSE(v->running()) << c.said;
    EXPECT_FALSE(v->result()) << c.said;
    ASSERT_EQ(messages.shown.size(), 1u) << c.said;
    EXPECT_TRUE(messages.shown[0].text.contains(QString::fromUtf8(c.said)))
        << messages.shown[0].text.toStdString();
    EXPECT_TRUE(v->status()->text().contains(QString::fromUtf8(c.said)));
    // Back to a good form for the next case.
    Get<QPlainTextEdit>("reach")->clear();
    Get<QPlainTextEdit>("always")->clear();
    Get<QRadioButton>("worldButtons")->setChecked(true);
    Get<QLineEdit>("patience")->setText(QStringLiteral("5,20"));
    Get<QLineEdit>("maxStates")->clear();
    Get<QLineEdit>("depth")->clear();
  }
}

// "Open" on a reached condition opens its trace as a session, through the window's own Open
// (unsaved work asked about first), standing at its last step, where the condition holds.
TEST_F(VerifyWindowTest, OpenATraceStandsWhereTheConditionHolds) {
  const std::uint32_t start = sim.record().modelTime;
  AllTimeouts(3);
  const char* condition = "floor=4 & doors4=open & cabin2";
  Get<QPlainTextEdit>("reach")->setPlainText(QString::fromLatin1(condition));
  // Deep enough for it (16 steps), and less than half the states.
  Get<QLineEdit>("depth")->setText(QStringLiteral("16"));
  ASSERT_TRUE(v->Start());
  ASSERT_TRUE(WaitForResult());
  const int row = RowOf(QString::fromLatin1(condition));
  ASSERT_GE(row, 0);
  ASSERT_EQ(Cell(row, 2), QStringLiteral("reachable"));
  const std::uint32_t steps = Cell(row, 3).toUInt();
  EXPECT_GT(steps, 3u);
  auto* open = qobject_cast<QPushButton*>(v->verdicts()->cellWidget(row, 4));
  ASSERT_NE(open, nullptr);

  // Something to lose: the question comes first, and Cancel keeps the session as it is.
  Do(session::Command::Call(true, 1));
  {
    UnsavedAnswer keep(SessionModel::Answer::kCancel);
    Click(open);
    QTest::qWait(50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.running(); }, 60000));
    EXPECT_EQ(keep.asked, 1);
    EXPECT_NE(sim.FloorCallCounter(true, 1), 0);
  }
  UnsavedAnswer discard(SessionModel::Answer::kDiscard);
  Click(open);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model.running(); }, 60000));
  EXPECT_EQ(discard.asked, 1);
  EXPECT_EQ(sim.record().modelTime, start + steps);
  EXPECT_EQ(model.session().Current(), model.session().Latest());
  const auto holds = session::StateCondition::Parse(condition, nullptr);
  ASSERT_TRUE(holds);
  EXPECT_TRUE(holds->Holds(sim));
  // One step back it does not yet hold: the trace is a shortest one.
  ASSERT_TRUE(model.Back());
  EXPECT_FALSE(holds->Holds(sim));
}

// The States window draws the last search's coverage: a state and an arc no state reaches
// dashed and grey, the arcs the history took with their counts, the others reachable in their
// own colour; the context menu hides it again.
TEST_F(VerifyWindowTest, TheStatesWindowDrawsTheCoverage) {
  AllTimeouts(3);
  ASSERT_TRUE(v->Start());
  ASSERT_TRUE(WaitForResult());
  ASSERT_TRUE(v->result()->complete);
  // A call from floor 3 sends the lift there: the history takes arcs of every automaton.
  Do(session::Command::Call(false, 3));
  Do(session::Command::Step(400));
  window->insight().ShowStatesWindow();
  insight::StateGraph& g = window->insight().States().graph();
  ASSERT_TRUE(g.coverageShown());

  // In the buttons world the doors never reopen: A2's state 4 and the arcs into it.
  const AutomatonTable& a2 = TableOf(2);
  int reopen = -1;
  for (std::size_t i = 0; i < a2.arcs.size(); ++i)
    if (a2.arcs[i].to == state::kA2Reopening && a2.arcs[i].from != state::kA2Reopening)
      reopen = static_cast<int>(i);
  ASSERT_GE(reopen, 0);
  EXPECT_EQ(g.StateLook(2, state::kA2Reopening), Look::kUnreachable);
  EXPECT_EQ(g.ArcLook(2, reopen), Look::kUnreachable);
  EXPECT_EQ(g.TakenCount(2, reopen), 0u);

  int taken = 0, notYet = 0, unreachable = 0;
  for (int a = 0; a < 3; ++a)
    for (std::size_t i = 0; i < TableOf(a).arcs.size(); ++i) {
      const int arc = static_cast<int>(i);
      const std::uint32_t n = model.session().hitIndex().Taken(a, arc, model.session().Current());
      const bool reachable = v->result()->coverage[static_cast<std::size_t>(a)].arcs[i].reachable;
      EXPECT_EQ(g.TakenCount(a, arc), n);
      const Look look = g.ArcLook(a, arc);
      if (arc == g.ShownArc(a)) {
        EXPECT_EQ(look, Look::kLastStep);
      } else if (n > 0) {
        EXPECT_EQ(look, Look::kTaken) << "A" << a << " arc " << arc;
        EXPECT_TRUE(g.ArcLabel(a, arc).endsWith(QStringLiteral(" \u00d7%1").arg(n)))
            << g.ArcLabel(a, arc).toStdString();
        ++taken;
      } else {
        EXPECT_EQ(look, reachable ? Look::kNotYetTaken : Look::kUnreachable)
            << "A" << a << " arc " << arc;
        ++(reachable ? notYet : unreachable);
      }
    }
  EXPECT_GT(taken, 3);
  EXPECT_GT(notYet, 0);
  EXPECT_GT(unreachable, 0);

  // The counts follow the moment shown: at the history's first step nothing was taken.
  ASSERT_TRUE(model.Goto(model.session().First()));
  for (std::size_t i = 0; i < TableOf(0).arcs.size(); ++i)
    EXPECT_EQ(g.TakenCount(0, static_cast<int>(i)), 0u);
  // Forward again, and on past the latest step: the counts added up as the moment moved on
  // are those of the whole history.
  ASSERT_TRUE(model.Goto(model.session().First() + 150));
  ASSERT_TRUE(model.Goto(model.session().Latest()));
  Do(session::Command::Call(true, 0));
  Do(session::Command::Step(300));
  std::uint32_t counted = 0;
  for (int a = 0; a < 3; ++a)
    for (std::size_t i = 0; i < TableOf(a).arcs.size(); ++i) {
      const std::uint32_t n =
          model.session().hitIndex().Taken(a, static_cast<int>(i), model.session().Current());
      EXPECT_EQ(g.TakenCount(a, static_cast<int>(i)), n) << "A" << a << " arc " << i;
      counted += n;
    }
  EXPECT_GT(counted, 700u);

  // The context menu's toggle hides the coverage: the same arc is drawn plain.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window->insight().States()));
  WhenModal<QMenu>([](QMenu* menu) {
    QAction* toggle = menu->findChild<QAction*>(QStringLiteral("showCoverage"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isChecked());
    toggle->trigger();
    menu->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), g.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&g, &event);
  EXPECT_FALSE(g.coverageShown());
  EXPECT_EQ(g.ArcLook(2, reopen), Look::kPlain);
  EXPECT_EQ(g.StateLook(2, state::kA2Reopening), Look::kPlain);
  EXPECT_EQ(g.ArcLabel(0, 0), QString::fromUtf8(graph::ConditionOf(TableOf(0).arcs[0].label)));
}

}  // namespace
}  // namespace vantrel::test
