// Widget tests of the shaft picture: call buttons, hover, figures, and what reaches the screen.
// Pointer events go through the window system, so that enter and leave come as for a user.
#define QTEST_QPA_MOUSE_HANDLING
#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>
#include <optional>

#include "ViewFixture.h"
#include "protocol/Cp1251.h"

namespace vantrel::viewtest {
namespace {

// The last line of the protocol, in UTF-8.
std::string LastLine(const Simulator& sim) {
  std::string_view bytes = sim.protocol().Bytes();
  // A protocol of fewer than two bytes cannot hold even one line end, so an empty one yields an
  // empty string instead of an underrun in remove_suffix.
  if (bytes.size() < 2) return {};
  bytes.remove_suffix(2);  // CR LF
  const std::size_t start = bytes.rfind("\r\n");
  // Adding 2 skips the CR LF that closes the line before; when none is left, the text is a single
  // line and is taken whole. The bytes are in code page 1251, while the expected lines in kButtons
  // are UTF-8, hence the conversion.
  return Cp1251ToUtf8(start == std::string_view::npos ? bytes : bytes.substr(start + 2));
}

// For tests that need a window on the screen. A fatal failure in SetUp keeps the test body from
// running, so no test goes on with a window that was never exposed.
class ShownShaft : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(rig.Show()); }
  // What the window shows now, without letting the event loop paint first.
  QImage Screen() {
    // Reading through the screen gives what has really been put into the window, whereas Paint
    // renders the widget anew and would hide a missed update. Both use RGB32, so whole images can
    // be compared.
    return rig.view->screen()
        ->grabWindow(rig.view->winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }
  // QTest wants a point in the widget's own coordinates; geometry() would give it relative to the
  // parent.
  QPoint Centre(QWidget& w) { return w.rect().center(); }

  ShaftRig rig;
};

// What one call button is expected to be and to do. The index j runs against the floors: up button
// j serves floor 3 - j, down button j floor 4 - j.
struct ButtonRow {
  bool up;
  int j;  // index in upButtons / downButtons
  int id;
  int floor;
  int counter;  // CallStore index
  const char* line;
};

// An up call counts at the index of its floor and a down call at floor + 5: down from floor 4 is
// counter 9, down from floor 1 counter 6.
const ButtonRow kButtons[8] = {
    {true, 0, 60001, 3, 3, " ** Поступил вызов на движение вверх с 3 этажа"},
    {true, 1, 60002, 2, 2, " ** Поступил вызов на движение вверх с 2 этажа"},
    {true, 2, 60003, 1, 1, " ** Поступил вызов на движение вверх с 1 этажа"},
    {true, 3, 60004, 0, 0, " ** Поступил вызов на движение вверх с 0 этажа"},
    {false, 0, 60005, 4, 9, " ** Поступил вызов на движение вниз с 4 этажа"},
    {false, 1, 60006, 3, 8, " ** Поступил вызов на движение вниз с 3 этажа"},
    {false, 2, 60007, 2, 7, " ** Поступил вызов на движение вниз с 2 этажа"},
    {false, 3, 60008, 1, 6, " ** Поступил вызов на движение вниз с 1 этажа"},
};

FloorCallButton& Button(ShaftRig& rig, const ButtonRow& row) {
  return row.up ? rig.view->upButton(row.j) : rig.view->downButton(row.j);
}

TEST(FloorCallButtons, IdsFloorsCountersAndPlaces) {
  ShaftRig rig;
  const ShaftGeometry g = rig.view->Geometry();
  for (const ButtonRow& row : kButtons) {
    FloorCallButton& b = Button(rig, row);
    SCOPED_TRACE(row.id);
    EXPECT_EQ(b.id(), row.id);
    EXPECT_EQ(b.floor(), row.floor);
    EXPECT_EQ(b.isUp(), row.up);
    EXPECT_EQ(b.geometry(), row.up ? g.UpButton(row.floor) : g.DownButton(row.floor));
    // The button follows its own counter and no other.
    rig.sim.ShaftForTest().callStore[row.counter] = 2;
    EXPECT_TRUE(b.lit());
    for (const ButtonRow& other : kButtons)
      if (other.id != row.id) {
        EXPECT_FALSE(Button(rig, other).lit()) << other.id;
      }
    // Back to 0, so that the next row again finds a single counter set and a button that reads a
    // neighbour's counter shows up.
    rig.sim.ShaftForTest().callStore[row.counter] = 0;
  }
  // Floor 4 has no up button and floor 0 no down button.
  rig.sim.ShaftForTest().callStore[UpCall(4)] = 1;
  rig.sim.ShaftForTest().callStore[DownCall(0)] = 1;
  for (const ButtonRow& row : kButtons) EXPECT_FALSE(Button(rig, row).lit()) << row.id;
}

TEST(FloorCallButtons, ClickWritesItsLineOnceAndLightsTheButton) {
  for (const ButtonRow& row : kButtons) {
    SCOPED_TRACE(row.id);
    // A fresh rig for each row: the call is then the first one in the model, so its counter goes
    // from 0 to 1 and its line is the last in the protocol.
    ShaftRig rig;
    ASSERT_TRUE(rig.Show());
    // Any value other than the -1 expected below, so that the check proves that the click changed
    // the timer.
    rig.sim.ShaftForTest().inactivityTimer = 5;
    FloorCallButton& b = Button(rig, row);
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_EQ(LastLine(rig.sim), row.line);
    EXPECT_EQ(rig.sim.shaft().callStore[row.counter], 1);
    EXPECT_EQ(rig.sim.shaft().newCallsFlag, 1);
    EXPECT_EQ(rig.sim.shaft().inactivityTimer, -1);
    const QRect r = b.geometry();
    EXPECT_EQ(rig.Paint().pixelColor(r.left() + 13, r.top() + 11), FloorCallButton::kLitColor);

    // The size is compared and not the last line, because a repeated line would have the same text
    // and go unnoticed.
    const std::size_t size = rig.sim.protocol().Size();
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_EQ(rig.sim.protocol().Size(), size) << "a second click writes nothing";
    EXPECT_EQ(rig.sim.shaft().callStore[row.counter], 1);
  }
}

TEST(FloorCallButtons, ButtonLitByArrivingPassengersIgnoresClicks) {
  ShaftRig rig;
  ASSERT_TRUE(rig.Show());
  rig.Add(1, 3);
  rig.Add(1, 4);
  // Each passenger who enters adds one to the counter, whereas a click leaves a counter that is
  // already set as it is. The value 2 therefore tells the two apart.
  ASSERT_EQ(rig.sim.shaft().callStore[UpCall(1)], 2);
  const std::size_t size = rig.sim.protocol().Size();
  FloorCallButton& up1 = rig.view->upButton(2);
  EXPECT_TRUE(up1.lit());
  QTest::mouseClick(&up1, Qt::LeftButton);
  EXPECT_EQ(rig.sim.protocol().Size(), size);
  EXPECT_EQ(rig.sim.shaft().callStore[UpCall(1)], 2);
}

TEST(FloorCallButtons, WithoutLogTheCallIsPlacedSilently) {
  ShaftRig rig;
  ASSERT_TRUE(rig.Show());
  rig.sim.OnWriteLog(false);
  // Taken after the log is switched off, so that the comparison covers the click alone.
  const std::size_t size = rig.sim.protocol().Size();
  QTest::mouseClick(&rig.view->downButton(0), Qt::LeftButton);
  EXPECT_EQ(rig.sim.protocol().Size(), size);
  EXPECT_EQ(rig.sim.shaft().callStore[DownCall(4)], 1);
  EXPECT_EQ(rig.sim.shaft().newCallsFlag, 1);
}

TEST(FloorCallButtons, ServedCallGoesDark) {
  ShaftRig rig;
  ASSERT_TRUE(rig.Show());
  QTest::mouseClick(&rig.view->upButton(3), Qt::LeftButton);  // floor 0
  // The limit of 2000 steps ends the loop if the call is never served; the check below then fails
  // instead of the test hanging.
  for (int i = 0; i < 2000 && rig.sim.shaft().callStore[UpCall(0)] != 0; ++i) rig.sim.OnStep();
  EXPECT_EQ(rig.sim.shaft().callStore[UpCall(0)], 0);
  const QRect r = rig.view->upButton(3).geometry();
  EXPECT_EQ(rig.Paint().pixelColor(r.left() + 13, r.top() + 11), FloorCallButton::kUnlitColor);
}

// The hover mark follows the pointer from button to button and goes off them.
TEST_F(ShownShaft, HoverMovesBetweenButtonsAndClears) {
  // Gathers the ids of all buttons marked at the moment, so comparing with a list of one also
  // proves that no other button kept its mark.
  auto hovered = [this] {
    std::vector<int> ids;
    for (const ButtonRow& row : kButtons)
      if (Button(rig, row).hover()) ids.push_back(row.id);
    return ids;
  };
  FloorCallButton& up3 = rig.view->upButton(0);
  FloorCallButton& down1 = rig.view->downButton(3);
  QTest::mouseMove(&up3, Centre(up3));
  EXPECT_EQ(hovered(), std::vector<int>{60001});
  QCoreApplication::processEvents();
  const QRect r = up3.geometry();
  const QImage img = Screen();
  // Row 21 lies on the outline at the base of the up triangle and row 11 in its inside: hovering
  // recolours the outline and leaves the fill alone.
  EXPECT_EQ(img.pixelColor(r.left() + 13, r.top() + 21), FloorCallButton::kHoverColor);
  EXPECT_EQ(img.pixelColor(r.left() + 13, r.top() + 11), FloorCallButton::kUnlitColor);

  QTest::mouseMove(&down1, Centre(down1));
  EXPECT_EQ(hovered(), std::vector<int>{60008});
  QCoreApplication::processEvents();
  // r is still the place of up3, whose outline must be back to normal once the pointer is on
  // another button.
  EXPECT_EQ(Screen().pixelColor(r.left() + 13, r.top() + 21), FloorCallButton::kNormalColor);

  // The buttons take up x 99 to 125, so this point lies on the bare picture.
  QTest::mouseMove(rig.view.get(), QPoint(300, 300));
  EXPECT_TRUE(hovered().empty()) << "pointer on the picture";

  QTest::mouseMove(&up3, Centre(up3));
  ASSERT_EQ(hovered(), std::vector<int>{60001});
  rig.view->ClearHover();  // the main window's own pointer motion
  EXPECT_TRUE(hovered().empty());

  QTest::mouseMove(&up3, Centre(up3) + QPoint(3, 0));  // a move to the same point is dropped
  ASSERT_EQ(hovered(), std::vector<int>{60001});
  QEvent leave(QEvent::Leave);
  // sendEvent delivers at once and does not take ownership, so the event may live on the stack and
  // its effect can be checked on the next line.
  QCoreApplication::sendEvent(rig.view.get(), &leave);
  EXPECT_TRUE(hovered().empty()) << "pointer left the window";
}

TEST_F(ShownShaft, HoveredAndLitButtonLooks) {
  FloorCallButton& b = rig.view->downButton(1);  // floor 3
  QTest::mouseClick(&b, Qt::LeftButton);
  QTest::mouseMove(&b, Centre(b));
  QCoreApplication::processEvents();
  const QRect r = b.geometry();
  const QImage img = Screen();
  // The fill shows the call and the outline shows the hover, so both states can be seen together.
  // A down button has its base at row 1 and its apex at the bottom, which leaves background in the
  // corner checked last.
  EXPECT_EQ(img.pixelColor(r.left() + 13, r.top() + 11), FloorCallButton::kLitColor);
  EXPECT_EQ(img.pixelColor(r.left() + 13, r.top() + 1), FloorCallButton::kHoverColor);
  EXPECT_EQ(img.pixelColor(r.left() + 3, r.top() + 20), ShaftView::kBackground);
}

// Values copied inside the slot, so that the checks after the click do not depend on the passenger
// that the signal passes by reference.
struct Seen {
  std::string name;
  std::uint32_t waitFor;
  std::uint8_t currentFloor, targetFloor;
};

TEST_F(ShownShaft, RightClickOnFigureShowsPatienceNow) {
  std::optional<Seen> seen;
  int calls = 0;
  QObject::connect(rig.view.get(), &ShaftView::propertiesRequested, [&](const Human& h) {
    ++calls;
    seen = Seen{h.name, h.waitFor, h.currentFloor, h.targetFloor};
  });
  rig.Add(0, 3, 600, "Ann");
  rig.Add(0, 4, 90, "Bob");
  rig.Steps(5);
  QCoreApplication::processEvents();
  const ShaftGeometry g = rig.view->Geometry();
  const QPoint bob = g.Figure(0, 1).center();

  // None of these four may ask for properties: the wrong button, a double click, the empty third
  // place in the row, and a spot away from all figures.
  QTest::mouseClick(rig.view.get(), Qt::LeftButton, {}, bob);
  QTest::mouseDClick(rig.view.get(), Qt::LeftButton, {}, bob);
  QTest::mouseClick(rig.view.get(), Qt::RightButton, {}, g.Figure(0, 2).center());  // nobody
  QTest::mouseClick(rig.view.get(), Qt::RightButton, {}, QPoint(300, 100));
  EXPECT_EQ(calls, 0);

  QTest::mouseClick(rig.view.get(), Qt::RightButton, {}, bob);
  // Must be fatal, since seen is still empty if the signal did not come.
  ASSERT_EQ(calls, 1);
  EXPECT_EQ(seen->name, "Bob");
  // Patience as it stands now, not as entered: 90 less the 5 steps run. Ann's 600 has become 595
  // in the same way.
  EXPECT_EQ(seen->waitFor, 85u);
  EXPECT_EQ(seen->currentFloor, 0);
  EXPECT_EQ(seen->targetFloor, 4);

  QTest::mouseClick(rig.view.get(), Qt::RightButton, {}, g.Figure(0, 0).center());
  ASSERT_EQ(calls, 2);
  EXPECT_EQ(seen->name, "Ann");
  EXPECT_EQ(seen->waitFor, 595u);
}

TEST(HumanFigures, BoardingHidesTheFigureForGood) {
  ShaftRig rig;
  rig.Add(2, 4, 600, "Ann");
  const QRect figure = rig.view->Geometry().Figure(2, 0);
  EXPECT_EQ(rig.view->FigureAt(figure.center())->name, "Ann");
  EXPECT_EQ(rig.Paint().pixelColor(figure.left() + 11, figure.top() + 20), kFigureColor);
  // Runs until somebody has boarded, with a limit so that a model that never boards him fails the
  // next check.
  for (int i = 0; i < 500 && rig.sim.record().menInLift == 0; ++i) rig.sim.OnStep();
  ASSERT_EQ(rig.sim.record().menInLift, 1u);
  EXPECT_EQ(rig.view->FigureAt(figure.center()), nullptr);
  // Riding to floor 4 and stopping there, no figure shows anywhere right of the buttons.
  for (int i = 0; i < 2000 && rig.sim.record().menInLift == 1; ++i) {
    rig.sim.OnStep();
    // Paints only while the door at the cabin's floor is fully open, that is, during stops, when a
    // figure drawn by mistake would be most likely to show. A figure's box of 23 x 34 covers at
    // least 7 x 11 points of the grid of every third pixel.
    if (rig.sim.shaft().doorOpening[rig.sim.shaft().floorCounter] == 1.0) {
      const QImage img = rig.Paint();
      for (int y = 0; y < img.height(); y += 3)
        for (int x = 130; x < img.width(); x += 3)
          ASSERT_NE(img.pixelColor(x, y), kFigureColor) << x << "," << y;
    }
  }
  EXPECT_EQ(rig.sim.record().menInLift, 0u);
}

TEST(HumanFigures, WalkingAwayShowsThePictureAgain) {
  ShaftRig rig;
  rig.Add(0, 3, 600, "Ann");
  rig.Add(0, 3, 2, "Bob");
  const ShaftGeometry g = rig.view->Geometry();
  const QRect second = g.Figure(0, 1);
  // Bob's patience of 2 lasts through one step and runs out in the second; Ann stays in the first
  // place, so his place in the row is left empty.
  rig.Steps(1);
  EXPECT_EQ(rig.Paint().pixelColor(second.left() + 11, second.top() + 20), kFigureColor);
  rig.Steps(1);
  ASSERT_EQ(rig.sim.floorQueue(0).Count(), 1u);
  EXPECT_EQ(rig.Paint().pixelColor(second.left() + 11, second.top() + 20), ShaftView::kBackground);
  EXPECT_EQ(rig.view->FigureAt(second.center()), nullptr);
}

TEST(HumanFigures, QueueMovesUpWhenTheFrontLeaves) {
  ShaftRig rig;
  rig.Add(0, 3, 2, "Ann");
  rig.Add(0, 3, 600, "Bob");
  const ShaftGeometry g = rig.view->Geometry();
  rig.Steps(2);
  // A place in the row belongs to a position in the queue and not to a passenger: with Ann gone
  // after 2 steps, Bob is found at place 0 and place 1 is empty.
  EXPECT_EQ(rig.view->FigureAt(g.Figure(0, 0).center())->name, "Bob");
  EXPECT_EQ(rig.view->FigureAt(g.Figure(0, 1).center()), nullptr);
}

TEST(HumanFigures, ScheduledPassengerShowsAtTheEndOfHisStep) {
  ShaftRig rig;
  // Goes to the model directly because the rig's Add does not set enterModelAt.
  rig.sim.OnAddHuman([](Human& h) {
    h.currentFloor = 4;
    h.targetFloor = 0;
    h.enterModelAt = 3;
    return true;
  });
  const QRect r = rig.view->Geometry().Figure(4, 0);
  rig.Steps(1);
  EXPECT_EQ(rig.Paint().pixelColor(r.left() + 11, r.top() + 20), ShaftView::kBackground);
  // With entry at 3 the figure is still missing after one step and is there after two.
  rig.Steps(1);
  EXPECT_EQ(rig.Paint().pixelColor(r.left() + 11, r.top() + 20), kFigureColor);
}

// A refresh reaches the window at once, before the event loop runs.
TEST_F(ShownShaft, ARefreshReachesTheWindowAtOnce) {
  rig.sim.ShaftForTest().doorOpening[2] = 0.5;
  rig.view->Refresh();
  // No processEvents may stand between Refresh and this line: it would deliver a postponed paint
  // as well, and the test would pass without the immediate update.
  const QImage shown = Screen();
  // The door's rows are 189 to 240 and it opens from below, so at half open row 214 is the last
  // closed one and 215 the first open one.
  EXPECT_EQ(shown.pixelColor(90, 214), ShaftView::kBlack);
  EXPECT_EQ(shown.pixelColor(90, 215), ShaftView::kBackground);
  EXPECT_EQ(shown, rig.Paint());
}

// A cabin that moves while the indicator is NEUTRAL must not leave a trail: every redraw shows
// exactly the current state. The model reaches such a move only with the indicator cleared in
// mid-ride, which the fixture does by hand.
TEST_F(ShownShaft, NeutralMoveLeavesNoTrail) {
  QTest::mouseClick(&rig.view->downButton(0), Qt::LeftButton);  // floor 4
  const double start = rig.sim.shaft().cabinPosition;
  // cabinPosition falls as the cabin rises, so the way travelled is start minus position. At 0.3
  // the cabin is under way and clear of its start.
  for (int i = 0; i < 500 && start - rig.sim.shaft().cabinPosition < 0.3; ++i) rig.sim.OnStep();
  ASSERT_EQ(rig.sim.A0().state(), 3) << "travelling up";
  rig.sim.ShaftForTest().indicator = NEUTRAL;
  int neutralMoves = 0;
  for (int i = 0; i < 8; ++i) {
    const double before = rig.sim.shaft().cabinPosition;
    rig.sim.OnStep();
    // Counts the steps that really moved the cabin with the indicator still NEUTRAL. Without the
    // minimum asked for below, the test could pass without ever meeting its case.
    if (rig.sim.shaft().cabinPosition != before && rig.sim.shaft().indicator == NEUTRAL)
      ++neutralMoves;
    ASSERT_EQ(Screen(), rig.Paint()) << "step " << rig.sim.record().modelTime;
  }
  EXPECT_GE(neutralMoves, 3);
  // The cabin's old place below it shows the shaft again.
  const ShaftGeometry g = rig.view->Geometry();
  // The cabin rises, so the ground it has just left lies below its bottom edge; x 40 is within its
  // width of 31 to 82.
  const QRect body = g.CabinBody(rig.sim.shaft().cabinPosition);
  EXPECT_EQ(Screen().pixelColor(40, body.bottom() + 3), ShaftView::kBackground);
}

}  // namespace
}  // namespace vantrel::viewtest
