#include "view/ShaftView.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QRawFont>

#include "view/CellHeightFont.h"
#include "view/HumanFigure.h"

namespace vantrel {

const char* const ShaftView::kFloorNames[kFloorCount] = {
    "Basement (0)", "Ground floor (1)", "First floor (2)", "Second floor (3)", "Third floor (4)"};

namespace {

void DrawTextAtTop(QPainter& p, QPoint topLeft, const QString& text) {
  p.drawText(topLeft.x(), topLeft.y() + p.fontMetrics().ascent(), text);
}

}  // namespace

ShaftView::ShaftView(const Simulator& sim, QWidget* parent)
    : QWidget(parent),
      sim_(sim),
      labelFont_(
          CellHeightFont({"Times New Roman", "Liberation Serif"}, 16, 700, QFont::SansSerif)),
      counterFont_(CellHeightFont({"Arial", "Liberation Sans"}, 14, 400, QFont::SansSerif)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setAccessibleName(QStringLiteral("Lift shaft"));
  setAccessibleDescription(QStringLiteral(
      "The five floors, the cabin and its doors, the floor call buttons and the waiting "
      "passengers"));
  resize(sizeHint());
  for (int j = 0; j < kTopFloor; ++j)
    upButtons_[j] = new FloorCallButton(*this, 60001 + j, kTopFloor - 1 - j, true);
  for (int j = 0; j < kTopFloor; ++j)
    downButtons_[j] = new FloorCallButton(*this, 60005 + j, kTopFloor - j, false);
  PlaceButtons();
}

ShaftView::~ShaftView() {
  for (FloorCallButton* b : downButtons_) delete b;
  for (FloorCallButton* b : upButtons_) delete b;
}

QSize ShaftView::sizeHint() const {
  return QSize(ShaftGeometry::kClientWidth, ShaftGeometry::kClientHeight);
}

void ShaftView::PlaceButtons() {
  const ShaftGeometry g = Geometry();
  for (FloorCallButton* b : upButtons_) b->setGeometry(g.UpButton(b->floor()));
  for (FloorCallButton* b : downButtons_) b->setGeometry(g.DownButton(b->floor()));
}

void ShaftView::resizeEvent(QResizeEvent*) { PlaceButtons(); }

// Every paint is a full paint of the current state, so nothing drawn before can linger (a cabin
// that moved, a door, a figure that has gone). How often it is asked for is the caller's to
// decide; during a run the session model asks at most every 40 ms.
void ShaftView::Refresh() {
  if (isVisible()) repaint();
}

void ShaftView::ClearHover() {
  for (int j = 0; j < kTopFloor; ++j) {
    upButtons_[j]->setHover(false);
    downButtons_[j]->setHover(false);
  }
}

void ShaftView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  const ShaftGeometry g = Geometry();
  PaintStatic(p, g);
  PaintDoors(p, g);
  PaintCabin(p, g);
  PaintFigures(p, g);
}

void ShaftView::PaintStatic(QPainter& p, const ShaftGeometry& g) {
  p.fillRect(rect(), kBackground);
  for (int i = 0; i <= kFloorCount; ++i) {
    p.fillRect(g.LeftSlab(i), kSlab);
    p.fillRect(g.RightSlab(i), kSlab);
  }
  p.setFont(labelFont_);
  p.setPen(kFloorNameText);
  for (int i = 0; i < kFloorCount; ++i) {
    const QString name = QString::fromLatin1(kFloorNames[kTopFloor - i]);
    DrawTextAtTop(p, g.FloorNameAt(i, p.fontMetrics().horizontalAdvance(name)), name);
  }
}

// A door opens by rising: its closed part is black from the top down, the rest is background.
void ShaftView::PaintDoors(QPainter& p, const ShaftGeometry& g) {
  for (int f = kBottomFloor; f <= kTopFloor; ++f) {
    p.fillRect(g.Door(f), kBackground);
    p.fillRect(g.DoorClosedPart(f, sim_.shaft().doorOpening[f]), kBlack);
  }
}

