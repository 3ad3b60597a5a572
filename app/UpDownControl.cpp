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
    : QWidget(parent), arrowKeys_(arrowKeys) {
  setFocusPolicy(arrowKeys ? Qt::ClickFocus : Qt::NoFocus);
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
    if (pressed_ == delta)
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

void UpDownControl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = event->position().y() < height() / 2 ? -1 : 1;
  update();
  repeat_.start(kFirstRepeatMs, this);
  emit deltaPos(pressed_);
}

void UpDownControl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  pressed_ = 0;
  repeat_.stop();
  update();
}

void UpDownControl::keyPressEvent(QKeyEvent* event) {
  if (arrowKeys_ && event->key() == Qt::Key_Up)
    emit deltaPos(-1);
  else if (arrowKeys_ && event->key() == Qt::Key_Down)
    emit deltaPos(1);
  else
    QWidget::keyPressEvent(event);
}

void UpDownControl::timerEvent(QTimerEvent* event) {
  if (event->timerId() != repeat_.timerId()) return QWidget::timerEvent(event);
  if (pressed_ == 0 || !isEnabled()) {
    repeat_.stop();
    return;
  }
  repeat_.start(kRepeatMs, this);
  emit deltaPos(pressed_);
}

void UpDownControl::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange && !isEnabled()) {
    pressed_ = 0;
    repeat_.stop();
  }
  QWidget::changeEvent(event);
}

}  // namespace vantrel
