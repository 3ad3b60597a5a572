#include "view/FloorCallButton.h"

#include <QMouseEvent>
#include <QPainter>

#include "view/ShaftView.h"

namespace vantrel {

FloorCallButton::FloorCallButton(ShaftView& owner, int id, int floor, bool isUp)
    : QAbstractButton(&owner), owner_(owner), id_(id), floor_(floor), isUp_(isUp) {
  setObjectName(QStringLiteral("floorCall%1").arg(id));
  // The keyboard reaches the buttons with Tab, and Space presses them; a click leaves the focus
  // where it was.
  setFocusPolicy(Qt::TabFocus);
  const QString floorName = QString::fromLatin1(ShaftView::kFloorNames[floor]);
  setAccessibleName(isUp ? QStringLiteral("Call up, %1").arg(floorName)
                         : QStringLiteral("Call down, %1").arg(floorName));
  setToolTip(isUp ? QStringLiteral("Call the lift to go up from %1").arg(floorName)
                  : QStringLiteral("Call the lift to go down from %1").arg(floorName));
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  connect(this, &QAbstractButton::clicked, this, &FloorCallButton::OnClicked);
}

bool FloorCallButton::lit() const { return owner_.sim().FloorCallCounter(isUp_, floor_) != 0; }

void FloorCallButton::setHover(bool on) {
  if (hover_ == on) return;
  hover_ = on;
  update();
}

// The triangle with a 3-pixel outline inside the rectangle shrunk by one pixel, pointing up or
// down, filled red while the counter holds a call; everything around it in the background.
void FloorCallButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillRect(rect(), ShaftView::kBackground);
  const int l = 1;
  const int t = 1;
  const int r = width() - 1;
  const int b = height() - 1;
  const int mx = (l + r - 1) / 2;
  QPen pen(hover_ ? kHoverColor : kNormalColor, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(lit() ? kLitColor : kUnlitColor);
  if (isUp_) {
    const QPoint tri[3] = {{l, b - 1}, {mx, t}, {r - 1, b - 1}};
    p.drawPolygon(tri, 3);
  } else {
    const QPoint tri[3] = {{l, t}, {mx, b - 1}, {r - 1, t}};
    p.drawPolygon(tri, 3);
  }
  // The keyboard focus: a dotted frame on the button's edge.
  if (hasFocus()) {
    p.setPen(QPen(kNormalColor, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void FloorCallButton::TakeHover() {
  if (hover_) return;
  owner_.ClearHover();
  setHover(true);
  owner_.update();
}

// The motion ends here: passed on to the picture it would clear the mark again.
void FloorCallButton::mouseMoveEvent(QMouseEvent* event) {
  TakeHover();
  QAbstractButton::mouseMoveEvent(event);
  event->accept();
}

void FloorCallButton::enterEvent(QEnterEvent* event) {
  TakeHover();
  QAbstractButton::enterEvent(event);
}

// The pointer went off the button: onto the picture, elsewhere or out of the window.
void FloorCallButton::leaveEvent(QEvent* event) {
  setHover(false);
  QAbstractButton::leaveEvent(event);
}

// Whoever drives the model places the call; a call already waiting is not placed again, and
// the click only repaints.
void FloorCallButton::OnClicked() {
  emit owner_.callRequested(isUp_, floor_);
  update();
}

}  // namespace vantrel