void ShaftView::PaintCabin(QPainter& p, const ShaftGeometry& g) {
  const double pos = sim_.shaft().cabinPosition;
  const QRect rope = g.Rope(pos);
  p.fillRect(rope, kBlack);
  p.fillRect(rope.adjusted(1, 1, -1, -1), kRope);
  p.fillRect(g.CabinBody(pos), kBlack);
  p.fillRect(g.CabinPanel(pos), kPanel);

  const int x0 = g.X0();
  const int y0 = g.Y0(pos);
  const std::int32_t indicator = sim_.shaft().indicator;
  p.setPen(QPen(kBlack, 0));
  p.setBrush(indicator == GOINGUP ? kLitArrow : kUnlitArrow);
  const QPoint up[3] = {{x0, y0 + 3}, {x0 + 11, y0 + 17}, {x0 - 11, y0 + 17}};
  p.drawPolygon(up, 3);
  p.setBrush(indicator == GOINGDOWN ? kLitArrow : kUnlitArrow);
  const QPoint down[3] = {{x0, y0 + 35}, {x0 + 11, y0 + 21}, {x0 - 11, y0 + 21}};
  p.drawPolygon(down, 3);

  p.setFont(counterFont_);
  p.setPen(kCountText);
  const QString count = QString::number(static_cast<std::int32_t>(sim_.record().menInLift));
  DrawTextAtTop(p, g.CountAt(pos, p.fontMetrics().horizontalAdvance(count)), count);
}

// The waiting passengers of each floor in queue order, front first; a long row runs on past the
// right edge and is clipped.
void ShaftView::PaintFigures(QPainter& p, const ShaftGeometry& g) {
  for (int f = kBottomFloor; f <= kTopFloor; ++f) {
    int k = 0;
    for (std::size_t n = sim_.floorQueue(f).Count(); n > 0; --n, ++k) {
      const QRect r = g.Figure(f, k);
      if (r.left() >= width()) break;
      PaintHumanFigure(p, r);
    }
  }
}

const Human* ShaftView::FigureAt(QPoint pt) const {
  const ShaftGeometry g = Geometry();
  const int pitch = g.FigureSize().width() + 2;
  for (int f = kBottomFloor; f <= kTopFloor; ++f) {
    const QRect first = g.Figure(f, 0);
    if (pt.y() < first.top() || pt.y() > first.bottom() || pt.x() < first.left()) continue;
    const int dx = pt.x() - first.left();
    if (dx % pitch >= first.width()) continue;  // the gap between two figures
    auto it = sim_.floorQueue(f).At(static_cast<std::size_t>(dx / pitch));
    if (it != sim_.floorQueue(f).end()) return it->get();
  }
  return nullptr;
}

// Pointer motion over the picture clears the buttons' hover mark and goes on to the host.
void ShaftView::mouseMoveEvent(QMouseEvent* event) {
  ClearHover();
  event->ignore();
}

void ShaftView::leaveEvent(QEvent* event) {
  ClearHover();
  QWidget::leaveEvent(event);
}

void ShaftView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton && FigureAt(event->position().toPoint()))
    event->accept();
  else
    event->ignore();
}

// A right click on a figure shows the passenger's properties as they are now. Left and double
// clicks do nothing. The receiver may run a modal view during which steps go on; the passenger
// is not touched after it returns.
void ShaftView::mouseReleaseEvent(QMouseEvent* event) {
  const Human* h =
      event->button() == Qt::RightButton ? FigureAt(event->position().toPoint()) : nullptr;
  if (h == nullptr) {
    event->ignore();
    return;
  }
  event->accept();
  emit propertiesRequested(*h);
}

// The right button also makes a context-menu request (on X11 at the press). The picture has no
// menu of its own, and over a figure the click is the figure's: the request is kept here, so the
// window's own menu (which belongs to its background) neither opens nor takes the release away.
void ShaftView::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

}  // namespace vantrel
