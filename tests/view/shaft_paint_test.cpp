// Pixel tests of the shaft picture at its 398 x 430 client area (H = 431, W = 399).
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "ViewFixture.h"

namespace vantrel::viewtest {
namespace {

const QColor kBg = ShaftView::kBackground;
const QColor kSlab = ShaftView::kSlab;
const QColor kBlack = ShaftView::kBlack;

QColor At(const QImage& img, int x, int y) { return img.pixelColor(x, y); }

// Bounding box of the pixels of colour c inside area.
QRect Ink(const QImage& img, const QRect& area, const QColor& c) {
  QRect box;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (img.pixelColor(x, y) == c) box |= QRect(x, y, 1, 1);
  return box;
}

class ShaftPaint : public ::testing::Test {
 protected:
  ShaftRig rig;
};

TEST(ShaftGeometryTest, WorkedExampleAt398By430) {
  const ShaftGeometry g(QSize(398, 430));
  EXPECT_EQ(g.H, 431);
  EXPECT_EQ(g.W, 399);
  EXPECT_EQ(g.ShaftLeft(), 28);
  EXPECT_EQ(g.ShaftRight(), 86);
  EXPECT_EQ(g.DoorRight(), 96);
  EXPECT_EQ(g.CabinBody(2.0), QRect(QPoint(31, 181), QPoint(82, 254)));
  EXPECT_EQ(g.CabinPanel(2.0), QRect(QPoint(37, 188), QPoint(76, 238)));
  EXPECT_EQ(g.Rope(2.0), QRect(QPoint(54, -1), QPoint(58, 181)));
  EXPECT_EQ(g.X0(), 57);
  EXPECT_EQ(g.Y0(2.0), 189);
  EXPECT_EQ(g.Door(2), QRect(QPoint(86, 189), QPoint(95, 240)));
  EXPECT_EQ(g.FigureSize(), QSize(23, 34));
  for (int k = 0; k < 5; ++k) EXPECT_EQ(g.Figure(0, k).topLeft(), QPoint(140 + 25 * k, 378)) << k;
  const int nameTops[5] = {19, 105, 191, 277, 364};  // floors 4 to 0
  for (int i = 0; i < 5; ++i) EXPECT_EQ(g.FloorNameAt(i, 80).y(), nameTops[i]) << i;
  // A name wider than 0.8 H starts left of the shaft's right edge.
  EXPECT_LT(g.FloorNameAt(0, 400).x(), g.ShaftRight());
}

TEST(ShaftGeometryTest, CallButtonPlaces) {
  const ShaftGeometry g(QSize(398, 430));
  const int upTops[4] = {363, 276, 190, 104};   // floors 0..3
  const int downTops[4] = {302, 216, 130, 44};  // floors 1..4
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(g.UpButton(n), QRect(99, upTops[n], 27, 23)) << "up " << n;
    EXPECT_EQ(g.DownButton(n + 1), QRect(99, downTops[n], 27, 23)) << "down " << n + 1;
  }
}

// Row 80 crosses a left slab stub, the open shaft, the rope and a right slab: the shaft column
// is x 28..85. Row 40 crosses the closed door of floor 4: the doors are x 86..95.
TEST_F(ShaftPaint, ShaftColumnAndDoors) {
  const QImage img = rig.Paint();
  EXPECT_EQ(At(img, 27, 80), kSlab);
  for (int x = 28; x < 86; ++x)
    if (x < 54 || x > 58) {
      EXPECT_EQ(At(img, x, 80), kBg) << x;
    }
  EXPECT_EQ(At(img, 86, 80), kSlab);
  EXPECT_EQ(At(img, 85, 40), kBg);
  for (int x = 86; x < 96; ++x) EXPECT_EQ(At(img, x, 40), kBlack) << x;
  EXPECT_EQ(At(img, 96, 40), kBg);
}

TEST_F(ShaftPaint, CabinAtFloorTwo) {
  const QImage img = rig.Paint();
  // Body x 31..82, y 181..254, black around the panel.
  for (QPoint p : {QPoint(31, 181), QPoint(82, 181), QPoint(31, 254), QPoint(82, 254)})
    EXPECT_EQ(At(img, p.x(), p.y()), kBlack) << p.x() << "," << p.y();
  for (QPoint p : {QPoint(30, 200), QPoint(83, 200), QPoint(40, 255)})
    EXPECT_EQ(At(img, p.x(), p.y()), kBg) << p.x() << "," << p.y();
  EXPECT_EQ(At(img, 40, 180), kBg);
  // Inner panel x 37..76, y 188..238.
  for (QPoint p : {QPoint(37, 188), QPoint(76, 188), QPoint(37, 238), QPoint(76, 238)})
    EXPECT_EQ(At(img, p.x(), p.y()), ShaftView::kPanel) << p.x() << "," << p.y();
  for (QPoint p : {QPoint(36, 200), QPoint(77, 200), QPoint(40, 187), QPoint(40, 239)})
    EXPECT_EQ(At(img, p.x(), p.y()), kBlack) << p.x() << "," << p.y();
  // Rope x 54..58 with its outline, down into the cabin's top.
  for (int y : {0, 100, 180}) {
    EXPECT_EQ(At(img, 53, y), kBg) << y;
    EXPECT_EQ(At(img, 54, y), kBlack) << y;
    for (int x = 55; x <= 57; ++x) EXPECT_EQ(At(img, x, y), ShaftView::kRope) << x << "," << y;
    EXPECT_EQ(At(img, 58, y), kBlack) << y;
    EXPECT_EQ(At(img, 59, y), kBg) << y;
  }
  // The arrows' apexes stand on X0 = 57 at Y0 + 3 and Y0 + 35 with Y0 = 189.
  EXPECT_EQ(At(img, 57, 191), ShaftView::kPanel);
  EXPECT_EQ(At(img, 57, 192), kBlack);
  EXPECT_EQ(At(img, 57, 224), kBlack);
  EXPECT_EQ(At(img, 57, 225), ShaftView::kPanel);
  EXPECT_EQ(At(img, 57, 206), kBlack);  // base of the up arrow
  EXPECT_EQ(At(img, 57, 210), kBlack);  // base of the down arrow
  EXPECT_EQ(At(img, 45, 206), ShaftView::kPanel);
  EXPECT_EQ(At(img, 69, 206), ShaftView::kPanel);
}

TEST_F(ShaftPaint, DoorOfFloorTwoOpensByRising) {
  struct Case {
    double opening;
    int firstOpenRow;  // rows 189..firstOpenRow-1 closed (black), the rest open
  };
  for (const Case c : {Case{0.0, 241}, Case{0.5, 215}, Case{1.0, 189}}) {
    rig.sim.ShaftForTest().doorOpening[2] = c.opening;
    const QImage img = rig.Paint();
    EXPECT_EQ(At(img, 90, 188), kSlab) << c.opening;
    for (int y = 189; y < 241; ++y)
      EXPECT_EQ(At(img, 90, y), y < c.firstOpenRow ? kBlack : kBg) << c.opening << " y " << y;
    EXPECT_EQ(At(img, 90, 241), kSlab) << c.opening;
    EXPECT_EQ(At(img, 90, 240 - 86), kBlack) << "the door of floor 3 stays closed";
  }
}

TEST_F(ShaftPaint, ArrowsLitByIndicator) {
  struct Case {
    std::int32_t indicator;
    QColor up, down;
  };
  const QColor lit = ShaftView::kLitArrow;
  const QColor unlit = ShaftView::kUnlitArrow;
  for (const Case c :
       {Case{NEUTRAL, unlit, unlit}, Case{GOINGUP, lit, unlit}, Case{GOINGDOWN, unlit, lit}}) {
    rig.sim.ShaftForTest().indicator = c.indicator;
    const QImage img = rig.Paint();
    EXPECT_EQ(At(img, 57, 200), c.up) << c.indicator;
    EXPECT_EQ(At(img, 50, 204), c.up) << c.indicator;
    EXPECT_EQ(At(img, 57, 216), c.down) << c.indicator;
    EXPECT_EQ(At(img, 64, 212), c.down) << c.indicator;
  }
}

// The count's ink, yellow, lies within the cell below Y0 + 37 = 226 and is centred on X0 = 57;
// half a pixel either way comes from an odd text width.
TEST_F(ShaftPaint, PassengerCountCentredOnX0) {
  const QRect area(31, 181, 52, 74);  // the cabin body
  QImage img = rig.Paint();
  const QRect zero = Ink(img, area, ShaftView::kCountText);
  ASSERT_FALSE(zero.isNull()) << "no count after reset";
  EXPECT_GE(zero.top(), 226);
  EXPECT_LE(zero.bottom(), 226 + 14);
  EXPECT_NEAR((zero.left() + zero.right()) / 2.0, 57.0, 1.0);

  rig.sim.RecordForTest().menInLift = 12;
  img = rig.Paint();
  const QRect twelve = Ink(img, area, ShaftView::kCountText);
  ASSERT_FALSE(twelve.isNull());
  EXPECT_GT(twelve.width(), zero.width() + 3) << "two digits";
  EXPECT_NEAR((twelve.left() + twelve.right()) / 2.0, 57.0, 1.0);
  EXPECT_EQ(twelve.top(), zero.top());
}

TEST_F(ShaftPaint, FloorNamesInTheirRows) {
  const QImage img = rig.Paint();
  const int tops[5] = {19, 105, 191, 277, 364};  // floors 4 to 0
  for (int i = 0; i < 5; ++i) {
    const QRect row(96, tops[i], 302, 16);
    const QRect ink = Ink(img, row, ShaftView::kFloorNameText);
    ASSERT_FALSE(ink.isNull()) << i;
    EXPECT_LE(ink.top(), tops[i] + 5) << i;
    // Centred in the span from 0.2 H to H (86..431), so around x 258; clipped at the right.
    EXPECT_NEAR((ink.left() + ink.right()) / 2.0, 258.0, 3.0) << i;
    EXPECT_FALSE(Ink(img, row.translated(0, -17), ShaftView::kFloorNameText).intersects(ink));
  }
}

// Five passengers on floor 0 stand in one row from x 140, 25 apart, each 23 x 34 from y 378;
// the picture shows between and around them.
TEST_F(ShaftPaint, FiguresInRowOfFloorZero) {
  for (int k = 0; k < 5; ++k) rig.Add(0, 3);
  const QImage img = rig.Paint();
  const QColor blue = kFigureColor;
  for (int k = 0; k < 5; ++k) {
    const int x = 140 + 25 * k;
    const int y = 378;
    EXPECT_EQ(At(img, x + 11, y + 8), blue) << k << " head";
    EXPECT_EQ(At(img, x + 11, y + 1), blue) << k << " top of head";
    EXPECT_EQ(At(img, x + 11, y), kBg) << k << " above the head";
    EXPECT_EQ(At(img, x + 11, y + 20), blue) << k << " body";
    EXPECT_EQ(At(img, x, y + 33), blue) << k << " left foot";
    EXPECT_EQ(At(img, x + 22, y + 33), blue) << k << " right foot";
    EXPECT_EQ(At(img, x - 1, y + 33), kBg) << k;
    EXPECT_EQ(At(img, x + 23, y + 33), kBg) << k;
    EXPECT_EQ(At(img, x + 11, y + 34), kBg) << k << " below the feet";
    EXPECT_EQ(At(img, x, y), kBg) << k << " corner";
    EXPECT_EQ(At(img, x + 2, y + 8), kBg) << k << " beside the head";
  }
  EXPECT_EQ(At(img, 140 + 25 * 5 + 11, 378 + 20), kBg) << "no sixth figure";
  EXPECT_EQ(At(img, 151, 378 + 20 - 86), kBg) << "nobody on floor 1";
}

TEST_F(ShaftPaint, FigureRowOfEachFloor) {
  for (int f = 0; f < 5; ++f) rig.Add(f, f == 0 ? 1 : 0);
  const QImage img = rig.Paint();
  const ShaftGeometry g = rig.view->Geometry();
  for (int f = 0; f < 5; ++f) {
    const QRect r = g.Figure(f, 0);
    EXPECT_EQ(At(img, r.left() + 11, r.top() + 20), kFigureColor) << f;
    // Two pixels of picture below the feet, then the slab of the floor.
    EXPECT_EQ(At(img, r.left() + 11, r.bottom() + 1), kBg) << f;
    EXPECT_EQ(At(img, r.left() + 11, r.bottom() + 3), kSlab) << f;
  }
}

// Each button's triangle: white inside a black outline, pointing its way; background corners.
TEST_F(ShaftPaint, CallButtonsUnlitAfterReset) {
  const QImage img = rig.Paint();
  for (int j = 0; j < 4; ++j) {
    for (FloorCallButton* b : {&rig.view->upButton(j), &rig.view->downButton(j)}) {
      const QRect r = b->geometry();
      SCOPED_TRACE(b->id());
      EXPECT_EQ(At(img, r.left() + 13, r.top() + 11), FloorCallButton::kUnlitColor);
      const int base = b->isUp() ? r.top() + 21 : r.top() + 1;
      const int apex = b->isUp() ? r.top() + 1 : r.top() + 21;
      EXPECT_EQ(At(img, r.left() + 13, base), FloorCallButton::kNormalColor);
      EXPECT_EQ(At(img, r.left() + 13, apex), FloorCallButton::kNormalColor);
      EXPECT_EQ(At(img, r.left() + 3, apex), kBg) << "corner beside the apex";
      EXPECT_EQ(At(img, r.right() - 3, apex), kBg);
    }
  }
}

}  // namespace
}  // namespace vantrel::viewtest
