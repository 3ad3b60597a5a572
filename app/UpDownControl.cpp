#include "app/UpDownControl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace vantrel {

namespace {
constexpr int kFirstRepeatMs = 400;
constexpr int kRepeatMs = 60;
}  // namespace

UpDownControl::UpDownControl(bool arrowKeys, QWidget* parent)
    : QAbstractButton(parent), arrowKeys_(arrowKeys) {
  setFocusPolicy(arrowKeys ? Qt::ClickFocus : Qt::NoFocus);
  setAutoRepeat(true);
  setAutoRepeatDelay(kFirstRepeatMs);
  setAutoRepeatInterval(kRepeatMs);
  // The press and every repeat while held report the arrow pressed.
  connect(this, &QAbstractButton::pressed, this, [this] { emit deltaPos(arrow_); });
}

void UpDownControl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int half = height() / 2;
  const QRect halves[2] = {QRect(0, 0, width(), half), QRect(0, half, width(), height() - half)};
  for (int i = 0; i < 2; ++i) {
    QStyleOptionButton button;
    button.initFrom(this);
    button.rect = halves[i];
    const int delta = i == 0 ? -1 : 1;
    if (isDown() && arrow_ == delta)
      button.state |= QStyle::State_Sunken;
    else
      button.state |= QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &button, &p, this);
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = halves[i].adjusted(2, 2, -2, -2);
    style()->drawPrimitive(i == 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown,
                           &arrow, &p, this);
  }
}

// The half pressed chooses the arrow; the button does the rest (press, repeat, release).
void UpDownControl::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) arrow_ = event->position().y() < height() / 2 ? -1 : 1;
  QAbstractButton::mousePressEvent(event);
}

// Only the arrow keys step, and only when asked for; the space bar presses nothing.
void UpDownControl::keyPressEvent(QKeyEvent* event) {
  if (arrowKeys_ && event->key() == Qt::Key_Up)
    emit deltaPos(-1);
  else if (arrowKeys_ && event->key() == Qt::Key_Down)
    emit deltaPos(1);
  else
    QWidget::keyPressEvent(event);
}

void UpDownControl::keyReleaseEvent(QKeyEvent* event) { QWidget::keyReleaseEvent(event); }

}  // namespace vantrel
